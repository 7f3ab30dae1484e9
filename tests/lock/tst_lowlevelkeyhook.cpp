/*
 * Tests LowLevelKeyHook at two levels. Two data-driven tests call its static functions directly,
 * one for whether a key is kept under given modifiers and one for the character a key code gives.
 * The third test starts a real hook, injects keystrokes into the system and compares the messages
 * that reach this thread with the expected ones. That test depends on its order: a key pressed
 * before the hook starts, keys sent while it runs, then keys sent after it stops.
 */
#include "lock/lowlevelkeyhook_windows.h"

#include <QTest>

#include <windows.h>

#include <mutex>
#include <vector>

namespace {

// Injects one keystroke into the system's input stream, so it passes low-level hooks before it
// goes to the window with the keyboard focus. The zeroed time field leaves the timestamp to
// Windows.
void send(WORD virtualKey, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

// The key messages that reached this thread's windows within `milliseconds`, as "+A" (down)
// and "-A" (up).
QStringList keyMessages(int milliseconds)
{
    QStringList seen;
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        MSG message;
        // PeekMessageW returns at once on an empty queue, so the deadline holds even when no key
        // arrives. Letters can be printed straight from wParam because their virtual-key codes
        // equal the uppercase ASCII codes: 0x41 gives "A".
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_KEYDOWN || message.message == WM_KEYUP)
                seen << (message.message == WM_KEYDOWN ? QStringLiteral("+")
                                                       : QStringLiteral("-")) +
                            QChar(char16_t(message.wParam));
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
    return seen;
}

} // namespace

// QTest columns carry their values by meta-type, so the struct has to be declared as one, and the
// macro must stand outside any namespace.
Q_DECLARE_METATYPE(LowLevelKeyHook::Modifiers)

// Which keys the locked program keeps from Windows and from whatever window has the focus, and
// what a kept key types.
class TestLowLevelKeyHook final : public QObject
{
    Q_OBJECT

private slots:
    void keeps_data()
    {
        QTest::addColumn<unsigned long>("virtualKey");
        QTest::addColumn<LowLevelKeyHook::Modifiers>("held");
        QTest::addColumn<bool>("kept");
        const struct
        {
            const char *name;
            unsigned long key;
        } keys[] = {
            {"A", 'A'},
            {"L", 'L'},
            {"Enter", VK_RETURN},
            {"Delete", VK_DELETE},
            {"F1", VK_F1},
            {"F4", VK_F4},
            {"Tab", VK_TAB},
            {"Space", VK_SPACE},
            {"Esc", VK_ESCAPE},
            {"Alt", VK_LMENU},
            {"Ctrl", VK_LCONTROL},
            {"Shift", VK_LSHIFT},
            {"left Windows key", VK_LWIN},
            {"right Windows key", VK_RWIN},
            {"Menu key", VK_APPS},
            {"Sleep", VK_SLEEP},
            {"Kanji", VK_KANJI},
            {"Convert", VK_CONVERT},
            {"browser back", VK_BROWSER_BACK},
            {"browser home", VK_BROWSER_HOME},
            {"volume mute", VK_VOLUME_MUTE},
            {"volume up", VK_VOLUME_UP},
            {"play/pause", VK_MEDIA_PLAY_PAUSE},
            {"mail", VK_LAUNCH_MAIL},
            {"media select", VK_LAUNCH_MEDIA_SELECT},
            {"calculator (app 2)", VK_LAUNCH_APP2},
        };
        const struct
        {
            const char *name;
            LowLevelKeyHook::Modifiers held;
        } modifiers[] = {
            {"", {}},
            {"Alt+", {true, false, false}},
            {"Ctrl+", {false, true, false}},
            {"Ctrl+Alt+", {true, true, false}},
            {"Win+", {false, false, true}},
            {"Ctrl+Alt+Win+", {true, true, true}},
        };
        // 26 keys times 6 modifier sets give 156 rows. Four expect false: Delete with Ctrl+Alt and
        // with Ctrl+Alt+Win, and L with Win and with Ctrl+Alt+Win.
        for (const auto &key : keys) {
            for (const auto &with : modifiers) {
                // Windows acts on Ctrl+Alt+Del and Win+L whatever a hook answers: those go on.
                const bool windowsOwn = (key.key == VK_DELETE && with.held.ctrl && with.held.alt) ||
                                        (key.key == 'L' && with.held.windows);
                QTest::addRow("%s%s", with.name, key.name) << key.key << with.held << !windowsOwn;
            }
        }
    }
    void keeps()
    {
        QFETCH(unsigned long, virtualKey);
        QFETCH(LowLevelKeyHook::Modifiers, held);
        QFETCH(bool, kept);
        QCOMPARE(LowLevelKeyHook::keeps(virtualKey, held), kept);
    }

