#pragma once

#include <functional>
#include <thread>

// A low-level keyboard hook that keeps every key from Windows and from whatever window has the
// focus while it runs (the program runs it only while locked): letters, Windows' own
// combinations (the Windows keys, Alt+Tab, Alt+F4, Ctrl+Esc), the Sleep key, and the launch,
// browser, media and volume keys. Kept keys go nowhere, down or up, so no other window types
// them and no input method composes them; each key-down is reported instead. Windows acts on
// Ctrl+Alt+Del and Win+L whatever a hook answers: those are passed on.
//
// The hook runs on a thread of its own with its own message loop, so it answers Windows within
// the hook time-out whatever the program's main thread is doing; it ends with the process.
// Windows silently removes a hook that once answered too late, so the thread installs it anew
// every half second while it runs.
class LowLevelKeyHook final
{
public:
    // Both run on the hook's thread: they must only hand on what they are told (post it).
    // `keyDownKept` runs for each key-down kept, with its virtual-key code; `holdingChanged(false)`
    // when the hook cannot be installed, `holdingChanged(true)` when it could be again after that.
    LowLevelKeyHook(std::function<void(unsigned long virtualKey)> keyDownKept,
                    std::function<void(bool)> holdingChanged);
    ~LowLevelKeyHook();
    LowLevelKeyHook(const LowLevelKeyHook &) = delete;
    LowLevelKeyHook &operator=(const LowLevelKeyHook &) = delete;

    void start();
    void stop();

    struct Modifiers
    {
        bool alt = false;
        bool ctrl = false;
        bool windows = false;
    };
    // Whether the hook keeps a key (a virtual-key code) from Windows, with the modifiers held.
    static bool keeps(unsigned long virtualKey, Modifiers modifiers);
    // The character a key types on the calling thread's keyboard layout without modifiers, a
    // letter in lower case; 0 for a key that types none (Shift, F1, a media key, a dead key).
    static wchar_t character(unsigned long virtualKey);

private:
    void run();

    std::function<void(unsigned long)> m_keyDownKept;
    std::function<void(bool)> m_holdingChanged;
    std::thread m_thread;
    unsigned long m_threadId = 0;
};
