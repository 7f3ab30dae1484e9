/*
 * Judges decoded clips by format and size, and derives from a playable one the format the output
 * runs in.
 */
#include "sound/playablesound.h"

#include <algorithm>

namespace PlayableSound {

QString unplayableReason(const SoundFormat &format, std::size_t bytes)
{
    if (format.channels < 1 || format.channels > MaxChannels)
        return QStringLiteral("チャンネル数（%1）に対応していません（%2 チャンネルまで）")
            .arg(format.channels)
            .arg(MaxChannels);
    if (format.frequency < MinFrequency || format.frequency > MaxFrequency)
        return QStringLiteral("サンプリング周波数（%1 Hz）に対応していません（%2〜%3 Hz）")
            .arg(format.frequency)
            .arg(MinFrequency)
            .arg(MaxFrequency);
    if (bytes > MaxDecodedBytes)
        return QStringLiteral("音のデータが大きすぎます（%1 MB まで）")
            .arg(MaxDecodedBytes / (1024 * 1024));
    // Division rounds down, so data shorter than one frame counts as empty.
    const std::size_t frames = bytes / std::size_t(format.frameBytes());
    if (frames == 0)
        return QStringLiteral("音が入っていません");
    // At 48000 Hz, 480000 frames pass and 480001 are refused.
    if (frames > std::size_t(MaxLength.count()) * std::size_t(format.frequency))
        return QStringLiteral("音が長すぎます（%1 秒まで）").arg(MaxLength.count());
    return {};
}

SoundFormat outputFormatFor(const SoundFormat &decoded)
{
    // A 96000 Hz clip with 6 channels gives 48000 Hz and 2 channels; 4000 Hz mono gives 8000 Hz
    // mono.
    return SoundFormat{decoded.sample,
                       std::clamp(decoded.frequency, MinOutputFrequency, MaxOutputFrequency),
                       std::min(decoded.channels, MaxOutputChannels)};
}

} // namespace PlayableSound
