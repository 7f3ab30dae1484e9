#include "dialogs/aboutdialog.h"
#include "dialogs/howtodialog.h"
#include "dialogs/settingsdialog.h"
#include "support/dialogrunner.h"
#include "support/tempcwd.h"
#include "widgets/fonts.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>

#include <memory>

namespace {

// A kind other than "About" gives the How-to window. The returned pointer owns the dialog although
// it also has a parent: deleting a child first takes it off the parent's list, so it is not
// deleted twice.
std::unique_ptr<QDialog> makeDialog(const QString &kind, QWidget *parent)
{
    if (kind == QLatin1String("About"))
        return std::make_unique<AboutDialog>(parent);
    return std::make_unique<HowToDialog>(parent);
}

// The object name is part of what both dialogs have to keep, since with another name this gives
// null. The same goes for the button below.
QPlainTextEdit *memoOf(QDialog &dialog)
{
    return dialog.findChild<QPlainTextEdit *>(QStringLiteral("textBox"));
}

QPushButton *okOf(QDialog &dialog)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
}

} // namespace

class TestInfoDialogs final : public QObject
{
    Q_OBJECT

    QWidget *mainWindow = nullptr;

private slots:
    // The font substitutes come before the first window, so that text is laid out and measured
    // with them from the start.
    void initTestCase()
    {
        registerFontSubstitutes();
        mainWindow = showStandInMainWindow(QRect(40, 30, 300, 200));
        QVERIFY(mainWindow);
    }
    // The dialogs live inside the test functions, so they are gone before their parent is deleted
    // here.
    void cleanupTestCase() { delete mainWindow; }

