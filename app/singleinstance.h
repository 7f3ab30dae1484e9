#pragma once

#include <QObject>

// One copy of the program per user and display: a second start brings the running copy's
// window to the front and ends, instead of opening a second window that would fight the first
// over the keyboard while it is locked. Per user, not per folder: copies started from two
// folders would fight over the same keyboard all the same. On Windows (whose Qt has no local
// sockets here) a second start only ends; the running copy is not brought forward.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    SingleInstance();

    // True when another copy runs on this display and was asked to come to the front; else
    // this copy answers later starts from now on.
    bool handOverToRunningCopy();

private:
    QString m_name;
    // What answers later starts, alive as long as this object.
    QObject *m_listener = nullptr;
};
