/*
 * Puts settings files and their folder into states that make reading or saving fail, then checks
 * what the readers, the text boxes and the writer make of them. Each test works in a temporary
 * current folder, where prepare() builds the state a Hostile value names and snapshot() records it
 * for comparison later. PermissionsBind is held just while the calls under test run, so that
 * building and checking keep the normal rights. A row the platform cannot build is skipped with
 * the reason from notOnWindows().
 */
#include "core/settingsstore.h"
#include "support/files.h"
#include "support/platform.h"
#include "support/tempcwd.h"
#include "support/textboxfake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <optional>

namespace {

// The state a row starts from. Most concern the settings file itself; the read-only and removed
// folder states are completed by the test, after prepare() has written what belongs inside.
enum class Hostile {
    Missing,
    Bytes,
    Huge,
    Directory,
    Unreadable,
    SymlinkToFile,
    DanglingSymlink,
    Fifo,
    ReadOnlyFolder,
    ReadOnlyFolderEmpty,
    RemovedFolder,
};

// Has to stay above MaxSettingsFileBytes, since the rows using it expect the readers to refuse the
// file.
constexpr qint64 HugeBytes = 100 * 1024 * 1024;

// The states that exist only as file permissions. A process with CAP_DAC_OVERRIDE, such as root,
// passes over these, so such rows need PermissionsBind to mean anything.
bool needsPermissions(Hostile h)
{
    return h == Hostile::Unreadable || h == Hostile::ReadOnlyFolder ||
           h == Hostile::ReadOnlyFolderEmpty;
}

// Builds the state for one file. Names are relative, so the temporary folder must already be the
// current one.
void prepare(Hostile h, const QString &name, const QByteArray &content)
{
    switch (h) {
    case Hostile::Bytes:
    // Written while the folder is still open; the test takes the folder's write permission away
    // afterwards.
    case Hostile::ReadOnlyFolder:
        QVERIFY(writeFile(name, content));
        break;
    case Hostile::Huge: {
        // Sparse: 100 MB that take no room on disk.
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        QVERIFY(file.resize(HugeBytes));
        break;
    }
    case Hostile::Directory:
        QVERIFY(QDir().mkdir(name));
        // The file inside makes the folder non-empty, and its name shows up in the snapshot, so a
        // folder that was emptied or replaced would be noticed.
        QVERIFY(writeFile(name + QStringLiteral("/inside"), content));
        break;
    case Hostile::Unreadable:
        QVERIFY(writeFile(name, content));
        // The owner may still write but no longer read.
        QVERIFY(QFile::setPermissions(name, QFile::WriteOwner));
        break;
    case Hostile::SymlinkToFile:
        QVERIFY(writeFile(QStringLiteral("real-") + name, content));
        // The target is relative and so is looked up beside the link, where the real file was just
        // written.
        QVERIFY(QFile::link(QStringLiteral("real-") + name, name));
        break;
    case Hostile::DanglingSymlink:
        QVERIFY(QFile::link(QStringLiteral("nowhere-") + name, name));
        break;
    case Hostile::Fifo:
        if (hasPosixFiles())
            QVERIFY(makeFifo(name));
        break;
    // Nothing to write: here the missing file is the state, or part of it.
    case Hostile::Missing:
    case Hostile::ReadOnlyFolderEmpty:
    case Hostile::RemovedFolder:
        break;
    }
}

// What is in the folder under this name, down to the bytes, without following links.
QString snapshot(const QString &name)
{
    const QFileInfo info(name);
    // Links come first because isDir(), exists() and isFile() answer for what a link leads to. The
    // target is described as well, so a change made through the link shows up.
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        return QStringLiteral("link to %1: %2")
            .arg(target, QFileInfo::exists(target) ? snapshot(target) : QStringLiteral("nothing"));
    }
    if (info.isDir())
        return QStringLiteral("folder: ") +
               QDir(name).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u',');
    if (!info.exists())
        return QStringLiteral("missing");
    // A FIFO has to be caught before the open below, which would wait for a writer that never
    // comes.
    if (!info.isFile())
        return QStringLiteral("special file");
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable file");
    // Size and first 64 bytes show a change without reading the huge file whole: with "head" in
    // it, the text gives 104857600 bytes and starts 68656164, followed by zeros.
    return QStringLiteral("file of %1 bytes starting %2")
        .arg(info.size())
        .arg(QString::fromLatin1(file.read(64).toHex()));
}

