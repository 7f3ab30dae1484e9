#include "sound/clipdecode.h"

#include "sound/playablesound.h"
#include "sound/sampleconvert.h"
#include "sound/wavefile.h"

std::optional<DecodedClip> decodeClipFile(QByteArray wave, const FallbackDecoder &fallback,
                                          QString *reason)
{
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
