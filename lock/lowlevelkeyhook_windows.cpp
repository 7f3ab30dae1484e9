#include "lock/lowlevelkeyhook_windows.h"

#include "lock/logging.h"

#include <windows.h>

#include <future>
#include <utility>

namespace {

// Well inside the second a removed hook may stay away.
constexpr UINT ReinstallMilliseconds = 500;

// The running hook's report; a low-level hook procedure gets no context of its own.
std::function<void()> *runningCallback = nullptr;

LRESULT CALLBACK keyboardProc(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION) {
        const auto *key = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        // Wine leaves LLKHF_ALTDOWN out; the key state has Alt all the same.
        const bool altDown =
            (key->flags & LLKHF_ALTDOWN) != 0 || (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
        const bool ctrlDown = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
        if (LowLevelKeyHook::keeps(key->vkCode, altDown, ctrlDown)) {
            const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            if (down && runningCallback != nullptr)
                (*runningCallback)();
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

} // namespace

LowLevelKeyHook::LowLevelKeyHook(std::function<void()> keyDownKept,
                                 std::function<void(bool)> holdingChanged)
    : m_keyDownKept(std::move(keyDownKept)), m_holdingChanged(std::move(holdingChanged))
{}

LowLevelKeyHook::~LowLevelKeyHook()
{
    stop();
}

bool LowLevelKeyHook::keeps(unsigned long virtualKey, bool altDown, bool ctrlDown)
{
    switch (virtualKey) {
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_SLEEP:
        return true;
    case VK_TAB:
    case VK_SPACE:
    case VK_F4:
        return altDown;
    case VK_ESCAPE:
        return altDown || ctrlDown;
    default:
        return false;
    }
}

void LowLevelKeyHook::start()
{
    if (m_thread.joinable())
        return;
    std::promise<unsigned long> started;
    std::future<unsigned long> threadId = started.get_future();
    m_thread = std::thread([this, &started] {
        // A message queue exists once the thread asked for a message.
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        started.set_value(GetCurrentThreadId());
        run();
    });
    m_threadId = threadId.get();
}

void LowLevelKeyHook::stop()
{
    if (!m_thread.joinable())
        return;
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
    m_threadId = 0;
}

void LowLevelKeyHook::run()
{
    runningCallback = &m_keyDownKept;
    HHOOK hook = nullptr;
    bool failing = false;
    // The new hook goes in before the old one comes out: no key passes in between.
    const auto install = [&] {
        HHOOK fresh = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardProc, GetModuleHandleW(nullptr), 0);
        if (fresh == nullptr) {
            if (!std::exchange(failing, true)) {
                qCWarning(lcLock,
                          "the keyboard hook cannot be installed (error %lu): Windows' "
                          "own keys are not kept",
                          GetLastError());
                m_holdingChanged(false);
            }
            return;
        }
        if (hook != nullptr)
            UnhookWindowsHookEx(hook);
        hook = fresh;
        if (std::exchange(failing, false)) {
            qCInfo(lcLock, "the keyboard hook is installed again");
            m_holdingChanged(true);
        }
    };
    install();
    const UINT_PTR timer = SetTimer(nullptr, 0, ReinstallMilliseconds, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr) {
            install();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    KillTimer(nullptr, timer);
    if (hook != nullptr)
        UnhookWindowsHookEx(hook);
    runningCallback = nullptr;
}