// Why a row cannot be built on Windows; null where it can.
const char *notOnWindows(Hostile h)
{
    // Depends on the state alone, not on the platform; the callers also ask hasPosixFiles() before
    // they skip.
    switch (h) {
    case Hostile::Unreadable:
    case Hostile::ReadOnlyFolder:
    case Hostile::ReadOnlyFolderEmpty:
        return "on Windows Qt sets only the read-only attribute, which neither hides a file from "
               "its owner nor closes a folder";
    case Hostile::SymlinkToFile:
    case Hostile::DanglingSymlink:
        return "QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link";
    case Hostile::Fifo:
        return "Windows has no named pipes in the file system";
    case Hostile::RemovedFolder:
        return "Windows does not let the current folder of a running program be removed";
    default:
        return nullptr;
    }
}

// Names the file and its folder, and says the rest in Japanese only: no word of the system's
// English.
bool namesFileInJapanese(const QString &message, const QString &name)
{
    // The range runs from hiragana through katakana to the common kanji; one such character is
    // enough.
    const bool japanese = std::any_of(message.cbegin(), message.cend(), [](QChar c) {
        return c.unicode() >= 0x3040 && c.unicode() <= 0x9FFF;
    });
    // Where the current folder was removed, it has no path to name.
    const QString folder = QDir::isAbsolutePath(QDir::currentPath())
                               ? QDir::toNativeSeparators(QDir::currentPath())
                               : QString();
    // Folder and file name are taken out before the search for Latin words, because the "txt" of a
    // file name would already count as one. Shorter runs, such as a unit of two letters, are let
    // through.
    QString words = message;
    if (!folder.isEmpty())
        words.remove(folder);
    words.remove(name);
    // When there is no folder to name, the label before it is still required.
    return japanese && message.contains(name) &&
           message.contains(QStringLiteral("フォルダー: ") + folder) &&
           !words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")));
}

// What save() does to sentence 1's file: writes it, leaves it without a word, or leaves it and
// reports a failure.
enum class Saving { Written, Kept, KeptWithMessage };

} // namespace

// The test table carries these types as metatypes. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Hostile)
Q_DECLARE_METATYPE(Saving)

class TestHostileSettings final : public QObject
{
    Q_OBJECT

private slots:
    void hostileFiles_data()
    {
        QTest::addColumn<Hostile>("hostile");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable"); // the readers return the content unchanged
        QTest::addColumn<bool>("saves");    // writeSettingsFile succeeds

        QTest::newRow("invalid Shift-JIS read byte for byte")
            << Hostile::Bytes << QByteArray::fromHex("ff80a0fd8241827f") << true << true;
        // Begins with NUL, so a reader that took the bytes for a C string would return an empty
        // text.
        QTest::newRow("NUL bytes read byte for byte")
            << Hostile::Bytes << QByteArray::fromHex("00004100") << true << true;
        QTest::newRow("lone lead byte read byte for byte")
            << Hostile::Bytes << QByteArray::fromHex("82") << true << true;
        QTest::newRow("100 MB file refused, kept; saving replaces it")
            << Hostile::Huge << QByteArray("head") << false << true;
        QTest::newRow("folder with the file's name refused, kept; saving refused")
            << Hostile::Directory << QByteArray("inside") << false << false;
        // Replacing a file takes the right to change its folder, which is left open here, not the
        // right to read the old file.
        QTest::newRow("file without read permission refused, kept; saving replaces it")
            << Hostile::Unreadable << QByteArray("secret") << false << true;
        QTest::newRow("link to a file read through; saving writes through and keeps the link")
            << Hostile::SymlinkToFile << sj(u"りんく") << true << true;
        QTest::newRow("link to nothing refused; nothing created through it, saving refused")
            << Hostile::DanglingSymlink << QByteArray() << false << false;
        QTest::newRow("FIFO refused without waiting; saving replaces it with a file")
            << Hostile::Fifo << QByteArray() << false << true;
        // The file itself stays writable; it is the closed folder that makes saving fail.
        QTest::newRow("read-only folder: files read; saving refused, old file kept")
            << Hostile::ReadOnlyFolder << sj(u"ふるい") << true << false;
        QTest::newRow("read-only folder without files: fallbacks; nothing created")
            << Hostile::ReadOnlyFolderEmpty << QByteArray() << false << false;
        QTest::newRow("removed current folder: fallbacks; saving refused")
            << Hostile::RemovedFolder << QByteArray() << false << false;
    }

