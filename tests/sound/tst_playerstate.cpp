#include "sound/playerstate.h"

#include <QTest>

#include <memory>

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

// A player as makePlayer() makes it, with clip 1 (two frames valued 50, 51) and the phrases
// 0: 100..103 and 1: 200, 201.
std::unique_ptr<PlayerState> makeSpeakingPlayer()
{
    auto made = std::make_unique<PlayerState>(
        std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 0);
    PlayerState &player = *made;
    player.add({50, 51});
    player.setPhrases(
        {std::make_shared<const std::vector<std::uint8_t>>(
             std::vector<std::uint8_t>{100, 101, 102, 103}),
         std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{200, 201}),
         nullptr});
    return made;
}

using Bytes = std::vector<std::uint8_t>;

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

    // What is heard, a buffer of four at a time, when the requests of each step come before
    // its buffer is filled: a phrase follows its key's clip at once; a newer key cuts it, or
    // drops it while it still waits.
    void phraseAfterTheKey_data()
    {
        QTest::addColumn<QList<QList<int>>>("requests"); // per buffer: {clip, phrase} pairs
        QTest::addColumn<Bytes>("heard");

        QTest::newRow("follows the clip")
            << QList<QList<int>>{{1, 0}, {}} << Bytes{50, 51, 100, 101, 102, 103, 0, 0};
        QTest::newRow("a newer key cuts it")
            << QList<QList<int>>{{1, 0}, {1, -1}} << Bytes{50, 51, 100, 101, 50, 51, 0, 0};
        QTest::newRow("a key while the clip sounds drops it")
            << QList<QList<int>>{{0, 0}, {0, -1}, {}} << Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0};
        QTest::newRow("a key while the clip sounds can bring another")
            << QList<QList<int>>{{0, 0}, {0, 1}, {}}
            << Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 200, 201};
        QTest::newRow("alone") << QList<QList<int>>{{PlayerState::NoClip, 1}}
                               << Bytes{200, 201, 0, 0};
        QTest::newRow("one without samples says nothing")
            << QList<QList<int>>{{1, 2}, {PlayerState::NoClip, 2}}
            << Bytes{50, 51, 0, 0, 0, 0, 0, 0};
        QTest::newRow("a number the phrases lack")
            << QList<QList<int>>{{1, 7}} << Bytes{50, 51, 0, 0};
    }
    void phraseAfterTheKey()
    {
        QFETCH(QList<QList<int>>, requests);
        QFETCH(Bytes, heard);
        const std::unique_ptr<PlayerState> made = makeSpeakingPlayer();
        PlayerState &player = *made;
        Bytes all;
        for (const QList<int> &request : requests) {
            if (!request.isEmpty())
                player.requestPlay(request[0], request[1]);
            const Bytes part = pull(player, 4);
            all.insert(all.end(), part.begin(), part.end());
        }
        QCOMPARE(all, heard);
    }

    // New phrases while one sounds: it plays to its end, though no set holds it any more, and a
    // request made for the old set plays nothing of the new one.
    void phrasesReplacedWhileOneSounds()
    {
        std::unique_ptr<PlayerState> made = makeSpeakingPlayer();
        PlayerState *player = made.get();
        player->requestPlay(PlayerState::NoClip, 0);
        QCOMPARE(pull(*player, 2), (Bytes{100, 101}));
        player->requestPlay(1, 1);
        player->setPhrases({std::make_shared<const std::vector<std::uint8_t>>(Bytes{7, 7})});
        player->setPhrases({});
        QCOMPARE(pull(*player, 6), (Bytes{50, 51, 0, 0, 0, 0}));

        made = makeSpeakingPlayer();
        player = made.get();
        player->requestPlay(PlayerState::NoClip, 0);
        QCOMPARE(pull(*player, 2), (Bytes{100, 101}));
        player->setPhrases({});
        QCOMPARE(pull(*player, 4), (Bytes{102, 103, 0, 0}));
    }

    // An output handed whole clips: the phrase comes to it with the place it starts, after the
    // clip, and the rest of the clip again when a newer key drops the phrase.
    void wholeClipOutputGetsThePhrase()
    {
        const std::unique_ptr<PlayerState> made = makeSpeakingPlayer();
        PlayerState &player = *made;
        player.requestPlay(0, 1);
        {
            const PlayerState::Reading reading(player);
            QCOMPARE(player.start().size(), std::size_t(10));
            const std::optional<PlayerState::FollowUp> next = player.followUp();
            QVERIFY(next);
            QCOMPARE(next->at, std::size_t(10));
            QCOMPARE(Bytes(next->samples.begin(), next->samples.end()), (Bytes{200, 201}));
        }
        player.advance(4);
        player.requestPlay(0);
        const std::span<const std::uint8_t> rest = player.start();
        QCOMPARE(Bytes(rest.begin(), rest.end()), (Bytes{5, 6, 7, 8, 9, 10}));
        QVERIFY(!player.followUp());
        player.advance(20);
        QVERIFY(!player.sounding());

        player.requestPlay(1, 0);
        QCOMPARE(player.start().size(), std::size_t(2));
        QVERIFY(player.followUp());
        QCOMPARE(player.framesLeft(), std::size_t(6));
        player.advance(3); // the clip and a frame of the phrase
        QCOMPARE(player.currentClip(), PlayerState::PhraseClip);
        QCOMPARE(player.positionFrames(), std::size_t(1));
        QCOMPARE(player.lengthFrames(), std::size_t(4));
        player.advance(10);
        QVERIFY(!player.sounding());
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
