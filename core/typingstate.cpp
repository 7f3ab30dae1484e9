#include "core/typingstate.h"

QByteArray welcomeSentence()
{
    // おとうさん、おかあさん、はじめまして。もっといろいろお話したいから、設定メニューを選んでね。
    static const QByteArray sentence =
        QByteArray::fromHex("82a882c682a482b382f1814182a882a982a082b382f18141"
                            "82cd82b682df82dc82b582c4814282e082c182c682a282eb"
                            "82a282eb82a8986282b582bd82a282a982e7814190dd92e8"
                            "8381836a8385815b82f0914982f182c582cb8142");
    return sentence;
}

void TypingState::startSentence(const QByteArray &newSentence)
{
    sentence = newSentence;
    nextPosition = 1;
}

TypedKey TypingState::peek() const
{
    TypingState next = *this;
    return next.step();
}

TypedKey TypingState::step()
{
    const qsizetype length = sentence.size();
    const bool inside = nextPosition >= 1 && nextPosition <= length;
    TypedKey key;
    if (inside) {
        key.from = nextPosition - 1;
        key.bytes = sentence.mid(key.from, 2);
        key.text = decoder.feed(key.bytes);
        key.wholeTo = key.from + key.bytes.size() - (decoder.waiting() ? 1 : 0);
    }
    // Written so that nextPosition + 2 can never overflow: move on only while two more bytes
    // remain.
    nextPosition = (inside && nextPosition <= length - 2) ? nextPosition + 2 : 1;
    return key;
}
