/*
 * Checks how error numbers and failed file objects turn into Japanese reasons for the user. One
 * test passes errno values with a FileUse straight to systemErrorReason, another provokes real
 * open failures on disk and hands the failed QFile or QSaveFile to fileErrorReason, and the last
 * uses a file object for which the system never gave a number. The disk test takes permissions
 * away from its own folder and restores them before it compares.
 */
#include "core/systemerror.h"
#include "support/platform.h"
#include "support/tempcwd.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTest>

#include <cerrno>
#include <optional>

class TestSystemError final : public QObject
{
    Q_OBJECT

private slots:
    // The same number reads as what it means for what the program was doing; a number without
    // words of its own is shown as a number, never in English.
    void reasonsReadInJapanese_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("reason");
        // FileUse goes into the table as an int, so the column needs no metatype for the enum; the
        // test casts it back.
        const auto row = [](const char *name, int error, FileUse use, const QString &reason) {
            QTest::newRow(name) << error << int(use) << reason;
        };
        row("no permission to read", EACCES, FileUse::Read, QStringLiteral("読む許可がありません"));
        row("no permission to write", EACCES, FileUse::Write,
            QStringLiteral("書き込む許可がありません"));
        row("a file in the folder's place", EEXIST, FileUse::MakeFolder,
            QStringLiteral("フォルダーの場所に同じ名前のファイルがあります"));
        row("a file in the way", EEXIST, FileUse::Write,
            QStringLiteral("同じ名前のファイルがあります"));
        row("full disk", ENOSPC, FileUse::Write, QStringLiteral("ディスクの空きがありません"));
        // The expected text is built from EPIPE itself, since the number behind the name can
        // differ between systems.
        row("no words of its own", EPIPE, FileUse::Read,
            QStringLiteral("システムのエラー（番号 %1）").arg(EPIPE));
    }
    void reasonsReadInJapanese()
    {
        QFETCH(int, error);
        QFETCH(int, use);
        QFETCH(QString, reason);
        QCOMPARE(systemErrorReason(error, FileUse(use)), reason);
    }

    // What Qt's file classes report of a real failure gives back the system's number, and so
    // the reason in Japanese.
    void aFilesFailureGivesItsReason_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("needsPermissions");
        QTest::addColumn<QString>("reason");
        QTest::newRow("reading a missing file")
            << QStringLiteral("read missing") << false
            << QStringLiteral("ファイルかフォルダーが見つかりません");
        QTest::newRow("saving into a missing folder")
            << QStringLiteral("save missing") << false
            << QStringLiteral("ファイルかフォルダーが見つかりません");
        QTest::newRow("reading without permission")
            << QStringLiteral("read locked") << true << QStringLiteral("読む許可がありません");
        QTest::newRow("saving without permission")
            << QStringLiteral("save locked") << true << QStringLiteral("書き込む許可がありません");
    }
    void aFilesFailureGivesItsReason()
    {
        QFETCH(QString, failure);
        QFETCH(bool, needsPermissions);
        QFETCH(QString, reason);
        TempCwd cwd;
        QVERIFY(QDir().mkdir(QStringLiteral("locked")));
        {
            // The file has to be made while the folder is still writable; the block closes it
            // before its permissions change.
            QFile file(QStringLiteral("locked/text.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Each lock serves its own row: reading fails because the file is write-only, saving
        // because QSaveFile creates a temporary file in the folder, which is about to lose write
        // permission. The file itself stays writable, so the folder is what stops the save.
        QVERIFY(QFile::setPermissions(QStringLiteral("locked/text.txt"), QFile::WriteOwner));
        QVERIFY(
            QFile::setPermissions(QStringLiteral("locked"), QFile::ReadOwner | QFile::ExeOwner));
        // Held in an optional so that it exists only for the rows that need it, and lives past the
        // open below until the reset.
        std::optional<PermissionsBind> permissions;
        if (needsPermissions) {
            permissions.emplace();
            if (!permissions->binding())
                QSKIP("file permissions cannot stop this process here");
        }
        // The row's words choose the case: "save missing" gives reading = false and
        // missing/text.txt, whose folder was never made.
        const bool reading = failure.startsWith(QLatin1String("read"));
        const QString name = failure.endsWith(QLatin1String("missing"))
                                 ? QStringLiteral("missing/text.txt")
                                 : QStringLiteral("locked/text.txt");
        QString said;
        if (reading) {
            QFile file(name);
            QVERIFY(!file.open(QIODevice::ReadOnly));
            said = fileErrorReason(file, FileUse::Read);
        } else {
            QSaveFile file(name);
            QVERIFY(!file.open(QIODevice::WriteOnly));
            said = fileErrorReason(file, FileUse::Write);
        }
        // The folder becomes writable again before the comparison, because a failing QCOMPARE
        // returns from the test at once and would leave a folder whose file cannot be removed.
        permissions.reset();
        QFile::setPermissions(QStringLiteral("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(said, reason);
    }

    // A failure neither the system nor Qt gives a reason for says that the cause is unknown.
    void aFailureWithoutAReasonSaysSo()
    {
        // Without a file name QFile refuses to open before it asks the system, so there is no
        // number to report.
        QFile unnamed;
        QVERIFY(!unnamed.open(QIODevice::ReadOnly));
        QCOMPARE(systemErrorOf(unnamed), 0);
        QCOMPARE(fileErrorReason(unnamed, FileUse::Read), QStringLiteral("原因不明のエラー"));
        QCOMPARE(fileErrorReason(unnamed, FileUse::Write), QStringLiteral("原因不明のエラー"));
    }
};

QTEST_GUILESS_MAIN(TestSystemError)
#include "tst_systemerror.moc"
