// The engine step over any sentence and any starting nextPosition: it reads only inside the
// sentence, never changes it, hands out exactly the bytes at nextPosition, and leaves nextPosition
// in 1..max(1, size); the keys' texts together are the typed bytes decoded whole.
#include "core/shiftjis.h"
#include "core/typingstate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    qint32 charPos = 0;
    std::memcpy(&charPos, data, sizeof charPos);
    const int steps = 1 + data[4] % 64;
    const std::size_t length = size - 5;

    // The sentence lives in a buffer of exactly its size, so a read past its end is caught.
    std::unique_ptr<char[]> buffer(new char[length == 0 ? 1 : length]);
    std::memcpy(buffer.get(), data + 5, length);
    const QByteArray original(buffer.get(), qsizetype(length));

    TypingState state;
    state.sentence = QByteArray::fromRawData(buffer.get(), qsizetype(length));
    state.nextPosition = charPos;
    const qint64 maxPos = std::max<qint64>(1, qint64(length));

    QByteArray typed;
    QString shown;
    for (int i = 0; i < steps; ++i) {
        const qint64 before = state.nextPosition;
        const TypedKey key = state.step();
        const bool inside = before >= 1 && before <= qint64(length);
        const QByteArray expected = inside ? original.mid(qsizetype(before - 1), 2) : QByteArray();
        if (key.bytes != expected)
            std::abort();
        typed += key.bytes;
        shown += key.text;
        if (key.from < 0 || key.wholeTo < key.from || key.wholeTo > key.from + key.bytes.size() ||
            (inside && key.from != before - 1))
            std::abort();
        const qint64 next = (inside && before + 2 <= qint64(length)) ? before + 2 : 1;
        if (state.nextPosition != next || state.nextPosition < 1 || state.nextPosition > maxPos)
            std::abort();
        if (state.sentence != original)
            std::abort();
    }
    // The keys' texts together are what the typed bytes show, decoded whole.
    if (shown + state.decoder.finish() != sjis::decode(typed))
        std::abort();
    return 0;
}