    // Takes one state through both readers, the box loader and the writer. The order counts: files
    // are made before the folder is closed or removed, and snapshots are taken before the first
    // read.
    void hostileFiles()
    {
        QFETCH(Hostile, hostile);
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        QFETCH(bool, saves);

        if (const char *reason = notOnWindows(hostile); reason != nullptr && !hasPosixFiles())
            QSKIP(reason);
        TempCwd cwd;
        const QString folder = cwd.path();
        prepare(hostile, nameFile, content);
        prepare(hostile, sentence1File, content);
        // A failed QVERIFY in prepare() returns from prepare() alone, so without this the test
        // would go on with a half-built state.
        if (QTest::currentTestFailed())
            return;
        const QString nameBefore = snapshot(nameFile);
        const QString sentenceBefore = snapshot(sentence1File);

        const bool bind = needsPermissions(hostile);
        // For an unreadable file the folder stays open, since its row expects saving to succeed.
        if (bind && hostile != Hostile::Unreadable)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // A short-lived object that only asks whether permissions can bind here. QSKIP leaves the
        // test at once, so the folder gets its rights back first.
        if (bind && !PermissionsBind().binding()) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("running as root without the right to drop CAP_DAC_OVERRIDE, so file "
                  "permissions cannot stop this process");
        }
        // From here on the current folder no longer exists, and relative names lead nowhere.
        if (hostile == Hostile::RemovedFolder)
            QVERIFY(QDir(folder).removeRecursively());

