#pragma once

#include "core/shiftjis.h"

#include <QByteArray>
#include <QString>

// Text as the settings dialog's boxes hold it (lines separated by '\n') and as the files and
// the typing state hold it (Shift-JIS, lines separated by CR LF).

// Each line break, CR CR LF as older versions stored it included, becomes one '\n'.
QString bytesToBoxText(const QByteArray &bytes);

// Each line break becomes CR LF; see sjis::encode for characters that cannot be stored.
sjis::Encoded boxTextToBytes(const QString &text);
