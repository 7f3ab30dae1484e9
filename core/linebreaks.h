#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// Where a text's lines break: at CR LF, at a CR alone and at an LF alone. Older versions stored
// each line break of a settings file as CR CR LF: the settings boxes show that as one break,
// while the typing board, which gets it a press at a time, shows a lone CR and a CR LF.

// Reads a text a character at a time, across pieces that may split a CR LF between them.
class LineBreakReader final
{
public:
    enum class Character {
        Text,
        LineBreak,      // a CR, or an LF that follows no CR
        EndOfLineBreak, // the LF of a CR LF: it belongs to the break its CR made
    };

    Character read(QChar c);
    void reset() { m_afterCarriageReturn = false; }

private:
    bool m_afterCarriageReturn = false;
};

// Each line break as one LF.
QString withLineFeeds(QStringView text);

// The same for text read from a settings file, where CR CR LF is one line break too.
QString storedTextWithLineFeeds(QStringView text);
