#pragma once

#include "lock/unlockgesture.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;
class HangWatchdog;
class KeyboardLock;
class LockedKeyFilter;
class ScreenCovers;
class SingleInstance;

// The baby lock: while it holds, every key-down in the program types (none reaches a menu,
// a shortcut or the desktop), a hung program ends instead of keeping the keyboard, a later
// start of the program brings this copy to the front, every other screen is covered, and error
// reports wait until the lock ends (a modal box would take the keys the parent needs). A parent
// ends it by typing the unlock word. The window's look while locked is the window's own business:
// it follows lockedChanged().
class BabyLock final : public QObject
{
    Q_OBJECT

public:
    struct Watchdog
    {
        std::chrono::milliseconds limit{std::chrono::seconds(10)};
        // Runs on the watchdog's thread; by default the process ends at once.
        std::function<void()> onHang;
    };

    explicit BabyLock(QWidget *window);
    BabyLock(QWidget *window, Watchdog watchdog);
    ~BabyLock() override;

    // Before any window: true when a locked copy of the program runs and was asked to come to
    // the front, so this start should end.
    static bool handOverToLockedCopy();

    bool isLocked() const { return m_locked; }
    // The windows that cover the other screens while locked.
    QList<QWidget *> screenCovers() const;
    QString unlockWord() const { return m_gesture.word(); }

    // False when another copy of the program was locked already: that copy was brought to the
    // front and this one stays as it is.
    bool lock();
    void unlock();

signals:
    // Sent before the keyboard is taken when locking, after it is given back when unlocking.
    void lockedChanged(bool locked);
    // A key-down while locked, one the platform kept from the window included: it types.
    void keyDown();
    // An error report is waiting for the lock to end.
    void errorWaiting();

private:
    void lockedKeyDown(int key, const QString &text);

    QWidget *m_window;
    Watchdog m_watchdogSettings;
    bool m_locked = false;
    UnlockGesture m_gesture;
    LockedKeyFilter *m_keyFilter = nullptr;
    SingleInstance *m_laterStarts = nullptr;
    std::unique_ptr<KeyboardLock> m_keyboardLock;
    ScreenCovers *m_covers = nullptr;
    HangWatchdog *m_watchdog = nullptr;
};
