// The stream fed to a real sound server, started around this program by with_sound_server.py.
#include "sound/serveroutputs.h"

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

enum class Protocol { PulseAudio, PipeWire };

std::unique_ptr<AudioOutput> openOutput(Protocol protocol, ClipCursor &cursor)
{
    const QByteArray name = QByteArrayLiteral("tst_serveroutput");
    return protocol == Protocol::PulseAudio ? openPulseOutput(cursor, Format, name, 2s, true).output
                                            : openPipeWireOutput(cursor, Format, name, 2s).output;
}

// Serves the server until it has had nothing to say for a tenth of a second.
void settle(AudioOutput &output)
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

Q_DECLARE_METATYPE(Protocol)

class TestServerOutput final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("POMU_SOUND_SERVER"))
            QSKIP("needs a sound server of its own: run through with_sound_server.py");
    }

    // The output's thread looks for keys, then serves the server until woken. A key that lands
    // between the two must end the serving at once; a stream paused after a quiet while would
    // otherwise sleep on and the key stay silent. Once used, the wake-up is gone: the next
    // serving waits again instead of spinning.
    void wakeUpBeforeServingIsKept_data()
    {
        QTest::addColumn<Protocol>("protocol");
        QTest::addColumn<bool>("paused");
        const bool pipeWire = qgetenv("POMU_SOUND_SERVER") == "pipewire";
        for (const bool paused : {false, true}) {
            const char *state = paused ? "paused after a quiet while" : "running";
            QTest::addRow("%s, %s", pipeWire ? "PipeWire's PulseAudio layer" : "PulseAudio", state)
                << Protocol::PulseAudio << paused;
            if (pipeWire)
                QTest::addRow("PipeWire, %s", state) << Protocol::PipeWire << paused;
        }
    }

    void wakeUpBeforeServingIsKept()
    {
        QFETCH(Protocol, protocol);
        QFETCH(bool, paused);
        ClipCursor cursor(tone(), std::size_t(Format.frameBytes()), Format.silence());
        const std::unique_ptr<AudioOutput> output = openOutput(protocol, cursor);
        QVERIFY(output);
        QVERIFY(output->hasEvents());
        if (paused) {
            output->pause();
            QCOMPARE(output->state(), AudioOutput::State::Paused);
        }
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
        OutputObservation seen;
        output->observe(seen);
        QVERIFY(seen.reportsPlaying);
    }
};

QTEST_GUILESS_MAIN(TestServerOutput)
#include "tst_serveroutput.moc"
