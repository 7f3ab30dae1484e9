// Code page 932 through Qt's ICU-backed "windows-31j" converter.
#include "core/shiftjiscodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace sjis::codec {
namespace {
constexpr const char *Codec = "windows-31j";
}

QString decodeCharacters(QByteArrayView characters)
{
    QStringDecoder decoder(Codec);
    QString text = decoder.decode(characters);
    // ICU reports a character it cannot decode as U+001A.
    text.replace(QChar(0x1A), QChar::ReplacementCharacter);
    return text;
}

std::optional<QByteArray> encodeCharacters(QStringView text)
{
    QStringEncoder encoder(Codec);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

} // namespace sjis::codec
