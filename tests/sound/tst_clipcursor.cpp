/*
 * Checks how a play cursor hands out a clip block by block: the tests build a small clip, render
 * into a buffer and compare the bytes. Position and sounding state carry over from one render to
 * the next, so the sizes and order of the pulls are part of each test.
 */
#include "sound/clipcursor.h"

#include <QTest>

namespace {

// A clip of 10 one-byte frames valued 1..10; silence is 0.
ClipCursor makeClip()
{
    std::vector<std::uint8_t> samples(10);
    for (std::uint8_t i = 0; i < 10; ++i)
        samples[i] = i + 1;
    return ClipCursor(std::move(samples), 1, 0);
}

std::vector<std::uint8_t> pull(ClipCursor &clip, std::size_t bytes)
{
    // The fill value is neither a sample nor silence in these clips, so a byte that render leaves
    // unwritten shows in the comparison.
    std::vector<std::uint8_t> out(bytes, 0xEE);
    clip.render(out.data(), out.size());
    return out;
}

} // namespace

class TestClipCursor final : public QObject
{
    Q_OBJECT

private slots:
    void silentUntilAsked()
    {
        ClipCursor clip = makeClip();
        QCOMPARE(pull(clip, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
        QVERIFY(!clip.sounding());
    }

    void playsToTheEndThenSilence()
    {
        ClipCursor clip = makeClip();
        clip.requestPlay();
        QCOMPARE(pull(clip, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
        QVERIFY(clip.sounding());
        // Six frames are left, so a pull of eight crosses the end: 5 to 10, then two bytes of
        // silence in the same buffer.
        QCOMPARE(pull(clip, 8), (std::vector<std::uint8_t>{5, 6, 7, 8, 9, 10, 0, 0}));
        QVERIFY(!clip.sounding());
        QCOMPARE(clip.positionFrames(), clip.lengthFrames());
    }

    void pressWhileSoundingContinues()
    {
        ClipCursor clip = makeClip();
        clip.requestPlay();
        pull(clip, 4);
        // Requests made while the clip sounds leave the position alone: frames 1 to 4 are gone and
        // the next pull begins at 5.
        clip.requestPlay();
        clip.requestPlay();
        QCOMPARE(pull(clip, 3), (std::vector<std::uint8_t>{5, 6, 7}));
    }

    void pressAfterTheEndRestarts()
    {
        ClipCursor clip = makeClip();
        clip.requestPlay();
        pull(clip, 16);
        clip.requestPlay();
        QCOMPARE(pull(clip, 2), (std::vector<std::uint8_t>{1, 2}));
    }

    void finishedClipStartsAfreshOnTheNextRequest()
    {
        ClipCursor clip = makeClip();
        clip.requestPlay();
        pull(clip, 4);
        // Stops at frame 4 of 10; the next request must begin at 1, not resume at 5.
        clip.finish();
        QVERIFY(!clip.sounding());
        QCOMPARE(pull(clip, 2), (std::vector<std::uint8_t>{0, 0}));
        clip.requestPlay();
        QCOMPARE(pull(clip, 2), (std::vector<std::uint8_t>{1, 2}));
    }

    void partialFramesAreNeverHandedOut()
    {
        std::vector<std::uint8_t> samples{1, 1, 2, 2, 3}; // two 2-byte frames and a stray byte
        // Five bytes at two a frame give two whole frames, and the stray 3 is dropped. The seven
        // bytes asked for become four of samples and three of silence.
        ClipCursor clip(std::move(samples), 2, 0x80);
        clip.requestPlay();
        std::vector<std::uint8_t> out(7, 0xEE);
        clip.render(out.data(), out.size());
        QCOMPARE(out, (std::vector<std::uint8_t>{1, 1, 2, 2, 0x80, 0x80, 0x80}));
        QCOMPARE(clip.lengthFrames(), std::size_t(2));
    }

    void emptyClipStaysSilent()
    {
        ClipCursor clip({}, 2, 0);
        clip.requestPlay();
        std::vector<std::uint8_t> out(4, 0xEE);
        clip.render(out.data(), out.size());
        QCOMPARE(out, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    }
};

QTEST_GUILESS_MAIN(TestClipCursor)
#include "tst_clipcursor.moc"
