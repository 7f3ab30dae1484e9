// The sound output's life on SDL's silent dummy driver: opened off the caller's thread, stopped
// when quiet, opened again by the next key; and a driver that cannot play at all.
#include "sound/outputpolicy.h"
#include "sound/soundclip.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

std::unique_ptr<SoundClip> loadClip()
{
    QString error;
    auto clip = SoundClip::load(QStringLiteral(POMU_SOUND_WAV), &error);
    if (!clip)
        qFatal("cannot load the clip: %s", qPrintable(error));
    return clip;
}

} // namespace

class TestSoundOutput final : public QObject
{
    Q_OBJECT

private slots:
    void opensOffTheCallersThreadAndStopsWhenQuiet()
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        auto clip = loadClip();
        QElapsedTimer timer;
        timer.start();
        clip->startOutput();
        QVERIFY2(timer.elapsed() < 50, "starting the output waited for the device");
        QTRY_VERIFY(clip->hasOutput());
        QVERIFY(clip->outputBufferFrames() > 0);

        clip->play();
        QTRY_VERIFY(clip->cursor().positionFrames() > 0);
        QTRY_COMPARE(clip->cursor().positionFrames(), clip->cursor().lengthFrames());

        // Quiet for a while: the output stops, so nothing wakes every few milliseconds.
        QTRY_VERIFY_WITH_TIMEOUT(!clip->hasOutput(), int(OutputPolicy::IdleClose.count()) + 2000);

        // The next key opens it again and the clip plays from its start.
        clip->play();
        QTRY_VERIFY(clip->hasOutput());
        QTRY_VERIFY(clip->cursor().sounding() ||
                    clip->cursor().positionFrames() == clip->cursor().lengthFrames());
        QTRY_COMPARE(clip->cursor().positionFrames(), clip->cursor().lengthFrames());
    }

    void withoutAnyOutputKeysStaySilentAndNeverWait()
    {
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        auto clip = loadClip();
        clip->startOutput();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 100; ++i)
            clip->play();
        QVERIFY2(timer.elapsed() < 50, "a key waited for the output");
        QTest::qWait(300);
        QVERIFY(!clip->hasOutput());
        QVERIFY(!clip->cursor().sounding());
        QCOMPARE(clip->cursor().positionFrames(), std::size_t(0));
    }

    void endsPromptlyWhileSounding()
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        QElapsedTimer timer;
        {
            auto clip = loadClip();
            clip->startOutput();
            QTRY_VERIFY(clip->hasOutput());
            clip->play();
            timer.start();
        }
        QVERIFY2(timer.elapsed() < 1000, "closing the output held up the exit");
    }
};

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
