#include "lock/babylock.h"

#include "lock/frontwindows.h"
#include "lock/hangwatchdog.h"
#include "lock/keyboardlock.h"
#include "lock/lockedkeyfilter.h"
#include "lock/logging.h"
#include "lock/powerkeys.h"
#include "lock/screencovers.h"
#include "lock/singleinstance.h"
#include "widgets/errorbox.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

BabyLock::BabyLock(QWidget *window) : BabyLock(window, Watchdog{}) {}

BabyLock::BabyLock(QWidget *window, Watchdog watchdog)
    : QObject(window), m_window(window), m_watchdogSettings(std::move(watchdog))
{
    m_keyFilter = new LockedKeyFilter(
        [this](int key, const QString &text) { lockedKeyDown(key, text); }, this);
    m_laterStarts = new SingleInstance;
    m_laterStarts->setParent(this);
    connect(m_laterStarts, &SingleInstance::frontRequested, this, &bringMainWindowsToFront);
    m_covers = new ScreenCovers(window, this);
    window->installEventFilter(this);
    m_powerKeys = PowerKeys::create(this);
}

BabyLock::~BabyLock()
{
    // unlock() has not run in this case, so the hold that lock() put on error reports is ended
    // here.
    if (m_locked)
        releaseErrors(nullptr);
}

bool BabyLock::handOverToLockedCopy()
{
    SingleInstance laterStart;
    return laterStart.handOverToLockedCopy();
}

QList<QWidget *> BabyLock::screenCovers() const
{
    return m_covers->covers();
}

bool BabyLock::lock()
{
    if (m_locked)
        return true;
    // First of all: whatever follows that could hang (the display server, the claim's socket)
    // ends the program instead of leaving it locked for good.
    if (m_watchdog == nullptr)
        m_watchdog = new HangWatchdog(m_watchdogSettings.limit, m_watchdogSettings.onHang, this);
    m_watchdog->arm();
    const SingleInstance::Claim claim = m_laterStarts->claim();
    if (claim == SingleInstance::Claim::HandedOver ||
        claim == SingleInstance::Claim::LockedElsewhere) {
        m_watchdog->disarm();
        return false;
    }
    m_locked = true;
    qCInfo(lcLock) << "locked";
    m_gesture.reset();
    m_keyFilter->install();
    holdErrors([this] { emit errorWaiting(); });
    m_unlockedGeometry = m_window->geometry();
    emit lockedChanged(true);
    holdWindow();
    if (!m_keyboardLock) {
        m_keyboardLock = KeyboardLock::create(m_window);
        connect(m_keyboardLock.get(), &KeyboardLock::keyDownKept, this, &BabyLock::lockedKeyDown);
        connect(m_keyboardLock.get(), &KeyboardLock::holdingChanged, this, [this](bool holding) {
            if (m_locked)
                emit keyboardKept(holding);
        });
        connect(m_covers, &ScreenCovers::coversChanged, m_keyboardLock.get(),
                [this] { m_keyboardLock->setCovers(m_covers->covers()); });
    }
    // Before the keyboard is taken, which brings the main window back to the front should a
    // new cover have taken it.
    m_covers->cover();
    m_keyboardLock->engage();
    // Asked for in the background: the lock holds already, and logind's inhibitor follows.
    m_powerKeys->keep();
    return true;
}

void BabyLock::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    qCInfo(lcLock) << "unlocked";
    m_watchdog->disarm();
    m_powerKeys->release();
    m_keyboardLock->release();
    m_covers->uncover();
    m_keyFilter->remove();
    m_laterStarts->release();
    releaseWindow();
    emit lockedChanged(false);
    // Once the window is back as it was: the errors that waited come in one box.
    QTimer::singleShot(0, m_window, [window = m_window] { releaseErrors(window); });
}

void BabyLock::lockedKeyDown(int key, const QString &text)
{
    emit keyDown();
    // On Windows a kept key is queued to this thread and can arrive after unlock(); testing
    // m_locked keeps it out of the gesture.
    if (m_locked && m_gesture.keyDown(key, text))
        unlock();
}

void BabyLock::holdWindow()
{
    // On the native window only: changing the widget's flags would make a new one. Before going
    // full screen, since on Windows new flags bring back the frame.
    m_window->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    m_window->showFullScreen();
    m_window->raise();
    m_window->activateWindow();
}

void BabyLock::releaseWindow()
{
    m_window->showNormal();
    m_window->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, false);
    m_window->setGeometry(m_unlockedGeometry);
    m_window->activateWindow();
}

bool BabyLock::eventFilter(QObject *watched, QEvent *event)
{
    // Locked, only the unlock word ends the lock: a close from outside (a desktop binding that
    // got through, a taskbar) is refused. The program's own close still goes through.
    if (m_locked && watched == m_window && event->type() == QEvent::Close && event->spontaneous()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
