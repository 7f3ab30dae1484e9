#pragma once

// Wave files built byte by byte for the tests, with sizes that can be made to lie.
#include <QByteArray>
#include <QtEndian>

namespace WaveBuilder {

inline QByteArray le16(int value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(quint16(value), bytes.data());
    return bytes;
}

inline QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A chunk with its header, padded to an even length. `claimedBytes`, if given, is the size the
// header gives instead of the body's own.
inline QByteArray chunk(const char *id, const QByteArray &body, quint32 claimedBytes = 0)
{
    QByteArray bytes =
        QByteArray(id, 4) + le32(claimedBytes ? claimedBytes : quint32(body.size())) + body;
    if (body.size() % 2 != 0)
        bytes += '\0';
    return bytes;
}

// A format chunk; `blockAlign` is worked out from the others unless given.
inline QByteArray formatChunk(int tag, int channels, int frequency, int bits, int blockAlign = -1,
                              const QByteArray &extra = {})
{
    if (blockAlign < 0)
        blockAlign = channels * ((bits + 7) / 8);
    return chunk("fmt ", le16(tag) + le16(channels) + le32(quint32(frequency)) +
                             le32(quint32(frequency) * quint32(blockAlign)) + le16(blockAlign) +
                             le16(bits) + extra);
}

// The RIFF header around `chunks`; `claimedBytes`, if given, is the size it gives instead.
inline QByteArray riff(const QByteArray &chunks, quint32 claimedBytes = 0)
{
    return "RIFF" + le32(claimedBytes ? claimedBytes : quint32(chunks.size() + 4)) + "WAVE" +
           chunks;
}

// The usual file: one format chunk, then the data.
inline QByteArray wave(int tag, int channels, int frequency, int bits, const QByteArray &data,
                       quint32 claimedRiffBytes = 0, quint32 claimedDataBytes = 0)
{
    return riff(formatChunk(tag, channels, frequency, bits) + chunk("data", data, claimedDataBytes),
                claimedRiffBytes);
}

} // namespace WaveBuilder
