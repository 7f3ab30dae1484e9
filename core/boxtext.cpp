/*
 * Converts text between stored Shift-JIS bytes and edit box lines, bringing line breaks to one
 * form each way.
 */
#include "core/boxtext.h"

QString bytesToBoxText(const QByteArray &bytes)
{
    QString text = sjis::decode(bytes);
    // Longest first: otherwise CR CR LF would shrink to CR LF and end up as two breaks.
    text.replace(QStringLiteral("\r\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

sjis::Encoded boxTextToBytes(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // Comes last, when only single '\n' breaks remain, so no CR is doubled.
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return sjis::encode(lines);
}
