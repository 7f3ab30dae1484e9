#include "core/phrases.h"

#include "core/shiftjis.h"

#include <algorithm>

namespace {

bool isLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

// 、。，．！？ and the full-width blank, as their Shift-JIS trail bytes after 0x81.
bool isFullWidthBreak(unsigned char lead, unsigned char trail)
{
    return lead == 0x81 && (trail == 0x40 || trail == 0x41 || trail == 0x42 || trail == 0x43 ||
                            trail == 0x44 || trail == 0x48 || trail == 0x49);
}

// ! ? blank, tab, CR, LF, and the half-width ｡ and ､.
bool isHalfWidthBreak(unsigned char byte)
{
    return byte == '!' || byte == '?' || byte == ' ' || byte == '\t' || byte == '\r' ||
           byte == '\n' || byte == 0xa1 || byte == 0xa4;
}

} // namespace

// Found in the bytes, a character at a time by its lead byte, and each run decoded once: a
// sentence of a megabyte splits in a few tens of milliseconds.
QList<Phrase> splitPhrases(QByteArrayView sentence)
{
    QList<Phrase> phrases;
    qsizetype begin = 0;
    qsizetype end = 0; // of the run so far
    const auto close = [&] {
        if (end > begin) {
            QString text = sjis::decode(sentence.sliced(begin, end - begin));
            text.remove(QChar(0xfffd));
            if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }))
                phrases.append(Phrase{end, std::move(text)});
        }
    };
    for (qsizetype at = 0; at < sentence.size();) {
        const auto byte = static_cast<unsigned char>(sentence[at]);
        const bool pair = isLeadByte(byte) && at + 1 < sentence.size();
        const bool isBreak =
            pair ? isFullWidthBreak(byte, static_cast<unsigned char>(sentence[at + 1]))
                 : isHalfWidthBreak(byte);
        at += pair ? 2 : 1;
        if (isBreak) {
            close();
            begin = end = at;
        } else {
            end = at;
        }
    }
    close();
    return phrases;
}

std::optional<qsizetype> phraseEndingIn(const QList<Phrase> &phrases, qsizetype from, qsizetype to)
{
    const auto found = std::upper_bound(phrases.begin(), phrases.end(), from,
                                        [](qsizetype at, const Phrase &p) { return at < p.end; });
    if (found == phrases.end() || found->end > to)
        return std::nullopt;
    return found - phrases.begin();
}
