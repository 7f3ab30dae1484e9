// Arbitrary bytes fed to the stream decoder in arbitrary pieces, then finished, must show
// exactly what decoding the whole stream at once shows.
#include "core/shiftjis.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // First byte: how many of the following bytes give piece sizes (1..8 bytes, cycled).
    const std::size_t plan = std::min<std::size_t>(1 + data[0] % 8, size);
    const std::uint8_t *sizes = data + 1;
    const std::size_t sizeCount = plan - 1;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + plan),
                                qsizetype(size - plan));

    sjis::StreamDecoder decoder;
    QString pieces;
    qsizetype at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        const qsizetype piece = sizeCount == 0 ? 1 : 1 + sizes[i % sizeCount] % 8;
        const qsizetype taken = std::min(piece, stream.size() - at);
        pieces += decoder.feed(stream.sliced(at, taken));
        at += taken;
    }
    pieces += decoder.finish();

    const QString whole = sjis::decode(stream);
    if (pieces != whole) {
        std::fprintf(stderr, "pieces: %s\nwhole:  %s\n", pieces.toUtf8().toHex(' ').constData(),
                     whole.toUtf8().toHex(' ').constData());
        std::abort();
    }
    // The decoder can be used again after a reset.
    decoder.reset();
    if (decoder.feed(stream) + decoder.finish() != whole)
        std::abort();
    return 0;
}
