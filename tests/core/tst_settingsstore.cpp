/*
 * Checks the three ways a settings file is read (as name, as sentence, into a text box) and the
 * one way it is written. A single table drives the readers: prepare() puts the file into a state,
 * one reader runs, and the result, the message and the file afterwards are compared. The readers
 * differ in their fallback: a default name, a hint sentence, or the box left alone. The remaining
 * tests cover exact bytes, the current folder and writes that fail.
 */
#include "core/settingsstore.h"
#include "support/files.h"
#include "support/platform.h"
#include "support/tempcwd.h"
#include "support/textboxfake.h"

#include <QFile>
#include <QTest>

namespace {

// What stands at the file's name before a reader runs. Directory is the portable way to make
// opening fail.
enum class Setup { Missing, Empty, Content, Directory };
enum class Reader { Name, Sentence, Box };

// The file is closed when the QFile goes out of scope, so its bytes are on disk before a reader
// opens it. Missing deliberately creates nothing, and content is used for Setup::Content alone.
void prepare(const QString &name, Setup setup, const QByteArray &content)
{
    if (setup == Setup::Directory) {
        QVERIFY(QDir().mkdir(name));
        return;
    }
    if (setup == Setup::Missing)
        return;
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(setup == Setup::Content ? content : QByteArray());
}

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Reader)

class TestSettingsStore final : public QObject
{
    Q_OBJECT

private slots:
    void readers_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("fileAfter"); // a regular file exists afterwards

        // The END marker is the point: a reader that stops at 300 bytes or earlier loses it.
        const QByteArray long300 = QByteArray(300, 'a') + "END";
        // One byte over the limit, the smallest file that must be refused.
        const QByteArray huge(MaxSettingsFileBytes + 1, 'x');
        const QByteArray name = sj(u"たろう");

        // Compare the next row: the default belongs to a missing file, not to an empty one. As
        // this read leaves an empty file behind, a second read in the same folder gives an empty
        // name.
        QTest::newRow("name: missing -> default, created empty")
            << Reader::Name << Setup::Missing << QByteArray() << defaultBabyName() << false << true;
        QTest::newRow("name: empty file -> empty name")
            << Reader::Name << Setup::Empty << QByteArray() << QByteArray() << false << true;
        QTest::newRow("name: content")
            << Reader::Name << Setup::Content << name << name << false << true;
        QTest::newRow("name: directory -> default with message")
            << Reader::Name << Setup::Directory << QByteArray() << defaultBabyName() << true
            << false;
        QTest::newRow("name: oversized -> default with message")
            << Reader::Name << Setup::Content << huge << defaultBabyName() << true << true;

        QTest::newRow("sentence: missing -> hint, created empty")
            << Reader::Sentence << Setup::Missing << QByteArray() << setupHintSentence() << false
            << true;
        // Unlike a name, an empty sentence is replaced by the hint, so missing and empty files
        // look the same to the caller.
        QTest::newRow("sentence: empty -> hint") << Reader::Sentence << Setup::Empty << QByteArray()
                                                 << setupHintSentence() << false << true;
        QTest::newRow("sentence: 300 bytes read whole")
            << Reader::Sentence << Setup::Content << long300 << long300 << false << true;
        // The sentence reader hands over raw bytes; folding line breaks is not its job.
        QTest::newRow("sentence: CR CR LF kept byte for byte")
            << Reader::Sentence << Setup::Content << sj(u"あ\r\r\nい") << sj(u"あ\r\r\nい") << false
            << true;
        QTest::newRow("sentence: directory -> hint with message")
            << Reader::Sentence << Setup::Directory << QByteArray() << setupHintSentence() << true
            << false;
        QTest::newRow("sentence: oversized -> hint with message")
            << Reader::Sentence << Setup::Content << huge << setupHintSentence() << true << true;

