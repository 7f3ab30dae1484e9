// The sound output's life on SDL's silent dummy driver: opened off the caller's thread, stopped
// when quiet, opened again by the next key; and a driver that cannot play at all.
#include "sound/outputpolicy.h"
#include "sound/soundengine.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QTest>
#include <QThread>

using namespace std::chrono_literals;

namespace {

// Looks at `condition` every half millisecond, so that a state the output's thread passes
// through in a fraction of a second is seen.
template <typename Condition>
bool seenWithin(std::chrono::milliseconds timeout, Condition condition)
{
    for (QDeadlineTimer deadline(timeout); !deadline.hasExpired(); QThread::usleep(500)) {
        if (condition())
            return true;
    }
    return condition();
}

std::unique_ptr<SoundEngine> loadEngine()
{
    QString error;
    auto engine = SoundEngine::load(QStringLiteral(POMU_SOUND_WAV), &error);
    if (!engine)
        qFatal("cannot load the clip: %s", qPrintable(error));
    return engine;
}

} // namespace

class TestSoundOutput final : public QObject
{
    Q_OBJECT

private slots:
    void opensOffTheCallersThreadAndStopsWhenQuiet()
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        auto engine = loadEngine();
        QElapsedTimer timer;
        timer.start();
        engine->startOutput();
        QVERIFY2(timer.elapsed() < 50, "starting the output waited for the device");
        QTRY_VERIFY(engine->hasOutput());
        QVERIFY(engine->outputBufferFrames() > 0);

        engine->play();
        QTRY_VERIFY(engine->player().positionFrames() > 0);
        QTRY_COMPARE(engine->player().positionFrames(), engine->player().lengthFrames());

        // Quiet for a while: the output stops, so nothing wakes every few milliseconds.
        QTRY_VERIFY_WITH_TIMEOUT(!engine->hasOutput(), int(OutputPolicy::IdleClose.count()) + 2000);

        // The next key opens it again and the clip plays once more from its start: the player,
        // at the clip's end since the last play, is seen back inside the clip.
        const PlayerState &player = engine->player();
        QCOMPARE(player.positionFrames(), player.lengthFrames());
        engine->play();
        QVERIFY2(seenWithin(5s, [&] { return player.positionFrames() < player.lengthFrames(); }),
                 "the clip did not start again");
        QVERIFY(engine->hasOutput());
        QTRY_COMPARE(player.positionFrames(), player.lengthFrames());
    }

    void withoutAnyOutputKeysStaySilentAndNeverWait()
    {
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        auto engine = loadEngine();
        engine->startOutput();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 100; ++i)
            engine->play();
        QVERIFY2(timer.elapsed() < 50, "a key waited for the output");
        // The thread, done with its failed attempts, ends at once.
        QVERIFY(engine->stopOutput(1s));
        QVERIFY(!engine->hasOutput());
    }

    // Clips added in another format than the key sound's, played one after the other: the second
    // cuts the first at once, and the key sound comes back as before.
    void anotherClipCutsTheOneSounding()
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        auto engine = loadEngine();
        const PlayerState &player = engine->player();
        // A second of a low hum and a tenth of a second of a higher tone, 16-bit mono at 16 kHz.
        const SoundFormat voice{SampleFormat::Signed16, 16000, 1};
        const auto tone = [&](double seconds, int period) {
            std::vector<std::uint8_t> samples;
            for (int i = 0; i < int(seconds * voice.frequency); ++i) {
                const auto value = std::int16_t(i % period < period / 2 ? 4000 : -4000);
                samples.push_back(std::uint8_t(value & 0xff));
                samples.push_back(std::uint8_t((value >> 8) & 0xff));
            }
            return samples;
        };
        const int a = engine->addClip(voice, tone(1.0, 160));
        const int b = engine->addClip(voice, tone(0.1, 40));
        QVERIFY(a > SoundEngine::KeySound);
        QVERIFY(b > a);
        // Converted to the key sound's rate once, when added.
        const auto framesAt = [&](double seconds) {
            return std::size_t(seconds * engine->format().frequency + 0.5);
        };
        QCOMPARE(player.clip(a).size() / std::size_t(engine->format().frameBytes()), framesAt(1.0));

        engine->play(a);
        QVERIFY(seenWithin(5s, [&] { return player.currentClip() == a && player.sounding(); }));
        QTest::qWait(100);
        QVERIFY(player.currentClip() == a && player.sounding());
        QElapsedTimer timer;
        timer.start();
        engine->play(b);
        QVERIFY(seenWithin(1s, [&] { return player.currentClip() == b; }));
        const qint64 cutAfter = timer.elapsed();
        qInfo("B started %lld ms after it was asked for", cutAfter);
        QVERIFY2(cutAfter < 300, "B waited for A");
        QTRY_VERIFY(!player.sounding());
        QCOMPARE(player.currentClip(), b);

        engine->play();
        QVERIFY(seenWithin(1s, [&] { return player.currentClip() == SoundEngine::KeySound; }));
        QCOMPARE(engine->addClip(SoundFormat{SampleFormat::Signed16, 16000, 0}, tone(0.1, 40)), -1);
        QCOMPARE(engine->addClip(voice, {}), -1);
        QCOMPARE(engine->addClip(voice, tone(11.0, 40)), -1);
    }

    // The log says what was chosen and that the output cannot open, once, however many keys try.
    void decisionsAreLoggedOnceNotPerKey()
    {
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        static QMutex mutex;
        static QStringList logged;
        QLoggingCategory::setFilterRules(QStringLiteral("pomupochi.sound.info=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &text) {
                if (qstrcmp(context.category, "pomupochi.sound") == 0) {
                    const QMutexLocker lock(&mutex);
                    logged += text;
                }
            });
        {
            auto engine = loadEngine();
            for (int i = 0; i < 20; ++i) {
                engine->play();
                QThread::msleep(10);
            }
            QVERIFY(engine->stopOutput(1s));
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules({});
        const QMutexLocker lock(&mutex);
        QCOMPARE(logged.filter(QStringLiteral("SDL_AUDIODRIVER")).size(), 1);
        QCOMPARE(logged.filter(QStringLiteral("cannot open")).size(), 1);
        QCOMPARE(logged.size(), 2);
    }

    void endsPromptlyWhileSounding()
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        QElapsedTimer timer;
        {
            auto engine = loadEngine();
            engine->startOutput();
            QTRY_VERIFY(engine->hasOutput());
            engine->play();
            timer.start();
        }
        QVERIFY2(timer.elapsed() < 1000, "closing the output held up the exit");
    }
};

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
