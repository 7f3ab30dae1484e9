// Plain PCM wave files are decoded without the sound library. Each row is a file; wherever the
// plain decoder takes a file, the library's own decoder must give exactly the same format and
// samples, and wherever the library refuses one, the plain decoder must refuse it too.
#include "sound/outputs/sdlaudio.h"
#include "sound/wavefile.h"
#include "support/wavebuilder.h"

#include <QFile>
#include <QTest>

#include <SDL.h>

using WaveBuilder::chunk;
using WaveBuilder::le16;
using WaveBuilder::le32;
using WaveBuilder::riff;

namespace {

QByteArray format(int tag, int channels, int frequency, int bits, int blockAlign = -1,
                  const QByteArray &extra = {})
{
    return WaveBuilder::formatChunk(tag, channels, frequency, bits, blockAlign, extra);
}

// Gives the same bytes on every run: 11, 48, 85 and so on, with i = 7 wrapping from 270 to 14. As
// 37 is odd, all 256 values come up before the pattern repeats, so shifted or swapped samples show
// up in the comparison.
QByteArray samples(int bytes)
{
    QByteArray data(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        data[i] = char((i * 37 + 11) & 0xff);
    return data;
}

} // namespace

class TestWaveFile final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with the test by the _data suffix and then runs the test once a row. Rows
    // marked false pin only the plain decoder's refusal.
    void agreesWithTheSoundLibrary_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("plain"); // the fast path is expected to take it

        // 480 bytes are whole frames for the sample layouts that share this chunk, such as 60 of 8
        // bytes for float stereo or 80 of 6 bytes for 24-bit stereo, so those rows do not fail
        // over a partial frame.
        const QByteArray data = chunk("data", samples(480));
        // The length is given because the text holds zero bytes, at which a plain C string would
        // end. The inner size 5 counts "pomu" and its terminator; the last zero is padding.
        const QByteArray list = chunk("LIST", QByteArray("INFOISFT\x05\0\0\0pomu\0\0", 18));
        QFile shipped(QStringLiteral(POMU_SOUND_WAV));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QTest::newRow("the program's own clip") << shipped.readAll() << true;
        QTest::newRow("8-bit mono") << riff(format(1, 1, 22050, 8) + data) << true;
        QTest::newRow("16-bit stereo") << riff(format(1, 2, 44100, 16) + data) << true;
        QTest::newRow("32-bit mono") << riff(format(1, 1, 48000, 32) + data) << true;
        QTest::newRow("float stereo") << riff(format(3, 2, 48000, 32) + data) << true;
        QTest::newRow("format with extension size")
            << riff(format(1, 2, 44100, 16, -1, le16(0)) + data) << true;
        // The three bytes of "abc" are followed by a pad byte, which a reader must step over to
        // find the data chunk.
        QTest::newRow("other chunks around, odd one padded")
            << riff(list + format(1, 1, 22050, 16) + chunk("junk", "abc") + data + list) << true;
        // Bytes 4 to 7 hold the RIFF size; 4 covers the WAVE tag alone, so both chunks lie outside
        // it.
        QTest::newRow("RIFF size too small")
            << QByteArray(riff(format(1, 1, 22050, 16) + data)).replace(4, 4, le32(4)) << false;
        QTest::newRow("RIFF size ends inside the data")
            << QByteArray(riff(format(1, 1, 22050, 16) + data)).replace(4, 4, le32(100)) << false;
        QTest::newRow("24-bit") << riff(format(1, 2, 44100, 24) + data) << false;
        QTest::newRow("A-law") << riff(format(6, 1, 8000, 8) + data) << false;
        // Stereo 16-bit frames take 4 bytes, so 481 bytes make 120 frames and one byte over.
        QTest::newRow("data not whole frames")
            << riff(format(1, 2, 44100, 16) + chunk("data", samples(481))) << false;
        // One 16-bit channel needs 2 bytes a frame, but the header claims 4.
        QTest::newRow("block align too large") << riff(format(1, 1, 22050, 16, 4) + data) << false;
        QTest::newRow("no channels") << riff(format(1, 0, 22050, 16, 2) + data) << false;
        QTest::newRow("no sample rate") << riff(format(1, 1, 0, 16) + data) << false;
        QTest::newRow("data before format") << riff(data + format(1, 1, 22050, 16)) << false;
        QTest::newRow("no data") << riff(format(1, 1, 22050, 16)) << false;
        QTest::newRow("empty data") << riff(format(1, 1, 22050, 16) + chunk("data", {})) << false;
        // These 8 bytes end after the sample rate, before the block align and the bits per sample.
        QTest::newRow("short format chunk")
            << riff(chunk("fmt ", le16(1) + le16(1) + le32(22050)) + data) << false;
        QTest::newRow("not a wave") << QByteArray("RIFF\x04\0\0\0AVI ", 12) << false;
    }
    void agreesWithTheSoundLibrary()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, plain);
        const std::optional<PlainWave> ours = decodePlainWave(file);
        QCOMPARE(ours.has_value(), plain);

        SDL_AudioSpec theirFormat{};
        Uint8 *buffer = nullptr;
        Uint32 length = 0;
        // The argument 1 has SDL close the stream itself, also on failure.
        const bool library = SDL_LoadWAV_RW(SDL_RWFromConstMem(file.constData(), int(file.size())),
                                            1, &theirFormat, &buffer, &length) != nullptr;
        // Copied so that SDL's buffer can be freed before the checks below, each of which may
        // leave the function early. After a failed load this is empty.
        const std::vector<std::uint8_t> theirs(buffer, buffer + length);
        SDL_FreeWAV(buffer);
        // The library may well take a file refused here, as it also decodes A-law and 24-bit, so
        // its result is not checked.
        if (!ours)
            return;
        QVERIFY2(library, SDL_GetError());
        // The format mapping is checked in both directions, this line and the next.
        QCOMPARE(sdlSampleFormat(ours->format.sample), theirFormat.format);
        QCOMPARE(sampleFormatFromSdl(theirFormat.format), ours->format.sample);
        QCOMPARE(ours->format.frequency, theirFormat.freq);
        QCOMPARE(ours->format.channels, int(theirFormat.channels));
        QCOMPARE(ours->format.frameBytes(),
                 SDL_AUDIO_BITSIZE(theirFormat.format) / 8 * theirFormat.channels);
        // Silence is 0x80 for unsigned 8-bit samples and 0 for the others.
        QCOMPARE(ours->format.silence(), theirFormat.silence);
        // Compared as bytes, so float samples must match bit for bit, even where the pattern
        // happens to be no number.
        QCOMPARE(ours->samples, QByteArrayView(reinterpret_cast<const char *>(theirs.data()),
                                               qsizetype(theirs.size())));
    }
};

QTEST_GUILESS_MAIN(TestWaveFile)
#include "tst_wavefile.moc"
