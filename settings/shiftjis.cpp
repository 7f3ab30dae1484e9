#include "settings/shiftjis.h"

#include <QStringEncoder>

namespace sjis {
namespace {

constexpr const char *Codec = "windows-31j";

// The converter reports bytes it cannot decode as U+001A; show them as the replacement mark.
QString markBroken(QString text)
{
    text.replace(QChar(0x1A), QChar::ReplacementCharacter);
    return text;
}

// Characters that look like a Shift-JIS character but map to no code of their own, with the
// full-width form that Windows stores for them.
char16_t lookAlike(char16_t c)
{
    switch (c) {
    case 0x301C:
        return 0xFF5E; // WAVE DASH -> FULLWIDTH TILDE
    case 0x2016:
        return 0x2225; // DOUBLE VERTICAL LINE -> PARALLEL TO
    case 0x2212:
        return 0xFF0D; // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS
    case 0x00A2:
        return 0xFFE0; // CENT SIGN
    case 0x00A3:
        return 0xFFE1; // POUND SIGN
    case 0x00AC:
        return 0xFFE2; // NOT SIGN
    case 0x2014:
        return 0x2015; // EM DASH -> HORIZONTAL BAR
    default:
        return c;
    }
}

QByteArray encodeStrict(const QString &text, bool *failed)
{
    QStringEncoder encoder(Codec);
    QByteArray bytes = encoder.encode(text);
    *failed = encoder.hasError();
    return bytes;
}

QString decodeStrict(QByteArrayView bytes, bool *failed)
{
    QStringDecoder decoder(Codec);
    QString text = decoder.decode(bytes);
    *failed = decoder.hasError();
    return text;
}

// True when the code point survives the trip to Shift-JIS and back unchanged.
bool storable(const QString &character)
{
    bool encodeFailed = false;
    const QByteArray bytes = encodeStrict(character, &encodeFailed);
    if (encodeFailed)
        return false;
    bool decodeFailed = false;
    return !decodeFailed && decodeStrict(bytes, &decodeFailed) == character && !decodeFailed;
}

// A lead byte left waiting at the end would otherwise vanish: a NUL can never complete it, so
// decoding one makes the converter give up the waiting byte as a broken character.
QString flushed(QStringDecoder &decoder)
{
    const char nul = 0;
    QString rest = decoder.decode(QByteArrayView(&nul, 1));
    rest.chop(1);
    return rest;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QStringDecoder decoder(Codec);
    QString text = decoder.decode(bytes);
    text += flushed(decoder);
    return markBroken(std::move(text));
}

StreamDecoder::StreamDecoder() : m_decoder(Codec) {}

QString StreamDecoder::feed(QByteArrayView bytes)
{
    return markBroken(m_decoder.decode(bytes));
}

QString StreamDecoder::finish()
{
    QString rest = markBroken(flushed(m_decoder));
    m_decoder.resetState();
    return rest;
}

void StreamDecoder::reset()
{
    m_decoder.resetState();
}

Encoded encode(const QString &text)
{
    QString mapped = text;
    for (QChar &c : mapped)
        c = QChar(lookAlike(c.unicode()));

    Encoded result;
    bool failed = false;
    result.bytes = encodeStrict(mapped, &failed);
    bool decodeFailed = false;
    if (!failed && decodeStrict(result.bytes, &decodeFailed) == mapped && !decodeFailed)
        return result;

    // Something did not survive: name each offending character once, whole (surrogate pairs
    // stay together).
    for (qsizetype i = 0; i < mapped.size();) {
        const qsizetype width = (mapped.at(i).isHighSurrogate() && i + 1 < mapped.size()) ? 2 : 1;
        const QString character = mapped.mid(i, width);
        if (!result.unstorable.contains(character) && !storable(character))
            result.unstorable += character;
        i += width;
    }
    if (result.unstorable.isEmpty())
        result.unstorable = mapped; // cannot happen for valid UTF-16; never store on doubt
    return result;
}

} // namespace sjis
