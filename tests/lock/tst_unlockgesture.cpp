/*
 * Feeds key-downs straight to the recognizer of the unlock word, with no window or event loop. The
 * table case turns a line of short tokens into pairs of key code and text, sends them in order to
 * one gesture and compares its answers as a string of dots and ones. Two more cases cover a reset
 * in mid-word and a long random run. A gesture remembers its progress between calls, so each run
 * of a case makes its own.
 */
#include "lock/unlockgesture.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

struct KeyDown
{
    int key;
    QString text;
};

// "u" is the key U typing u; "U" is Shift+U; named keys: <shift>, <ctrl>, <f1>, <space>,
// <ctrl+u> (Ctrl held: U types a control character).
KeyDown keyDown(const QString &token)
{
    if (token == QLatin1String("<shift>"))
        return {Qt::Key_Shift, {}};
    if (token == QLatin1String("<ctrl>"))
        return {Qt::Key_Control, {}};
    if (token == QLatin1String("<f1>"))
        return {Qt::Key_F1, {}};
    if (token == QLatin1String("<space>"))
        return {Qt::Key_Space, QStringLiteral(" ")};
    // Ctrl turns a letter into the control character of its place in the alphabet: U is the 21st,
    // hence 0x15.
    if (token == QLatin1String("<ctrl+u>"))
        return {Qt::Key_U, QString(QChar(0x15))};
    // A plain letter: N is lowered to n, 13 places after a, which gives Qt::Key_N, while the text
    // stays "N". Only a to z fit this sum, so another named key needs its own branch above.
    return {Qt::Key_A + (token.front().toLower().unicode() - u'a'), token};
}

} // namespace

class TestUnlockGesture final : public QObject
{
    Q_OBJECT

private slots:
    void keyDowns_data()
    {
        QTest::addColumn<QString>("keys");
        // One character per key-down: '1' where the gesture completes.
        QTest::addColumn<QString>("completes");
        const auto row = [](const char *name, const char *keys, const char *completes) {
            QTest::newRow(name) << QString::fromLatin1(keys) << QString::fromLatin1(completes);
        };
        row("the word", "u n l o c k", ".....1");
        row("after other keys", "a u n l o c k", "......1");
        row("a false start is forgotten", "u n l u n l o c k", "........1");
        row("any case", "U N l O c K", ".....1");
        row("shift alone between letters", "u <shift> N l o c k", "......1");
        row("twice in a row", "u n l o c k u n l o c k", ".....1.....1");
        row("another key between", "u n l x o c k", ".......");
        row("a modifier between", "u n l <ctrl> o c k", ".......");
        row("a key typing nothing between", "u n l <f1> o c k", ".......");
        row("a repeated letter", "u n n l o c k", ".......");
        row("ctrl+letter is not the letter", "<ctrl+u> n l o c k", "......");
        row("space between", "u n l <space> o c k", ".......");
        row("out of order", "u n l o k c", "......");
        row("word only begun", "u n l o c", ".....");
    }
    void keyDowns()
    {
        QFETCH(QString, keys);
        QFETCH(QString, completes);
        UnlockGesture gesture;
        QString seen;
        for (const QString &token : keys.split(QLatin1Char(' '))) {
            const KeyDown down = keyDown(token);
            // One mark per token, so an answer that comes early, late or twice shows at its place.
            seen += gesture.keyDown(down.key, down.text) ? QLatin1Char('1') : QLatin1Char('.');
        }
        QCOMPARE(seen, completes);
    }

    void resetForgetsTheBeginning()
    {
        UnlockGesture gesture;
        for (const char *letter : {"u", "n", "l"})
            gesture.keyDown(Qt::Key_A, QString::fromLatin1(letter));
        gesture.reset();
        bool completed = false;
        // With "unl" forgotten, "ock" alone must not finish the word. Every letter here is sent
        // with Qt::Key_A, so only the text tells them apart.
        for (const char *letter : {"o", "c", "k"})
            completed = gesture.keyDown(Qt::Key_A, QString::fromLatin1(letter));
        QVERIFY(!completed);
    }

    // Random key-downs from a keyboard's letters, digits, modifiers and function keys: a
    // recognizer that fired on a prefix or on the letters in any order would be hit here.
    void randomKeysNeverUnlock()
    {
        QList<KeyDown> keys;
        for (char c = 'a'; c <= 'z'; ++c)
            keys.append({Qt::Key_A + (c - 'a'), QString(QLatin1Char(c))});
        for (char c = '0'; c <= '9'; ++c)
            keys.append({Qt::Key_0 + (c - '0'), QString(QLatin1Char(c))});
        for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_F1,
                        Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Menu})
            keys.append(KeyDown{key, {}});
        // The fixed seed draws the same keys on each run, so a failure can be repeated.
        QRandomGenerator random(15);
        UnlockGesture gesture;
        int unlocks = 0;
        for (int i = 0; i < 1'000'000; ++i) {
            // 26 letters, 10 digits and 9 other keys make 45. A given run of three comes up about
            // once in 91,125 draws, some eleven times in this loop; the whole word comes up about
            // once in 8.3 billion.
            const KeyDown &down = keys.at(random.bounded(int(keys.size())));
            unlocks += gesture.keyDown(down.key, down.text) ? 1 : 0;
        }
        QCOMPARE(unlocks, 0);
    }
};

QTEST_APPLESS_MAIN(TestUnlockGesture)
#include "tst_unlockgesture.moc"
