// Code page 932 through Windows' own conversion functions.
#include "core/shiftjiscodec.h"

#include <windows.h>

namespace sjis::codec {
namespace {

constexpr UINT CodePage = 932;

bool isKana(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return b >= 0xA1 && b <= 0xDF;
}

// Converts, failing on any byte sequence without a character.
bool toUtf16(QByteArrayView bytes, QString *text)
{
    const int size = static_cast<int>(bytes.size());
    text->resize(size);
    const int written = MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                            reinterpret_cast<wchar_t *>(text->data()), size);
    text->resize(written > 0 ? written : 0);
    return written > 0;
}

} // namespace

QString decodeCharacters(QByteArrayView characters)
{
    QString text;
    if (characters.isEmpty() || toUtf16(characters, &text))
        return text;
    // Something has no character: convert one character at a time to find it.
    text.clear();
    QString one;
    for (qsizetype i = 0; i < characters.size();) {
        const qsizetype width = isKana(characters[i]) ? 1 : 2;
        text += toUtf16(characters.sliced(i, width), &one) && one.size() == 1
                    ? one
                    : QString(QChar::ReplacementCharacter);
        i += width;
    }
    return text;
}

std::optional<QByteArray> encodeCharacters(QStringView text)
{
    if (text.isEmpty())
        return QByteArray();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int size = static_cast<int>(text.size());
    QByteArray bytes(2 * text.size(), Qt::Uninitialized);
    BOOL usedDefault = FALSE;
    // No best fit: a character without a code of its own must fail, not turn into a near one.
    const int written =
        WideCharToMultiByte(CodePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(),
                            static_cast<int>(bytes.size()), nullptr, &usedDefault);
    if (written <= 0 || usedDefault)
        return std::nullopt;
    bytes.resize(written);
    return bytes;
}

} // namespace sjis::codec
