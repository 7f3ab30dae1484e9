#pragma once

#include <QObject>

// Keeps the machine's power, suspend and hibernate keys from acting while locked: where the
// system, not the window, handles those keys, a baby palming the keyboard could otherwise
// switch the machine off or put it to sleep under a lock that holds every other key. One
// implementation per platform; the keys themselves still reach the window and type.
//
// Whatever keep() takes goes with the process, however it ends.
class PowerKeys : public QObject
{
    Q_OBJECT

public:
    static PowerKeys *create(QObject *parent);

    // Neither ever waits on the window's thread: a system that answers late, or never, only
    // leaves the keys as they were.
    virtual void keep() = 0;
    virtual void release() = 0;

protected:
    using QObject::QObject;
};
