/*
 * Checks how a Shift-JIS sentence is cut into phrases and which key press finishes each one. The
 * first test compares texts and end positions; the second types the same kind of sentence through
 * TypingState and asks, key by key, whether a phrase ended. Positions are byte offsets into the
 * encoded sentence, not character counts, and that is what lets the phrases and the typed keys be
 * compared.
 */
#include "core/phrases.h"
#include "core/typingstate.h"
#include "support/tempcwd.h"

#include <QTest>

#include <algorithm>

namespace {

// "text@end|text@end": each phrase's text and the byte it ends before.
QString described(const QList<Phrase> &phrases)
{
    QStringList parts;
    for (const Phrase &phrase : phrases)
        parts.append(QStringLiteral("%1@%2").arg(phrase.text).arg(phrase.end));
    return parts.join(u'|');
}

} // namespace

class TestPhrases final : public QObject
{
    Q_OBJECT

private slots:
    void split_data()
    {
        QTest::addColumn<QByteArray>("sentence");
        QTest::addColumn<QString>("phrases");

        // The break itself is outside the phrase: あ fills bytes 0 and 1 and ends at 2, 、 fills 2
        // and 3, so い ends at 6.
        QTest::newRow("every full-width break")
            << sj(u"あ、い。う，え．お！か？き")
            << QStringLiteral("あ@2|い@6|う@10|え@14|お@18|か@22|き@26");
        QTest::newRow("half-width breaks and blanks")
            << sj(u"ab!c?d e\u3000f\tg｡h､i")
            << QStringLiteral("ab@2|c@4|d@6|e@8|f@11|g@13|h@15|i@17");
        QTest::newRow("ends without a break")
            << sj(u"お話したいから") << QStringLiteral("お話したいから@14");
        // The ends show the width of each break: CR LF takes bytes 4 and 5, so かあ runs from 6 to
        // 10, while the lone CR at 10 lets ねえ start at 11.
        QTest::newRow("CR LF and lone breaks")
            << sj(u"おと\r\nかあ\rねえ\nに") << QStringLiteral("おと@4|かあ@10|ねえ@15|に@18");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("blanks and breaks only") << sj(u" \u3000、。\r\n!?") << QString();
        // The four marks and 、 take ten bytes and yield no phrase, yet they still count in the
        // offsets: おか ends at 14.
        QTest::newRow("punctuation only says nothing")
            << sj(u"「」・…、おか") << QStringLiteral("おか@14");
        // The trailing FF is left out of the text but not out of the phrase's extent: あ covers
        // bytes 4 and 5, and the end is 7.
        QTest::newRow("undecodable bytes are not spoken")
            << QByteArray("\x80\xa0\x81\x41\x82\xa0\xff", 7) << QStringLiteral("あ@7");
        QTest::newRow("a lead byte at the end")
            << QByteArray("\x82\xa0\x82", 3) << QStringLiteral("あ@3");
        QTest::newRow("kanji, letters, digits, long vowel")
            << sj(u"設定メニュー ABC 12") << QStringLiteral("設定メニュー@12|ABC@16|12@19");
    }
    void split()
    {
        QFETCH(QByteArray, sentence);
        QFETCH(QString, phrases);
        QCOMPARE(described(splitPhrases(sentence)), phrases);
    }

    // Two bytes a key: a half-width character before it splits each full-width one across two
    // keys, and the key with its trail byte completes it.
    void keysCompletePhrases_data()
    {
        QTest::addColumn<QByteArray>("sentence");
        QTest::addColumn<QList<int>>("completedByKey"); // phrase number, -1 for none

        // おとうさん ends at byte 10, which the fifth key reaches, and the second phrase at byte 22,
        // which the eleventh reaches.
        QTest::newRow("welcome sentence's first phrases")
            << sj(u"おとうさん、おかあさん")
            << QList<int>{-1, -1, -1, -1, 0, -1, -1, -1, -1, -1, 1};
        // The first key takes "a" and half of 、, so from then on each key holds the trail byte of
        // one character and the lead byte of the next; the last key has a single byte left.
        QTest::newRow("split across keys")
            << sj(u"a、おかあさん") << QList<int>{0, -1, -1, -1, -1, -1, 1};
        QTest::newRow("break and phrase end in one key") << QByteArray("ab!c") << QList<int>{0, 1};
    }
    void keysCompletePhrases()
    {
        QFETCH(QByteArray, sentence);
        QFETCH(QList<int>, completedByKey);
        const QList<Phrase> phrases = splitPhrases(sentence);
        TypingState typing;
        typing.startSentence(sentence);
        QList<int> completed;
        for (qsizetype i = 0; i < completedByKey.size(); ++i) {
            const TypedKey key = typing.step();
            // Phrase numbers start at 0, so -1 is free to mean that no phrase ended in this key.
            const int found = int(phraseEndingIn(phrases, key.from, key.wholeTo).value_or(-1));
            // Asks the same question a second way, through the key itself, so that the two notions
            // of "this key completes that byte" cannot drift apart.
            QCOMPARE(found >= 0, std::any_of(phrases.begin(), phrases.end(), [&](const Phrase &p) {
                         return key.completes(p.end);
                     }));
            completed.append(found);
        }
        QCOMPARE(completed, completedByKey);
        QCOMPARE(typing.nextPosition, 1); // the sentence was typed to its end
    }
};

QTEST_GUILESS_MAIN(TestPhrases)
#include "tst_phrases.moc"
