// The stream fed to a real sound server, started around this program by with_sound_server.py.
#include "sound/serveroutput.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;

namespace {

const SoundFormat Format{SampleFormat::Signed16, 22050, 1};

// A tenth of a second of a 440 Hz tone.
std::vector<std::uint8_t> tone()
{
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < Format.frequency / 10; ++i) {
        const auto value = std::int16_t(8000 * std::sin(2 * M_PI * 440 * i / Format.frequency));
        samples.push_back(std::uint8_t(value & 0xff));
        samples.push_back(std::uint8_t((value >> 8) & 0xff));
    }
    return samples;
}

// Serves the server until it has had nothing to say for a tenth of a second.
void settle(ServerOutput &output)
{
    QElapsedTimer timer;
    for (int i = 0; i < 50; ++i) {
        timer.start();
        output.serveFor(100ms);
        if (timer.elapsed() >= 90)
            return;
    }
}

} // namespace

class TestServerOutput final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("POMU_SOUND_SERVER"))
            QSKIP("needs a sound server of its own: run through with_sound_server.py");
        qunsetenv("SDL_AUDIODRIVER"); // set for every test program; it would pass servers by
    }

    // The output's thread looks for keys, then serves the server until woken. A key that lands
    // between the two must end the serving at once; a stream paused after a quiet while would
    // otherwise sleep on and the key stay silent. Once used, the wake-up is gone: the next
    // serving waits again instead of spinning.
    void wakeUpBeforeServingIsKept_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("running") << false;
        QTest::newRow("paused after a quiet while") << true;
    }

    void wakeUpBeforeServingIsKept()
    {
        QFETCH(bool, paused);
        ClipCursor cursor(tone(), std::size_t(Format.frameBytes()), Format.silence());
        const std::unique_ptr<ServerOutput> output =
            openServerOutput(cursor, Format, QByteArrayLiteral("tst_serveroutput"), 2s);
        QVERIFY(output);
        if (paused)
            output->pause();
        settle(*output);

        output->wake();
        QElapsedTimer timer;
        timer.start();
        output->serveFor(3s);
        QVERIFY2(
            timer.elapsed() < 100,
            qPrintable(
                QStringLiteral("woken before serving, it served for %1 ms").arg(timer.elapsed())));
        if (paused) {
            timer.restart();
            output->serveFor(300ms);
            QVERIFY2(timer.elapsed() >= 250, "a used wake-up woke it again");
        }
        QVERIFY(!output->lost());
    }
};

QTEST_GUILESS_MAIN(TestServerOutput)
#include "tst_serveroutput.moc"
