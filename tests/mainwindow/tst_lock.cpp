/*
 * Drives a real main window through locking and unlocking by way of its lock action and synthetic
 * key events, and checks what a user would see: the menu, the window's size, the unlock line's
 * text and look, the sound, and the characters typed. Each test builds its own Board and must
 * start it before anything else. Most then lock it, and some end by typing the unlock word, which
 * is the way back they test. Typed text is compared with the beginning of the welcome sentence,
 * since a key types the sentence's next character whatever the key is.
 */
#include "support/mainwindowfixture.h"

#include "core/bigcharacter.h"
#include "lock/babylock.h"
#include "lock/unlockgesture.h"

#include <QMenu>

namespace {

// One key event of a data row: the key, and the modifiers reported as held with it. A modifier's
// own press is a step of its own, so Alt+F4 takes two steps in its row.
struct KeyStep
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// The text expected after that many key presses on a fresh board. The sentence is decoded before
// it is cut, so the count is in characters, not Shift-JIS bytes.
QString welcome(int characters)
{
    return sjis::decode(welcomeSentence()).left(characters);
}

// Found by object name, so renaming the label in the form makes this null, and the callers use the
// result unchecked.
QLabel *unlockHint(Board &board)
{
    return board.main().findChild<QLabel *>(QStringLiteral("unlockHint"));
}

// Works for lower-case a to z only, as the key code is counted from Key_A: 'u' is 20 letters after
// 'a', giving Key_A + 20, which is Key_U. Keys are pressed without being released.
void typeWord(Board &board, const QString &word)
{
    for (const QChar letter : word)
        keyDown(board.window(), Qt::Key(Qt::Key_A + (letter.unicode() - u'a')), {},
                QString(letter));
}

} // namespace

// Lets a key list travel through a QTest data column, which stores its values as QVariant. It
// specialises a Qt template, so it must stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<KeyStep>)

class TestLock final : public QObject
{
    Q_OBJECT

private slots:
    void lockItemInTheSettingsMenu()
    {
        Board board;
        QVERIFY(board.start());
        auto *menu = board.main().findChild<QMenu *>(QStringLiteral("settingsMenu"));
        QVERIFY(menu);
        const QList<QAction *> items = menu->actions();
        QVERIFY(items.size() >= 2);
        QCOMPARE(items.last()->text(), QStringLiteral("ロック（&L）"));
        QVERIFY(items.at(items.size() - 2)->isSeparator());
        QVERIFY(!board.main().isLocked());
        QVERIFY(!unlockHint(board)->isVisible());
    }

    void lockedWindowFillsTheScreen()
    {
        Board board;
        QVERIFY(board.start());
        // Taken before the lock, to compare with the size after unlocking.
        const QSize unlockedSize = board.main().size();
        board.trigger("lockAction");
        QVERIFY(board.main().isLocked());
        QVERIFY(board.main().windowState() & Qt::WindowFullScreen);
        QVERIFY(!board.menuBar()->isVisible());
        QVERIFY(unlockHint(board)->isVisible());
        QVERIFY(unlockHint(board)->text().contains(UnlockGesture::defaultWord()));

        typeWord(board, UnlockGesture::defaultWord());
        QVERIFY(!board.main().isLocked());
        QVERIFY(!(board.main().windowState() & Qt::WindowFullScreen));
        QVERIFY(board.menuBar()->isVisible());
        QVERIFY(!unlockHint(board)->isVisible());
        // Retried, because the window system may deliver the restored size some time after the
        // state has changed.
        QTRY_COMPARE(board.main().size(), unlockedSize);
        // The unlock word's own letters type as well: six keys, six characters of the sentence. A
        // default word of another length needs another number here.
        QCOMPARE(board.typed(), welcome(6));
        // The menu answers the keyboard again.
        keyDown(board.window(), Qt::Key_F, Qt::AltModifier);
        QWidget *popup = QApplication::activePopupWidget();
        // With no popup open this compares an empty name, fails and leaves the test, so the close
        // below never meets a null pointer.
        QCOMPARE(popup ? popup->objectName() : QString(), QStringLiteral("fileMenu"));
        popup->close();
    }

