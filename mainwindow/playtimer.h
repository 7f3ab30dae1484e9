#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// A gentle end of play: with a play time chosen, the time counts from the lock, or from the
// first key when not locked; when it is up, play is over until a parent starts it again.
class PlayTimer final : public QObject
{
    Q_OBJECT

public:
    explicit PlayTimer(QObject *parent = nullptr);

    // 0: no end. A new play time starts play afresh.
    void setMinutes(int minutes);
    int minutes() const { return m_minutes; }
    // How long a minute lasts: shorter in tests.
    void setMinuteLength(std::chrono::milliseconds length) { m_minute = length; }

    // A key typed: counting starts if it has not.
    void keyTyped();
    // Counting starts now (the lock).
    void startNow();
    // Back to the start: not counting, not over.
    void reset();
    bool isOver() const { return m_over; }

signals:
    void over();
    void overEnded();

private:
    void end();

    int m_minutes = 0;
    std::chrono::milliseconds m_minute{std::chrono::minutes(1)};
    QTimer m_timer;
    bool m_over = false;
};
