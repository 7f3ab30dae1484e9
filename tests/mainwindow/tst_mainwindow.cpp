/*
 * Drives the main window with key events, menu actions and dialogs, then compares the typed text,
 * the title, the menu state and the saved files with what is expected. Each test makes its own
 * Board and calls start() before it sends keys. A function ending in _data fills a table, and the
 * test of the same name runs once per row, fetching the columns by name. Steps inside a dialog are
 * queued before the action that opens it is triggered, because the checks after the trigger expect
 * the dialog to be finished.
 */
#include "support/mainwindowfixture.h"

#include "support/dialogrunner.h"
#include "support/platform.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyleFactory>

#include <optional>

namespace {

// One key-down event of a test row. The rows fill it by position, so the order of the fields
// matters.
struct KeyStep
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;
};

// Cuts by characters, not bytes, because it decodes first: welcome(3) is おとう. A count beyond the
// sentence gives the whole of it without starting again, so it cannot describe text typed past the
// end.
QString welcome(int characters)
{
    return sjis::decode(welcomeSentence()).left(characters);
}

// Whether most of a menu title is drawn in the highlight colour.
bool titleHighlighted(QMenuBar *bar, QAction *title)
{
    const QRect rect = bar->actionGeometry(title);
    const QImage image = bar->grab(rect).toImage();
    const QRgb highlight = bar->palette().color(QPalette::Highlight).rgb();
    qsizetype count = 0;
    // Runs over the image's size, not the title rectangle's: on a scaled screen the grabbed image
    // has more pixels than the rectangle has units.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == highlight ? 1 : 0;
    // The letters and their smoothed edges have other colours, so more than half is enough. A
    // title of 40 by 20 has 800 pixels and needs 401 matches. An empty image counts as not
    // highlighted.
    return count * 2 > qsizetype(image.width()) * image.height();
}

} // namespace

// Lets addColumn() and QFETCH carry the list as a test column. It stands outside the unnamed
// namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(QList<KeyStep>)

