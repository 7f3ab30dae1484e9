#pragma once

#include "core/shiftjis.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What one key press types: up to two bytes of the current sentence.
using Chunk = QByteArray;

// The 46 full-width characters every run starts with, as Shift-JIS (92 bytes).
QByteArray welcomeSentence();

// What one key typed: its bytes, and the text they show, decoded once for everything that
// shows or sounds it.
struct TypedKey final
{
    // 0, 1 or 2 bytes of the sentence.
    Chunk bytes;
    // The characters these bytes complete, decoded with every byte typed before: a lead byte
    // that ends `bytes` shows with the next key's first byte, and one kept from the key before
    // shows here. Empty when the key completes no character.
    QString text;
    // Where the key is in its sentence, as 0-based byte offsets: `bytes` start at `from`, and
    // every byte of the sentence before `wholeTo` now belongs to a character shown whole.
    qsizetype from = 0;
    qsizetype wholeTo = 0;

    // Whether this key shows the last character of the part of the sentence that ends just
    // before byte offset `end`.
    bool completes(qsizetype end) const { return from < end && end <= wholeTo; }
};

// The typing state: the sentence being typed out and the 1-based byte position of its next
// character. The step hands out two bytes at a time and wraps to the start after the end.
struct TypingState final
{
    QByteArray sentence = welcomeSentence();
    qint32 nextPosition = 1;
    // Every byte typed goes through this one decoder, across sentences, locks and a cleared
    // board: a lead byte waits for its trail byte wherever that comes from.
    sjis::StreamDecoder decoder;

    // Replaces the sentence and starts it from its first character.
    void startSentence(const QByteArray &newSentence);

    // One step: the next chunk (0, 1 or 2 bytes) and its text; advances nextPosition or
    // wraps it to 1.
    TypedKey step();
    // What the next step will give, leaving the state as it is.
    TypedKey peek() const;
};
