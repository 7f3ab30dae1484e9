/*
 * engage() takes the keyboard, then a timer repeats retake() until release(). Each round with the
 * window visible ends in the backend's take(), which must therefore bear being called while it
 * already holds the keyboard.
 */
#include "lock/keyboardlock.h"

#include <QWidget>

namespace {

// Keeps the window in front and nothing more.
class PlainKeyboardLock final : public KeyboardLock
{
public:
    explicit PlainKeyboardLock(QWidget *window) : KeyboardLock(window) {}

protected:
    void take() override {}
    void giveBack() override {}
};

} // namespace

std::unique_ptr<KeyboardLock> KeyboardLock::create(QWidget *window)
{
    std::unique_ptr<KeyboardLock> lock = createPlatformKeyboardLock(window);
    if (!lock)
        lock = std::make_unique<PlainKeyboardLock>(window);
    return lock;
}

KeyboardLock::KeyboardLock(QWidget *window) : m_window(window)
{
    // A focus taken by a notification or another program is taken back within a blink.
    m_retry.setInterval(250);
    connect(&m_retry, &QTimer::timeout, this, &KeyboardLock::retake);
}

KeyboardLock::~KeyboardLock() = default;

void KeyboardLock::engage()
{
    m_engaged = true;
    retake();
    m_retry.start();
}

void KeyboardLock::release()
{
    // Keeps giveBack() from running when nothing was engaged.
    if (!m_engaged)
        return;
    m_engaged = false;
    m_retry.stop();
    giveBack();
}

void KeyboardLock::setCovers(const QList<QWidget *> &covers)
{
    m_covers.clear();
    for (QWidget *cover : covers)
        m_covers.append(cover);
    // The backend learns of the new covers now, not at the next 250 ms round.
    if (m_engaged)
        take();
}

QList<QWidget *> KeyboardLock::windows() const
{
    QList<QWidget *> all{m_window};
    // A cover deleted since setCovers() reads as null here.
    for (const QPointer<QWidget> &cover : m_covers)
        if (cover != nullptr)
            all.append(cover);
    return all;
}

void KeyboardLock::retake()
{
    // The timer runs on while the window is hidden, so a later round takes the keyboard once it
    // shows.
    if (!m_window->isVisible())
        return;
    if (!m_window->isActiveWindow()) {
        m_window->raise();
        m_window->activateWindow();
    }
    take();
}
