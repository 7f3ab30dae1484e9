/*
 * Loads damaged, oversized and ordinary sound files and checks that each is either refused with a
 * reason or plays as expected, within a memory limit. Data rows describe a file; clips() makes it,
 * loads it and renders one play through the engine's player. Another test decodes from memory with
 * a stub for the sound library, to see which files get that far, and the last adds a voice bank
 * and checks its conversion to the output's format. The helpers build the same bytes on every run,
 * so expected samples can stand beside the input.
 */
#include "sound/clipdecode.h"
#include "sound/soundengine.h"
#include "sound/voicebank.h"
#include "sound/voiceclips.h"
#include "support/platform.h"
#include "support/tempcwd.h"
#include "support/wavebuilder.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cmath>

using WaveBuilder::le32;
using WaveBuilder::riff;
using WaveBuilder::wave;

namespace {

// A relative name, so the tests that write and load this file make their TempCwd first.
const QString ClipFile = QStringLiteral("sound.wav");

// How a row's clip comes about. Bytes writes the row's bytes as they are and Sox takes them as
// encoder options; the other three ignore them.
enum class Source { Bytes, Directory, Missing, HugeValid, Sox };

QByteArray ramp(int bytes)
{
    QByteArray b(bytes, '\0');
    // Runs 3, 10, 17 and so on, wrapping at 256. As 7 and 256 share no factor, 256 bytes hold each
    // value once, so a dropped or shifted byte shows.
    for (int i = 0; i < bytes; ++i)
        b[i] = char(i * 7 + 3);
    return b;
}

// 24-bit samples come out as 32-bit ones with the low byte zero.
QByteArray widened24(const QByteArray &data)
{
    QByteArray out;
    for (qsizetype i = 0; i + 3 <= data.size(); i += 3)
        out += '\0' + data.mid(i, 3);
    return out;
}

QByteArray floats()
{
    QByteArray b;
    for (int i = 0; i < 64; ++i) {
        // Goes from -1.0 at i = 0 to 0.96875 at i = 63, so no value passes full scale.
        const float v = float(i - 32) / 32.0f;
        b.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    return b;
}

// Samples of a tone at three quarters of full scale.
QByteArray loudFloats(int count)
{
    QByteArray b;
    for (int i = 0; i < count; ++i) {
        const float v = i % 40 < 20 ? 0.75f : -0.75f;
        b.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    return b;
}

QByteArray junk(int bytes, quint32 seed)
{
    // A fixed seed gives the same junk on every run, so a failing row can be repeated.
    QRandomGenerator random(seed);
    QByteArray b(bytes, '\0');
    for (char &c : b)
        c = char(random.bounded(256));
    return b;
}

} // namespace

// The test data columns carry these types through QVariant. The macro has to stand outside the
// namespace that holds Source.
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(SoundFormat)

class TestHostileSound final : public QObject
{
    Q_OBJECT

private slots:
    void clips_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QByteArray>("bytes"); // the file, or sox's arguments for its output
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QByteArray>("samples"); // what the first play must hand out
        // A lower bound, not an exact length, as a block codec need not give back exactly the
        // number of frames put in.
        QTest::addColumn<int>("minFrames");

        const QByteArray pcm = ramp(256);
        const QByteArray none;
        QTest::newRow("zero bytes") << Source::Bytes << none << false << none << 0;
        // The header is 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk, 8 to open the
        // data chunk. Twenty bytes end just before the format's fields, and 36 in the next row end
        // just before the data chunk.
        QTest::newRow("truncated header")
            << Source::Bytes << wave(1, 1, 8000, 16, pcm).left(20) << false << none << 0;
        QTest::newRow("header only, no data chunk")
            << Source::Bytes << wave(1, 1, 8000, 16, none).left(36) << false << none << 0;
        QTest::newRow("sizes claim 4 GB, 8 real bytes: plays those")
            << Source::Bytes << wave(1, 1, 8000, 16, pcm.left(8), 0xFFFFFFF0, 0xFFFFFFF0) << true
            << pcm.left(8) << 4;
        // Five bytes of 16-bit mono are two frames and half of a third; the half must not be
        // played.
        QTest::newRow("last frame cut short: whole frames play")
            << Source::Bytes << wave(1, 1, 8000, 16, pcm.left(5)) << true << pcm.left(4) << 2;
        QTest::newRow("zero channels")
            << Source::Bytes << wave(1, 0, 8000, 16, pcm) << false << none << 0;
        QTest::newRow("zero sample rate")
            << Source::Bytes << wave(1, 1, 0, 16, pcm) << false << none << 0;
        QTest::newRow("unknown format tag")
            << Source::Bytes << wave(0x7777, 1, 8000, 16, pcm) << false << none << 0;
        QTest::newRow("random junk") << Source::Bytes << junk(4096, 1) << false << none << 0;
        // The sound library reads a file that starts at "WAVE" too, and allocates what its data
        // chunk claims: 3 GB for this one.
        QTest::newRow("no RIFF header, data claiming 3 GB")
            << Source::Bytes << QByteArray(wave(1, 1, 8000, 16, pcm, 0, 0xBFBFBFE0)).sliced(8)
            << false << none << 0;
        // The claimed size is right, 4 bytes of "WAVE" and 4096 of junk, so the refusal has to
        // come from the chunks inside.
        QTest::newRow("RIFF WAVE then junk")
            << Source::Bytes << "RIFF" + le32(4100) + "WAVE" + junk(4096, 2) << false << none << 0;
        QTest::newRow("folder named sound.wav") << Source::Directory << none << false << none << 0;
        QTest::newRow("missing") << Source::Missing << none << false << none << 0;
        QTest::newRow("valid but over 64 MB") << Source::HugeValid << none << false << none << 0;

        QTest::newRow("8-bit unsigned mono 11025 Hz")
            << Source::Bytes << wave(1, 1, 11025, 8, pcm) << true << pcm << 256;
        QTest::newRow("16-bit stereo 48 kHz")
            << Source::Bytes << wave(1, 2, 48000, 16, pcm) << true << pcm << 64;
        // 255 bytes divide evenly into 85 samples of three bytes, which come out as 340 bytes.
        QTest::newRow("24-bit mono") << Source::Bytes << wave(1, 1, 44100, 24, pcm.left(255))
                                     << true << widened24(pcm.left(255)) << 85;
        QTest::newRow("32-bit float mono")
            << Source::Bytes << wave(3, 1, 44100, 32, floats()) << true << floats() << 64;
        // Sox makes 0.1 s at 8000 Hz, or 800 frames. The ADPCM rows ask for 700 to leave room for
        // block sizes. Their samples stay empty because lossy output can't be compared byte for
        // byte.
        QTest::newRow("IMA ADPCM (sox)")
            << Source::Sox << QByteArray("-e ima-adpcm -b 4") << true << none << 700;
        QTest::newRow("MS ADPCM (sox)")
            << Source::Sox << QByteArray("-e ms-adpcm -b 4") << true << none << 700;
        QTest::newRow("A-law (sox)")
            << Source::Sox << QByteArray("-e a-law -b 8") << true << none << 800;
        QTest::newRow("GSM refused (sox)")
            << Source::Sox << QByteArray("-e gsm-full-rate") << false << none << 0;

        // What either decoder reads is checked against what the program plays. A header's rate
        // of 2 GHz was refused by the plain decoder only; the sound library's took it, and every
        // voice was then converted up to that rate.
        QTest::newRow("16-bit mono at 2 GHz")
            << Source::Bytes << wave(1, 1, 2000000000, 16, pcm) << false << none << 0;
        QTest::newRow("24-bit mono at 2 GHz (the sound library's decoder)")
            << Source::Bytes << wave(1, 1, 2000000000, 24, pcm.left(255)) << false << none << 0;
        QTest::newRow("500 Hz") << Source::Bytes << wave(1, 1, 500, 16, pcm) << false << none << 0;
        // The data is 16 whole frames of nine 2-byte samples, so only the channel count is out of
        // bounds.
        QTest::newRow("nine channels")
            << Source::Bytes << wave(1, 9, 44100, 16, ramp(9 * 2 * 16)) << false << none << 0;
        // Only 88,000 bytes of samples, so it is the playing time that gets this refused, not the
        // size.
        QTest::newRow("eleven seconds")
            << Source::Bytes << wave(1, 1, 8000, 8, QByteArray(11 * 8000, '\x80')) << false << none
            << 0;
        // The samples as decoded stay within a few megabytes, whichever decoder reads them.
        QTest::newRow("384 kHz 8-channel float, over 4 MB decoded")
            << Source::Bytes << wave(3, 8, 384000, 32, QByteArray(4200 * 1024, '\0')) << false
            << none << 0;
        // 180,000 frames of 6 bytes are 1,080,000 bytes, just over 1 MB, but only 3.75 s of sound.
        QTest::newRow("24-bit stereo over 1 MB (the sound library's decoder)")
            << Source::Bytes << wave(1, 2, 48000, 24, QByteArray(6 * 180000, '\0')) << false << none
            << 0;
        // The large chunk stands before the format, so the reader has to step over it. Only the
        // 256 bytes of samples count as sound: 64 frames of 4 bytes.
        QTest::newRow("almost 8 MB, most of it another chunk")
            << Source::Bytes
            << riff(WaveBuilder::chunk("LIST", QByteArray(7800 * 1024, 'x')) +
                    WaveBuilder::formatChunk(1, 2, 48000, 16) + WaveBuilder::chunk("data", pcm))
            << true << pcm << 64;
        // Played at the output's rate and channels, not the file's: 48 kHz stereo.
        QTest::newRow("384 kHz 8-channel float")
            << Source::Bytes << wave(3, 8, 384000, 32, loudFloats(8 * 3840)) << true << none << 480;
    }

    void clips()
    {
        QFETCH(Source, source);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loads);
        QFETCH(QByteArray, samples);
        QFETCH(int, minFrames);

        TempCwd cwd;
        switch (source) {
        case Source::Bytes: {
            // The file closes as it leaves this block, which puts the buffered bytes on disk
            // before the engine loads them.
            QFile file(ClipFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
            break;
        }
        case Source::Directory:
            QVERIFY(QDir().mkdir(ClipFile));
            break;
        case Source::Missing:
            break;
        case Source::HugeValid: {
            // Sparse: a correct header for 70 MB of silence that takes no room on disk.
            const quint32 dataBytes = 70u * 1024 * 1024;
            QFile file(ClipFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The header's sizes agree with the length set next: 44 bytes of header and 73,400,320
            // of data, with 36 of the header's bytes counted in the RIFF size. Only the file's
            // size is then left to refuse.
            file.write(wave(1, 1, 44100, 16, {}, 36 + dataBytes, dataBytes));
            QVERIFY(file.resize(44 + qint64(dataBytes)));
            break;
        }
        case Source::Sox: {
            // Where sox is missing, the skip ends this row alone and the other rows still run.
            const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
            if (sox.isEmpty())
                QSKIP("sox is not installed");
            // Options that follow -n, the empty input, apply to the output file, so the row's own
            // options choose its encoding. They are split at spaces, so no single option may
            // contain one.
            QStringList args{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                             QStringLiteral("-c"), QStringLiteral("1")};
            args += QString::fromLatin1(bytes).split(u' ');
            args += {ClipFile, QStringLiteral("synth"), QStringLiteral("0.1"),
                     QStringLiteral("sine"), QStringLiteral("440")};
            // Waits for sox to end, so the file is complete before it is loaded.
            QCOMPARE(QProcess::execute(sox, args), 0);
            break;
        }
        }

        // Read after the clip is made, so that the memory used to make it is not counted as the
        // load's.
        const qint64 peakBefore = peakKilobytes();
        QString error;
        std::unique_ptr<SoundEngine> engine;
        {
            // The cap lasts only for this block, so the checks that follow run without it.
            const AddressSpaceCap cap;
            engine = SoundEngine::load(ClipFile, &error);
        }
        // The file, its samples and their conversion, each within its limit.
        QVERIFY2(peakKilobytes() - peakBefore < 24 * 1024, "loading took over 24 MB");

        if (!loads) {
            QVERIFY(!engine);
            // A refusal must name the file and give a Japanese message: hiragana begins at U+3040,
            // and kanji and katakana lie above it.
            QVERIFY2(error.contains(ClipFile), qPrintable(error));
            QVERIFY2(std::any_of(error.cbegin(), error.cend(),
                                 [](QChar c) { return c.unicode() >= 0x3040; }),
                     qPrintable(error));
            return;
        }
        QVERIFY2(engine, qPrintable(error));
        // This is the format the engine plays, which can differ from the file's.
        const SoundFormat &format = engine->format();
        const std::size_t frameBytes = std::size_t(format.frameBytes());
        QVERIFY(frameBytes > 0);
        // Counted at the output's rate: 3840 frames at 384 kHz last 10 ms, which is 480 frames at
        // 48 kHz.
        QVERIFY(engine->player().lengthFrames() >= std::size_t(minFrames));

        // The engine is not const; player() only offers a read-only view of it.
        auto &player = const_cast<class PlayerState &>(
            engine->player()); // Windows has a PlayerState function too
        const std::size_t clipBytes = player.lengthFrames() * frameBytes;
        // One frame longer than the clip, so that a single render shows both the whole clip and
        // the silence after it.
        QByteArray out(qsizetype(clipBytes + frameBytes), '\0');
        player.requestPlay();
        player.render(reinterpret_cast<std::uint8_t *>(out.data()), std::size_t(out.size()));
        if (!samples.isEmpty()) {
            QCOMPARE(out.left(samples.size()), samples);
        } else {
            // Without exact samples to compare, it is enough that some byte of the clip differs
            // from silence. The extra frame at the end is left out, as it has a check of its own.
            const bool sounds = std::any_of(out.cbegin(), out.cend() - qsizetype(frameBytes),
                                            [&](char c) { return quint8(c) != format.silence(); });
            QVERIFY(sounds);
        }
        QCOMPARE(out.right(qsizetype(frameBytes)),
                 QByteArray(qsizetype(frameBytes), char(format.silence())));
        QVERIFY(!player.sounding());
    }

    // The sound library reads what the plain decoder leaves, but only a whole RIFF file: one
    // that starts at "WAVE" has its chunks' claims believed and allocated (3 GB for 76 bytes).
    void onlyRiffFilesReachTheSoundLibrary_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("reaches");
        const QByteArray pcm = ramp(240);
        QTest::newRow("24-bit, RIFF") << wave(1, 1, 44100, 24, pcm) << true;
        QTest::newRow("A-law, RIFF") << wave(6, 1, 8000, 8, pcm) << true;
        QTest::newRow("no RIFF header, data claiming 3 GB")
            << QByteArray(wave(1, 1, 8000, 16, pcm, 0, 0xBFBFBFE0)).sliced(8) << false;
        QTest::newRow("no RIFF header, 24-bit")
            << QByteArray(wave(1, 1, 44100, 24, pcm)).sliced(8) << false;
        // The contents are those of the row that reaches the library; only the first four letters
        // differ.
        QTest::newRow("big-endian RIFX")
            << QByteArray(wave(1, 1, 44100, 24, pcm)).replace(0, 4, "RIFX") << false;
        // The length is given because the text holds zero bytes; without it the array would end
        // after five bytes.
        QTest::newRow("RIFF, not WAVE") << QByteArray("RIFF\x04\0\0\0AVI ", 12) << false;
    }

    void onlyRiffFilesReachTheSoundLibrary()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, reaches);
        bool reached = false;
        QString reason;
        // Stands in for the sound library: it notes the call and refuses, so decoding fails in
        // every row and only the flag tells them apart. It sets a reason as it refuses; in rows
        // that never get here, the decoder must supply its own.
        const auto fallback = [&](const QByteArray &, std::size_t, SoundFormat *,
                                  std::vector<std::uint8_t> *, QString *why) {
            reached = true;
            *why = QStringLiteral("読めません");
            return false;
        };
        QVERIFY(!decodeClipFile(file, fallback, &reason));
        QCOMPARE(reached, reaches);
        QVERIFY(!reason.isEmpty());
    }

    // The voices are converted once to what the output plays, whatever the key sound's file
    // says: a file of 384 kHz and 8 channels converted the whole bank up to it (some 250 MB).
    void voicesFollowTheOutput_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<SoundFormat>("output");

        const QByteArray pcm = ramp(4096);
        // Rates and channel counts the output can take stay as they are. The last two rows show
        // the bounds: 384 kHz with 8 channels becomes 48 kHz stereo, and 2 kHz becomes 8 kHz. The
        // sample type is the file's in all four.
        QTest::newRow("22050 Hz mono, as shipped")
            << wave(1, 1, 22050, 16, pcm) << SoundFormat{SampleFormat::Signed16, 22050, 1};
        QTest::newRow("44100 Hz stereo")
            << wave(1, 2, 44100, 16, pcm) << SoundFormat{SampleFormat::Signed16, 44100, 2};
        QTest::newRow("384 kHz 8-channel float") << wave(3, 8, 384000, 32, loudFloats(8 * 3840))
                                                 << SoundFormat{SampleFormat::Float32, 48000, 2};
        QTest::newRow("2 kHz 8-bit mono")
            << wave(1, 1, 2000, 8, pcm) << SoundFormat{SampleFormat::Unsigned8, 8000, 1};
    }

    void voicesFollowTheOutput()
    {
        QFETCH(QByteArray, file);
        QFETCH(SoundFormat, output);
        TempCwd cwd;
        QFile clipFile(ClipFile);
        QVERIFY(clipFile.open(QIODevice::WriteOnly));
        QCOMPARE(clipFile.write(file), file.size());
        // Closed by hand, as the file object lives to the end of the test and the load below needs
        // its bytes on disk.
        clipFile.close();

        QString error;
        const std::optional<VoiceBank> bank =
            VoiceBank::load(QStringLiteral(POMU_VOICE_BANK), &error);
        QVERIFY2(bank, qPrintable(error));
        // Set after the bank is loaded and kept to the end of the test, so it covers both loading
        // the key sound and converting the voices.
        const AddressSpaceCap cap;
        std::unique_ptr<SoundEngine> engine = SoundEngine::load(ClipFile, &error);
        QVERIFY2(engine, qPrintable(error));
        QCOMPARE(engine->format(), output);
        QVERIFY(!addVoiceClips(*engine, *bank).isEmpty());

        // Each voice as long as in the bank, at the output's rate and in its frames.
        const PlayerState &player = engine->player();
        const double frameBytes = output.frameBytes();
        const double scale = double(output.frequency) / bank->format().frequency;
        const QByteArrayView first = bank->samples(bank->kana().first());
        // The bank's samples take two bytes each. At a scale of 2, 1000 bytes are 500 frames,
        // become 1000 frames, and fill 4000 bytes in 16-bit stereo. Rounding comes before the
        // multiplication, so the length is always whole frames.
        QCOMPARE(qsizetype(player.clip(1).size()),
                 qsizetype(std::lround(double(first.size() / 2) * scale)) * output.frameBytes());
        std::size_t total = 0;
        // The voices begin at clip 1, which the check above matches to the bank's first kana.
        for (int clip = 1; clip < player.clipCount(); ++clip)
            total += player.clip(clip).size();
        // The limit is 4 MB for 2-byte frames at the bank's own rate, and grows with rate and
        // frame size: at a scale of 2 with 4-byte frames it is 16 MB.
        QVERIFY2(double(total) < 4 * 1024 * 1024 * scale * frameBytes / 2,
                 qPrintable(QString::number(total)));
    }
};

QTEST_GUILESS_MAIN(TestHostileSound)
#include "tst_hostilesound.moc"
