/*
 * Hands out a sentence two bytes at a time and starts over after its end. startSentence() sets the
 * text, and step() keeps the place in it between calls.
 */
#include "board/typingengine.h"

QByteArray WelcomeSentence()
{
    // おとうさん、おかあさん、はじめまして。もっといろいろお話したいから、設定メニューを選んでね。
    static const QByteArray sentence =
        QByteArray::fromHex("82a882c682a482b382f1814182a882a982a082b382f18141"
                            "82cd82b682df82dc82b582c4814282e082c182c682a282eb"
                            "82a282eb82a8986282b582bd82a282a982e7814190dd92e8"
                            "8381836a8385815b82f0914982f182c582cb8142");
    return sentence;
}

void TypingState::startSentence(const QByteArray &sentence)
{
    CurrentSentence = sentence;
    // Positions count from 1, hence the CharPos - 1 in step().
    CharPos = 1;
}

Chunk TypingState::step()
{
    const qsizetype length = CurrentSentence.size();
    // False for an empty sentence, which yields an empty chunk. With 5 bytes CharPos runs 1, 3, 5,
    // then 1 again, and the third chunk holds one byte.
    const bool inside = CharPos >= 1 && CharPos <= length;
    Chunk chunk = inside ? CurrentSentence.mid(CharPos - 1, 2) : Chunk();
    // Written so that CharPos + 2 can never overflow: move on only while two more bytes remain.
    CharPos = (inside && CharPos <= length - 2) ? CharPos + 2 : 1;
    return chunk;
}
