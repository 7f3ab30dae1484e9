#pragma once

#include "sound/soundformat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// A wave file's sound, decoded and ready to play.
struct DecodedClip final
{
    SoundFormat format;                // what the output plays
    std::vector<std::uint8_t> samples; // whole frames in `format`
};

// The decoder for what the plain one leaves (compressed, 24-bit, extensible): true with the
// format and samples, or false with a reason in Japanese, also when the samples would take more
// than `maxBytes` (refused before they are copied).
using FallbackDecoder =
    std::function<bool(const QByteArray &wave, std::size_t maxBytes, SoundFormat *format,
                       std::vector<std::uint8_t> *samples, QString *reason)>;

// Decodes a wave file's bytes, plain PCM without `fallback`, anything else with it; checks what
// either decoded against what the program plays (sound/playablesound.h) and converts it to the
// output's format. Nothing, with a reason in Japanese, for a file that does not play. The file's
// bytes are let go as soon as they are decoded.
std::optional<DecodedClip> decodeClipFile(QByteArray wave, const FallbackDecoder &fallback,
                                          QString *reason);

// The program's FallbackDecoder: the sound library's decoder, which reads any wave file it knows
// (compressed ones too), loading the library first.
bool decodeWithSoundLibrary(const QByteArray &wave, std::size_t maxBytes, SoundFormat *format,
                            std::vector<std::uint8_t> *samples, QString *reason);
