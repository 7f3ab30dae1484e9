#include "lock/keyboardlock.h"
#include "lock/lowlevelkeyhook_windows.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <windows.h>

namespace {

HWND nativeWindow(const QWidget *widget)
{
    return reinterpret_cast<HWND>(widget->winId());
}

// Windows: a low-level keyboard hook while locked keeps every key from whatever window has the
// focus; each key-down is handed to the main thread, where it types as a key that reached the
// window would. A window of another program that takes the foreground, or comes above the
// locked window, is put back behind it.
class WindowsKeyboardLock final : public KeyboardLock
{
public:
    explicit WindowsKeyboardLock(QWidget *window)
        : KeyboardLock(window),
          m_hook(
              [this](unsigned long virtualKey) {
                  QMetaObject::invokeMethod(
                      this, [this, virtualKey] { typeKept(virtualKey); }, Qt::QueuedConnection);
              },
              [this](bool holding) {
                  QMetaObject::invokeMethod(
                      this, [this, holding] { emit holdingChanged(holding); },
                      Qt::QueuedConnection);
              })
    {}

protected:
    void take() override
    {
        m_hook.start();
        keepInFront();
    }
    void giveBack() override { m_hook.stop(); }

private:
    void typeKept(unsigned long virtualKey)
    {
        if (!isEngaged())
            return;
        const bool shift =
            virtualKey == VK_SHIFT || virtualKey == VK_LSHIFT || virtualKey == VK_RSHIFT;
        const wchar_t character = LowLevelKeyHook::character(virtualKey);
        emit keyDownKept(shift ? Qt::Key_Shift : Qt::Key_unknown,
                         character != 0 ? QString(QChar(character)) : QString());
    }

    bool isOurs(HWND other) const
    {
        if (other == nullptr)
            return false;
        const HWND root = GetAncestor(other, GA_ROOT);
        for (const QWidget *widget : windows())
            if (nativeWindow(widget) == root)
                return true;
        return false;
    }

    void keepInFront()
    {
        const HWND main = nativeWindow(window());
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
        // Any window of another program shown above the locked one (a topmost notice) goes
        // back under it; the covers are on other screens and stay where they are.
        for (HWND above = GetWindow(main, GW_HWNDPREV); above != nullptr;
             above = GetWindow(above, GW_HWNDPREV)) {
            DWORD process = 0;
            GetWindowThreadProcessId(above, &process);
            if (IsWindowVisible(above) && process != GetCurrentProcessId()) {
                SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, flags);
                break;
            }
        }
        const HWND foreground = GetForegroundWindow();
        if (isOurs(foreground))
            return;
        // Windows lets a program take the foreground from another one only while attached to
        // the input of the thread that has it.
        const DWORD ownThread = GetCurrentThreadId();
        const DWORD foregroundThread =
            foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : 0;
        const bool attached = foregroundThread != 0 && foregroundThread != ownThread &&
                              AttachThreadInput(foregroundThread, ownThread, TRUE);
        SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, flags);
        SetForegroundWindow(main);
        SetFocus(main);
        if (attached)
            AttachThreadInput(foregroundThread, ownThread, FALSE);
    }

    LowLevelKeyHook m_hook;
};

} // namespace

std::unique_ptr<KeyboardLock> createPlatformKeyboardLock(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return nullptr;
    return std::make_unique<WindowsKeyboardLock>(window);
}
