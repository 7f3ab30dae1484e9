#include "core/bigcharacter.h"

#include <algorithm>
#include <cmath>

namespace bigcharacter {

QString inkOf(QStringView piece)
{
    QString ink;
    for (const QChar c : piece) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            continue;
        ink.append(c);
    }
    return ink;
}

QList<quint32> palette()
{
    // Red, orange, green, blue, purple, pink, teal.
    return {0xE8001C, 0xE65C00, 0x008C3A, 0x0070E0, 0x9B30D9, 0xE0007A, 0x00897B};
}

namespace {

double relativeLuminance(quint32 colour)
{
    const auto channel = [colour](int shift) {
        const double value = double((colour >> shift) & 0xFF) / 255;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
}

} // namespace

double contrastRatio(quint32 a, quint32 b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ColourSequence::ColourSequence(quint32 seed) : m_palette(palette()), m_state(seed) {}

quint32 ColourSequence::next()
{
    // A small generator of its own (SplitMix64): the same seed gives the same colours, and
    // nothing is drawn from the system's entropy per key.
    m_state += 0x9E3779B97F4A7C15ULL;
    quint64 z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    const qsizetype count = m_palette.size();
    // Any colour but the last one: a step of 1 to count - 1 past it.
    const qsizetype index = m_last < 0 ? qsizetype(z % quint64(count))
                                       : (m_last + 1 + qsizetype(z % quint64(count - 1))) % count;
    m_last = index;
    return m_palette.at(index);
}

} // namespace bigcharacter
