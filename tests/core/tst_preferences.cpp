/*
 * Checks that preferences survive a write and a read, and that a missing, damaged or oversized
 * file falls back to defaults. Each test works in its own TempCwd, so the file name leads to a
 * fresh folder. Reading returns values together with an error text, and writing returns an error
 * text; in both, empty means success. Reading must leave the disk as it was, while writing
 * replaces even a damaged file.
 */
#include "core/preferences.h"
#include "support/tempcwd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Lets QFETCH and addColumn carry the struct. It has to stay outside the unnamed namespace and
// ahead of the first use as a column type.
Q_DECLARE_METATYPE(Preferences)

namespace {

// Call it while a TempCwd is alive. A failed check leaves this function only; the calling test
// goes on, already marked as failed.
void writeFile(const QByteArray &bytes)
{
    QFile file(preferencesFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestPreferences final : public QObject
{
    Q_OBJECT

private slots:
    // The empty folder at the end shows that reading does not create the file as a side effect.
    void missingFileGivesTheDefaultsAndWritesNothing()
    {
        TempCwd cwd;
        const PreferencesRead read = readPreferences();
        QCOMPARE(read.values, Preferences{});
        QVERIFY(read.error.isEmpty());
        QVERIFY(QDir(cwd.path()).isEmpty());
    }

    void whatIsWrittenIsReadBack_data()
    {
        QTest::addColumn<Preferences>("values");
        // The braces in these rows fill members by position: sound, voice, minutes, big character,
        // words. A new member anywhere but at the end would shift their meaning, possibly without
        // a compile error. Members left out keep their defaults.
        QTest::newRow("defaults") << Preferences{};
        QTest::newRow("sound off, voice on, 15 minutes") << Preferences{false, true, 15};
        QTest::newRow("30 minutes") << Preferences{true, false, 30};
        QTest::newRow("big character off") << Preferences{true, false, 0, false};
        QTest::newRow("words on") << Preferences{true, false, 0, true, true};
    }
    void whatIsWrittenIsReadBack()
    {
        QFETCH(Preferences, values);
        TempCwd cwd;
        QCOMPARE(writePreferences(values), QString());
        const PreferencesRead read = readPreferences();
        QCOMPARE(read.values, values);
        QVERIFY(read.error.isEmpty());
    }

    // Whatever the file holds, reading gives each value that could not be read its default,
    // says so, and leaves the file as it was.
    void hostileFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Preferences>("expected");
        QTest::addColumn<bool>("complains");
        const Preferences defaults;
        QTest::newRow("empty") << QByteArray() << defaults << false;
        // The length is passed because the data starts with a zero byte, where a plain C string
        // would end.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x81\x40[\x00=", 9) << defaults << true;
        // Well-formed but unknown: a key nobody asks for is no reason to complain.
        QTest::newRow("Shift-JIS text")
            << QByteArray("\x82\xa0\x82\xa2=\x82\xa4\n") << defaults << false;
        // Fallback works value by value: sound returns to its default, on, while voice is still
        // taken from the file.
        QTest::newRow("a value that is no yes or no")
            << QByteArray("[General]\nsound=maybe\nvoice=true\n") << Preferences{true, true, 0}
            << true;
        QTest::newRow("a play time not offered")
            << QByteArray("[General]\nplayMinutes=7\nsound=false\n") << Preferences{false, false, 0}
            << true;
        QTest::newRow("big character off, sound off")
            << QByteArray("[General]\nbigCharacter=false\nsound=false\n")
            << Preferences{false, false, 0, false} << false;
        // Just true and false count; 1 is refused, and the default, on, stays.
        QTest::newRow("big character neither on nor off")
            << QByteArray("[General]\nbigCharacter=1\nvoice=true\n")
            << Preferences{true, true, 0, true} << true;
        // The number does not fit a 32-bit int, so it must be rejected rather than wrapped into
        // some other play time.
        QTest::newRow("a huge play time")
            << QByteArray("[General]\nplayMinutes=99999999999999\n") << defaults << true;
        QTest::newRow("a list where one value goes")
            << QByteArray("[General]\nvoice=true, false\n") << defaults << true;
        QTest::newRow("a broken section")
            << QByteArray("[General\nsound=false\n") << defaults << true;
        // 22 bytes repeated 5000 times make 110000. Each line is well formed, so sound staying on
        // shows that the size alone made the file be refused.
        QTest::newRow("too large")
            << QByteArray("[General]\nsound=false\n").repeated(5000) << defaults << true;
    }
    void hostileFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Preferences, expected);
        QFETCH(bool, complains);
        TempCwd cwd;
        writeFile(bytes);
        const PreferencesRead read = readPreferences();
        QCOMPARE(read.values, expected);
        QCOMPARE(!read.error.isEmpty(), complains);
        QFile file(preferencesFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Runs for the complaining rows too: a file that could not be understood is still there,
        // byte for byte, after reading.
        QCOMPARE(file.readAll(), bytes);
    }

    void aDamagedFileIsReplacedWhenAParentChoosesAgain()
    {
        TempCwd cwd;
        writeFile(QByteArray("\x00\xff garbage [[[", 14));
        // The write must not depend on parsing the old content; the clean read that follows shows
        // that none of the damage was carried over.
        QCOMPARE(writePreferences(Preferences{false, true, 5}), QString());
        const PreferencesRead read = readPreferences();
        QCOMPARE(read.values, (Preferences{false, true, 5}));
        QVERIFY(read.error.isEmpty());
    }

    void aFolderInTheWayIsReported()
    {
        TempCwd cwd;
        QVERIFY(QDir().mkdir(preferencesFile));
        QVERIFY(!readPreferences().error.isEmpty());
        QVERIFY(!writePreferences(Preferences{false, false, 0}).isEmpty());
        // The failed write must not clear the way by removing the folder.
        QVERIFY(QFileInfo(preferencesFile).isDir());
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
