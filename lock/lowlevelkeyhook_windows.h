#pragma once

#include <functional>
#include <thread>

// A low-level keyboard hook that keeps Windows' own key combinations from Windows while it
// runs: the Windows keys, Apps (the context menu key), Alt+Tab, Alt+Esc, Ctrl+Esc, Alt+Space
// and Alt+F4. Each such key-down is reported instead. Ctrl+Alt+Del cannot be kept.
//
// The hook runs on a thread of its own with its own message loop, so it answers Windows within
// the hook time-out whatever the program's main thread is doing; it ends with the process.
class LowLevelKeyHook final
{
public:
    // `keyDownKept` runs on the hook's thread: it must only hand the key-down on (post it).
    explicit LowLevelKeyHook(std::function<void()> keyDownKept);
    ~LowLevelKeyHook();
    LowLevelKeyHook(const LowLevelKeyHook &) = delete;
    LowLevelKeyHook &operator=(const LowLevelKeyHook &) = delete;

    void start();
    void stop();

    // Whether a key (a virtual-key code) is one the hook keeps, with Alt and Ctrl as given.
    static bool keeps(unsigned long virtualKey, bool altDown, bool ctrlDown);

private:
    void run();

    std::function<void()> m_keyDownKept;
    std::thread m_thread;
    unsigned long m_threadId = 0;
};
