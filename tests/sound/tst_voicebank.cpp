// The voice bank: the one the program ships, read as the program reads it, and files that are
// damaged, cut short, from another version or made to lie, which must give a reason and no bank.
#include "core/programfiles.h"
#include "sound/voicebank.h"
#include "support/files.h"
#include "support/wavebuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

using WaveBuilder::le32;

namespace {

// The path is fixed at build time by a macro, so the tests on the shipped voices read that one
// file wherever the test is started.
const QString ShippedBank = QStringLiteral(POMU_VOICE_BANK);

// CRC-32 as zlib computes it, bit by bit: a second implementation beside the loader's table.
quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would disturb the upper 24 bits.
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A file's checksum worked out again after a change, so that only the change is refused.
QByteArray resealed(QByteArray file)
{
    if (file.size() >= 16)
        file.replace(12, 4, le32(crc32(QByteArrayView(file).sliced(16))));
    return file;
}

// Overwrites four bytes in a copy, so the caller's file stays good for the next case. The length
// is kept, and the new checksum leaves the field's value as the only reason to refuse the file.
QByteArray withU32(QByteArray file, qsizetype at, quint32 value)
{
    return resealed(file.replace(at, 4, le32(value)));
}

// One bit changed, the checksum left as it was.
QByteArray flipped(QByteArray file, qsizetype at)
{
    file[at] = char(file[at] ^ 0x10);
    return file;
}

// One index entry, 12 bytes in the file. `first` and `frames` count frames, not bytes; `kana` is
// 32 bits wide there, so a file can hold a value that no char16_t can.
struct Entry
{
    quint32 kana, first, frames;
};

// A bank as the tool writes it: あ and う share the first 100 frames, い has the next 50.
constexpr quint32 SmallRate = 22050;
// Sorted by kana, as the loader requires. あ and う name the same range on purpose: sharing samples
// is allowed, repeating a kana is not.
const QList<Entry> SmallIndex{{0x3042, 0, 100}, {0x3044, 100, 50}, {0x3046, 0, 100}};

// A pattern that repeats only every 256 bytes, so a clip read from the wrong place differs: byte 0
// is 5, while byte 200, where い begins, is 2605 mod 256 = 45.
QByteArray samplesOf(quint32 frames)
{
    QByteArray pcm(qsizetype(frames) * 2, '\0');
    for (qsizetype i = 0; i < pcm.size(); ++i)
        pcm[i] = char(i * 13 + 5);
    return pcm;
}

// `frames` is the total written to the header and the number of sample frames appended. It is not
// checked against the index, so a caller must pass a total that covers its entries. The default
// file is 36 + 3 * 12 + 150 * 2 = 372 bytes.
QByteArray bankFile(const QList<Entry> &index = SmallIndex, quint32 frames = 150)
{
    QByteArray body =
        le32(1) + le32(SmallRate) + le32(1) + le32(quint32(index.size())) + le32(frames);
    for (const Entry &e : index)
        body += le32(e.kana) + le32(e.first) + le32(e.frames);
    body += samplesOf(frames);
    // The zero only holds the checksum's place until resealed fills it in.
    return resealed(QByteArray("POMUKANA") + le32(1) + le32(0) + body);
}

// Offsets of the fields before the index: magic 0, version 8, checksum 12, sample format 16, rate
// 20, channels 24, number of clips 28, total frames 32. The rows of hostileBank_data use these as
// plain numbers.
constexpr qsizetype IndexAt = 36;
// Byte 72, right only for an index of three entries such as SmallIndex.
constexpr qsizetype PcmAt = IndexAt + 3 * 12;

// Every kana the program can type, save the small っ and ッ, which are pauses.
QList<char16_t> everyKana()
{
    QList<char16_t> all;
    for (char16_t c = u'ぁ'; c <= u'ゔ'; ++c)
        all << c;
    for (char16_t c = u'ァ'; c <= u'ヶ'; ++c)
        all << c;
    all.removeAll(u'っ');
    all.removeAll(u'ッ');
    return all;
}

// Decodes explicitly from little-endian, so the values are right on any host. A kana with no
// samples gives an empty list.
QList<qint16> samplesOf(const VoiceBank &bank, char16_t kana)
{
    const QByteArrayView bytes = bank.samples(kana);
    QList<qint16> samples;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        samples << qFromLittleEndian<qint16>(bytes.data() + i);
    return samples;
}

// Level relative to 32768. Raising it to at least 1 keeps the logarithm finite, so silence comes
// out at about -90 dB instead of minus infinity.
double dbfs(double level)
{
    return 20.0 * std::log10(std::max(level, 1.0) / 32768.0);
}

} // namespace