        // "kept" is the text the fake box starts with, so finding it afterwards means the reader
        // did not touch the box.
        QTest::newRow("box: missing -> box keeps its text, file created")
            << Reader::Box << Setup::Missing << QByteArray() << QByteArray("kept") << false << true;
        QTest::newRow("box: empty file empties the box")
            << Reader::Box << Setup::Empty << QByteArray() << QByteArray() << false << true;
        QTest::newRow("box: 300 bytes whole")
            << Reader::Box << Setup::Content << long300 << long300 << false << true;
        QTest::newRow("box: directory -> box kept, message")
            << Reader::Box << Setup::Directory << QByteArray() << QByteArray("kept") << true
            << false;
        QTest::newRow("box: oversized -> box kept, message")
            << Reader::Box << Setup::Content << huge << QByteArray("kept") << true << true;
    }

    void readers()
    {
        QFETCH(Reader, reader);
        QFETCH(Setup, setup);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        QFETCH(bool, error);
        QFETCH(bool, fileAfter);

        TempCwd cwd;
        // The sentence and box readers take the file name as an argument and share one file here;
        // the name reader knows its own.
        const QString name = reader == Reader::Name ? nameFile : sentence1File;
        prepare(name, setup, content);

        QByteArray got;
        QString message;
        if (reader == Reader::Name) {
            const ReadResult r = readBabyName();
            got = r.bytes;
            message = r.error;
        } else if (reader == Reader::Sentence) {
            const ReadResult r = loadSentenceFile(name);
            got = r.bytes;
            message = r.error;
        } else {
            FakeTextBox box;
            const BoxLoadResult r = loadFileIntoBox(name, box);
            // "Existed" means that content was really read: true for an empty or a normal file,
            // false for a missing one, a directory and an oversized file, although the last two do
            // occupy the name.
            QCOMPARE(r.existed, setup == Setup::Empty || (setup == Setup::Content && !error));
            got = box.text;
            message = r.error;
        }
        QCOMPARE(got, expected);
        QCOMPARE(!message.isEmpty(), error);
        // A directory is no regular file, so its rows expect false here; a missing file must have
        // been created by the reader.
        QCOMPARE(QFileInfo(name).isFile(), fileAfter);
        if (setup == Setup::Missing)
            QCOMPARE(QFileInfo(name).size(), 0);
        if (setup == Setup::Content)
            QCOMPARE(readFile(name), content); // a reader never changes a file
    }

    // The name is resolved afresh at each call: after the move to the second folder the reader
    // finds no file and gives the default, not the "A" read before.
    void readersFollowCurrentDirectory()
    {
        TempCwd first;
        prepare(nameFile, Setup::Content, "A");
        QCOMPARE(readBabyName().bytes, QByteArray("A"));
        TempCwd second;
        QCOMPARE(readBabyName().bytes, defaultBabyName());
    }

    void writerStoresBytesUnchanged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Written in hex so that the bytes are plain to see: A, CR, LF, B. A file opened in text
        // mode on Windows would alter line ends on the way.
        QTest::newRow("CR LF stays 4 bytes") << QByteArray::fromHex("410d0a42");
        QTest::newRow("lone LF stays lone") << QByteArray::fromHex("410a42");
        // 1A is Ctrl-Z, which text-mode reading on Windows takes as the end of the file.
        QTest::newRow("byte 1A unchanged") << QByteArray::fromHex("411a42");
        // 表 is 955C, and 5C alone is a backslash; code that looks at single bytes could take it
        // for an escape.
        QTest::newRow("Shift-JIS with 5C trail byte") << sj(u"表示");
        QTest::newRow("empty text leaves an empty file") << QByteArray();
    }
    void writerStoresBytesUnchanged()
    {
        QFETCH(QByteArray, bytes);
        TempCwd cwd;
        // The old content is longer than each row's bytes, so a write that did not cut the file
        // would leave a tail and fail the comparison.
        prepare(nameFile, Setup::Content, "old content that is longer");
        QCOMPARE(writeSettingsFile(nameFile, bytes), QString());
        QCOMPARE(readFile(nameFile), bytes);
        QCOMPARE(readBabyName().bytes, bytes);
    }

    // A write that breaks off midway must leave the old file whole, so the new bytes may not go
    // straight over it.
    void failedWriteKeepsOldContent()
    {
        TempCwd cwd;
        prepare(sentence1File, Setup::Content, "old");
        QString error;
        {
            // 4096 bytes against a limit of 16 make the write fail after it has begun. The inner
            // block ends the limit's life before the checks below run.
            const FileSizeLimit limit(16);
            if (!limit.active())
                QSKIP("no per-process file size limit here to make a write fail midway");
            error = writeSettingsFile(sentence1File, QByteArray(4096, 'n'));
        }
        QVERIFY2(error.contains(sentence1File), qPrintable(error));
        QCOMPARE(readFile(sentence1File), QByteArray("old"));
        // Hidden files are listed as well, so a half-written temporary file left in the folder
        // would show up here.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{sentence1File});
    }

    void removedFolderGivesMessages()
    {
        if (!hasPosixFiles())
            QSKIP("the current folder of a running program cannot be removed here");
        TempCwd cwd;
        // POSIX systems let a process stay in a deleted folder. A name then can be neither found
        // nor created, which is why this case gives a message while an ordinary missing file does
        // not.
        QVERIFY(QDir(cwd.path()).removeRecursively());
        QVERIFY(!writeSettingsFile(nameFile, "A").isEmpty());
        const ReadResult name = readBabyName();
        QCOMPARE(name.bytes, defaultBabyName());
        QVERIFY(!name.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
