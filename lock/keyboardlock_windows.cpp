#include "lock/keyboardlock.h"
#include "lock/lowlevelkeyhook_windows.h"

#include <QGuiApplication>
#include <QMetaObject>

namespace {

// Windows: a low-level keyboard hook while locked. The keys it keeps from Windows are handed
// to the main thread, where they type.
class WindowsKeyboardLock final : public KeyboardLock
{
public:
    explicit WindowsKeyboardLock(QWidget *window)
        : KeyboardLock(window),
          m_hook(
              [this] {
                  QMetaObject::invokeMethod(this, &KeyboardLock::keyDownKept, Qt::QueuedConnection);
              },
              [this](bool holding) {
                  QMetaObject::invokeMethod(
                      this, [this, holding] { emit holdingChanged(holding); },
                      Qt::QueuedConnection);
              })
    {}

protected:
    void take() override { m_hook.start(); }
    void giveBack() override { m_hook.stop(); }

private:
    LowLevelKeyHook m_hook;
};

} // namespace

std::unique_ptr<KeyboardLock> createPlatformKeyboardLock(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return nullptr;
    return std::make_unique<WindowsKeyboardLock>(window);
}
