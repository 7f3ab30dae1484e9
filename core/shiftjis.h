#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Shift-JIS (Windows code page 932) text: the settings files and every in-memory text are
// byte strings in it; the screen shows them decoded. Bytes 00..7F are ASCII, control codes
// included; the single bytes 80, A0 and FD..FF have no character.
namespace sjis {

// Bytes that are not valid Shift-JIS show as U+FFFD so a broken character is visible; so does
// a lead byte at the very end that no second byte follows.
QString decode(QByteArrayView bytes);

// Decodes a byte stream that arrives in pieces: a lead byte at the end of one piece is kept
// and joined with the next piece, so the text equals decode() of the whole stream.
class StreamDecoder final
{
public:
    QString feed(QByteArrayView bytes);
    // True while a lead byte waits for the next piece.
    bool waiting() const { return !m_leadByte.isEmpty(); }
    // The end of the stream: a lead byte still waiting shows as U+FFFD; then starts afresh.
    QString finish();
    void reset();

private:
    QByteArray m_leadByte; // a lead byte whose trail byte has not arrived yet
};

// The result of turning text into Shift-JIS. `unstorable` lists, once each, the characters
// that Shift-JIS cannot hold; when it is not empty, `bytes` must not be stored.
struct Encoded final
{
    QByteArray bytes;
    QString unstorable;
    bool ok() const { return unstorable.isEmpty(); }
};

// Look-alike characters without a code of their own are stored as the full-width forms that
// Windows uses (〜 as ～, − as －, ...); nothing is ever replaced by a substitute byte.
Encoded encode(const QString &text);

} // namespace sjis
