/*
 * Compares the last key-downs, kept as long as the case-folded word, with that word.
 */
#include "lock/unlockgesture.h"

#include <Qt>

UnlockGesture::UnlockGesture(QString word) : m_word(std::move(word).toCaseFolded()) {}

bool UnlockGesture::keyDown(int key, const QString &text)
{
    if (key == Qt::Key_Shift)
        return false;
    const QString folded = text.toCaseFolded();
    m_recent.append(folded.size() == 1 ? folded.front() : QChar(QChar::Null));
    // Dropping the oldest lets "ununlock" still match "unlock".
    if (m_recent.size() > m_word.size())
        m_recent.remove(0, m_recent.size() - m_word.size());
    if (m_word.isEmpty() || m_recent != m_word)
        return false;
    m_recent.clear();
    return true;
}
