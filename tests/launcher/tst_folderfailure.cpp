#include "launcher/folderfailure.h"

#include <QTest>

class TestFolderFailure final : public QObject
{
    Q_OBJECT

private slots:
    void messageNamesStepFolderAndReason_data()
    {
        QTest::addColumn<bool>("clip");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char *name, bool clip, const char *reason,
                            const char16_t *shown) {
            QTest::newRow(name) << clip << QString::fromLatin1(reason) << QString::fromUtf16(shown);
        };
        row("read-only home", false, "Read-only file system", u"読み取り専用の場所");
        row("no permission", false, "Permission denied", u"書き込む許可がありません");
        row("full disk", true, "No space left on device", u"ディスクの空きがありません");
        row("file in place of the folder", false, "File exists", u"同じ名前のファイルがあります");
        row("file on the way", false, "Not a directory", u"フォルダーではなくファイル");
        row("no home", false, "HOME is not an absolute path",
            u"（HOME）が正しく設定されていません");
        row("trailing newline", false, "Permission denied\n", u"書き込む許可がありません");
        row("unknown reason as given", true, "Stale file handle", u"理由: Stale file handle\n");
        row("no reason", false, "", u"原因不明のエラー");
    }
    void messageNamesStepFolderAndReason()
    {
        QFETCH(bool, clip);
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        // A folder name is shown as it is, whatever it holds.
        const QString folder = QStringLiteral("/home/たろう/<b>x</b> $(rm -rf ~)/pomupochi");
        const QString message = folderFailureMessage(
            clip ? FolderStep::CopyClip : FolderStep::CreateFolder, folder, reason);
        QVERIFY2(message.contains(QStringLiteral("フォルダー: ") + folder + QLatin1Char('\n')),
                 qPrintable(message));
        QVERIFY2(message.contains(shown), qPrintable(message));
        QCOMPARE(message.contains(QStringLiteral("sound.wav")), clip);
        QVERIFY(message.contains(QStringLiteral("起動できません")));
        // A reason put into Japanese is not shown in English as well.
        if (!shown.contains(reason.trimmed()))
            QVERIFY2(!message.contains(reason.trimmed()), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestFolderFailure)
#include "tst_folderfailure.moc"