class TestVoiceBank final : public QObject
{
    Q_OBJECT

    std::optional<VoiceBank> shipped;

private slots:
    // When this fails, Qt Test runs none of the test functions, so those that dereference
    // `shipped` can rely on it being set.
    void initTestCase()
    {
        QString error;
        shipped = VoiceBank::load(ShippedBank, &error);
        QVERIFY2(shipped, qPrintable(error));
    }

    void shippedBankHoldsEveryKanaOnce()
    {
        QCOMPARE(shipped->format(), (SoundFormat{SampleFormat::Signed16, 22050, 1}));
        // Comparing whole lists catches a missing, extra, repeated or misplaced kana alike.
        QCOMPARE(shipped->kana(), everyKana());
    }

    // Each kana is heard, is a single syllable long, and starts and ends without a click.
    void shippedVoices_data()
    {
        QTest::addColumn<char16_t>("kana");
        for (char16_t kana : everyKana())
            QTest::newRow(qPrintable(QString(QChar(kana)))) << kana;
    }
    void shippedVoices()
    {
        QFETCH(char16_t, kana);
        const QList<qint16> samples = samplesOf(*shipped, kana);
        const double seconds = double(samples.size()) / shipped->format().frequency;
        // At 22050 frames per second this allows 2205 to 13230 samples. It must come before the
        // rest: an empty list fails here and returns, so the division by its size and first() and
        // last() below are never reached with nothing in it.
        QVERIFY2(seconds >= 0.1 && seconds <= 0.6, qPrintable(QString::number(seconds)));
        int peak = 0;
        double energy = 0;
        for (qint16 s : samples) {
            // Widened to int first, because the magnitude of -32768 does not fit 16 bits.
            peak = std::max(peak, std::abs(int(s)));
            energy += double(s) * s;
        }
        const double rms = std::sqrt(energy / double(samples.size()));
        // -18 dB is a peak of about 4125, and -32 dB below an rms of about 823. The peak alone
        // would let through a clip that is a single spike in near silence.
        QVERIFY2(dbfs(peak) >= -18.0, qPrintable(QString::number(dbfs(peak))));
        QVERIFY2(dbfs(rms) >= -32.0, qPrintable(QString::number(dbfs(rms))));
        QVERIFY2(peak < 32767, "clipped");
        QVERIFY2(std::abs(samples.first()) <= 256 && std::abs(samples.last()) <= 256,
                 "starts or ends with a click");
    }

    // Alone, は and へ would be read as the particles "wa" and "e"; as letters they say "ha" and
    // "he", as the katakana do.
    void haAndHeAreLetters_data()
    {
        QTest::addColumn<char16_t>("kana");
        QTest::addColumn<char16_t>("sameAs");
        QTest::addColumn<char16_t>("particle");
        QTest::newRow("は") << u'は' << u'ハ' << u'わ';
        QTest::newRow("へ") << u'へ' << u'ヘ' << u'え';
    }
    void haAndHeAreLetters()
    {
        QFETCH(char16_t, kana);
        QFETCH(char16_t, sameAs);
        QFETCH(char16_t, particle);
        QCOMPARE(samplesOf(*shipped, kana), samplesOf(*shipped, sameAs));
        // Needed beside the equality: if は and ハ were both said as わ, the line above would still
        // pass.
        QVERIFY(samplesOf(*shipped, kana) != samplesOf(*shipped, particle));
    }

