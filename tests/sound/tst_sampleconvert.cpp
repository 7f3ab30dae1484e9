// Clips converted once to the output's format: sample formats, channels and rate.
#include "sound/sampleconvert.h"

#include <QTest>

#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs each value as two bytes, low byte first, whatever the host's order; -256 becomes 0x00,
// 0xFF.
Bytes s16(std::initializer_list<int> values)
{
    Bytes out;
    for (const int v : values) {
        out.push_back(std::uint8_t(v & 0xff));
        out.push_back(std::uint8_t((v >> 8) & 0xff));
    }
    return out;
}

// Takes 64-bit values so that -2147483648LL and 2147483647LL pass through the braces without
// narrowing. The low four bytes go out lowest first: 65536 gives 0, 0, 1, 0.
Bytes s32(std::initializer_list<qint64> values)
{
    Bytes out;
    for (const qint64 v : values) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t((quint64(v) >> (8 * i)) & 0xff));
    }
    return out;
}

// Copies the float's bytes in the host's own order, unlike s16() and s32(), which fix the order
// themselves.
Bytes f32(std::initializer_list<float> values)
{
    Bytes out;
    for (const float v : values) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        out.insert(out.end(), bytes, bytes + 4);
    }
    return out;
}

SoundFormat format(SampleFormat sample, int frequency, int channels)
{
    return SoundFormat{sample, frequency, channels};
}

constexpr auto U8 = SampleFormat::Unsigned8;
constexpr auto S16 = SampleFormat::Signed16;
constexpr auto S32 = SampleFormat::Signed32;
constexpr auto F32 = SampleFormat::Float32;

} // namespace

// Lets a SoundFormat travel through the test table's columns. It has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(SoundFormat)

class TestSampleConvert final : public QObject
{
    Q_OBJECT

private slots:
    void converts_data()
    {
        QTest::addColumn<SoundFormat>("from");
        QTest::addColumn<Bytes>("samples");
        QTest::addColumn<SoundFormat>("to");
        QTest::addColumn<Bytes>("expected");

        const SoundFormat mono16 = format(S16, 8000, 1);
        // A frame here is 2 channels of 2 bytes, so 7 bytes hold one whole frame and the last 3
        // are dropped.
        QTest::newRow("same format: whole frames copied")
            << format(S16, 8000, 2) << Bytes{1, 2, 3, 4, 5, 6, 7} << format(S16, 8000, 2)
            << Bytes{1, 2, 3, 4};
        // The middle, 128, maps to 0 and each step is worth 256, so 255 gives 127 * 256 = 32512,
        // not full scale.
        QTest::newRow("unsigned 8-bit to 16-bit") << format(U8, 8000, 1) << Bytes{0, 64, 128, 255}
                                                  << mono16 << s16({-32768, -16384, 0, 32512});
        QTest::newRow("16-bit to unsigned 8-bit")
            << mono16 << s16({-32768, -256, 0, 256, 32767}) << format(U8, 8000, 1)
            << Bytes{0, 127, 128, 129, 255};
        // One 16-bit step is 65536; the largest input must end at 32767 and not round up past the
        // range.
        QTest::newRow("32-bit to 16-bit")
            << format(S32, 8000, 1) << s32({-2147483648LL, 65536, 2147483647LL}) << mono16
            << s16({-32768, 1, 32767});
        QTest::newRow("float to 16-bit: beyond full scale clipped, not-a-number silent")
            << format(F32, 8000, 1) << f32({0.5f, -1.0f, 2.0f, -3.0f, std::nanf("")}) << mono16
            << s16({16384, -32768, 32767, -32768, 0});
        QTest::newRow("16-bit to float")
            << mono16 << s16({16384, -32768}) << format(F32, 8000, 1) << f32({0.5f, -1.0f});
        QTest::newRow("mono to stereo: copied to both")
            << mono16 << s16({100, -200}) << format(S16, 8000, 2) << s16({100, 100, -200, -200});
        QTest::newRow("stereo to mono: averaged")
            << format(S16, 8000, 2) << s16({100, 300, -1000, 0}) << mono16 << s16({200, -500});
        // Channels are dealt out in turn: 10, 20, 30 average to 20 on the left, 100, 200, 300 to
        // 200 on the right.
        QTest::newRow("six channels to two: each the average of its own")
            << format(S16, 8000, 6) << s16({10, 100, 20, 200, 30, 300}) << format(S16, 8000, 2)
            << s16({20, 200});
        // Output frame i reads the input at i / 2: frame 3 falls midway between 1000 and -1000 and
        // gives 0, while frame 5 has no later sample to blend with and repeats -1000.
        QTest::newRow("rate doubled: halfway samples between, the last held")
            << mono16 << s16({0, 1000, -1000}) << format(S16, 16000, 1)
            << s16({0, 500, 1000, 0, -1000, -1000});
        QTest::newRow("rate halved: every other sample")
            << format(S16, 16000, 1) << s16({0, 500, 1000, 0, -1000, -1000}) << mono16
            << s16({0, 1000, -1000});
        // 16 frames * 22050 / 16000 is 22.05, so 22 whole frames come out, which is 44 floats in
        // stereo.
        QTest::newRow("16 kHz mono 16-bit to 22.05 kHz stereo float: length follows the rate")
            << format(S16, 16000, 1) << s16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
            << format(F32, 22050, 2)
            << f32(std::initializer_list<float>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        QTest::newRow("no whole frame")
            << format(S16, 8000, 2) << Bytes{1, 2, 3} << mono16 << Bytes{};
        QTest::newRow("no channels") << format(S16, 8000, 0) << s16({1, 2}) << mono16 << Bytes{};
        QTest::newRow("no rate") << format(S16, 0, 1) << s16({1, 2}) << mono16 << Bytes{};
        // Two samples at 1 kHz taken up to 2 GHz would be 8 MB each way; a little more, past the
        // cap, and nothing is made at all.
        QTest::newRow("up to 2 GHz: past the cap, nothing")
            << format(S16, 1000, 1) << Bytes(40, 0) << format(F32, 2000000000, 1) << Bytes{};
        // A single input frame would grow to 2,000,000 frames of 8 four-byte samples, 64 MB, so
        // the channels weigh in the size as well as the rate.
        QTest::newRow("up to 2 GHz, 8 channels: past the cap, nothing")
            << format(S16, 1000, 1) << s16({1000}) << format(F32, 2000000000, 8) << Bytes{};
    }

    void converts()
    {
        QFETCH(SoundFormat, from);
        QFETCH(Bytes, samples);
        QFETCH(SoundFormat, to);
        QFETCH(Bytes, expected);
        // Compares byte for byte, floats included, with no tolerance: even a negative zero in
        // place of zero would fail.
        QCOMPARE(convertSamples(from, samples, to), expected);
    }
};

QTEST_GUILESS_MAIN(TestSampleConvert)
#include "tst_sampleconvert.moc"
