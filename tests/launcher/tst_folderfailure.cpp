/*
 * Checks the two texts made from one FolderFailure: the message of folderFailureMessage and the
 * single line of folderFailureLine. The table pairs a step and an errno value with the Japanese
 * and the English words expected. Each row then builds a failure with the same awkward folder name
 * and looks for those words in both texts. Nothing touches the disk, so the errors are only
 * numbers here.
 */
#include "launcher/folderfailure.h"

#include <QTest>

#include <cerrno>

class TestFolderFailure final : public QObject
{
    Q_OBJECT

private slots:
    void messageNamesStepFolderAndReason_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("english");
        // Casts the step to int to fit its column; the test casts it back with FolderStep(step).
        // The shown text is only a part of the message, which is searched with contains.
        const auto row = [](const char *name, FolderStep step, int error, const char16_t *shown,
                            const char *english) {
            QTest::newRow(name) << int(step) << error << QString::fromUtf16(shown)
                                << QString::fromLatin1(english);
        };
        const auto create = FolderStep::CreateFolder;
        const auto copy = FolderStep::CopyClip;
        row("read-only home", create, EROFS, u"読み取り専用の場所", "Read-only file system");
        row("no permission", create, EACCES, u"書き込む許可がありません", "Permission denied");
        row("full disk", copy, ENOSPC, u"ディスクの空きがありません", "No space left on device");
        row("file size limit", copy, EFBIG, u"ファイルの大きさを超えています", "File too large");
        row("file in place of the folder", create, EEXIST, u"同じ名前のファイルがあります",
            "File exists");
        row("file on the way", create, ENOTDIR, u"フォルダーではなくファイル", "Not a directory");
        // Error 0 is no errno failure, so both expected texts name the HOME setting itself.
        row("no home", FolderStep::FindFolder, 0, u"（HOME）が正しく設定されていません",
            "HOME is not an absolute path");
        // Without Japanese words of its own the reason is shown as its number, never in English.
        QTest::newRow("unknown reason as its number")
            << int(copy) << ESTALE
            << QStringLiteral("理由: システムのエラー（番号 %1）\n").arg(ESTALE)
            << QStringLiteral("Stale file handle");
    }
    void messageNamesStepFolderAndReason()
    {
        QFETCH(int, step);
        QFETCH(int, error);
        QFETCH(QString, shown);
        QFETCH(QString, english);
        // A folder name is shown as it is, whatever it holds.
        const QString folder = QStringLiteral("/home/たろう/<b>x</b> $(rm -rf ~) %2 %1/pomupochi");
        // The %1 and %2 in the name would be replaced if a later arg() call ran over text that
        // already holds it; the check below wants the name whole, followed directly by a line end.
        const FolderFailure failure{FolderStep(step), folder.toUtf8(), error};

        const QString message = folderFailureMessage(failure);
        QVERIFY2(message.contains(QStringLiteral("フォルダー: ") + folder + QLatin1Char('\n')),
                 qPrintable(message));
        QVERIFY2(message.contains(shown), qPrintable(message));
        // Compares two truths: the clip's name must appear when copying failed and must be absent
        // for the other steps.
        QCOMPARE(message.contains(QStringLiteral("sound.wav")), step == int(FolderStep::CopyClip));
        QVERIFY(message.contains(QStringLiteral("起動できません")));
        // A reason put into Japanese is not shown in English as well.
        if (!shown.contains(english))
            QVERIFY2(!message.contains(english), qPrintable(message));

        // Standard error gets one line with both, for a parent who sends it on.
        const QString line = folderFailureLine(failure);
        QVERIFY2(
            line.startsWith(QStringLiteral("pomupochi-launcher: ") + folder + QLatin1String(": ")),
            qPrintable(line));
        QVERIFY2(line.contains(english), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestFolderFailure)
#include "tst_folderfailure.moc"
