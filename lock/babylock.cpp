#include "lock/babylock.h"

#include "lock/frontwindows.h"
#include "lock/hangwatchdog.h"
#include "lock/keyboardlock.h"
#include "lock/lockedkeyfilter.h"
#include "lock/logging.h"
#include "lock/screencovers.h"
#include "lock/singleinstance.h"
#include "widgets/errorbox.h"

#include <QTimer>
#include <QWidget>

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
}

BabyLock::~BabyLock()
{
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
    if (m_laterStarts->claim() == SingleInstance::Claim::HandedOver)
        return false;
    m_locked = true;
    qCInfo(lcLock) << "locked";
    m_gesture.reset();
    m_keyFilter->install();
    holdErrors([this] { emit errorWaiting(); });
    emit lockedChanged(true);
    if (!m_keyboardLock) {
        m_keyboardLock = KeyboardLock::create(m_window);
        connect(m_keyboardLock.get(), &KeyboardLock::keyDownKept, this,
                [this] { lockedKeyDown(Qt::Key_unknown, {}); });
        connect(m_covers, &ScreenCovers::coversChanged, m_keyboardLock.get(),
                [this] { m_keyboardLock->setCovers(m_covers->covers()); });
    }
    // Before the keyboard is taken, which brings the main window back to the front should a
    // new cover have taken it.
    m_covers->cover();
    m_keyboardLock->engage();
    if (m_watchdog == nullptr)
        m_watchdog = new HangWatchdog(m_watchdogSettings.limit, m_watchdogSettings.onHang, this);
    m_watchdog->arm();
    return true;
}

void BabyLock::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    qCInfo(lcLock) << "unlocked";
    m_watchdog->disarm();
    m_keyboardLock->release();
    m_covers->uncover();
    m_keyFilter->remove();
    m_laterStarts->release();
    emit lockedChanged(false);
    // Once the window is back as it was: the errors that waited come in one box.
    QTimer::singleShot(0, m_window, [window = m_window] { releaseErrors(window); });
}

void BabyLock::lockedKeyDown(int key, const QString &text)
{
    emit keyDown();
    if (m_locked && m_gesture.keyDown(key, text))
        unlock();
}
