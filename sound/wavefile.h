#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// The everyday wave file, decoded without the sound library: uncompressed PCM of 8, 16 or 32
// bits, or 32-bit float, one to eight channels, one format chunk before one data chunk. Its
// samples need no conversion, so this is a check of the header and a copy; the sound library's
// own decoder, which takes much longer to load than to use, is then kept off the way to the
// first window. Anything else (compressed, 24-bit, extensible, or a header with the smallest
// oddity) is left to that decoder, which also words the errors.
struct PlainWave final
{
    enum class Sample { Unsigned8, Signed16, Signed32, Float32 };

    Sample sample;
    int frequency;
    int channels;
    std::vector<std::uint8_t> samples; // little-endian, channels interleaved, whole frames

    int frameBytes() const;
    // The byte value of silence: 0x80 for unsigned 8-bit samples, 0 for the others.
    std::uint8_t silence() const;
};

std::optional<PlainWave> decodePlainWave(const QByteArray &file);
