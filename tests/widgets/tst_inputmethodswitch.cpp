#include "core/settingsstore.h"
#include "dialogs/settingsdialog.h"
#include "support/dialogrunner.h"
#include "support/tempcwd.h"
#include "widgets/inputmethodswitch.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <windows.h>

#include <imm.h>

namespace {

// While context is false the other fields are only defaults and say nothing about the window.
struct ImeState
{
    bool context = false; // the window has an input-method context at all
    bool open = false;
    DWORD conversion = 0;
    DWORD sentence = 0;
};

HWND nativeWindow(QWidget *widget)
{
    // winId() creates the native window if there is none yet, so this also works on a dialog that
    // has not been shown.
    return reinterpret_cast<HWND>(widget->window()->winId());
}

ImeState imeState(QWidget *widget)
{
    ImeState state;
    const HWND window = nativeWindow(widget);
    const HIMC context = ImmGetContext(window);
    if (!context)
        return state;
    state.context = true;
    state.open = ImmGetOpenStatus(context) != FALSE;
    ImmGetConversionStatus(context, &state.conversion, &state.sentence);
    ImmReleaseContext(window, context);
    return state;
}

// Closes the window's input method in plain alphanumeric mode; false when the system gives the
// window no context to set.
bool closeInAlphanumeric(QWidget *widget, DWORD sentence)
{
    const HWND window = nativeWindow(widget);
    // Gives the window its default context back, because with none associated ImmGetContext would
    // return null below.
    ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
    const HIMC context = ImmGetContext(window);
    if (!context)
        return false;
    ImmSetOpenStatus(context, FALSE);
    ImmSetConversionStatus(context, IME_CMODE_ALPHANUMERIC, sentence);
    ImmReleaseContext(window, context);
    // The results of the two setters are not looked at; reading the state back shows whether they
    // took hold.
    const ImeState state = imeState(widget);
    return !state.open && state.conversion == IME_CMODE_ALPHANUMERIC && state.sentence == sentence;
}

constexpr DWORD Hiragana = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;

} // namespace

class TestInputMethodSwitch final : public QObject
{
    Q_OBJECT

    QWidget *mainWindow = nullptr;

private slots:
    void initTestCase()
    {
        mainWindow = showStandInMainWindow(QRect(100, 80, 600, 500));
        QVERIFY(mainWindow);
    }
    void cleanupTestCase() { delete mainWindow; }

    void offLeavesTheWindowWithoutContext()
    {
        QWidget window;
        QLineEdit edit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        switchInputMethodOff(&window);
        QVERIFY(!window.testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(!imeState(&window).context);
    }

    void hiraganaOpensAndKeepsSentenceMode()
    {
        QWidget window;
        QLineEdit edit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit.setFocus();
        // The sentence mode is a nonzero one, so a switch that reset it to none would be noticed
        // at the end.
        if (!closeInAlphanumeric(&window, IME_SMODE_PHRASEPREDICT))
            QSKIP("the system gives the window no input-method context to switch");
        switchInputMethodOff(&window); // as after the main window's switch: no context
        switchToHiragana(&window, nullptr);
        const ImeState state = imeState(&window);
        QVERIFY(state.context);
        QVERIFY(state.open);
        // The katakana bit is in the mask so that full-width katakana fails: 0xB & 0xB is 0xB, not
        // 0x9. Other bits, such as roman input, are ignored.
        QCOMPARE(state.conversion & (Hiragana | IME_CMODE_KATAKANA), Hiragana);
        QCOMPARE(state.sentence, DWORD(IME_SMODE_PHRASEPREDICT));
    }

    // The settings dialog switches to hiragana only when the second sentence's file existed.
    void settingsDialogSwitchesWhenSentence2Existed_data()
    {
        QTest::addColumn<bool>("sentence2Exists");
        QTest::newRow("text3.txt missing: left as it was") << false;
        QTest::newRow("text3.txt there: hiragana") << true;
    }
    void settingsDialogSwitchesWhenSentence2Existed()
    {
        QFETCH(bool, sentence2Exists);
        TempCwd cwd;
        if (sentence2Exists) {
            // Opening for writing is enough to create the file; it stays empty.
            QFile file(sentence2File);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        SettingsDialog dialog(mainWindow);
        if (!closeInAlphanumeric(&dialog, IME_SMODE_NONE))
            QSKIP("the system gives the window no input-method context to switch");
        ImeState shown;
        // The snapshot is taken inside the callback. Had it not run, shown.context would still be
        // false and the next check would fail.
        runDialog(dialog, [&] { shown = imeState(&dialog); });
        QVERIFY(shown.context);
        QCOMPARE(shown.open, sentence2Exists);
        // Alphanumeric mode is 0, so the row without the file expects neither hiragana bit.
        QCOMPARE(shown.conversion & Hiragana, sentence2Exists ? Hiragana : DWORD(0));
    }
};

QTEST_MAIN(TestInputMethodSwitch)
#include "tst_inputmethodswitch.moc"
