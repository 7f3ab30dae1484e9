#pragma once

#include "sound/soundformat.h"

#include <cstdint>
#include <span>
#include <vector>

// `samples` (whole frames of `from`; a stray byte at the end is dropped) in the format `to`: the
// sample format changed, the channels mixed down to fewer by averaging or copied out to more,
// and the rate changed by linear interpolation. Float samples beyond full scale are clipped and
// those that are not numbers taken as silence. Empty when either format has no channels or no
// rate.
std::vector<std::uint8_t> convertSamples(const SoundFormat &from,
                                         std::span<const std::uint8_t> samples,
                                         const SoundFormat &to);
