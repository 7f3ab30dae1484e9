/*
 * Registers an ordered list of substitute families, which Qt tries in turn when the
 * full-width-named font is not installed.
 */
#include "widgets/fonts.h"

#include <QFont>
#include <QStringList>

void registerFontSubstitutes()
{
    const QStringList similar = {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                                 QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                                 QStringLiteral("Noto Sans JP")};
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), similar);
}
