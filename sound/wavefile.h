#pragma once

#include "sound/soundformat.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

// The everyday wave file, decoded without the sound library: uncompressed PCM of 8, 16 or 32
// bits, or 32-bit float, one format chunk before one data chunk. Its
// samples need no conversion, so this is a check of the header and a copy; the sound library's
// own decoder, which takes much longer to load than to use, is then kept off the way to the
// first window. Anything else (compressed, 24-bit, extensible, or a header with the smallest
// oddity) is left to that decoder, which also words the errors.
struct PlainWave final
{
    SoundFormat format;
    // Little-endian, channels interleaved, whole frames: inside the file given, not a copy, so
    // that a clip is checked before its samples take any memory of their own.
    QByteArrayView samples;
};

std::optional<PlainWave> decodePlainWave(const QByteArray &file);

// The sound library's decoder allocates what a chunk header claims before reading it, so a short
// file claiming gigabytes would take gigabytes. Cuts every size a RIFF file's headers claim (its
// own and its chunks') down to the bytes really there.
void clampRiffSizes(QByteArray &file);

// One chunk of a RIFF file.
struct RiffChunk final
{
    QByteArrayView id;
    qsizetype at;               // where its header starts
    std::uint32_t claimedBytes; // the body's size as its header gives it
    qsizetype bodyBytes;        // as much of that as the file holds
};

// Calls `visit` with each chunk of `file` in turn, from the first after the RIFF header to the
// file's end, whatever the RIFF header claims; stops early when `visit` returns false. A chunk
// claiming more than the file holds is the last.
template <typename Visit> void forEachRiffChunk(const QByteArray &file, Visit visit)
{
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const auto *size = reinterpret_cast<const std::uint8_t *>(file.constData() + at + 4);
        const std::uint32_t claimed = std::uint32_t(size[0]) | std::uint32_t(size[1]) << 8 |
                                      std::uint32_t(size[2]) << 16 | std::uint32_t(size[3]) << 24;
        const qsizetype body = qMin(qsizetype(claimed), file.size() - at - 8);
        if (!visit(RiffChunk{QByteArrayView(file).sliced(at, 4), at, claimed, body}))
            return;
        at += 8 + body + (body & 1);
    }
}
