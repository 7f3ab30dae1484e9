#include "sound/clipdecode.h"

#include "sound/playablesound.h"
#include "sound/sampleconvert.h"
#include "sound/wavefile.h"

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
    SoundFormat format;
    std::vector<std::uint8_t> samples;
    if (std::optional<PlainWave> plain = decodePlainWave(wave)) {
        format = plain->format;
        samples = std::move(plain->samples);
    } else if (!fallback(wave, &format, &samples, reason)) {
        return std::nullopt;
    }
    wave = QByteArray();
    if (QString why = PlayableSound::unplayableReason(format, samples.size()); !why.isEmpty()) {
        *reason = why;
        return std::nullopt;
    }
    const SoundFormat output = PlayableSound::outputFormatFor(format);
    if (output == format)
        return DecodedClip{format, std::move(samples)};
    // Within the limits just checked, the conversion always fits its cap.
    DecodedClip clip{output, convertSamples(format, samples, output)};
    if (clip.samples.empty()) {
        *reason = QStringLiteral("音声を変換できません");
        return std::nullopt;
    }
    return clip;
}
