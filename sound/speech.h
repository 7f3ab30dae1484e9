#pragma once

#include "sound/soundformat.h"
#include "sound/speechsetup.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

// What the synthesiser says for one text: 16-bit mono samples at its own rate, trimmed of the
// silence it leaves before and after the voice and brought to the key sound's loudness.
struct Speech final
{
    static constexpr SoundFormat Format{SampleFormat::Signed16, 48000, 1};
    std::vector<std::uint8_t> samples; // empty: nothing to say
};

// The longest a phrase may take to render, and to say: it is cut short there.
constexpr int SpeechRenderTimeoutMs = 10000;
constexpr int MaxSpeechSeconds = 60;

// Runs the synthesiser once for `text` (one line; given on its standard input, never as an
// argument), writing its wave file to `waveFile`, which is removed afterwards. Empty samples
// when it says nothing (a text it cannot read), fails, or runs past SpeechRenderTimeoutMs;
// `stop` ends it early.
Speech renderSpeech(const SpeechSetup &setup, const QString &text, const QString &waveFile,
                    const std::atomic<bool> *stop = nullptr);

// The synthesiser's raw 16-bit mono samples with the silence around the voice cut off (a little
// kept before and after it), levelled and faded in and out. Exposed for its tests.
std::vector<std::uint8_t> trimmedAndLevelled(std::vector<std::int16_t> samples, int rate);
