#include "sound/clipdecode.h"

#include "sound/playablesound.h"
#include "sound/sampleconvert.h"
#include "sound/wavefile.h"

#include <span>

namespace {

// The sound library decodes a file whole before anything can be checked, and its 4-bit ADPCM
// comes out four times the file's size: the files left to it stay within what the decoded
// clip may take.
constexpr qsizetype MaxLibraryFileBytes = qsizetype(PlayableSound::MaxDecodedBytes / 4);

// Checks what was decoded and brings it into the output's format. `owned` holds `samples`
// when they are a copy already, and is moved from when no conversion is needed.
std::optional<DecodedClip> playable(const SoundFormat &format,
                                    std::span<const std::uint8_t> samples,
                                    std::vector<std::uint8_t> *owned, QString *reason)
{
    if (QString why = PlayableSound::unplayableReason(format, samples.size()); !why.isEmpty()) {
        *reason = why;
        return std::nullopt;
    }
    const SoundFormat output = PlayableSound::outputFormatFor(format);
    if (output == format) {
        if (owned != nullptr)
            return DecodedClip{format, std::move(*owned)};
        return DecodedClip{format, {samples.begin(), samples.end()}};
    }
    // Within the limits just checked, the conversion always fits its cap.
    DecodedClip clip{output, convertSamples(format, samples, output)};
    if (clip.samples.empty()) {
        *reason = QStringLiteral("音声を変換できません");
        return std::nullopt;
    }
    return clip;
}

} // namespace

std::optional<DecodedClip> decodeClipFile(QByteArray wave, const FallbackDecoder &fallback,
                                          QString *reason)
{
    // The sound library also reads a file that lacks the RIFF header, and then allocates every
    // size its chunks claim, which clampRiffSizes() cannot correct without that header: only
    // whole RIFF files reach either decoder.
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE") {
        *reason = QStringLiteral("音声ファイル（WAV）ではありません");
        return std::nullopt;
    }
    clampRiffSizes(wave);
    if (const std::optional<PlainWave> plain = decodePlainWave(wave)) {
        return playable(plain->format,
                        {reinterpret_cast<const std::uint8_t *>(plain->samples.data()),
                         std::size_t(plain->samples.size())},
                        nullptr, reason);
    }
    if (wave.size() > MaxLibraryFileBytes) {
        *reason =
            QStringLiteral("この形式のファイルは %1 KB までです").arg(MaxLibraryFileBytes / 1024);
        return std::nullopt;
    }
    SoundFormat format;
    std::vector<std::uint8_t> samples;
    if (!fallback(wave, PlayableSound::MaxDecodedBytes, &format, &samples, reason))
        return std::nullopt;
    wave = QByteArray();
    return playable(format, samples, &samples, reason);
}
