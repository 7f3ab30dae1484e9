#include "core/shiftjis.h"

#include "core/shiftjiscodec.h"

#include <optional>

namespace sjis {
namespace {

bool isLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrail(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

bool isKana(unsigned char b)
{
    return b >= 0xA1 && b <= 0xDF;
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

// Decodes bytes that do not end in a lead byte waiting for its trail byte. ASCII is handled
// here and only whole non-ASCII characters go to the platform's tables: ICU's table moves the
// control codes 1A, 1C and 7F around and Windows' gives byte 80 a character, and neither may
// make the two builds read a file differently.
QString decodeWhole(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype run = -1; // start of the current run of whole non-ASCII characters
    const auto endRun = [&](qsizetype at) {
        if (run >= 0)
            text += codec::decodeCharacters(bytes.sliced(run, at - run));
        run = -1;
    };
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool pair =
            isLead(b) && i + 1 < bytes.size() && isTrail(static_cast<unsigned char>(bytes[i + 1]));
        if (pair || isKana(b)) {
            if (run < 0)
                run = i;
            i += pair ? 2 : 1;
            continue;
        }
        endRun(i);
        // ASCII, or a byte that starts no character (a lead byte whose next byte cannot
        // follow it shows as broken on its own, and that next byte is read afresh).
        text += b < 0x80 ? QChar(char16_t(b)) : QChar(QChar::ReplacementCharacter);
        ++i;
    }
    endRun(bytes.size());
    return text;
}

// How many bytes from the start form whole characters: all, or all but a final lead byte.
qsizetype wholeLength(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!isLead(b)) {
            ++i;
        } else if (i + 1 == bytes.size()) {
            return i;
        } else {
            i += isTrail(static_cast<unsigned char>(bytes[i + 1])) ? 2 : 1;
        }
    }
    return i;
}

// Strict: nothing when a character has no code of its own.
std::optional<QByteArray> encodeStrict(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    qsizetype run = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool ascii = i < text.size() && text[i].unicode() < 0x80;
        if (i < text.size() && !ascii) {
            if (run < 0)
                run = i;
            continue;
        }
        if (run >= 0) {
            const std::optional<QByteArray> part =
                codec::encodeCharacters(text.sliced(run, i - run));
            if (!part)
                return std::nullopt;
            bytes += *part;
            run = -1;
        }
        if (ascii)
            bytes += char(text[i].unicode());
    }
    // Only a code that reads back as the same character counts.
    if (decode(bytes) != text)
        return std::nullopt;
    return bytes;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    const qsizetype whole = wholeLength(bytes);
    QString text = decodeWhole(bytes.first(whole));
    if (whole < bytes.size())
        text += QChar(QChar::ReplacementCharacter);
    return text;
}

QString StreamDecoder::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    QByteArray joined = m_leadByte;
    joined += bytes;
    const qsizetype whole = wholeLength(joined);
    m_leadByte = joined.sliced(whole);
    return decodeWhole(QByteArrayView(joined).first(whole));
}

QString StreamDecoder::finish()
{
    const QString rest = decode(m_leadByte);
    m_leadByte.clear();
    return rest;
}

void StreamDecoder::reset()
{
    m_leadByte.clear();
}

Encoded encode(const QString &text)
{
    QString mapped = text;
    for (QChar &c : mapped)
        c = QChar(lookAlike(c.unicode()));

    Encoded result;
    if (std::optional<QByteArray> bytes = encodeStrict(mapped)) {
        result.bytes = std::move(*bytes);
        return result;
    }

    // Something did not survive: name each offending character once, whole (surrogate pairs
    // stay together).
    for (qsizetype i = 0; i < mapped.size();) {
        const qsizetype width = (mapped.at(i).isHighSurrogate() && i + 1 < mapped.size()) ? 2 : 1;
        const QString character = mapped.mid(i, width);
        if (!result.unstorable.contains(character) && !encodeStrict(character))
            result.unstorable += character;
        i += width;
    }
    if (result.unstorable.isEmpty())
        result.unstorable = mapped; // cannot happen for valid UTF-16; never store on doubt
    return result;
}

} // namespace sjis
