#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The phrases a sentence is read aloud in: the runs of it between breaks (、。，．！？!? and their
// half-width forms, a blank of either width, a tab, a line break) and its end. Each is spoken when
// the key that types its last byte is pressed.
struct Phrase final
{
    qsizetype end = 0; // the byte just after its last character, in the Shift-JIS sentence
    QString text;      // what is spoken: its characters, without any that cannot be decoded
};

// The sentence's phrases that have something to say, in order: a run of only punctuation,
// symbols or undecodable bytes is left out.
QList<Phrase> splitPhrases(QByteArrayView sentence);

// Of `phrases` (as splitPhrases() gives them), the one whose last byte lies in the bytes
// [from, to) of the sentence: what a key that shows those bytes' characters whole completes
// (TypedKey's from and wholeTo).
std::optional<qsizetype> phraseEndingIn(const QList<Phrase> &phrases, qsizetype from, qsizetype to);