    // Running, the hook keeps a key from the window with the focus, down and up, and reports
    // its key-down; a key held down as it came goes up as usual; stopped, keys reach the window.
    void keepsKeysFromTheFocusedWindow()
    {
        const HWND window =
            CreateWindowExW(0, L"STATIC", L"focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                            100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        QVERIFY(window != nullptr);
        SetForegroundWindow(window);
        SetFocus(window);
        // Drains what showing and focusing the window queued, so the later calls start from an
        // empty queue.
        keyMessages(200);
        std::mutex lock;
        std::vector<unsigned long> reported;
        LowLevelKeyHook hook(
            [&](unsigned long virtualKey) {
                // The final comparison takes the same mutex, so the vector is not read while a
                // report is being appended.
                const std::lock_guard<std::mutex> guard(lock);
                reported.push_back(virtualKey);
            },
            [](bool) {});

        // B goes down before the hook runs and comes up while it runs. If the hook swallowed that
        // key-up, the window would go on believing B is held.
        send('B', true);
        QCOMPARE(keyMessages(300), QStringList{QStringLiteral("+B")});
        hook.start();
        // Leaves the hook time to take effect; a key sent too early would reach the window and
        // fail the comparison below.
        Sleep(200);
        send('A', true);
        send('A', false);
        send('B', false);
        QCOMPARE(keyMessages(300), QStringList{QStringLiteral("-B")});
        hook.stop();
        // No wait follows stop(), so the test requires that keys pass again as soon as it returns.
        send('C', true);
        send('C', false);
        QCOMPARE(keyMessages(300), (QStringList{QStringLiteral("+C"), QStringLiteral("-C")}));
        const std::lock_guard<std::mutex> guard(lock);
        // One entry: A's key-up is kept but not reported, and neither are B's key-up and the keys
        // sent after stop().
        QCOMPARE(reported, std::vector<unsigned long>{'A'});
        DestroyWindow(window);
    }

    // The unlock word is read from the kept keys: each letter gives its own character, whatever
    // the case; keys that type nothing give none.
    void character_data()
    {
        QTest::addColumn<unsigned long>("virtualKey");
        QTest::addColumn<QChar>("character");
        const QString word = QStringLiteral("unlock");
        // The key code is the uppercase letter and the expected character the lowercase one: for
        // "u" the row passes 0x55 and expects 'u'.
        for (const QChar letter : word)
            QTest::addRow("%c", letter.toLatin1())
                << static_cast<unsigned long>(letter.toUpper().unicode()) << letter;
        QTest::newRow("digit") << static_cast<unsigned long>('7') << QChar(u'7');
        QTest::newRow("space") << static_cast<unsigned long>(VK_SPACE) << QChar(u' ');
        for (const unsigned long silent : {VK_SHIFT, VK_RETURN, VK_ESCAPE, VK_F1, VK_LWIN,
                                           VK_VOLUME_UP, VK_LAUNCH_MAIL, VK_BROWSER_HOME})
            QTest::addRow("key %lu", silent) << silent << QChar();
    }
    void character()
    {
        QFETCH(unsigned long, virtualKey);
        QFETCH(QChar, character);
        QCOMPARE(QChar(LowLevelKeyHook::character(virtualKey)), character);
    }
};

// Without an application object no Qt event loop runs here, so keyMessages() does the pumping of
// this thread's queue.
QTEST_APPLESS_MAIN(TestLowLevelKeyHook)
#include "tst_lowlevelkeyhook.moc"
