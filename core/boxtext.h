#pragma once

#include "core/shiftjis.h"

#include <QByteArray>
#include <QString>

// Text as the settings dialog's boxes hold it (lines separated by '\n') and as the files and
// the typing engine hold it (Shift-JIS, lines separated by CR LF).

// Each CR LF, each CR CR LF written by older versions, and each lone CR or LF becomes one
// line break.
QString bytesToBoxText(const QByteArray &bytes);

// Each line break becomes CR LF; see sjis::encode for characters that cannot be stored.
sjis::Encoded boxTextToBytes(const QString &text);
