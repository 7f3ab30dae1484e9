#include "core/settingsstore.h"
#include "dialogs/settingsdialog.h"
#include "support/dialogrunner.h"
#include "support/files.h"
#include "support/tempcwd.h"
#include "widgets/fonts.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

namespace {

const QString NameDesign = QStringLiteral("ぽむ");
// What a sentence box shows when its file is missing or refused; an existing empty file gives an
// empty box instead.
const QString Sentence1Design = QStringLiteral("ここに1つ目の文章を書いてください。");
const QString Sentence2Design = QStringLiteral("こちらは2つ目の文章です。");

} // namespace

class TestSettingsDialog final : public QObject
{
    Q_OBJECT

    QWidget *mainWindow = nullptr;

    // Looks a widget up by object name and type, and gives null when nothing matches. The callers
    // use the pointer unchecked, so renaming a widget in the dialog means changing the names here
    // as well.
    template <typename T> static T *child(QWidget &dialog, const char *name)
    {
        return dialog.findChild<T *>(QString::fromLatin1(name));
    }
    static QLineEdit *edit1(QWidget &d) { return child<QLineEdit>(d, "nameBox"); }
    static QPlainTextEdit *memo1(QWidget &d) { return child<QPlainTextEdit>(d, "sentence1Box"); }
    static QPlainTextEdit *memo2(QWidget &d) { return child<QPlainTextEdit>(d, "sentence2Box"); }

private slots:
    void initTestCase()
    {
        registerFontSubstitutes();
        mainWindow = showStandInMainWindow(QRect(100, 80, 600, 500));
        QVERIFY(mainWindow);
    }
    void cleanupTestCase() { delete mainWindow; }

