/*
 * Turns interleaved samples of one sound format into another by way of doubles from -1 to 1. For
 * each output frame, convertSamples() finds the two source frames around its position, has mix()
 * decode them and fit their channels to the output's, blends the two and encodes the result. Bytes
 * are assembled and split by shifts, lowest first, so the host's byte order does not matter. The
 * functions share no state, so calls do not depend on one another.
 */
#include "sound/sampleconvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One sample as a value from -1 to 1.
double decode(SampleFormat format, const std::uint8_t *at)
{
    switch (format) {
    case SampleFormat::Unsigned8:
        return (double(at[0]) - 128.0) / 128.0;
    case SampleFormat::Signed16:
        // The cast to a signed type brings back the sign: bytes 00 80 make 0x8000, which is -32768
        // and so -1.0.
        return double(std::int16_t(std::uint16_t(at[0] | at[1] << 8))) / 32768.0;
    case SampleFormat::Signed32:
        return double(std::int32_t(std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                                   std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24)) /
               2147483648.0;
    case SampleFormat::Float32: {
        const std::uint32_t bits = std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                                   std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN is tested first because clamp() would let it through: each of its comparisons with
        // NaN is false. Infinities end at -1 or 1.
        return std::isnan(value) ? 0.0 : std::clamp(double(value), -1.0, 1.0);
    }
    }
    return 0.0;
}

// The reverse of decode(), for values from -1 to 1. Integer formats reach one step less above zero
// than below, so a full-scale 1.0 is clamped: in 16 bits it gives 32768, stored as 32767.
void encode(SampleFormat format, double value, std::uint8_t *at)
{
    const auto store = [at](std::uint32_t bits, int bytes) {
        for (int i = 0; i < bytes; ++i)
            at[i] = std::uint8_t(bits >> (8 * i));
    };
    switch (format) {
    case SampleFormat::Unsigned8:
        at[0] = std::uint8_t(std::clamp(std::lround(value * 128.0 + 128.0), 0L, 255L));
        return;
    case SampleFormat::Signed16:
        store(std::uint32_t(std::clamp(std::lround(value * 32768.0), -32768L, 32767L)), 2);
        return;
    case SampleFormat::Signed32:
        // llround() because long has only 32 bits on some platforms, where 1.0 times 2147483648
        // would not fit before the clamp.
        store(std::uint32_t(
                  std::clamp(std::llround(value * 2147483648.0), -2147483648LL, 2147483647LL)),
              4);
        return;
    case SampleFormat::Float32: {
        // No clamp needed: decode() keeps values within full scale, and averaging or blending them
        // cannot leave it.
        const float narrowed = float(value);
        std::uint32_t bits;
        std::memcpy(&bits, &narrowed, sizeof bits);
        store(bits, 4);
        return;
    }
    }
}

} // namespace

std::vector<std::uint8_t> convertSamples(const SoundFormat &from,
                                         std::span<const std::uint8_t> samples,
                                         const SoundFormat &to)
{
    // Must come before the divisions below, which use the channel counts and rates as divisors.
    if (from.channels < 1 || from.frequency < 1 || to.channels < 1 || to.frequency < 1)
        return {};
    const std::size_t inFrameBytes = std::size_t(from.frameBytes());
    const std::size_t inFrames = samples.size() / inFrameBytes;
    if (from == to)
        return {samples.begin(), samples.begin() + std::ptrdiff_t(inFrames * inFrameBytes)};

    // Source frame `frame` with its channels mixed to the output's, as values.
    const auto inChannels = std::size_t(from.channels);
    const auto outChannels = std::size_t(to.channels);
    const auto mix = [&](std::size_t frame, std::vector<double> &out) {
        const std::uint8_t *in = samples.data() + frame * inFrameBytes;
        const auto inSample = [&](std::size_t c) {
            return decode(from.sample, in + c * std::size_t(from.sampleBytes()));
        };
        // Mono to stereo gives both outputs input 0; two channels to three gives inputs 0, 1, 0.
        if (inChannels <= outChannels) {
            for (std::size_t c = 0; c < outChannels; ++c)
                out[c] = inSample(c % inChannels);
            return;
        }
        // Channel c of the output is the average of the inputs c, c + out, c + 2 out...
        std::fill(out.begin(), out.end(), 0.0);
        for (std::size_t c = 0; c < inChannels; ++c)
            out[c % outChannels] += inSample(c);
        // The divisor is the number of inputs that fell on c, rounded up. With 3 inputs and 2
        // outputs, output 0 took inputs 0 and 2, (3 - 0 + 1) / 2 = 2, and output 1 took one, (3 -
        // 1 + 1) / 2 = 1.
        for (std::size_t c = 0; c < outChannels; ++c)
            out[c] /= double((inChannels - c + outChannels - 1) / outChannels);
    };

    // Output frame j sits at j * from / to frames into the source.
    const auto inRate = std::uint64_t(from.frequency);
    const auto outRate = std::uint64_t(to.frequency);
    const std::size_t outFrameBytes = std::size_t(to.frameBytes());
    // Checked in floating point first: the exact product below could overflow for a long enough
    // clip converted up far enough.
    if (double(inFrames) * double(outRate) / double(inRate) * double(outFrameBytes) >
        double(MaxConvertedBytes))
        return {};
    // Rounded to the nearest frame, so a tiny clip can vanish: 1 frame from 48000 to 8000 Hz gives
    // (8000 + 24000) / 48000 = 0.
    const std::size_t outFrames =
        inFrames == 0 ? 0 : std::size_t((std::uint64_t(inFrames) * outRate + inRate / 2) / inRate);
    // Rounding up may have added a frame that the estimate above did not count.
    if (outFrames * outFrameBytes > MaxConvertedBytes)
        return {};
    std::vector<std::uint8_t> converted(outFrames * outFrameBytes);
    std::vector<double> before(outChannels);
    std::vector<double> after(outChannels);
    for (std::size_t frame = 0; frame < outFrames; ++frame) {
        // Computed afresh from the frame number in integers, so no error builds up. From 44100 to
        // 48000 Hz, frame 1 is at 44100 / 48000: first is 0 and share 0.91875.
        const std::uint64_t at = std::uint64_t(frame) * inRate;
        // With an empty source the loop does not run, so inFrames - 1 cannot wrap. Past the last
        // source frame both neighbours are that frame, which is simply held.
        const std::size_t first = std::min(std::size_t(at / outRate), inFrames - 1);
        mix(first, before);
        mix(std::min(first + 1, inFrames - 1), after);
        const double share = double(at % outRate) / double(outRate);
        for (std::size_t c = 0; c < outChannels; ++c)
            encode(to.sample, before[c] * (1.0 - share) + after[c] * share,
                   converted.data() + frame * outFrameBytes + c * std::size_t(to.sampleBytes()));
    }
    return converted;
}