    void smallBankReadsAsWritten()
    {
        QString error;
        const std::optional<VoiceBank> bank =
            VoiceBank::fromBytes(bankFile(), QStringLiteral("kana.bank"), &error);
        QVERIFY2(bank, qPrintable(error));
        QCOMPARE(bank->format(), (SoundFormat{SampleFormat::Signed16, int(SmallRate), 1}));
        QCOMPARE(bank->kana(), (QList<char16_t>{u'あ', u'い', u'う'}));
        const QByteArray pcm = samplesOf(150);
        // 100 frames of two bytes each; い then takes the remaining 100 bytes.
        QCOMPARE(bank->samples(u'あ').toByteArray(), pcm.first(200));
        QCOMPARE(bank->samples(u'い').toByteArray(), pcm.sliced(200));
        QCOMPARE(bank->samples(u'う').toByteArray(), pcm.first(200));
        // え lies past the last entry and ぁ just before the first, so a lookup that settles for a
        // neighbour is caught at both ends.
        QVERIFY(bank->samples(u'え').isEmpty());
        QVERIFY(!bank->contains(u'ぁ'));
    }

    // Rows made with withU32 or resealed carry a matching checksum and so reach the check they are
    // named after.
    void hostileBank_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");

        const QByteArray good = bankFile();
        const QString damaged = QStringLiteral("が壊れています");
        const QString otherVersion = QStringLiteral("は別の版のものです");
        QTest::newRow("empty") << QByteArray() << damaged;
        QTest::newRow("magic alone") << QByteArray("POMUKANA") << damaged;
        QTest::newRow("a wave file")
            << QByteArray(good).replace(0, 8, QByteArray("RIFF\0\0\0\0", 8)) << damaged;
        QTest::newRow("version 2") << withU32(good, 8, 2) << otherVersion;
        QTest::newRow("version 0") << withU32(good, 8, 0) << otherVersion;
        // Only 16 bytes are left and the checksum no longer fits them, yet the version must be the
        // reason given: it has to be judged before length and checksum.
        QTest::newRow("version 2, nothing after it")
            << QByteArray(good).replace(8, 4, le32(2)).first(16) << otherVersion;
        QTest::newRow("cut inside the header") << good.first(30) << damaged;
        // Byte 56 falls inside the second entry, after its kana and first frame but before its
        // length.
        QTest::newRow("cut inside the index") << good.first(IndexAt + 20) << damaged;
        QTest::newRow("cut inside the index, resealed")
            << resealed(good.first(IndexAt + 20)) << damaged;
        QTest::newRow("last frame cut, resealed") << resealed(good.chopped(2)) << damaged;
        QTest::newRow("last byte cut") << good.chopped(1) << damaged;
        QTest::newRow("a byte after the end, resealed") << resealed(good + 'x') << damaged;
        QTest::newRow("one sample changed") << flipped(good, PcmAt + 10) << damaged;
        // The first clip's length goes from 100 to 116 frames, still within the 150, so nothing
        // but the checksum can tell.
        QTest::newRow("an index entry changed") << flipped(good, IndexAt + 8) << damaged;
        QTest::newRow("checksum changed") << flipped(good, 12) << damaged;
        QTest::newRow("unsigned 8-bit samples") << withU32(good, 16, 0) << damaged;
        QTest::newRow("float samples") << withU32(good, 16, 3) << damaged;
        QTest::newRow("no frames per second") << withU32(good, 20, 0) << damaged;
        QTest::newRow("a billion frames per second") << withU32(good, 20, 1000000000) << damaged;
        QTest::newRow("stereo") << withU32(good, 24, 2) << damaged;
        QTest::newRow("no clips") << withU32(good, 28, 0) << damaged;
        QTest::newRow("2^32-1 clips") << withU32(good, 28, 0xFFFFFFFF) << damaged;
        // A fourth entry would take the first 12 bytes of the samples for index.
        QTest::newRow("more clips than the index holds") << withU32(good, 28, 4) << damaged;
        QTest::newRow("2^32-1 frames") << withU32(good, 32, 0xFFFFFFFF) << damaged;
        QTest::newRow("fewer frames than the file holds") << withU32(good, 32, 149) << damaged;
        QTest::newRow("clip starting past the end") << withU32(good, IndexAt + 4, 150) << damaged;
        QTest::newRow("clip running past the end") << withU32(good, IndexAt + 8, 151) << damaged;
        // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which looks well inside 150 frames; the end has to
        // be worked out in a wider type.
        QTest::newRow("clip end beyond 2^32 frames")
            << withU32(withU32(good, IndexAt + 4, 0xFFFFFFFF), IndexAt + 8, 2) << damaged;
        QTest::newRow("clip of no frames") << withU32(good, IndexAt + 8, 0) << damaged;
        QTest::newRow("clip of 2^32-1 frames") << withU32(good, IndexAt + 8, 0xFFFFFFFF) << damaged;
        QTest::newRow("not a kana") << withU32(good, IndexAt, 'A') << damaged;
        // Cut to 16 bits, 0x13042 becomes 0x3042, a valid あ, so the range must be checked before
        // narrowing.
        QTest::newRow("beyond 16 bits, あ in its low ones")
            << withU32(good, IndexAt, 0x13042) << damaged;
        QTest::newRow("the same kana twice") << withU32(good, IndexAt + 12, 0x3042) << damaged;
        // 0x3045 is a kana and appears once; it is wrong only because 0x3044 follows it.
        QTest::newRow("out of order") << withU32(good, IndexAt, 0x3045) << damaged;
        // 110250 frames, with header, index and samples all agreeing, so only the clip's length is
        // left to object to.
        const quint32 fiveSeconds = 5 * SmallRate;
        QTest::newRow("a clip of five seconds")
            << bankFile({{0x3042, 0, fiveSeconds}}, fiveSeconds) << damaged;
        QTest::newRow("larger than any bank")
            << QByteArray(good).append(QByteArray(VoiceBank::MaxFileBytes, '\0')) << damaged;
    }
    void hostileBank()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        const QString name = QStringLiteral("kana.bank");
        QString error;
        QVERIFY(!VoiceBank::fromBytes(file, name, &error));
        QVERIFY2(error.startsWith(QStringLiteral("声のデータ（kana.bank）") + reason),
                 qPrintable(error));
        // The reason must stay a single line.
        QVERIFY(!error.contains(u'\n'));
    }

    void files_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason"); // empty: it loads
        QTest::newRow("a good file") << "file"
                                     << "";
        QTest::newRow("missing") << "missing"
                                 << "が見つかりません";
        QTest::newRow("a folder") << "folder"
                                  << "がふつうのファイルではありません";
        QTest::newRow("a damaged file") << "damaged"
                                        << "が壊れています";
    }
    // "missing" matches none of the branches, so no file is made and load meets a path that does
    // not exist.
    void files()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = dir.filePath(QStringLiteral("kana.bank"));
        if (what == QLatin1String("file"))
            QVERIFY(writeFile(name, bankFile()));
        else if (what == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("kana.bank")));
        else if (what == QLatin1String("damaged"))
            QVERIFY(writeFile(name, bankFile().chopped(1)));
        QString error;
        const std::optional<VoiceBank> bank = VoiceBank::load(name, &error);
        QCOMPARE(bank.has_value(), reason.isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(
                error,
                QStringLiteral("声のデータ（%1）%2").arg(QDir::toNativeSeparators(name), reason));
    }

    // The program's folder first (a build tree, Windows), then the installed data folder
    // (../share/pomupochi on Linux; on Windows the program's folder itself).
    void whereTheBankIsFound_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("found");
        const QString beside = QStringLiteral("bin/kana.bank");
        // cleanPath folds away any ".." after bin, so the path can be created under the temporary
        // folder and later compared as text.
        const QString shared =
            QDir::cleanPath(QStringLiteral("bin/") + QFile::decodeName(dataFolderFromProgram()) +
                            QStringLiteral("/kana.bank"));
        QTest::newRow("beside the program") << QStringList{beside} << beside;
        QTest::newRow("installed") << QStringList{shared} << shared;
        QTest::newRow("both") << QStringList{beside, shared} << beside;
        // With no bank anywhere the path beside the program is still returned, so loading it gives
        // an error that names a definite place.
        QTest::newRow("neither") << QStringList{} << beside;
    }
    void whereTheBankIsFound()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, found);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        for (const QString &file : files) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(file).path()));
            QVERIFY(writeFile(dir.filePath(file), bankFile()));
        }
        // Only the choice of path is tested; the files are written so that they exist, and are not
        // loaded.
        QCOMPARE(findVoiceBank(dir.filePath(QStringLiteral("bin"))), dir.filePath(found));
    }
};

QTEST_GUILESS_MAIN(TestVoiceBank)
#include "tst_voicebank.moc"
