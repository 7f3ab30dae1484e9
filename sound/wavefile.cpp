#include "sound/wavefile.h"

#include <QtEndian>

#include <climits>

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

std::optional<PlainWave> decodePlainWave(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;

    // Chunks count only within the size the RIFF header gives, as the sound library reads it.
    const qsizetype end = qMin(file.size(), qsizetype(8) + qsizetype(u32(file, 4)));
    std::optional<PlainWave> wave;
    bool refused = false;
    const auto refuse = [&refused] { return refused = true, false; };
    forEachRiffChunk(file, [&](const RiffChunk &chunk) {
        const qsizetype body = chunk.at + 8;
        if (body > end)
            return false;
        if (chunk.claimedBytes > std::uint64_t(end - body))
            return refuse();
        if (chunk.id == "fmt ") {
            if (wave || chunk.claimedBytes < 16)
                return refuse();
            const std::uint16_t tag = u16(file, body);
            const int channels = u16(file, body + 2);
            const std::uint32_t frequency = u32(file, body + 4);
            const int blockAlign = u16(file, body + 12);
            const int bits = u16(file, body + 14);
            SoundFormat format{SampleFormat::Signed16, int(frequency), channels};
            if (tag == FormatPcm && bits == 8)
                format.sample = SampleFormat::Unsigned8;
            else if (tag == FormatPcm && bits == 16)
                format.sample = SampleFormat::Signed16;
            else if (tag == FormatPcm && bits == 32)
                format.sample = SampleFormat::Signed32;
            else if (tag == FormatFloat && bits == 32)
                format.sample = SampleFormat::Float32;
            else
                return refuse();
            // Whether the program plays this rate and these channels is checked after decoding,
            // the same for every decoder (sound/playablesound.h).
            if (channels < 1 || frequency < 1 || frequency > std::uint32_t(INT_MAX) ||
                blockAlign != format.frameBytes())
                return refuse();
            wave = PlainWave{format, {}};
            return true;
        }
        if (chunk.id == "data") {
            if (!wave || chunk.claimedBytes == 0 ||
                chunk.claimedBytes % std::uint32_t(wave->format.frameBytes()) != 0)
                return refuse();
            wave->samples = QByteArrayView(file).sliced(body, qsizetype(chunk.claimedBytes));
            return false;
        }
        return true;
    });
    if (refused || !wave || wave->samples.empty())
        return std::nullopt;
    return wave;
}

void clampRiffSizes(QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF"))
        return;
    const auto clampAt = [&file](qsizetype at, qsizetype available) {
        if (u32(file, at) > std::uint64_t(available))
            qToLittleEndian(quint32(available), file.data() + at);
    };
    clampAt(4, file.size() - 8);
    forEachRiffChunk(file, [&](const RiffChunk &chunk) {
        clampAt(chunk.at + 4, chunk.bodyBytes);
        return true;
    });
}
