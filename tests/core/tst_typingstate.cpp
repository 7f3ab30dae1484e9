/*
 * Checks how a Shift_JIS sentence is handed out two bytes per key, starting over when it runs out.
 * TypingState holds the sentence and a 1-based byte position; peek shows the next key's result
 * without moving, and step returns the same result and advances. Since a key can cut a two-byte
 * character in half, the decoded text and the count of whole bytes are checked apart from the raw
 * bytes. A waiting lead byte is carried to the next key, even across startSentence.
 */
#include "core/shiftjis.h"
#include "core/typingstate.h"
#include "support/tempcwd.h"

#include <QTest>

class TestTypingState final : public QObject
{
    Q_OBJECT

private slots:
    void welcomeSentenceText()
    {
        // 46 characters of two bytes each; the even length lets every key of the default sentence
        // show one whole character.
        QCOMPARE(welcomeSentence().size(), 92);
        QCOMPARE(sjis::decode(welcomeSentence()),
                 QString::fromUtf16(
                     u"おとうさん、おかあさん、はじめまして。もっといろいろお話したいから、"
                     u"設定メニューを選んでね。"));
    }

    void steps_data()
    {
        QTest::addColumn<QByteArray>("sentence");
        QTest::addColumn<int>("startPos");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("endPos");

        // Positions count bytes from 1 and move by two: 1, 3, 5, then 7.
        QTest::newRow("fresh start, three steps")
            << welcomeSentence() << 1 << QList<QByteArray>{sj(u"お"), sj(u"と"), sj(u"う")} << 7;
        // Bytes 91 and 92 are the last pair, so the position returns to 1 in that same step; the
        // next step takes bytes 1 and 2 and leaves 3.
        QTest::newRow("46th step ends the welcome sentence, 47th wraps")
            << welcomeSentence() << 91 << QList<QByteArray>{sj(u"。"), sj(u"お")} << 3;
        QTest::newRow("empty sentence") << QByteArray() << 1 << QList<QByteArray>{{}, {}, {}} << 1;
        // An odd length leaves one byte for the third key; it is not filled up from the sentence's
        // start.
        QTest::newRow("5 bytes: the last byte alone, then again from the start")
            << QByteArray("ABCDE") << 1 << QList<QByteArray>{"AB", "CD", "E", "AB"} << 3;
        // 21 lies past byte 20, so the first step gives nothing and only resets the position to 1;
        // the second takes "xx" and leaves 3.
        QTest::newRow("position beyond a 20-byte sentence yields nothing once")
            << QByteArray(20, 'x') << 21 << QList<QByteArray>{{}, "xx"} << 3;
        QTest::newRow("position 21 in a 22-byte sentence yields its 11th character")
            << QByteArray("0123456789abcdefghijKL") << 21 << QList<QByteArray>{"KL", "01"} << 3;
        QTest::newRow("CR LF line break stays aligned")
            << sj(u"あ\r\nい") << 1 << QList<QByteArray>{sj(u"あ"), "\r\n", sj(u"い"), sj(u"あ")}
            << 3;
        // The three bytes of the break shift what follows by one: い is split over the third and
        // fourth keys, and the fourth holds its trail byte alone. Wrapping to position 1 puts the
        // keys back in step.
        QTest::newRow("CR CR LF puts the rest out of step")
            << sj(u"あ\r\r\nい") << 1
            << QList<QByteArray>{sj(u"あ"), "\r\r", "\n" + sj(u"い").left(1), sj(u"い").mid(1),
                                 sj(u"あ")}
            << 3;
        // Adding 2 to the largest qint32 would overflow, so the range check has to come before the
        // advance. After the reset, "AB" is used up in one step and the position is 1 again.
        QTest::newRow("huge position does not overflow")
            << QByteArray("AB") << std::numeric_limits<qint32>::max() << QList<QByteArray>{{}, "AB"}
            << 1;
        QTest::newRow("position below 1 restarts")
            << QByteArray("ABCD") << -5 << QList<QByteArray>{{}, "AB"} << 3;
    }

    void steps()
    {
        QFETCH(QByteArray, sentence);
        QFETCH(int, startPos);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, endPos);

