#include "sound/playerstate.h"

#include <QTest>

namespace {

// A player whose key sound is 10 one-byte frames valued 1..10; silence is 0.
PlayerState makePlayer()
{
    std::vector<std::uint8_t> samples(10);
    for (std::uint8_t i = 0; i < 10; ++i)
        samples[i] = i + 1;
    return PlayerState(std::move(samples), 1, 0);
}

std::vector<std::uint8_t> pull(PlayerState &player, std::size_t bytes)
{
    std::vector<std::uint8_t> out(bytes, 0xEE);
    player.render(out.data(), out.size());
    return out;
}

} // namespace

class TestPlayerState final : public QObject
{
    Q_OBJECT

private slots:
    void silentUntilAsked()
    {
        PlayerState player = makePlayer();
        QCOMPARE(pull(player, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
        QVERIFY(!player.sounding());
    }

    void playsToTheEndThenSilence()
    {
        PlayerState player = makePlayer();
        player.requestPlay();
        QCOMPARE(pull(player, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
        QVERIFY(player.sounding());
        QCOMPARE(pull(player, 8), (std::vector<std::uint8_t>{5, 6, 7, 8, 9, 10, 0, 0}));
        QVERIFY(!player.sounding());
        QCOMPARE(player.positionFrames(), player.lengthFrames());
    }

    void pressWhileSoundingContinues()
    {
        PlayerState player = makePlayer();
        player.requestPlay();
        pull(player, 4);
        player.requestPlay();
        player.requestPlay();
        QCOMPARE(pull(player, 3), (std::vector<std::uint8_t>{5, 6, 7}));
    }

    void pressAfterTheEndRestarts()
    {
        PlayerState player = makePlayer();
        player.requestPlay();
        pull(player, 16);
        player.requestPlay();
        QCOMPARE(pull(player, 2), (std::vector<std::uint8_t>{1, 2}));
    }

    void finishedClipStartsAfreshOnTheNextRequest()
    {
        PlayerState player = makePlayer();
        player.requestPlay();
        pull(player, 4);
        player.finish();
        QVERIFY(!player.sounding());
        QCOMPARE(pull(player, 2), (std::vector<std::uint8_t>{0, 0}));
        player.requestPlay();
        QCOMPARE(pull(player, 2), (std::vector<std::uint8_t>{1, 2}));
    }

    void partialFramesAreNeverHandedOut()
    {
        std::vector<std::uint8_t> samples{1, 1, 2, 2, 3}; // two 2-byte frames and a stray byte
        PlayerState player(std::move(samples), 2, 0x80);
        player.requestPlay();
        std::vector<std::uint8_t> out(7, 0xEE);
        player.render(out.data(), out.size());
        QCOMPARE(out, (std::vector<std::uint8_t>{1, 1, 2, 2, 0x80, 0x80, 0x80}));
        QCOMPARE(player.lengthFrames(), std::size_t(2));
    }

    // An output handed the whole clip at once: start() says when to hand it over, advance()
    // moves the player by what was played since, and the same rules hold.
    void wholeClipOutputFollowsTheSameRules()
    {
        PlayerState player = makePlayer();
        QVERIFY(player.start().empty()); // nothing asked
        player.requestPlay();
        QVERIFY(!player.start().empty());
        QVERIFY(player.sounding());
        player.advance(4);
        QCOMPARE(player.positionFrames(), std::size_t(4));
        player.requestPlay();
        QVERIFY(player.start().empty()); // still sounding: goes on
        QVERIFY(player.start().empty()); // and the request was taken
        player.advance(100);
        QVERIFY(!player.sounding());
        QCOMPARE(player.positionFrames(), player.lengthFrames());
        player.advance(5); // silence plays on; the player stays at the end
        QCOMPARE(player.positionFrames(), player.lengthFrames());
        player.requestPlay();
        QVERIFY(!player.start().empty()); // ended: starts again from the beginning
        QCOMPARE(player.positionFrames(), std::size_t(0));
    }

    void wholeClipOutputAfterALoss()
    {
        PlayerState player = makePlayer();
        player.requestPlay();
        QVERIFY(!player.start().empty());
        player.advance(3);
        player.finish();
        player.requestPlay();
        QVERIFY(!player.start().empty());
        QCOMPARE(player.positionFrames(), std::size_t(0));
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
        PlayerState player = makePlayer();
        QCOMPARE(player.add({21, 22, 23, 24, 25, 26}), 1);
        QCOMPARE(player.add({31, 32, 33}), 2);
        player.requestPlay(first);
        std::vector<std::uint8_t> out = pull(player, 4);
        QCOMPARE(player.currentClip(), first);
        player.requestPlay(second);
        const std::vector<std::uint8_t> next = pull(player, 6);
        out.insert(out.end(), next.begin(), next.end());
        QCOMPARE(out, heard);

        // The same through an output handed whole clips: what start() hands over.
        PlayerState whole = makePlayer();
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
        PlayerState player = makePlayer();
        for (int i = 1; i < PlayerState::MaxClips; ++i)
            QCOMPARE(player.add({std::uint8_t(i)}), i);
        QCOMPARE(player.add({1}), -1);
        QCOMPARE(player.clipCount(), PlayerState::MaxClips);
        player.requestPlay(PlayerState::MaxClips - 1);
        QCOMPARE(pull(player, 2),
                 (std::vector<std::uint8_t>{std::uint8_t(PlayerState::MaxClips - 1), 0}));
    }

    void emptyClipStaysSilent()
    {
        PlayerState player({}, 2, 0);
        player.requestPlay();
        std::vector<std::uint8_t> out(4, 0xEE);
        player.render(out.data(), out.size());
        QCOMPARE(out, (std::vector<std::uint8_t>{0, 0, 0, 0}));
        player.requestPlay();
        QVERIFY(player.start().empty());
    }
};

QTEST_GUILESS_MAIN(TestPlayerState)
#include "tst_playerstate.moc"
