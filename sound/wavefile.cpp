/*
 * Walks the chunks of a RIFF file from byte 12 on and copies out the first data chunk, provided a
 * format chunk it accepts came before. The number readers check no bounds, so each read rests on a
 * length test made earlier. Whatever does not fit ends in an empty result without a reason.
 */
#include "sound/wavefile.h"

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;

// Byte by byte: with the sanitizers on, GCC cannot see that the callers stay inside the file
// and rejects an unaligned read of the bytes as out of bounds.
std::uint16_t u16(const QByteArray &bytes, qsizetype at)
{
    return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}

std::uint32_t u32(const QByteArray &bytes, qsizetype at)
{
    return std::uint32_t(u16(bytes, at)) | std::uint32_t(u16(bytes, at + 2)) << 16;
}

} // namespace

int PlainWave::frameBytes() const
{
    return (sample == Sample::Unsigned8 ? 1 : sample == Sample::Signed16 ? 2 : 4) * channels;
}

std::uint8_t PlainWave::silence() const
{
    return sample == Sample::Unsigned8 ? 0x80 : 0;
}

std::optional<PlainWave> decodePlainWave(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;

    // Chunks count only within the size the RIFF header gives, as the sound library reads it.
    const qsizetype end = qMin(file.size(), qsizetype(8) + qsizetype(u32(file, 4)));
    std::optional<PlainWave> wave;
    // The condition keeps a chunk's id and length inside the file, and `end - body` below from
    // going negative.
    for (qsizetype at = 12; at + 8 <= end;) {
        const QByteArray id = file.mid(at, 4);
        const std::uint32_t length = u32(file, at + 4);
        const qsizetype body = at + 8;
        if (length > std::uint64_t(end - body))
            return std::nullopt;
        if (id == "fmt ") {
            // A second format chunk is refused too. Sixteen bytes reach just past the last field
            // read, the bits at offset 14.
            if (wave || length < 16)
                return std::nullopt;
            const std::uint16_t tag = u16(file, body);
            const int channels = u16(file, body + 2);
            const std::uint32_t frequency = u32(file, body + 4);
            const int blockAlign = u16(file, body + 12);
            const int bits = u16(file, body + 14);
            // Signed16 is only a start value: each branch below sets the sample type or gives up.
            PlainWave format{PlainWave::Sample::Signed16, int(frequency), channels, {}};
            if (tag == FormatPcm && bits == 8)
                format.sample = PlainWave::Sample::Unsigned8;
            else if (tag == FormatPcm && bits == 16)
                format.sample = PlainWave::Sample::Signed16;
            else if (tag == FormatPcm && bits == 32)
                format.sample = PlainWave::Sample::Signed32;
            else if (tag == FormatFloat && bits == 32)
                format.sample = PlainWave::Sample::Float32;
            else
                return std::nullopt;
            // The range is tested on the unsigned frequency, so one too large for int is refused
            // here. At least one channel also means that frameBytes() is not zero when the data
            // length is divided by it. Stereo 16-bit needs a block of 2 * 2 = 4.
            if (channels < 1 || channels > 8 || frequency < 1000 || frequency > 384000 ||
                blockAlign != format.frameBytes())
                return std::nullopt;
            wave = std::move(format);
        } else if (id == "data") {
            if (!wave || length == 0 || length % std::uint32_t(wave->frameBytes()) != 0)
                return std::nullopt;
            const auto *begin = reinterpret_cast<const std::uint8_t *>(file.constData() + body);
            wave->samples.assign(begin, begin + length);
            return wave;
        }
        // A chunk of odd length is followed by a pad byte that its length leaves out: length 5
        // moves on by 8 + 5 + 1 = 14 bytes.
        at = body + qsizetype(length) + (length & 1);
    }
    return std::nullopt;
}