    // The unlock line reads from a chair against the board, and stays small beside the typing.
    void unlockLineReadsAgainstTheBoard()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        board.main().setGeometry(0, 0, 1920, 1080);
        QTRY_COMPARE(board.main().size(), QSize(1920, 1080));
        QLabel *hint = unlockHint(board);
        // Applies the style now, so that the palette and font read below are the final ones.
        hint->ensurePolished();
        const QColor ink = hint->palette().color(QPalette::WindowText);
        const QColor paper = board.main().centralWidget()->palette().color(QPalette::ToolTipBase);
        const double contrast = bigcharacter::contrastRatio(ink.rgb(), paper.rgb());
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        const int pixels = QFontInfo(hint->font()).pixelSize();
        QVERIFY2(pixels >= 20, qPrintable(QString::number(pixels)));
        QVERIFY(pixels <= QFontInfo(board.typingArea().font()).pixelSize() / 2);
        QVERIFY(hint->width() >= hint->sizeHint().width());
    }

    // Where the desktop's shortcuts could not all be kept (the Windows hook would not install),
    // the unlock line says so for as long as it lasts, beside the note of a waiting error.
    void unlockLineSaysWhenTheKeyboardIsNotKept()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        auto *lock = board.main().findChild<BabyLock *>();
        QVERIFY(lock);
        QLabel *hint = unlockHint(board);
        const QString locked = hint->text();
        const QString notKept = hint->property("keyboardNotKeptText").toString();
        QVERIFY(!notKept.isEmpty());
        // Sent twice on purpose: a repeated report must not add the note a second time.
        emit lock->keyboardKept(false);
        emit lock->keyboardKept(false);
        QCOMPARE(hint->text(), locked + notKept);
        emit lock->errorWaiting();
        QVERIFY(hint->text().startsWith(locked + notKept));
        // The error note's wording is taken from the label itself, as whatever follows the two
        // known parts.
        const QString errorNote = hint->text().mid(locked.size() + notKept.size());
        QVERIFY(!errorNote.isEmpty());
        emit lock->keyboardKept(true);
        QCOMPARE(hint->text(), locked + errorNote);
        // The error came first this time, yet the keyboard note must still stand before it: the
        // order of the notes is fixed, not that of the signals.
        emit lock->keyboardKept(false);
        emit lock->errorWaiting();
        QCOMPARE(hint->text(), locked + notKept + errorNote);
        typeWord(board, UnlockGesture::defaultWord());
        QVERIFY(!board.main().isLocked());
        // Unlocking drops both notes, so the next lock starts with the plain line.
        QCOMPARE(hint->text(), locked);
    }

    void lockedKeysSound()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        QTRY_VERIFY(board.main().sound().hasOutput()); // SDL's dummy output in tests
        // Nothing has played yet, so a position above zero later can only come from the key.
        QCOMPARE(board.main().sound().player().positionFrames(), std::size_t(0));
        board.press();
        QTRY_VERIFY(board.main().sound().player().positionFrames() > 0);
    }

    // Keys that a desktop, a menu bar or an input method would normally take for itself.
    void lockedEveryKeyTypes_data()
    {
        QTest::addColumn<QList<KeyStep>>("keys");
        const Qt::KeyboardModifiers none;
        QTest::newRow("Alt alone, then a letter")
            << QList<KeyStep>{{Qt::Key_Alt, none}, {Qt::Key_A, none}};
        QTest::newRow("Alt+F4") << QList<KeyStep>{{Qt::Key_Alt, none},
                                                  {Qt::Key_F4, Qt::AltModifier}};
        QTest::newRow("mnemonics Alt+F, Alt+S")
            << QList<KeyStep>{{Qt::Key_F, Qt::AltModifier}, {Qt::Key_S, Qt::AltModifier}};
        QTest::newRow("F10, F1, Menu, Super") << QList<KeyStep>{{Qt::Key_F10, none},
                                                                {Qt::Key_F1, none},
                                                                {Qt::Key_Menu, none},
                                                                {Qt::Key_Meta, none},
                                                                {Qt::Key_Super_L, none}};
        QTest::newRow("Escape, Tab, Shift+Tab, Print")
            << QList<KeyStep>{{Qt::Key_Escape, none},
                              {Qt::Key_Tab, none},
                              {Qt::Key_Backtab, Qt::ShiftModifier},
                              {Qt::Key_Print, none}};
        QTest::newRow("input-method keys") << QList<KeyStep>{{Qt::Key_Henkan, none},
                                                             {Qt::Key_Muhenkan, none},
                                                             {Qt::Key_Hiragana_Katakana, none},
                                                             {Qt::Key_Zenkaku_Hankaku, none}};
        QTest::newRow("Ctrl+Q, Ctrl+W, Alt+Space")
            << QList<KeyStep>{{Qt::Key_Q, Qt::ControlModifier},
                              {Qt::Key_W, Qt::ControlModifier},
                              {Qt::Key_Space, Qt::AltModifier}};
    }

    void lockedEveryKeyTypes()
    {
        QFETCH(QList<KeyStep>, keys);
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        for (const KeyStep &step : keys) {
            keyDown(board.window(), step.key, step.modifiers);
            keyUp(board.window(), step.key, step.modifiers);
        }
        // One character per step, bare modifiers included: the row with F10 has five steps and
        // expects five characters. Releases must add nothing.
        QCOMPARE(board.typed(), welcome(int(keys.size())));
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Alt pressed alone or F10 can move the focus to a menu bar, where later keys would be
        // lost to typing.
        QVERIFY(!board.menuBar()->hasFocus());
        QVERIFY(board.main().isVisible());
        QVERIFY(board.main().isLocked());
    }
};

QTEST_MAIN(TestLock)
#include "tst_lock.moc"
