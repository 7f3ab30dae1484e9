#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// What a locked board shows big for a key, and in which colour. Qt Core only: colours are
// 0xRRGGBB numbers.
namespace bigcharacter {

// The characters of a typed piece that leave ink: spaces (ASCII and full-width), line breaks,
// tabs and other control codes drop out. Empty when the piece shows nothing big.
QString inkOf(QStringView piece);

// The bright colours a big character takes: each reads on the board, painted in the desktop's
// tooltip colour (Qt's default is a pale yellow, 0xFFFFDC), and on the typing area's white, with
// at least the contrast large text needs.
QList<quint32> palette();

// The contrast ratio between two colours (1 to 21), as accessibility guidelines measure it.
double contrastRatio(quint32 a, quint32 b);

// Picks a colour of the palette at random for each key, never the one it picked last.
class ColourSequence final
{
public:
    explicit ColourSequence(quint32 seed);

    quint32 next();

private:
    QList<quint32> m_palette;
    quint64 m_state;
    qsizetype m_last = -1;
};

} // namespace bigcharacter
