#pragma once

#include "sound/soundformat.h"

#include <cstdint>
#include <span>
#include <vector>

// The most bytes one conversion makes: far above the longest clip the program plays in the
// output's format (sound/playablesound.h), so only a caller's mistake meets it.
constexpr std::size_t MaxConvertedBytes = 32 * 1024 * 1024;

// `samples` (whole frames of `from`; a stray byte at the end is dropped) in the format `to`: the
// sample format changed, the channels mixed down to fewer by averaging or copied out to more,
// and the rate changed by linear interpolation. Float samples beyond full scale are clipped and
// those that are not numbers taken as silence. Empty when either format has no channels or no
// rate, and empty too when the result would pass MaxConvertedBytes.
std::vector<std::uint8_t> convertSamples(const SoundFormat &from,
                                         std::span<const std::uint8_t> samples,
                                         const SoundFormat &to);
