#include "core/phrases.h"

#include "core/shiftjis.h"

#include <algorithm>

namespace {

bool isLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

bool isBreak(QStringView character)
{
    static const QString breaks = QStringLiteral("、。，．！？!?､｡ \u3000\t\r\n");
    return character.size() == 1 && breaks.contains(character.front());
}

bool saysSomething(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

QList<Phrase> splitPhrases(QByteArrayView sentence)
{
    QList<Phrase> phrases;
    QString text;
    qsizetype end = 0;
    const auto close = [&] {
        if (saysSomething(text))
            phrases.append(Phrase{end, text});
        text.clear();
    };
    for (qsizetype at = 0; at < sentence.size();) {
        const qsizetype length =
            isLeadByte(static_cast<unsigned char>(sentence[at])) && at + 1 < sentence.size() ? 2
                                                                                             : 1;
        const QString character = sjis::decode(sentence.sliced(at, length));
        at += length;
        if (isBreak(character)) {
            close();
            continue;
        }
        if (character != QStringView(u"\uFFFD"))
            text += character;
        end = at;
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
