/*
 * Classifies line breaks one character at a time, remembering only whether the previous character
 * was a CR, and rewrites whole texts with one LF per break.
 */
#include "core/linebreaks.h"

#include <utility>

LineBreakReader::Character LineBreakReader::read(QChar c)
{
    // Updated before any return, so in CR CR LF both CRs are breaks and the LF belongs to the
    // second.
    const bool afterCarriageReturn = std::exchange(m_afterCarriageReturn, c == u'\r');
    if (c == u'\r')
        return Character::LineBreak;
    if (c == u'\n')
        return afterCarriageReturn ? Character::EndOfLineBreak : Character::LineBreak;
    return Character::Text;
}

QString withLineFeeds(QStringView text)
{
    QString lines;
    lines.reserve(text.size());
    LineBreakReader reader;
    for (const QChar c : text) {
        switch (reader.read(c)) {
        case LineBreakReader::Character::Text:
            lines.append(c);
            break;
        case LineBreakReader::Character::LineBreak:
            lines.append(u'\n');
            break;
        case LineBreakReader::Character::EndOfLineBreak:
            break;
        }
    }
    return lines;
}

QString storedTextWithLineFeeds(QStringView text)
{
    // Otherwise CR CR LF would give two LFs.
    return withLineFeeds(text.toString().replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n")));
}
