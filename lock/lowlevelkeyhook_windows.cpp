#include "lock/lowlevelkeyhook_windows.h"

#include "lock/logging.h"

#include <windows.h>

#include <bitset>
#include <cwctype>
#include <future>
#include <utility>

namespace {

// Well inside the second a removed hook may stay away.
constexpr UINT ReinstallMilliseconds = 500;

// The running hook's report; a low-level hook procedure gets no context of its own.
std::function<void(unsigned long)> *runningCallback = nullptr;

// The modifiers as the hook saw them go down and up. Windows' own key state cannot tell:
// a key the hook keeps never reaches it.
LowLevelKeyHook::Modifiers held;

void follow(DWORD virtualKey, bool down)
{
    switch (virtualKey) {
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        held.alt = down;
        break;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        held.ctrl = down;
        break;
    case VK_LWIN:
    case VK_RWIN:
        held.windows = down;
        break;
    default:
        break;
    }
}

// The keys whose key-down the hook kept: only their key-ups are kept too. A key held down as
// the hook came (the L of Alt+S, L that locked) goes up as usual, so Windows does not take it
// for held down ever after.
std::bitset<256> keptDown;

LRESULT CALLBACK keyboardProc(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION) {
        const auto *key = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        const DWORD virtualKey = key->vkCode & 0xff;
        follow(virtualKey, down);
        if (down && LowLevelKeyHook::keeps(virtualKey, held)) {
            keptDown.set(virtualKey);
            if (runningCallback != nullptr)
                (*runningCallback)(virtualKey);
            return 1;
        }
        if (!down && keptDown.test(virtualKey)) {
            keptDown.reset(virtualKey);
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

} // namespace

LowLevelKeyHook::LowLevelKeyHook(std::function<void(unsigned long virtualKey)> keyDownKept,
                                 std::function<void(bool)> holdingChanged)
    : m_keyDownKept(std::move(keyDownKept)), m_holdingChanged(std::move(holdingChanged))
{}

LowLevelKeyHook::~LowLevelKeyHook()
{
    stop();
}

bool LowLevelKeyHook::keeps(unsigned long virtualKey, Modifiers modifiers)
{
    if (virtualKey == VK_DELETE && modifiers.ctrl && modifiers.alt)
        return false;
    if (virtualKey == 'L' && modifiers.windows)
        return false;
    return true;
}

wchar_t LowLevelKeyHook::character(unsigned long virtualKey)
{
    // The top bit marks a dead key.
    const UINT mapped = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR);
    if ((mapped & 0x80000000U) != 0 || mapped < 0x20 || mapped > 0xffff)
        return 0;
    return towlower(static_cast<wchar_t>(mapped));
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
    // Blocks until the thread has its message queue and id; without them the quit message in
    // stop() would be lost and join() would wait forever.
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
    held = {};
    keptDown.reset();
    HHOOK hook = nullptr;
    bool failing = false;
    // The new hook goes in before the old one comes out: no key passes in between.
    const auto install = [&] {
        HHOOK fresh = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardProc, GetModuleHandleW(nullptr), 0);
        if (fresh == nullptr) {
            if (!std::exchange(failing, true)) {
                qCWarning(lcLock,
                          "the keyboard hook cannot be installed (error %lu): keys reach "
                          "Windows and the window with the focus",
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