    void layoutMatchesDesign()
    {
        SettingsDialog dialog(mainWindow);
        QCOMPARE(dialog.objectName(), QStringLiteral("SettingsDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("設定"));
        QCOMPARE(dialog.size(), QSize(426, 286));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog, which the
        // fixed geometries below rely on.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(edit1(dialog)->geometry(), QRect(176, 8, 177, 27));
        QCOMPARE(memo1(dialog)->geometry(), QRect(96, 56, 257, 65));
        QCOMPARE(memo2(dialog)->geometry(), QRect(96, 128, 257, 65));
        // QFont::family gives the family that was asked for, not the one drawn, so this holds on
        // systems without the font.
        QCOMPARE(edit1(dialog)->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(edit1(dialog)->font().pixelSize(), 19);
        QCOMPARE(memo1(dialog)->font().pixelSize(), 16);
        QCOMPARE(child<QWidget>(dialog, "nameLabel")->font().pixelSize(), 15);
        QCOMPARE(child<QWidget>(dialog, "noteLabel")->font().pixelSize(), 12);
        // Without this, Tab in a sentence box would insert a tab character and the keyboard could
        // not move on from it.
        QVERIFY(memo1(dialog)->tabChangesFocus());

        // Tab order: name, sentence 1, sentence 2, OK, Cancel.
        QStringList order;
        // The focus chain is a ring that also runs through widgets Tab does not stop at, such as
        // labels. The loop passes over those and ends when it is back at the name box.
        QWidget *w = edit1(dialog);
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != edit1(dialog));
        QCOMPARE(order, (QStringList{QStringLiteral("nameBox"), QStringLiteral("sentence1Box"),
                                     QStringLiteral("sentence2Box"), QStringLiteral("okButton"),
                                     QStringLiteral("cancelButton")}));
    }

    // The program's first run: the main window has already created text1.txt empty.
    void showingsLoadTheFiles()
    {
        TempCwd cwd;
        QVERIFY(writeFile(nameFile, {}));
        SettingsDialog dialog(mainWindow);

        // A QCOMPARE or QVERIFY that fails inside the steps records the failure but returns only
        // from the lambda; the code after runDialog still runs.
        DialogRun run = runDialog(dialog, [&] {
            QCOMPARE(edit1(dialog)->text(), QString());
            QCOMPARE(memo1(dialog)->toPlainText(), Sentence1Design);
            QCOMPARE(memo2(dialog)->toPlainText(), Sentence2Design);
            QCOMPARE(QApplication::focusWidget(), edit1(dialog));
            // text3.txt was missing, so the input method is left as it is: the hint line says
            // which key turns Japanese input on, from the first showing on.
            QVERIFY(child<QWidget>(dialog, "inputMethodHint")->isVisible());
            QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        });
        QCOMPARE(run.result, int(QDialog::Rejected));
        QCOMPARE(readFile(sentence1File), QByteArray());
        QCOMPARE(readFile(sentence2File), QByteArray());

        // All three files exist now, empty.
        run = runDialog(dialog, [&] {
            // The boxes are filled again from the files at each showing: the same dialog object
            // that showed the design sentences now shows empty boxes.
            QCOMPARE(edit1(dialog)->text(), QString());
            QCOMPARE(memo1(dialog)->toPlainText(), QString());
            QCOMPARE(memo2(dialog)->toPlainText(), QString());
        });
        QVERIFY(run.openAfterSteps);

        // Files written by hand or by older versions (CR CR LF) load as lines.
        QVERIFY(writeFile(nameFile, sj(u"はなこ")));
        // CR CR LF counts as one line break, not two, so no empty line appears between あ and い.
        QVERIFY(writeFile(sentence1File, sj(u"あ\r\r\nい")));
        // The closing line break is kept, and gives the box an empty last line.
        QVERIFY(writeFile(sentence2File, sj(u"う\r\nえ\r\n")));
        run = runDialog(dialog, [&] {
            QCOMPARE(edit1(dialog)->text(), QStringLiteral("はなこ"));
            QCOMPARE(memo1(dialog)->toPlainText(), QStringLiteral("あ\nい"));
            QCOMPARE(memo2(dialog)->toPlainText(), QStringLiteral("う\nえ\n"));
        });
        QVERIFY(run.openAfterSteps);
    }

    void unreadableFileIsReported()
    {
        TempCwd cwd;
        // One byte over the limit is enough for the file to be refused;
        // tooLongTextKeepsTheDialogOpen covers a file of exactly the limit.
        QVERIFY(writeFile(sentence1File, QByteArray(MaxSettingsFileBytes + 1, 'a')));
        SettingsDialog dialog(mainWindow);
        QString message;
        // Set up before show, because loading the files is what opens the error box.
        closeNextErrorBox(&message);
        dialog.show();
        // The box may come only once events are processed, so this runs the event loop until the
        // text arrives or the wait times out.
        QTRY_VERIFY(!message.isEmpty());
        QVERIFY2(message.contains(sentence1File), qPrintable(message));
        // The refused file leaves the design sentence in its box, and loading still goes on to the
        // second sentence.
        QCOMPARE(memo1(dialog)->toPlainText(), Sentence1Design);
        QCOMPARE(memo2(dialog)->toPlainText(), Sentence2Design);
        QCOMPARE(readFile(sentence2File), QByteArray());
        dialog.reject();
    }

    void okDeliversShiftJis_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed"); // '\n' is typed as the Enter key
        // The last three columns are what all three files hold after OK, so each row also checks
        // that the boxes it does not touch keep their text.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("sentence1");
        QTest::addColumn<QByteArray>("sentence2");

        const QByteArray s1 = sj(u"あ"), s2 = sj(u"い");
        QTest::newRow("name") << "nameBox" << QStringLiteral("たろう") << sj(u"たろう") << s1 << s2;
        // The Enter key puts a single '\n' in the box, which is stored as CR LF.
        QTest::newRow("two lines")
            << "sentence1Box" << QStringLiteral("あ\nい") << sj(u"") << sj(u"あ\r\nい") << s2;
        // The wave dash and the minus sign have different Unicode code points in different
        // Shift_JIS tables. The forms typed here must be stored as 81 60 and 81 7C, not refused.
        QTest::newRow("look-alike") << "sentence2Box" << QStringLiteral("〜−") << sj(u"") << s1
                                    << QByteArray("\x81\x60\x81\x7c");
        QTest::newRow("emptied") << "sentence2Box" << QString() << sj(u"") << s1 << QByteArray();
    }

    void okDeliversShiftJis()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, sentence1);
        QFETCH(QByteArray, sentence2);
        TempCwd cwd;
        QVERIFY(writeFile(nameFile, {}));
        QVERIFY(writeFile(sentence1File, sj(u"あ")));
        QVERIFY(writeFile(sentence2File, sj(u"い")));
        SettingsDialog dialog(mainWindow);

