#pragma once

#include <functional>
#include <thread>

// A low-level keyboard hook that keeps Windows' own key combinations from Windows while it
// runs: the Windows keys, Apps (the context menu key), Alt+Tab, Alt+Esc, Ctrl+Esc (with Shift:
// the task manager), Alt+Space, Alt+F4 and the Sleep key. Each such key-down is reported
// instead. Ctrl+Alt+Del cannot be kept.
//
// The hook runs on a thread of its own with its own message loop, so it answers Windows within
// the hook time-out whatever the program's main thread is doing; it ends with the process.
// Windows silently removes a hook that once answered too late, so the thread installs it anew
// every half second while it runs.
class LowLevelKeyHook final
{
public:
    // Both run on the hook's thread: they must only hand on what they are told (post it).
    // `keyDownKept` runs for each key-down kept; `holdingChanged(false)` when the hook cannot be
    // installed, `holdingChanged(true)` when it could be again after that.
    LowLevelKeyHook(std::function<void()> keyDownKept, std::function<void(bool)> holdingChanged);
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
    std::function<void(bool)> m_holdingChanged;
    std::thread m_thread;
    unsigned long m_threadId = 0;
};
