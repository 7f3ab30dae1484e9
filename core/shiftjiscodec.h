#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The platform's code page 932 tables, behind the shared Shift-JIS code in shiftjis.cpp. One
// source file per platform implements these; the shared code hands them whole non-ASCII
// characters only, so the platforms' different views of control bytes and of a lead byte
// without its trail byte never come into play.
namespace sjis::codec {

// `characters` holds only half-width katakana bytes (A1..DF) and lead byte plus trail byte
// pairs. Gives one UTF-16 unit per character: its code point, or U+FFFD when the pair has none.
QString decodeCharacters(QByteArrayView characters);

// Strict conversion of text without ASCII: nothing when a character has no code of its own.
std::optional<QByteArray> encodeCharacters(QStringView text);

} // namespace sjis::codec
