#pragma once

#include <QObject>

#include <memory>

// A locked copy of the program has the keyboard to itself: while it is locked, a second start
// on the same display by the same user brings its window to the front and ends, instead of
// opening a window that would fight it over the keyboard. Copies that are not locked run side
// by side as they always did. Per user, not per folder: copies started from two folders would
// fight over the same keyboard all the same.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    SingleInstance();
    ~SingleInstance() override;

    // Before any window: true when a locked copy runs on this display and was asked to come to
    // the front.
    bool handOverToLockedCopy();

    enum class Claim {
        Answering,       // this copy is the locked one and answers later starts
        HandedOver,      // another copy was locked already and was asked to come to the front
        Alone,           // no way to meet other copies here; this copy locks without answering
        LockedElsewhere, // another copy is locked but does not answer; this one stays unlocked
    };
    // Called as this copy locks. However close together two copies claim, only one of them
    // locks.
    Claim claim();
    // The lock ended: later starts run as usual again.
    void release();

signals:
    // A later start asked this locked copy to come to the front.
    void frontRequested();

private:
    struct Answer;
    // Where the claim is made: on Linux the claim's file, on Windows the event's name.
    QString m_name;
    std::unique_ptr<Answer> m_answer;
};
