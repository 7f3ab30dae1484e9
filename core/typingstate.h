#pragma once

#include <QByteArray>
#include <QtGlobal>

// What one key press types: up to two bytes of the current sentence.
using Chunk = QByteArray;

// The 46 full-width characters every run starts with, as Shift-JIS (92 bytes).
QByteArray welcomeSentence();

// The typing state: the sentence being typed out and the 1-based byte position of its next
// character. The step hands out two bytes at a time and wraps to the start after the end.
struct TypingState final
{
    QByteArray sentence = welcomeSentence();
    qint32 nextPosition = 1;

    // Replaces the sentence and starts it from its first character.
    void startSentence(const QByteArray &newSentence);

    // One step: the next chunk (0, 1 or 2 bytes); advances nextPosition or wraps it to 1.
    Chunk step();
    // The chunk the next step will hand out, leaving the state as it is.
    Chunk peek() const;
};
