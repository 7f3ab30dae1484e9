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

        QTest::newRow("fresh start, three steps")
            << welcomeSentence() << 1 << QList<QByteArray>{sj(u"お"), sj(u"と"), sj(u"う")} << 7;
        QTest::newRow("46th step ends the welcome sentence, 47th wraps")
            << welcomeSentence() << 91 << QList<QByteArray>{sj(u"。"), sj(u"お")} << 3;
        QTest::newRow("empty sentence") << QByteArray() << 1 << QList<QByteArray>{{}, {}, {}} << 1;
        QTest::newRow("5 bytes: the last byte alone, then again from the start")
            << QByteArray("ABCDE") << 1 << QList<QByteArray>{"AB", "CD", "E", "AB"} << 3;
        QTest::newRow("position beyond a 20-byte sentence yields nothing once")
            << QByteArray(20, 'x') << 21 << QList<QByteArray>{{}, "xx"} << 3;
        QTest::newRow("position 21 in a 22-byte sentence yields its 11th character")
            << QByteArray("0123456789abcdefghijKL") << 21 << QList<QByteArray>{"KL", "01"} << 3;
        QTest::newRow("CR LF line break stays aligned")
            << sj(u"あ\r\nい") << 1 << QList<QByteArray>{sj(u"あ"), "\r\n", sj(u"い"), sj(u"あ")}
            << 3;
        QTest::newRow("CR CR LF puts the rest out of step")
            << sj(u"あ\r\r\nい") << 1
            << QList<QByteArray>{sj(u"あ"), "\r\r", "\n" + sj(u"い").left(1), sj(u"い").mid(1),
                                 sj(u"あ")}
            << 3;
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
        state.sentence = sentence;
        state.nextPosition = startPos;
        for (const QByteArray &expected : chunks) {
            const qint32 before = state.nextPosition;
            QCOMPARE(state.peek(), expected);
            QCOMPARE(state.nextPosition, before);
            QCOMPARE(state.step(), expected);
        }
        QCOMPARE(state.nextPosition, endPos);
        QCOMPARE(state.sentence, sentence);
    }

    void fullWelcomeCycleRepeats()
    {
        TypingState state;
        QByteArray typed;
        for (int i = 0; i < 46; ++i)
            typed += state.step();
        QCOMPARE(typed, welcomeSentence());
        QCOMPARE(state.nextPosition, 1);
    }

    void startSentenceRestarts()
    {
        TypingState state;
        state.step();
        state.startSentence(sj(u"いぬ"));
        QCOMPARE(state.step(), sj(u"い"));
        QCOMPARE(state.step(), sj(u"ぬ"));
        QCOMPARE(state.step(), sj(u"い"));
    }
};

QTEST_GUILESS_MAIN(TestTypingState)
#include "tst_typingstate.moc"
