#pragma once

#include "sound/soundformat.h"

#include <QString>

#include <chrono>
#include <cstddef>

// The clips the program plays, whichever decoder read them: the key sound from its wave file and
// every clip added to it (the voices). A clip outside these is refused whole, with the reason,
// before anything is converted.
namespace PlayableSound {

constexpr int MinFrequency = 1000;
constexpr int MaxFrequency = 384000;
constexpr int MaxChannels = 8;
constexpr std::chrono::seconds MaxLength{10};
// The samples as decoded, before any conversion: 10 s of 48 kHz stereo float, or of 96 kHz stereo
// 16-bit. Together with the file's own limit, the key sound never costs start-up more than a few
// megabytes whatever its file claims.
constexpr std::size_t MaxDecodedBytes = 4 * 1024 * 1024;

// The output's rate stays within these whatever the clip's: a clip at 384 kHz would otherwise
// have every voice converted up to its rate, and one at 1 kHz every voice down to a mumble.
constexpr int MinOutputFrequency = 8000;
constexpr int MaxOutputFrequency = 48000;
constexpr int MaxOutputChannels = 2;

// Empty when a clip of `bytes` in `format` plays; else why not, in Japanese, for the parent.
QString unplayableReason(const SoundFormat &format, std::size_t bytes);

// What the output plays for a key sound decoded in `decoded` (a playable one): its own sample
// format, its rate brought into the output's range, its channels mixed down to at most two. An
// everyday clip (mono or stereo, up to 48 kHz) plays exactly as decoded.
SoundFormat outputFormatFor(const SoundFormat &decoded);

} // namespace PlayableSound