class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:

    void keyDownsType_data()
    {
        QTest::addColumn<QList<KeyStep>>("keys");
        QTest::addColumn<int>("typed"); // characters of the welcome sentence
        QTest::addColumn<QString>("openMenu");

        const Qt::KeyboardModifiers none;
        QTest::newRow("three letters")
            << QList<KeyStep>{{Qt::Key_A, none}, {Qt::Key_B, none}, {Qt::Key_C, none}} << 3 << "";
        QTest::newRow("held key: each auto-repeat types")
            << QList<KeyStep>{{Qt::Key_A, none}, {Qt::Key_A, none, true}, {Qt::Key_A, none, true}}
            << 3 << "";
        QTest::newRow("modifiers alone")
            << QList<KeyStep>{{Qt::Key_Shift, none}, {Qt::Key_Control, none}, {Qt::Key_Alt, none}}
            << 3 << "";
        QTest::newRow("Ctrl combination")
            << QList<KeyStep>{{Qt::Key_C, Qt::ControlModifier}} << 1 << "";
        QTest::newRow("F10, arrows, Enter, Escape") << QList<KeyStep>{{Qt::Key_F10, none},
                                                                      {Qt::Key_Left, none},
                                                                      {Qt::Key_Down, none},
                                                                      {Qt::Key_Return, none},
                                                                      {Qt::Key_Escape, none}}
                                                    << 5 << "";
        // Qt reports Shift+Tab as Key_Backtab, so the row needs that key code besides Key_Tab.
        QTest::newRow("Tab and Shift+Tab type nothing")
            << QList<KeyStep>{{Qt::Key_Tab, none}, {Qt::Key_Backtab, Qt::ShiftModifier}} << 0 << "";
        QTest::newRow("Ctrl+Tab types")
            << QList<KeyStep>{{Qt::Key_Tab, Qt::ControlModifier}} << 1 << "";
        QTest::newRow("Alt+F types once and opens File")
            << QList<KeyStep>{{Qt::Key_F, Qt::AltModifier}} << 1 << "fileMenu";
        // Three events but 1 character: Alt+S types while it opens the menu, and the two that
        // follow must type nothing and leave the menu open.
        QTest::newRow("Alt+S opens Settings; keys in the open menu type nothing")
            << QList<KeyStep>{{Qt::Key_S, Qt::AltModifier}, {Qt::Key_Down, none}, {Qt::Key_A, none}}
            << 1 << "settingsMenu";
    }

    void keyDownsType()
    {
        QFETCH(QList<KeyStep>, keys);
        QFETCH(int, typed);
        QFETCH(QString, openMenu);
        Board board;
        QVERIFY(board.start());
        for (const KeyStep &step : keys)
            keyDown(board.window(), step.key, step.modifiers, {}, step.autoRepeat);
        QCOMPARE(board.typed(), welcome(typed));
        QWidget *popup = QApplication::activePopupWidget();
        QCOMPARE(popup ? popup->objectName() : QString(), openMenu);
        if (popup)
            popup->close();
    }

    void menuBarKeyboardModeIsShownAndTypesNothing_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("altAlone"); // else Alt+F, then Escape closes the File menu
        for (const char *style : {"Fusion", "Windows"}) {
            QTest::addRow("%s: Alt alone", style) << QString::fromLatin1(style) << true;
            QTest::addRow("%s: Alt+F, Escape", style) << QString::fromLatin1(style) << false;
        }
    }
    void menuBarKeyboardModeIsShownAndTypesNothing()
    {
        QFETCH(QString, style);
        QFETCH(bool, altAlone);
        QApplication::setStyle(QStyleFactory::create(style));
        // Runs on every way out, including the early return of a failed check, so later tests get
        // Fusion again. It is declared before the Board and therefore runs after the Board is
        // destroyed.
        const auto restoreStyle = qScopeGuard(
            [] { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); });
        Board board;
        QVERIFY(board.start());
        QMenuBar *bar = board.menuBar();
        QAction *file = board.main().findChild<QMenu *>(QStringLiteral("fileMenu"))->menuAction();
        if (altAlone) {
            // The bar reacts to Alt alone when the key is released, so the release has to be sent
            // too.
            keyDown(board.window(), Qt::Key_Alt);
            keyUp(board.window(), Qt::Key_Alt);
        } else {
            keyDown(board.window(), Qt::Key_F, Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            // Escape goes to the popup's own window. It closes the File menu but leaves its title
            // active in the bar, the same state as after Alt alone.
            keyDown(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
            QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        }
        const QString typed = board.typed();
        QCOMPARE(typed, welcome(1)); // the Alt key, or F with Alt held
        // The menu bar keeps the keyboard, and shows it: the File title stays highlighted.
        QCOMPARE(bar->activeAction(), file);
        QVERIFY(titleHighlighted(bar, file));
        board.press(2);
        QCOMPARE(board.typed(), typed);
        QVERIFY(titleHighlighted(bar, file));
        // This Escape ends keyboard mode and types nothing itself: the count below goes from 1 to
        // 2 with the one press that follows.
        keyDown(board.window(), Qt::Key_Escape);
        QVERIFY(bar->activeAction() == nullptr);
        QVERIFY(!titleHighlighted(bar, file));
        board.press();
        QCOMPARE(board.typed(), welcome(2));
    }

    // Hovering makes a title the active action just as the keyboard does, so an active action
    // alone must not be taken to mean that keys belong to the menu bar.
    void menuTitleUnderThePointerTakesNoKeys()
    {
        Board board;
        QVERIFY(board.start());
        QMenuBar *bar = board.menuBar();
        QAction *file = board.main().findChild<QMenu *>(QStringLiteral("fileMenu"))->menuAction();
        QTest::mouseMove(board.window(),
                         bar->mapTo(&board.main(), bar->actionGeometry(file).center()));
        QTRY_COMPARE(bar->activeAction(), file);
        board.press(2);
        QCOMPARE(board.typed(), welcome(2));
    }

    void menuCommandByKeyboardGivesTheKeysBack()
    {
        Board board;
        QVERIFY(writeFile(sentence1File, sj(u"いぬ")));
        QVERIFY(board.start());
        keyDown(board.window(), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        // QMenu matches item mnemonics against the event's text, so the digit is sent with its
        // text and not just its key code.
        keyDown(QApplication::activePopupWidget()->windowHandle(), Qt::Key_1, {},
                QStringLiteral("1"));
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        // Plain letters must type, never open a menu through its mnemonic.
        for (Qt::Key key : {Qt::Key_F, Qt::Key_S, Qt::Key_H})
            keyDown(board.window(), key, {}, QString(QChar(key).toLower()));
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        // Alt+S typed the welcome character and the digit typed nothing. いぬ has two characters and
        // three letters were sent, so the third starts the sentence again.
        QCOMPARE(board.typed(), welcome(1) + QStringLiteral("いぬい"));
    }

    // Each row says whether a name file exists, its bytes, and the title expected. An empty file
    // and a missing one differ: the first gives no name at all, the second the default name.
    void title_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("name") << true << sj(u"たろう") << QStringLiteral("たろうポチポチ");
        QTest::newRow("empty name") << true << QByteArray() << QStringLiteral("ポチポチ");
        QTest::newRow("a name longer than the form's place")
            << true << sj(u"やまもとゆいちゃん") << QStringLiteral("やまもとゆいちゃんポチポチ");
        QTest::newRow("no file: default name")
            << false << QByteArray() << QStringLiteral("ぽむポチポチ");
    }
    void title()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, name);
        QFETCH(QString, title);
        Board board;
        if (exists)
            QVERIFY(writeFile(nameFile, name));
        QVERIFY(board.start());
        QCOMPARE(board.title(), title);
        // Whole, from the form's left edge on.
        auto *label = board.main().findChild<QLabel *>(QStringLiteral("babyNameTitle"));
        // At least the width the label asks for, so the text is not cut. With x fixed at 144 for
        // every row, a longer name can only grow to the right.
        QVERIFY(label->width() >= label->sizeHint().width());
        QCOMPARE(label->x(), 144);
        QCOMPARE(board.main().windowTitle(), QStringLiteral("ぽむポチポチ"));
        QCOMPARE(readFile(nameFile), name); // the default name is never written
    }

    void menuCommands_data()
    {
        QTest::addColumn<QStringList>("files");  // text2.txt, text3.txt; "-" = missing
        QTest::addColumn<QStringList>("script"); // "press", or an action name
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("text3Exists");

        const QString hint = QStringLiteral("設定メニューで、設定してね。");
        // おと is typed and cleared, then う follows: clearing empties the board but keeps the place
        // in the sentence.
        QTest::newRow("Clear mid-sentence: the next press types the following character")
            << QStringList{QStringLiteral("-"), QStringLiteral("-")}
            << QStringList{QStringLiteral("press"), QStringLiteral("press"),
                           QStringLiteral("clearAction"), QStringLiteral("press")}
            << QStringLiteral("う") << false;
        // One half-width letter puts ち's two bytes on two keys.
        QTest::newRow("Clear between a character's two bytes splits nothing")
            << QStringList{QStringLiteral("Aいちご"), QStringLiteral("-")}
            << QStringList{QStringLiteral("sentence1Action"), QStringLiteral("press"),
                           QStringLiteral("press"),           QStringLiteral("clearAction"),
                           QStringLiteral("press"),           QStringLiteral("press")}
            << QStringLiteral("ちご") << false;
        QTest::newRow("Sentence 1 continues the text shown")
            << QStringList{QStringLiteral("いぬ"), QStringLiteral("-")}
            << QStringList{QStringLiteral("press"), QStringLiteral("sentence1Action"),
                           QStringLiteral("press"), QStringLiteral("press"),
                           QStringLiteral("press")}
            << QStringLiteral("おいぬい") << false;
        // The second press would type ぬ if the place were kept, so いい shows that choosing the
        // sentence again goes back to its start.
        QTest::newRow("Sentence 1 twice restarts it")
            << QStringList{QStringLiteral("いぬ"), QStringLiteral("-")}
            << QStringList{QStringLiteral("sentence1Action"), QStringLiteral("press"),
                           QStringLiteral("sentence1Action"), QStringLiteral("press")}
            << QStringLiteral("いい") << false;
        QTest::newRow("Sentence 2 missing: the hint, file created")
            << QStringList{QStringLiteral("-"), QStringLiteral("-")}
            << QStringList{QStringLiteral("sentence2Action"), QStringLiteral("press"),
                           QStringLiteral("press"), QStringLiteral("press")}
            << hint.left(3) << true;
        QTest::newRow("Sentence 1 empty: the hint")
            << QStringList{QString(), QStringLiteral("-")}
            << QStringList{QStringLiteral("sentence1Action"), QStringLiteral("press")}
            << hint.left(1) << false;
        // The line break is two bytes in the file, as wide as one kana, so one press takes it
        // whole: あ, the break, い in three presses. On the board it reads as a single newline.
        QTest::newRow("Sentence 2 with a line break stays aligned")
            << QStringList{QStringLiteral("-"), QStringLiteral("あ\r\nい")}
            << QStringList{QStringLiteral("sentence2Action"), QStringLiteral("press"),
                           QStringLiteral("press"), QStringLiteral("press")}
            << QStringLiteral("あ\nい") << true;
    }
    void menuCommands()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, script);
        QFETCH(QString, typed);
        QFETCH(bool, text3Exists);
        Board board;
        // A dash skips the write, so the file stays missing; an empty string still writes a file
        // of no bytes.
        if (files[0] != QStringLiteral("-"))
            QVERIFY(writeFile(sentence1File, sjis::encode(files[0]).bytes));
        if (files[1] != QStringLiteral("-"))
            QVERIFY(writeFile(sentence2File, sjis::encode(files[1]).bytes));
        QVERIFY(board.start());
        for (const QString &step : script) {
            if (step == QStringLiteral("press"))
                board.press();
            else
                board.trigger(step.toLatin1().constData());
        }
        // In the row that clears between two bytes, Aいちご is 7 bytes, taken two per press: A with
        // い's first byte, then い's second with ち's first. After the clear come ち's second byte
        // with ご's first, then ご's second, and ち must still show whole.
        QCOMPARE(board.typed(), typed);
        QCOMPARE(QFileInfo::exists(sentence2File), text3Exists);
    }

    void quitClosesTheWindow()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("quitAction");
        QVERIFY(!board.main().isVisible());
    }

    void settingsOkCommitsAndRestartsTheSentence()
    {
        Board board;
        QVERIFY(board.start());
        // Each press takes two bytes and positions count from 1, so 1 + 10 * 2 = 21. Being away
        // from the start lets the later presses show a restart.
        board.press(10); // nextPosition now 21
        auto *dialog = static_cast<QWidget *>(board.windows.settings);
        whenModal(dialog, [dialog] {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("nameBox"));
            name->clear();
            typeText(name, QStringLiteral("たろう"));
            auto *memo = dialog->findChild<QPlainTextEdit *>(QStringLiteral("sentence1Box"));
            memo->setPlainText(QStringLiteral("あ\nい"));
            dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        board.trigger("settingsAction");
        QCOMPARE(board.title(), QStringLiteral("たろうポチポチ"));
        QCOMPARE(readFile(nameFile), sj(u"たろう"));
        QCOMPARE(readFile(sentence1File), sj(u"あ\r\nい"));
        // The keys now type the new sentence from its start, and only it: then it starts again.
        const QByteArray before = board.typedBytes();
        // Three presses of two bytes are the whole sentence: あ, CR LF, い.
        board.press(3);
        QCOMPARE(board.typedBytes(), before + sj(u"あ\r\nい"));
        // typed() gives the line break as one newline, while typedBytes() above keeps both bytes.
        QCOMPARE(board.typed(), welcome(10) + QStringLiteral("あ\nい"));
        board.press();
        QCOMPARE(board.typedBytes(), before + sj(u"あ\r\nいあ"));
    }

    void settingsCancelChangesNothing()
    {
        Board board;
        QVERIFY(writeFile(sentence1File, sj(u"いぬ")));
        QVERIFY(board.start());
        board.press();
        auto *dialog = static_cast<QWidget *>(board.windows.settings);
        whenModal(dialog, [dialog] {
            dialog->findChild<QLineEdit *>(QStringLiteral("nameBox"))->setText(QStringLiteral("x"));
            dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        });
        board.trigger("settingsAction");
        QCOMPARE(board.title(), QStringLiteral("ぽむポチポチ"));
        QCOMPARE(readFile(nameFile), QByteArray());
        QCOMPARE(readFile(sentence1File), sj(u"いぬ"));
        // Nothing typed, and the next key types the welcome's second character.
        QCOMPARE(board.typed(), welcome(1));
        board.press();
        QCOMPARE(board.typed(), welcome(2));
    }

    // Makes all three saves fail and checks that the running program still uses the new name and
    // sentence.
    void settingsWriteFailureLosesNothing()
    {
        Board board;
        QVERIFY(board.start());
        auto *dialog = static_cast<QWidget *>(board.windows.settings);
        whenModal(dialog, [dialog] {
            // Nowhere to save: folders stand where the files go. (Removing the current folder
            // would do on Linux, but Windows keeps a running program's current folder.)
            for (const QString &name : {nameFile, sentence1File, sentence2File}) {
                // mkdir() fails while a file of that name exists, so any file goes first.
                QFile::remove(name);
                QVERIFY(QDir().mkdir(name));
            }
            dialog->findChild<QLineEdit *>(QStringLiteral("nameBox"))
                ->setText(QStringLiteral("taro"));
            dialog->findChild<QPlainTextEdit *>(QStringLiteral("sentence1Box"))
                ->setPlainText(QStringLiteral("いぬ"));
            dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        QString error;
        // Armed before the trigger because the error box opens while trigger() is still running.
        // One box has to name all three files.
        closeNextErrorBox(&error);
        board.trigger("settingsAction");
        QVERIFY2(error.contains(nameFile) && error.contains(sentence1File) &&
                     error.contains(sentence2File),
                 qPrintable(error));
        QCOMPARE(board.title(), QStringLiteral("taroポチポチ"));
        board.press();
        QCOMPARE(board.typed(), QStringLiteral("い"));
    }

    // The parent is told that text2.txt could not be read and is kept; the sentence box still
    // shows its old text. OK after changing only the name must not save that text over the
    // parent's sentence.
    void settingsOkKeepsASentenceItCouldNotRead_data()
    {
        QTest::addColumn<bool>("unreadable"); // else: over the size limit
        QTest::addColumn<bool>("changed");    // the parent changed the sentence box
        QTest::newRow("too large, box unchanged: kept") << false << false;
        QTest::newRow("unreadable, box unchanged: kept") << true << false;
        QTest::newRow("too large, box changed: saved") << false << true;
    }
    void settingsOkKeepsASentenceItCouldNotRead()
    {
        QFETCH(bool, unreadable);
        QFETCH(bool, changed);
        Board board;
        // Eight kana of two bytes make 16, and dividing and adding one goes past the limit
        // whatever it is: a limit of 100 gives 100 / 16 + 1 = 7 copies, 112 bytes. The unreadable
        // row uses the same content.
        const QByteArray saved = sj(u"ながいぶんしょう").repeated(MaxSettingsFileBytes / 16 + 1);
        QVERIFY(writeFile(sentence1File, saved));
        // Write permission stays while read permission goes, so a save could succeed and the file
        // is kept only if the program holds back.
        if (unreadable)
            QVERIFY(QFile::setPermissions(sentence1File, QFile::WriteOwner));
        QVERIFY(board.start());
        // Optional because just the unreadable row needs it, and so that it can be ended by hand
        // before the files are read back.
        std::optional<PermissionsBind> permissions;
        if (unreadable) {
            permissions.emplace();
            // With that right the file can be read in spite of its permissions, and the row would
            // test nothing.
            if (!permissions->binding())
                QSKIP("running as root without the right to drop CAP_DAC_OVERRIDE, so file "
                      "permissions cannot stop this process");
        }
        auto *dialog = static_cast<QWidget *>(board.windows.settings);
        QString readError;
        closeNextErrorBox(&readError);
        whenModal(dialog, [dialog, changed] {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("nameBox"));
            name->setText(QStringLiteral("たろう"));
            if (changed)
                dialog->findChild<QPlainTextEdit *>(QStringLiteral("sentence1Box"))
                    ->setPlainText(QStringLiteral("いぬ"));
            dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        board.trigger("settingsAction");
        permissions.reset();
        QVERIFY2(readError.contains(sentence1File), qPrintable(readError));
        QCOMPARE(board.title(), QStringLiteral("たろうポチポチ"));
        QCOMPARE(readFile(nameFile), sj(u"たろう"));
        QCOMPARE(readFile(sentence1File), changed ? sj(u"いぬ") : saved);
    }

    // The key is sent to the main window itself while the About dialog is modal, and the board
    // must still be empty when the action returns.
    void keysWaitWhileADialogIsOpen()
    {
        Board board;
        QVERIFY(board.start());
        auto *dialog = static_cast<QWidget *>(board.windows.about);
        whenModal(dialog,
                  [&board] { keyDown(board.window(), Qt::Key_A, {}, QStringLiteral("a")); });
        board.trigger("aboutAction");
        QCOMPARE(board.typed(), QString());
    }

    void keyPressPlaysTheClip()
    {
        Board board;
        QVERIFY(board.start());
        QTRY_VERIFY(board.main().sound().hasOutput()); // SDL's dummy output in tests
        // Standing at zero before the press means that the movement seen later was started by the
        // key.
        QCOMPARE(board.main().sound().player().positionFrames(), std::size_t(0));
        board.press();
        QTRY_VERIFY(board.main().sound().player().positionFrames() > 0);
    }

    void typedTextReadableByAccessibilityTools()
    {
        Board board;
        QVERIFY(board.start());
        board.press(3);
        QAccessibleInterface *area = QAccessible::queryAccessibleInterface(&board.typingArea());
        QVERIFY(area && area->textInterface());
        QCOMPARE(area->textInterface()->text(0, area->textInterface()->characterCount()),
                 QStringLiteral("おとう"));
        QVERIFY(area->state().readOnly);
    }
};

// Supplies main() with an application object and runs the test slots. The moc file is included
// because the class with Q_OBJECT is declared in a source file, not a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