    void layoutMatchesDesign_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("memo");
        QTest::addColumn<QRect>("button");
        QTest::addColumn<int>("memoPixels");
        // The two rectangles overlap in this window: the text box covers y 16 to 184, while the
        // button starts at y 176.
        QTest::newRow("About") << "About"
                               << "AboutDialog" << QStringLiteral("バージョン情報")
                               << QSize(401, 219) << QRect(8, 16, 369, 169)
                               << QRect(296, 176, 75, 25) << 15;
        QTest::newRow("How-to") << "How-to"
                                << "HowToDialog" << QStringLiteral("使い方") << QSize(438, 447)
                                << QRect(8, 24, 409, 353) << QRect(320, 400, 75, 25) << 13;
    }

    void layoutMatchesDesign()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(QRect, memo);
        QFETCH(QRect, button);
        QFETCH(int, memoPixels);
        const auto dialog = makeDialog(kind, mainWindow);
        QCOMPARE(dialog->objectName(), name);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->size(), size);
        // Equal limits mean that the window cannot be resized, which suits children at fixed
        // positions.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(memoOf(*dialog)->geometry(), memo);
        QCOMPARE(okOf(*dialog)->geometry(), button);
        QCOMPARE(okOf(*dialog)->text(), QStringLiteral("OK"));
        QCOMPARE(memoOf(*dialog)->font().pixelSize(), memoPixels);
        QVERIFY(memoOf(*dialog)->isReadOnly());
        QCOMPARE(memoOf(*dialog)->frameShape(), QFrame::NoFrame);
        // With no frame and the window's own colour behind it, the text looks printed on the
        // window. Two colour groups are compared because About's text box is disabled and draws
        // with the Disabled colours.
        const QPalette palette = memoOf(*dialog)->palette();
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Base),
                 dialog->palette().color(QPalette::Disabled, QPalette::Window));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Base),
                 dialog->palette().color(QPalette::Active, QPalette::Window));
    }

    void aboutText()
    {
        AboutDialog dialog(mainWindow);
        QVERIFY(!memoOf(dialog)->isEnabled());
        const QStringList lines = memoOf(dialog)->toPlainText().split(QLatin1Char('\n'));
        // Checked before the lines are indexed: a failure leaves the test here, so lines[8] cannot
        // run past the end. Text and gaps alternate, with text at the even indexes 0 to 8.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines[0], QStringLiteral("ぽむポチポチ　Ver. 1.0　（フリーウェア）"));
        QCOMPARE(lines[2], QStringLiteral("for Windows 95/98/NT/2000"));
        QVERIFY(!lines[4].isEmpty());
        QVERIFY(lines[6].startsWith(QStringLiteral("Mail：")));
        QVERIFY(lines[8].startsWith(QStringLiteral("URL：")));
        for (int i : {1, 3, 5, 7})
            QVERIFY(lines[i].isEmpty());
        // Disabled text keeps the normal text colour, so the page stays legible.
        const QPalette palette = memoOf(dialog)->palette();
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text),
                 dialog.palette().color(QPalette::Active, QPalette::WindowText));
    }

    // The kana's voice is used under CC BY 3.0, which asks for its makers and licence to be named.
    void aboutCreditsTheVoice()
    {
        AboutDialog dialog(mainWindow);
        const auto *credit = dialog.findChild<QLabel *>(QStringLiteral("voiceCredit"));
        QVERIFY(credit);
        // The parts are looked up one at a time, so that a failure names the one that is missing.
        for (const QString &part : {QStringLiteral("HTS Voice \"NIT ATR503 M001\""),
                                    QStringLiteral("CC BY 3.0"), QStringLiteral("名古屋工業大学"),
                                    QStringLiteral("東京工業大学"), QStringLiteral("Open JTalk")})
            QVERIFY2(credit->text().contains(part), qPrintable(part));

        // Whole, below the page's last line and beside the OK button.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Passes the alignment but no flag for word wrapping, so the text has to fit with just the
        // line breaks it contains. The result is in the label's own coordinates, like
        // contentsRect.
        const QRect needed = credit->fontMetrics().boundingRect(
            credit->contentsRect(), int(credit->alignment()), credit->text());
        QVERIFY(credit->contentsRect().contains(needed));
        QVERIFY(dialog.rect().contains(credit->geometry()));
        QVERIFY(!credit->geometry().intersects(okOf(dialog)->geometry()));
        QPlainTextEdit *memo = memoOf(dialog);
        // A cursor at the end of the document stands on the last line. Its rectangle is relative
        // to the viewport, so it is mapped to the dialog before it is compared with the credit's
        // position.
        QTextCursor end(memo->document());
        end.movePosition(QTextCursor::End);
        const int lastLine =
            memo->viewport()->mapTo(&dialog, memo->cursorRect(end).bottomLeft()).y();
        // Compares with the top of the drawn credit and not of its label, since alignment can
        // leave room above the text. needed.top() is relative to the label, hence the label's own
        // top is added.
        QVERIFY2(lastLine < credit->geometry().top() + needed.top(),
                 qPrintable(QString::number(lastLine)));
        dialog.reject();
    }

    void howToText()
    {
        HowToDialog dialog(mainWindow);
        QPlainTextEdit *memo = memoOf(dialog);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->palette().color(QPalette::Text), QColor(Qt::black));
        const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));

        // A section starts after two empty lines; the title stands alone at the top.
        QStringList headings{lines[0]};
        // Starts at 2 because it looks two lines back. A third empty line in a row would itself
        // count as a heading and fail the comparison below.
        for (qsizetype i = 2; i < lines.size(); ++i) {
            if (lines[i - 1].isEmpty() && lines[i - 2].isEmpty())
                headings << lines[i];
        }
        // 使い方 is there twice, once as the title and once as the heading of a section. The order
        // counts as well as the wording.
        QCOMPARE(headings, (QStringList{QStringLiteral("使い方"), QStringLiteral("概要"),
                                        QStringLiteral("使い方"), QStringLiteral("ご注意"),
                                        QStringLiteral("裏技（できなくても文句を言わないでね。）"),
                                        QStringLiteral("最後にお決まりの文句を..."),
                                        QStringLiteral("連絡先")}));

        // Each line of a section is a point, its continuation or a gap, and fits the box.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QFontMetricsF metrics(memo->font());
        // The viewport leaves out the scroll bar, and the document's margin comes off on both
        // sides. What remains is the width that one line may take.
        const qreal room = memo->viewport()->width() - 2 * memo->document()->documentMargin();
        // Makes sure that the width is a real one from a finished layout before the lines are
        // measured against it.
        QVERIFY(room > 300);
        for (const QString &line : lines) {
            QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
            // Headings are free to start as they like, but their width has been checked above with
            // the others.
            if (line.isEmpty() || headings.contains(line))
                continue;
            // A point starts with ・ and a line that continues it with a full-width space.
            QVERIFY2(line.startsWith(u'・') || line.startsWith(u'　'), qPrintable(line));
        }
        // A line that wrapped would add to the line count but not to the block count, so equal
        // counts mean that nothing wrapped.
        QCOMPARE(memo->document()->lineCount(), memo->blockCount());
        dialog.reject();
    }

    // Five ways for both windows and two more for How-to make 12 rows. The extra two depend on the
    // focus, which starts on the page there: Return must then leave the window open until Tab has
    // moved to OK.
    void closing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result"); // -1: the window stays open

        for (const char *kind : {"About", "How-to"}) {
            const QString k = QString::fromLatin1(kind);
            QTest::addRow("%s: Enter on OK", kind) << k << "Enter on OK" << int(QDialog::Accepted);
            QTest::addRow("%s: Space on OK", kind) << k << "Space on OK" << int(QDialog::Accepted);
            QTest::addRow("%s: click OK", kind) << k << "click OK" << int(QDialog::Accepted);
            QTest::addRow("%s: close box", kind) << k << "close box" << int(QDialog::Rejected);
            // A plain QDialog closes on Escape, but these windows have to stay open. The close box
            // still works and gives Rejected.
            QTest::addRow("%s: Escape", kind) << k << "Escape" << -1;
        }
        QTest::addRow("How-to: Enter in the page") << "How-to"
                                                   << "Enter" << -1;
        QTest::addRow("How-to: Tab then Enter") << "How-to"
                                                << "Tab Enter" << int(QDialog::Accepted);
    }

    void closing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(int, result);
        const auto dialog = makeDialog(kind, mainWindow);
        // The steps run while the dialog is open. A failed check inside them leaves the lambda
        // alone, so the comparisons after the run are still made.
        const DialogRun run = runDialog(*dialog, [&] {
            // About opens on its OK button, How-to on its page.
            QWidget *expectedFocus = kind == QLatin1String("About")
                                         ? okOf(*dialog)
                                         : static_cast<QWidget *>(memoOf(*dialog));
            QCOMPARE(QApplication::focusWidget(), expectedFocus);
            // Matches "Enter on OK" and "Space on OK" but not "click OK", which needs no focus.
            // How-to depends on it, since it opens with the focus on its page.
            if (action.endsWith(QLatin1String("on OK")))
                okOf(*dialog)->setFocus();
            // Both actions send the same key and differ in where the focus is by now: on the
            // button or still on the page.
            if (action == QLatin1String("Enter on OK") || action == QLatin1String("Enter"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else if (action == QLatin1String("Space on OK"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            else if (action == QLatin1String("click OK"))
                QTest::mouseClick(okOf(*dialog), Qt::LeftButton);
            else if (action == QLatin1String("close box"))
                dialog->close();
            else if (action == QLatin1String("Escape"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else if (action == QLatin1String("Tab Enter")) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // Confirms where Tab led before Return is pressed, so a wrong tab order is told
                // apart from a button that ignores the key.
                QCOMPARE(QApplication::focusWidget(), okOf(*dialog));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
        });
        QCOMPARE(run.openAfterSteps, result == -1);
        // A result says something about the steps only if they closed the dialog, so it is skipped
        // for the rows with -1.
        if (result != -1)
            QCOMPARE(run.result, result);
    }

    void howToOpensCentredOnTheScreen()
    {
        HowToDialog dialog(mainWindow);
        runDialog(dialog, [&] {
            // Takes the whole frame with its title bar. The limit of 4 pixels, x and y added
            // together, leaves room for rounding.
            const QPoint offset =
                dialog.frameGeometry().center() - dialog.screen()->availableGeometry().center();
            QVERIFY2(offset.manhattanLength() <= 4, "not centred on the screen");
            // Moves the dialog off centre, so that the second run can show whether it is centred
            // again or opens where it was left.
            dialog.move(dialog.pos() + QPoint(10, 10));
        });
        const QPoint moved = dialog.pos();
        // The same dialog object is used again: being centred belongs to its first opening, and a
        // place chosen since then is kept.
        runDialog(dialog, [&] { QCOMPARE(dialog.pos(), moved); });
    }

    // Set POMU_DIALOG_SHOTS to a folder to get a picture of each dialog for review.
    void pictures()
    {
        // The folder has to exist, since saving does not create it. Give an absolute path: the
        // current folder changes below before this one is used.
        const QString folder = qEnvironmentVariable("POMU_DIALOG_SHOTS");
        if (folder.isEmpty())
            QSKIP("POMU_DIALOG_SHOTS not set");
        TempCwd cwd;
        SettingsDialog form2(mainWindow);
        AboutDialog form3(mainWindow);
        HowToDialog form4(mainWindow);
        // The casts give the three pointers one type, without which the list in braces has no type
        // to loop over.
        for (QDialog *dialog : {static_cast<QDialog *>(&form2), static_cast<QDialog *>(&form3),
                                static_cast<QDialog *>(&form4)}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            // The object name becomes the file name, as in AboutDialog.png, so the names must
            // differ or one picture would replace another.
            QVERIFY(dialog->grab().save(
                QDir(folder).filePath(dialog->objectName() + QStringLiteral(".png"))));
            dialog->hide();
        }
    }
};

QTEST_MAIN(TestInfoDialogs)
#include "tst_infodialogs.moc"