        // Runs `step` with file permissions binding when the row is about them.
        const auto asFamily = [bind](auto step) {
            // Released when the step returns, so the checks between the steps run with normal
            // rights again.
            std::optional<PermissionsBind> permissions;
            if (bind)
                permissions.emplace();
            return step();
        };
        const ReadResult name = asFamily(readBabyName);
        const ReadResult sentence = asFamily([] { return loadSentenceFile(sentence1File); });
        FakeTextBox box;
        const BoxLoadResult boxed =
            asFamily([&box] { return loadFileIntoBox(sentence1File, box); });
        if (hostile != Hostile::RemovedFolder) {
            QCOMPARE(snapshot(nameFile), nameBefore); // reading never changes anything
            QCOMPARE(snapshot(sentence1File), sentenceBefore);
        }
        const QByteArray saved = sj(u"あたらしい");
        const QString saveError =
            asFamily([&saved] { return writeSettingsFile(sentence1File, saved); });
        // The result is not checked, because in the removed folder's row there is nothing left to
        // change.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        if (readable) {
            QCOMPARE(name.bytes, content);
            QCOMPARE(sentence.bytes, content);
            QCOMPARE(box.text, content);
            QVERIFY(name.error.isEmpty() && sentence.error.isEmpty() && boxed.error.isEmpty());
        } else {
            // A refused read still yields text: the default name for the name file and the setup
            // hint for a sentence.
            QCOMPARE(name.bytes, defaultBabyName());
            QCOMPARE(sentence.bytes, setupHintSentence());
            // The text a fresh FakeTextBox holds; finding it again shows that the refused load
            // left the box alone.
            QCOMPARE(box.text, QByteArray("kept"));
            QVERIFY2(namesFileInJapanese(name.error, nameFile), qPrintable(name.error));
            QVERIFY2(namesFileInJapanese(sentence.error, sentence1File),
                     qPrintable(sentence.error));
            QVERIFY2(namesFileInJapanese(boxed.error, sentence1File), qPrintable(boxed.error));
        }
        // With the folder gone there are no files to compare, so a message is all that is asked
        // for.
        if (hostile == Hostile::RemovedFolder) {
            QVERIFY(!saveError.isEmpty());
            return;
        }
        // Saving the sentence must not touch the name file.
        QCOMPARE(snapshot(nameFile), nameBefore);

        if (!saves) {
            QVERIFY2(namesFileInJapanese(saveError, sentence1File), qPrintable(saveError));
            QCOMPARE(snapshot(sentence1File), sentenceBefore);
            // A save that followed the dangling link would have created its target, whose name
            // starts with "nowhere-". The link itself does not match, as it bears the settings
            // file's name.
            QCOMPARE(QDir()
                         .entryList(QDir::Files | QDir::Hidden | QDir::System)
                         .filter(QStringLiteral("nowhere")),
                     QStringList());
            return;
        }
        QVERIFY2(saveError.isEmpty(), qPrintable(saveError));
        QFile file(sentence1File);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
        // Reading back through the name gives the saved text whether the link was kept or
        // replaced, so the link and the file behind it are checked separately. In the other rows a
        // plain file must have taken the name.
        if (hostile == Hostile::SymlinkToFile) {
            QVERIFY(QFileInfo(sentence1File).isSymLink());
            QFile real(QStringLiteral("real-") + sentence1File);
            QVERIFY(real.open(QIODevice::ReadOnly));
            QCOMPARE(real.readAll(), saved);
        } else {
            QVERIFY(!QFileInfo(sentence1File).isSymLink());
        }
        // No temporary file is left behind.
        QVERIFY(!QDir()
                     .entryList(QDir::Files | QDir::Hidden)
                     .join(u',')
                     .contains(QStringLiteral(".tmp")));
    }

    // OK in the settings dialog: what a showing could not read is not replaced by the text its
    // box kept from before, unless the parent changed that box. Everything else is written.
    void savingKeepsFilesThatWereNotRead_data()
    {
        QTest::addColumn<Hostile>("hostile");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<Saving>("saving");

        QTest::newRow("read file, box unchanged: written")
            << Hostile::Bytes << false << Saving::Written;
        // A missing file is not a failed read, so the box's text is written although nobody
        // changed it.
        QTest::newRow("missing file: gets the box's text")
            << Hostile::Missing << false << Saving::Written;
        QTest::newRow("file over the limit, box unchanged: kept")
            << Hostile::Huge << false << Saving::Kept;
        QTest::newRow("file over the limit, box changed: written")
            << Hostile::Huge << true << Saving::Written;
        QTest::newRow("unreadable file, box unchanged: kept")
            << Hostile::Unreadable << false << Saving::Kept;
        QTest::newRow("unreadable file, box changed: written")
            << Hostile::Unreadable << true << Saving::Written;
        QTest::newRow("folder, box unchanged: kept without a message")
            << Hostile::Directory << false << Saving::Kept;
        // A file cannot take the place of a folder, so the parent's new text is not saved and this
        // has to be said.
        QTest::newRow("folder, box changed: kept, the failure told")
            << Hostile::Directory << true << Saving::KeptWithMessage;
        QTest::newRow("FIFO, box unchanged: kept") << Hostile::Fifo << false << Saving::Kept;
        QTest::newRow("link to nothing, box unchanged: kept")
            << Hostile::DanglingSymlink << false << Saving::Kept;
    }
    // Plays one showing of the settings dialog: fill the boxes, change some of them, save. Just
    // sentence 1's file is in the hostile state.
    void savingKeepsFilesThatWereNotRead()
    {
        QFETCH(Hostile, hostile);
        QFETCH(bool, changed);
        QFETCH(Saving, saving);
        if (const char *reason = notOnWindows(hostile); reason != nullptr && !hasPosixFiles())
            QSKIP(reason);
        TempCwd cwd;
        prepare(hostile, sentence1File, sj(u"ほぞんした"));
        if (QTest::currentTestFailed())
            return;
        // Taken before permissions bind and compared after they are released, so both snapshots
        // look at the file with the same rights.
        const QString before = snapshot(sentence1File);
        std::optional<PermissionsBind> permissions;
        if (needsPermissions(hostile)) {
            // Held from before the fill until after the save, so that both meet the same refusal.
            permissions.emplace();
            if (!permissions->binding())
                QSKIP("running as root without the right to drop CAP_DAC_OVERRIDE, so file "
                      "permissions cannot stop this process");
        }

        // One object has to do both steps: save() is handed only the texts, so which files could
        // not be read must be known from fill().
        SettingsFiles files;
        FakeTextBox name;
        FakeTextBox sentence1;
        FakeTextBox sentence2;
        const SettingsFiles::Filled filled = files.fill(name, sentence1, sentence2);
        // The name and sentence 2 are missing, which is no error, so the count depends on sentence
        // 1 alone.
        QCOMPARE(filled.errors.size(),
                 hostile == Hostile::Bytes || hostile == Hostile::Missing ? 0 : 1);
        name.text = sj(u"たろう");
        if (changed)
            sentence1.text = sj(u"あたらしい");
        const QStringList failures = files.save(name.text, sentence1.text, sentence2.text);
        permissions.reset();

        // The other two files are written as always: the name, and sentence 2 (missing before)
        // with the text its box kept.
        QCOMPARE(readFile(nameFile), sj(u"たろう"));
        QCOMPARE(readFile(sentence2File), QByteArray("kept"));
        switch (saving) {
        case Saving::Written:
            QCOMPARE(failures, QStringList());
            // The expected text differs by row: the file's own text for a file that was read,
            // "kept" for a missing one, and the new text where the box was changed.
            QCOMPARE(readFile(sentence1File), sentence1.text);
            break;
        case Saving::Kept:
            QCOMPARE(failures, QStringList());
            QCOMPARE(snapshot(sentence1File), before);
            break;
        case Saving::KeptWithMessage:
            QCOMPARE(failures.size(), 1);
            QVERIFY2(namesFileInJapanese(failures.first(), sentence1File),
                     qPrintable(failures.first()));
            QCOMPARE(snapshot(sentence1File), before);
            break;
        }
    }

    // Whatever is saved reads back: the writer refuses what the readers would refuse.
    void writerKeepsToTheReadersLimit()
    {
        TempCwd cwd;
        QVERIFY(writeFile(sentence1File, sj(u"まえ")));
        // One byte over the limit is refused, and the old text must survive the attempt.
        const QString error =
            writeSettingsFile(sentence1File, QByteArray(MaxSettingsFileBytes + 1, 'a'));
        QVERIFY2(namesFileInJapanese(error, sentence1File), qPrintable(error));
        QCOMPARE(readFile(sentence1File), sj(u"まえ"));
        // The limit itself is still allowed, for the writer and for the reader.
        const QByteArray largest(MaxSettingsFileBytes, 'a');
        QCOMPARE(writeSettingsFile(sentence1File, largest), QString());
        QCOMPARE(loadSentenceFile(sentence1File).bytes, largest);
    }
};

QTEST_GUILESS_MAIN(TestHostileSettings)
#include "tst_hostilesettings.moc"
