/*
 * Runs movesToUserFolder() over a table of starts: whether the program's own folder is meant, the
 * names found there, and the answer expected. The names are handed over as a list, so no folder is
 * made on disk.
 */
#include "app/datafolder.h"

#include <QTest>

// Where a start works: the install folder moves to the per-user folder unless the family's
// settings files are beside the program (a portable copy); any other folder stays.
class TestDataFolder final : public QObject
{
    Q_OBJECT

private slots:
    void portableCopyKeepsItsFiles_data()
    {
        QTest::addColumn<bool>("inProgramFolder");
        QTest::addColumn<QStringList>("namesThere");
        QTest::addColumn<bool>("moves");
        const QStringList installed{QStringLiteral("pomupochi.exe"), QStringLiteral("sound.wav"),
                                    QStringLiteral("kana.bank"), QStringLiteral("platforms")};
        QTest::newRow("install folder, as installed") << true << installed << true;
        QTest::newRow("install folder, empty") << true << QStringList() << true;
        // Each settings name is tried alone beside the installed files: a single one of them is
        // enough to make a portable copy.
        for (const char *settings : {"text1.txt", "text2.txt", "text3.txt", "pomupochi.ini"})
            QTest::newRow(qPrintable(
                QStringLiteral("install folder with %1").arg(QLatin1StringView(settings))))
                << true << (installed + QStringList{QLatin1StringView(settings)}) << false;
        // Case does not count, so a file named in capitals still keeps the copy where it is.
        QTest::newRow("install folder with TEXT1.TXT")
            << true << (installed + QStringList{QStringLiteral("TEXT1.TXT")}) << false;
        // Whole names are compared: a settings name with something before or after it is no
        // settings file.
        QTest::newRow("install folder with a name only like one")
            << true
            << (installed +
                QStringList{QStringLiteral("text1.txt.bak"), QStringLiteral("old-pomupochi.ini")})
            << true;
        QTest::newRow("another folder") << false << QStringList() << false;
        // Outside the program folder the names change nothing.
        QTest::newRow("another folder with settings files")
            << false << QStringList{QStringLiteral("text1.txt")} << false;
    }
    void portableCopyKeepsItsFiles()
    {
        QFETCH(bool, inProgramFolder);
        QFETCH(QStringList, namesThere);
        QFETCH(bool, moves);
        QCOMPARE(movesToUserFolder(inProgramFolder, namesThere), moves);
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
