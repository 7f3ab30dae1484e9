/*
 * Converts text between stored Shift-JIS bytes and LF-separated box text, in both directions.
 */
#include "core/boxtext.h"

#include "core/linebreaks.h"

QString bytesToBoxText(const QByteArray &bytes)
{
    return storedTextWithLineFeeds(sjis::decode(bytes));
}

sjis::Encoded boxTextToBytes(const QString &text)
{
    QString lines = withLineFeeds(text);
    // Unicode separators become LF first, so the CR LF expansion covers them too.
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return sjis::encode(lines);
}
