#pragma once

#include <cstdint>

// The samples of a decoded clip: every wave file the program plays comes out as one of these.
enum class SampleFormat { Unsigned8, Signed16, Signed32, Float32 };

struct SoundFormat final
{
    SampleFormat sample = SampleFormat::Signed16; // little-endian
    int frequency = 0;
    int channels = 0;

    int sampleBytes() const
    {
        return sample == SampleFormat::Unsigned8 ? 1 : sample == SampleFormat::Signed16 ? 2 : 4;
    }
    int frameBytes() const { return sampleBytes() * channels; }
    // The byte value of silence: 0x80 for unsigned 8-bit samples, 0 for the others.
    std::uint8_t silence() const { return sample == SampleFormat::Unsigned8 ? 0x80 : 0; }

    friend bool operator==(const SoundFormat &, const SoundFormat &) = default;
};