        const DialogRun run = runDialog(dialog, [&] {
            QWidget *target = child<QWidget>(dialog, box.toLatin1().constData());
            target->setFocus();
            if (auto *edit = qobject_cast<QLineEdit *>(target))
                edit->clear();
            else
                qobject_cast<QPlainTextEdit *>(target)->clear();
            // Splitting an empty string gives one empty line, so the "emptied" row types nothing
            // and never presses Enter. A '\n' would not suit a name row, since Enter in the name
            // box means OK.
            const QStringList lines = typed.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(target, Qt::Key_Return);
                typeText(target, lines[i]);
            }
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        });
        QCOMPARE(run.result, int(QDialog::Accepted));
        // The bytes the dialog hands out and the bytes on disk are compared separately, since
        // either could be wrong alone.
        QCOMPARE(dialog.nameBytes(), name);
        QCOMPARE(dialog.sentence1Bytes(), sentence1);
        QCOMPARE(dialog.sentence2Bytes(), sentence2);
        QCOMPARE(readFile(nameFile), name);
        QCOMPARE(readFile(sentence1File), sentence1);
        QCOMPARE(readFile(sentence2File), sentence2);
        QCOMPARE(dialog.saveFailures(), QStringList());
    }

    void keys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        // QDialog's own codes are 0 for Rejected and 1 for Accepted, so -1 cannot be mistaken for
        // a result.
        QTest::addColumn<int>("result"); // -1: the dialog stays open
        QTest::addColumn<QString>("focusAfter");

        const int open = -1, ok = QDialog::Accepted, cancel = QDialog::Rejected;
        // Rows that close the dialog leave the last column empty; it is read only while the dialog
        // stays open.
        QTest::newRow("Enter in name") << "nameBox" << int(Qt::Key_Return) << ok << "";
        QTest::newRow("keypad Enter in name") << "nameBox" << int(Qt::Key_Enter) << ok << "";
        QTest::newRow("Enter on OK") << "okButton" << int(Qt::Key_Return) << ok << "";
        QTest::newRow("Space on OK") << "okButton" << int(Qt::Key_Space) << ok << "";
        // Enter must press the button that has the focus, not the dialog's OK button.
        QTest::newRow("Enter on Cancel") << "cancelButton" << int(Qt::Key_Return) << cancel << "";
        QTest::newRow("Space on Cancel") << "cancelButton" << int(Qt::Key_Space) << cancel << "";
        QTest::newRow("Enter in sentence 1")
            << "sentence1Box" << int(Qt::Key_Return) << open << "sentence1Box";
        QTest::newRow("Tab in sentence 1")
            << "sentence1Box" << int(Qt::Key_Tab) << open << "sentence2Box";
        // A plain QDialog rejects on Escape. Here the key must neither close the dialog nor move
        // the focus, whichever widget has it.
        QTest::newRow("Escape in name") << "nameBox" << int(Qt::Key_Escape) << open << "nameBox";
        QTest::newRow("Escape in sentence 2")
            << "sentence2Box" << int(Qt::Key_Escape) << open << "sentence2Box";
        QTest::newRow("Escape on Cancel")
            << "cancelButton" << int(Qt::Key_Escape) << open << "cancelButton";
    }

    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(QString, focusAfter);
        TempCwd cwd;
        QVERIFY(writeFile(nameFile, sj(u"はな")));
        QVERIFY(writeFile(sentence1File, {}));
        QVERIFY(writeFile(sentence2File, {}));
        SettingsDialog dialog(mainWindow);

        const DialogRun run = runDialog(dialog, [&] {
            QWidget *target = child<QWidget>(dialog, focus.toLatin1().constData());
            target->setFocus();
            // Makes sure the focus really moved; otherwise the key would test a different case
            // from the one the row names.
            QCOMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(target, Qt::Key(key));
            if (result == -1) {
                const QWidget *now = QApplication::focusWidget();
                QCOMPARE(now ? now->objectName() : QString(), focusAfter);
            }
        });
        QCOMPARE(run.openAfterSteps, result == -1);
        if (result != -1)
            QCOMPARE(run.result, result);
        // Comparing with a QByteArray compares the characters, where two plain C strings would
        // compare addresses. Only this row changes the box: the Tab row must leave it empty,
        // without a tab character.
        const QString expectedMemo = QTest::currentDataTag() == QByteArray("Enter in sentence 1")
                                         ? QStringLiteral("\n")
                                         : QString();
        QCOMPARE(memo1(dialog)->toPlainText(), expectedMemo);
        QCOMPARE(edit1(dialog)->text(), QStringLiteral("はな"));
    }

    void closeBoxCancelsAndNothingIsWritten()
    {
        TempCwd cwd;
        QVERIFY(writeFile(nameFile, sj(u"はな")));
        QVERIFY(writeFile(sentence1File, sj(u"あ")));
        QVERIFY(writeFile(sentence2File, sj(u"い")));
        SettingsDialog dialog(mainWindow);

        const DialogRun run = runDialog(dialog, [&] {
            // Text is typed into all three boxes first, so that an unwanted save would show up in
            // whichever file it reached.
            typeText(edit1(dialog), QStringLiteral("こ"));
            typeText(memo1(dialog), QStringLiteral("う"));
            typeText(memo2(dialog), QStringLiteral("え"));
            // close() takes the same path as the window's close box, and must end as Rejected
            // although Escape does nothing.
            dialog.close();
        });
        QCOMPARE(run.result, int(QDialog::Rejected));
        QVERIFY(!run.openAfterSteps);
        QCOMPARE(readFile(nameFile), sj(u"はな"));
        QCOMPARE(readFile(sentence1File), sj(u"あ"));
        QCOMPARE(readFile(sentence2File), sj(u"い"));
    }

    void unstorableTextKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("named");

        QTest::newRow("emoji in name")
            << "nameBox" << QStringLiteral("ぽむ😀") << QStringList{QStringLiteral("😀")};
        QTest::newRow("accents in sentence 1")
            << "sentence1Box" << QStringLiteral("café é") << QStringList{QStringLiteral("é")};
        // 𠮷 lies outside the Basic Multilingual Plane and takes two QChars, so it has to be named
        // as a pair and not as halves. ① is in the Windows form of Shift_JIS and is therefore not
        // in the list.
        QTest::newRow("rare kanji in sentence 2")
            << "sentence2Box" << QStringLiteral("𠮷野家と①と♫")
            << QStringList{QStringLiteral("𠮷"), QStringLiteral("♫")};
    }

    void unstorableTextKeepsTheDialogOpen()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QStringList, named);
        TempCwd cwd;
        QVERIFY(writeFile(nameFile, {}));
        SettingsDialog dialog(mainWindow);

        QString message;
        const DialogRun run = runDialog(dialog, [&] {
            QWidget *target = child<QWidget>(dialog, box.toLatin1().constData());
            if (auto *edit = qobject_cast<QLineEdit *>(target))
                edit->setText(text);
            else
                qobject_cast<QPlainTextEdit *>(target)->setPlainText(text);
            // Has to come before the click: the error box opens while OK is being handled, and
            // something must close it before the steps can go on.
            closeNextErrorBox(&message);
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
            // Refused text must leave the dialog open, with the user's text still there to
            // correct.
            QVERIFY(dialog.isVisible());
            // Once the text is fixed, OK closes.
            if (auto *edit = qobject_cast<QLineEdit *>(target))
                edit->setText(QStringLiteral("ぽむ"));
            else
                qobject_cast<QPlainTextEdit *>(target)->setPlainText(QStringLiteral("ぽむ"));
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        });
        QVERIFY2(!message.isEmpty(), "no error box");
        for (const QString &character : named)
            QVERIFY2(message.contains(character), qPrintable(message));
        // ぽ can be stored, so the message must not list it: the user should see only the
        // characters to change, not the whole text.
        QVERIFY2(!message.contains(QStringLiteral("ぽ")), qPrintable(message));
        QCOMPARE(run.result, int(QDialog::Accepted));
        // The name file holds the corrected text only in the row that edits the name; in the
        // others it stays empty as it was written.
        QCOMPARE(readFile(nameFile), box == QStringLiteral("nameBox") ? sj(u"ぽむ") : QByteArray());
    }

    // A long paste is refused at OK, so no file is saved that the next reading would refuse.
    void tooLongTextKeepsTheDialogOpen()
    {
        TempCwd cwd;
        QVERIFY(writeFile(nameFile, {}));
        QVERIFY(writeFile(sentence1File, sj(u"まえ")));
        SettingsDialog dialog(mainWindow);

        QString message;
        const DialogRun run = runDialog(dialog, [&] {
            // Lines of 99 full-width characters take 200 bytes with their line break (CR LF):
            // this fills the limit exactly, and one more byte is too many.
            const QString line = QString(99, QChar(u'あ')) + QLatin1Char('\n');
            // With a limit of 1036, for example, 5 lines would give 1000 bytes and the remainder
            // of 36 would add 18 characters of two bytes. An odd limit could not be filled this
            // way, and the size check below would fail.
            const QString fits = line.repeated(MaxSettingsFileBytes / 200) +
                                 QString(MaxSettingsFileBytes % 200 / 2, QChar(u'あ'));
            // A one-byte letter goes over the limit by exactly one. The length that counts is that
            // of the stored bytes, where each '\n' has become CR LF, not the number of characters
            // in the box.
            memo1(dialog)->setPlainText(fits + QLatin1Char('a'));
            closeNextErrorBox(&message);
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            // The check comes before anything is written, so the refused text leaves the old file
            // whole.
            QCOMPARE(readFile(sentence1File), sj(u"まえ"));
            memo1(dialog)->setPlainText(fits);
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        });
        // The message has to say which box is meant as well as what is wrong, since any of the
        // three could be too long.
        QVERIFY2(message.contains(QStringLiteral("文章1")) &&
                     message.contains(QStringLiteral("長すぎる")),
                 qPrintable(message));
        QCOMPARE(run.result, int(QDialog::Accepted));
        QCOMPARE(readFile(sentence1File).size(), MaxSettingsFileBytes);
        // Saving and loading must agree on the limit: a file of exactly that size can be read back
        // without an error.
        QCOMPARE(loadSentenceFile(sentence1File).error, QString());
    }

    void keepsFocusAndPlaceBetweenShowings()
    {
        TempCwd cwd;
        QVERIFY(writeFile(nameFile, {}));
        // One dialog object serves both showings, because the place and the focus are kept in it;
        // a new one would start centred, with the focus on the name box.
        SettingsDialog dialog(mainWindow);

        QPoint first;
        runDialog(dialog, [&] {
            const QPoint centre = dialog.frameGeometry().center();

            const QPoint mainCentre = mainWindow->frameGeometry().center();
            // The few pixels allowed cover rounding when the sizes are halved and small shifts by
            // the window system.
            QVERIFY2((centre - mainCentre).manhattanLength() <= 4,
                     qPrintable(QStringLiteral("centred at %1,%2, the main window at %3,%4")
                                    .arg(centre.x())
                                    .arg(centre.y())
                                    .arg(mainCentre.x())
                                    .arg(mainCentre.y())));
            // Moves away from the centre and from the first box, so the second showing can tell
            // kept values from the starting ones.
            first = dialog.pos() + QPoint(30, 20);
            dialog.move(first);
            memo2(dialog)->setFocus();
        });
        const DialogRun run = runDialog(dialog, [&] {
            // pos() and move() both count from the window frame's corner, so the two values can be
            // compared directly.
            QCOMPARE(dialog.pos(), first);
            QCOMPARE(QApplication::focusWidget(), memo2(dialog));
        });
        QVERIFY(run.openAfterSteps);
    }
};

// Widgets need a QApplication, which this macro creates, unlike the guiless one.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
