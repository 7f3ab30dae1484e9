#pragma once

#include <QString>

// Recognises the parent's way out of the baby lock: a word typed key by key, with no other
// key-down in between. Keys are matched by the text they type, not by their place on the
// keyboard, so the word works on every layout; case does not matter (Caps Lock, Shift), and a
// Shift key pressed alone is ignored. Any other key-down, auto-repeats included, counts.
class UnlockGesture final
{
public:
    explicit UnlockGesture(QString word = defaultWord());

    // The word a parent types to end the lock.
    static QString defaultWord() { return QStringLiteral("unlock"); }
    QString word() const { return m_word; }

    // One key-down (a Qt::Key and the text it types). True when it completes the word; the
    // recognizer then starts over.
    bool keyDown(int key, const QString &text);
    void reset() { m_recent.clear(); }

private:
    QString m_word;
    // The last key-downs, one character each (a key that types no single character stands for
    // none of the word's), at most as many as the word has.
    QString m_recent;
};