        TypingState state;
        // The fields are set directly, because startSentence would put the position back to 1 and
        // the rows could not start elsewhere.
        state.sentence = sentence;
        state.nextPosition = startPos;
        for (const QByteArray &expected : chunks) {
            const qint32 before = state.nextPosition;
            QCOMPARE(state.peek().bytes, expected);
            QCOMPARE(state.nextPosition, before);
            QCOMPARE(state.step().bytes, expected);
        }
        QCOMPARE(state.nextPosition, endPos);
        QCOMPARE(state.sentence, sentence);
    }

    void fullWelcomeCycleRepeats()
    {
        // A new state already holds the welcome sentence at position 1; 46 steps of two bytes use
        // up its 92 bytes.
        TypingState state;
        QByteArray typed;
        for (int i = 0; i < 46; ++i)
            typed += state.step().bytes;
        QCOMPARE(typed, welcomeSentence());
        QCOMPARE(state.nextPosition, 1);
    }

    void startSentenceRestarts()
    {
        TypingState state;
        // This step leaves the position at 3. If startSentence kept it, ぬ would come first.
        state.step();
        state.startSentence(sj(u"いぬ"));
        QCOMPARE(state.step().bytes, sj(u"い"));
        QCOMPARE(state.step().bytes, sj(u"ぬ"));
        QCOMPARE(state.step().bytes, sj(u"い"));
    }

    // Each key's text, decoded with the keys before it, and where it stands in its sentence.
    // `texts` and `wholeTo` give one entry per key.
    void keysDecodeOnce_data()
    {
        QTest::addColumn<QByteArray>("sentence");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<qsizetype>>("wholeTo");
        const auto texts = [](std::initializer_list<const char16_t *> list) {
            QStringList all;
            for (const char16_t *text : list)
                all.append(QString::fromUtf16(text));
            return all;
        };
        QTest::newRow("in step") << sj(u"あいA") << texts({u"あ", u"い", u"A", u"あ"})
                                 << QList<qsizetype>{2, 4, 5, 2};
        // The first key holds A and あ's lead byte, so it shows "A" and is whole to byte 1. The
        // second brings あ's trail byte and い's lead byte: "あ", whole to byte 3.
        QTest::newRow("a letter before puts each kana across two keys")
            << sj(u"Aあい") << texts({u"A", u"あ", u"い", u"A"}) << QList<qsizetype>{1, 3, 5, 1};
        QTest::newRow("half-width katakana are whole in one byte")
            << sj(u"ｱｲう") << texts({u"ｱｲ", u"う", u"ｱｲ"}) << QList<qsizetype>{2, 4, 2};
        // The literal is split because a \x escape takes in all hex digits that follow, so "1B"
        // would become part of it. Byte 82 waits after the first key; 31 cannot be its trail byte,
        // so the second key shows the replacement character and then "1B".
        QTest::newRow("a lead byte without its trail byte shows broken, and the next afresh")
            << QByteArray("A\x82"
                          "1B")
            << texts({u"A", u"\uFFFD1B", u"A"}) << QList<qsizetype>{1, 4, 1};
        QTest::newRow("empty sentence")
            << QByteArray() << texts({u"", u""}) << QList<qsizetype>{0, 0};
    }
    void keysDecodeOnce()
    {
        QFETCH(QByteArray, sentence);
        QFETCH(QStringList, texts);
        QFETCH(QList<qsizetype>, wholeTo);
        TypingState state;
        state.startSentence(sentence);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const TypedKey ahead = state.peek();
            const TypedKey key = state.step();
            // peek must take the waiting lead byte into account without using it up, or its text
            // would differ from step's.
            QCOMPARE(ahead.text, key.text);
            QCOMPARE(key.text, texts.at(i));
            QCOMPARE(key.wholeTo, wholeTo.at(i));
        }
    }

    // A part of the sentence is complete on the key that shows its last character, and only
    // on that key, however the keys cut its bytes.
    void aPartIsCompleteOnItsLastCharacter_data()
    {
        QTest::addColumn<QByteArray>("sentence");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("key"); // 0-based
        QTest::newRow("in step") << sj(u"いぬとねこ") << 6 << 2;
        // The part Aいぬと is 1 + 3 × 2 = 7 bytes. The keys are whole to bytes 1, 3, 5 and 7, so the
        // key with index 3 completes it.
        QTest::newRow("its last kana across two keys") << sj(u"Aいぬとねこ") << 7 << 3;
        QTest::newRow("a letter, the next kana's lead byte in the same key")
            << sj(u"いAぬ") << 3 << 1;
        QTest::newRow("the whole sentence") << sj(u"Aいぬ") << 5 << 2;
    }
    void aPartIsCompleteOnItsLastCharacter()
    {
        QFETCH(QByteArray, sentence);
        QFETCH(int, end);
        QFETCH(int, key);
        TypingState state;
        state.startSentence(sentence);
        // Rounding up gives one full pass including a last single byte: 11 bytes take 6 keys.
        for (int i = 0; i < (sentence.size() + 1) / 2; ++i)
            QCOMPARE(state.step().completes(end), i == key);
    }

    // What keys show together is the sentences' bytes decoded in one piece: a sentence chosen
    // between a character's two bytes takes nothing from it.
    void aNewSentenceKeepsTheWaitingLeadByte()
    {
        TypingState state;
        state.startSentence(sj(u"Aい"));
        QCOMPARE(state.step().text, QStringLiteral("A"));
        // い and ぬ share the lead byte 82, so the byte left waiting by い joins ぬ's trail byte at
        // the start of the new sentence. Had startSentence dropped it, that trail byte would be
        // read alone, as a half-width katakana.
        state.startSentence(sj(u"ぬ").right(1) + sj(u"ね"));
        QString shown;
        for (int i = 0; i < 2; ++i)
            shown += state.step().text;
        QCOMPARE(shown, sjis::decode(QByteArray("\x82") + sj(u"ぬ").right(1) + sj(u"ね")));
    }
};

QTEST_GUILESS_MAIN(TestTypingState)
#include "tst_typingstate.moc"
