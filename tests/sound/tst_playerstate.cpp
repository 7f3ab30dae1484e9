#include "sound/playerstate.h"

#include <QTest>

namespace {

// A clip of 10 one-byte frames valued 1..10; silence is 0.
PlayerState makeClip()
{
    std::vector<std::uint8_t> samples(10);
    for (std::uint8_t i = 0; i < 10; ++i)
        samples[i] = i + 1;
    return PlayerState(std::move(samples), 1, 0);
}

std::vector<std::uint8_t> pull(PlayerState &clip, std::size_t bytes)
{
    std::vector<std::uint8_t> out(bytes, 0xEE);
    clip.render(out.data(), out.size());
    return out;
}

} // namespace

class TestPlayerState final : public QObject
{
    Q_OBJECT

private slots:
    void silentUntilAsked()
    {
        PlayerState clip = makeClip();
        QCOMPARE(pull(clip, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
        QVERIFY(!clip.sounding());
    }

    void playsToTheEndThenSilence()
    {
        PlayerState clip = makeClip();
        clip.requestPlay();
        QCOMPARE(pull(clip, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
        QVERIFY(clip.sounding());
        QCOMPARE(pull(clip, 8), (std::vector<std::uint8_t>{5, 6, 7, 8, 9, 10, 0, 0}));
        QVERIFY(!clip.sounding());
        QCOMPARE(clip.positionFrames(), clip.lengthFrames());
    }

    void pressWhileSoundingContinues()
    {
        PlayerState clip = makeClip();
        clip.requestPlay();
        pull(clip, 4);
        clip.requestPlay();
        clip.requestPlay();
        QCOMPARE(pull(clip, 3), (std::vector<std::uint8_t>{5, 6, 7}));
    }

    void pressAfterTheEndRestarts()
    {
        PlayerState clip = makeClip();
        clip.requestPlay();
        pull(clip, 16);
        clip.requestPlay();
        QCOMPARE(pull(clip, 2), (std::vector<std::uint8_t>{1, 2}));
    }

    void finishedClipStartsAfreshOnTheNextRequest()
    {
        PlayerState clip = makeClip();
        clip.requestPlay();
        pull(clip, 4);
        clip.finish();
        QVERIFY(!clip.sounding());
        QCOMPARE(pull(clip, 2), (std::vector<std::uint8_t>{0, 0}));
        clip.requestPlay();
        QCOMPARE(pull(clip, 2), (std::vector<std::uint8_t>{1, 2}));
    }

    void partialFramesAreNeverHandedOut()
    {
        std::vector<std::uint8_t> samples{1, 1, 2, 2, 3}; // two 2-byte frames and a stray byte
        PlayerState clip(std::move(samples), 2, 0x80);
        clip.requestPlay();
        std::vector<std::uint8_t> out(7, 0xEE);
        clip.render(out.data(), out.size());
        QCOMPARE(out, (std::vector<std::uint8_t>{1, 1, 2, 2, 0x80, 0x80, 0x80}));
        QCOMPARE(clip.lengthFrames(), std::size_t(2));
    }

    // An output handed the whole clip at once: start() says when to hand it over, advance()
    // moves the cursor by what was played since, and the same rules hold.
    void wholeClipOutputFollowsTheSameRules()
    {
        PlayerState clip = makeClip();
        QVERIFY(clip.start().empty()); // nothing asked
        clip.requestPlay();
        QVERIFY(!clip.start().empty());
        QVERIFY(clip.sounding());
        clip.advance(4);
        QCOMPARE(clip.positionFrames(), std::size_t(4));
        clip.requestPlay();
        QVERIFY(clip.start().empty()); // still sounding: goes on
        QVERIFY(clip.start().empty()); // and the request was taken
        clip.advance(100);
        QVERIFY(!clip.sounding());
        QCOMPARE(clip.positionFrames(), clip.lengthFrames());
        clip.advance(5); // silence plays on; the cursor stays at the end
        QCOMPARE(clip.positionFrames(), clip.lengthFrames());
        clip.requestPlay();
        QVERIFY(!clip.start().empty()); // ended: starts again from the beginning
        QCOMPARE(clip.positionFrames(), std::size_t(0));
    }

    void wholeClipOutputAfterALoss()
    {
        PlayerState clip = makeClip();
        clip.requestPlay();
        QVERIFY(!clip.start().empty());
        clip.advance(3);
        clip.finish();
        clip.requestPlay();
        QVERIFY(!clip.start().empty());
        QCOMPARE(clip.positionFrames(), std::size_t(0));
    }

    // The key sound is clip 0 (1..10); A (21..26) and B (31..33) are added.
    void anotherClipCutsAtOnce_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<std::vector<std::uint8_t>>("heard");

        using Bytes = std::vector<std::uint8_t>;
        // Four bytes of the first, then the second asked for.
        QTest::newRow("A then B: B at once, A not heard again")
            << 1 << 2 << Bytes{21, 22, 23, 24, 31, 32, 33, 0, 0, 0};
        QTest::newRow("A again while it sounds: from its beginning")
            << 1 << 1 << Bytes{21, 22, 23, 24, 21, 22, 23, 24, 25, 26};
        QTest::newRow("the key sound after A: cuts A")
            << 1 << 0 << Bytes{21, 22, 23, 24, 1, 2, 3, 4, 5, 6};
        QTest::newRow("A after the key sound: cuts it")
            << 0 << 1 << Bytes{1, 2, 3, 4, 21, 22, 23, 24, 25, 26};
        QTest::newRow("the key sound again while it sounds: goes on")
            << 0 << 0 << Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        QTest::newRow("a clip never added: ignored")
            << 1 << 7 << Bytes{21, 22, 23, 24, 25, 26, 0, 0, 0, 0};
    }

    void anotherClipCutsAtOnce()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(std::vector<std::uint8_t>, heard);

        // Pulled piece by piece, as an output's callback does.
        PlayerState clip = makeClip();
        QCOMPARE(clip.add({21, 22, 23, 24, 25, 26}), 1);
        QCOMPARE(clip.add({31, 32, 33}), 2);
        clip.requestPlay(first);
        std::vector<std::uint8_t> out = pull(clip, 4);
        QCOMPARE(clip.currentClip(), first);
        clip.requestPlay(second);
        const std::vector<std::uint8_t> next = pull(clip, 6);
        out.insert(out.end(), next.begin(), next.end());
        QCOMPARE(out, heard);

        // The same through an output handed whole clips: what start() hands over.
        PlayerState whole = makeClip();
        whole.add({21, 22, 23, 24, 25, 26});
        whole.add({31, 32, 33});
        whole.requestPlay(first);
        QVERIFY(!whole.start().empty());
        whole.advance(4);
        whole.requestPlay(second);
        const std::span<const std::uint8_t> started = whole.start();
        const bool restarts = (second != first || second != 0) && second < whole.clipCount();
        QCOMPARE(!started.empty(), restarts);
        if (restarts) {
            // As heard after the first four bytes, as far as the pull above went.
            const std::size_t shown = std::min<std::size_t>(started.size(), 6);
            QCOMPARE(
                std::vector<std::uint8_t>(started.begin(), started.begin() + qsizetype(shown)),
                std::vector<std::uint8_t>(heard.begin() + 4, heard.begin() + 4 + qsizetype(shown)));
            QCOMPARE(whole.currentClip(), second);
        }
    }

    void addsUpToItsLimit()
    {
        PlayerState clip = makeClip();
        for (int i = 1; i < PlayerState::MaxClips; ++i)
            QCOMPARE(clip.add({std::uint8_t(i)}), i);
        QCOMPARE(clip.add({1}), -1);
        QCOMPARE(clip.clipCount(), PlayerState::MaxClips);
        clip.requestPlay(PlayerState::MaxClips - 1);
        QCOMPARE(pull(clip, 2),
                 (std::vector<std::uint8_t>{std::uint8_t(PlayerState::MaxClips - 1), 0}));
    }

    void emptyClipStaysSilent()
    {
        PlayerState clip({}, 2, 0);
        clip.requestPlay();
        std::vector<std::uint8_t> out(4, 0xEE);
        clip.render(out.data(), out.size());
        QCOMPARE(out, (std::vector<std::uint8_t>{0, 0, 0, 0}));
        clip.requestPlay();
        QVERIFY(clip.start().empty());
    }
};

QTEST_GUILESS_MAIN(TestPlayerState)
#include "tst_playerstate.moc"
