// The outputs' streams on a real sound server, started around this program by
// with_sound_server.py, and what the server's sink then plays.
#include "sound/outputs/serveroutputs.h"
#include "sound/soundengine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>

using namespace std::chrono_literals;

namespace {

const SoundFormat Format{SampleFormat::Signed16, 22050, 1};

// A sine tone, 16-bit mono at `rate`; `level` of full scale.
std::vector<std::uint8_t> tone(int rate, double seconds, double hz, double level)
{
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < int(seconds * rate); ++i) {
        const auto value = std::int16_t(32767 * level * std::sin(2 * M_PI * hz * i / rate));
        samples.push_back(std::uint8_t(value & 0xff));
        samples.push_back(std::uint8_t((value >> 8) & 0xff));
    }
    return samples;
}

// What the sink plays, 16-bit mono at RecordRate.
constexpr int RecordRate = 48000;

class Recording final
{
public:
    Recording()
    {
        m_process.start(QStringLiteral("parecord"),
                        {QStringLiteral("--device=") + qEnvironmentVariable("POMU_SOUND_MONITOR"),
                         QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                         QStringLiteral("--rate=%1").arg(RecordRate),
                         QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10"),
                         m_folder.filePath(QStringLiteral("heard"))});
    }
    ~Recording()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool started() { return m_folder.isValid() && m_process.waitForStarted(); }

    // Samples have come in: the sink runs and what it plays from now on is recorded.
    bool receives() const
    {
        return QFileInfo(m_folder.filePath(QStringLiteral("heard"))).size() > 0;
    }

    std::vector<std::int16_t> stop()
    {
        m_process.terminate();
        m_process.waitForFinished();
        QFile file(m_folder.filePath(QStringLiteral("heard")));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        std::vector<std::int16_t> samples(std::size_t(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

// The first sample from `from` on louder than `level` of full scale, or -1.
qsizetype onset(const std::vector<std::int16_t> &samples, qsizetype from, double level)
{
    for (auto i = std::size_t(std::max<qsizetype>(from, 0)); i < samples.size(); ++i) {
        if (std::abs(samples[i]) > level * 32767)
            return qsizetype(i);
    }
    return -1;
}

enum class Protocol { PulseAudio, PipeWire };

std::unique_ptr<AudioOutput> openOutput(Protocol protocol, PlayerState &player)
{
    const QByteArray name = QByteArrayLiteral("tst_serveroutput");
    return protocol == Protocol::PulseAudio ? openPulseOutput(player, Format, name, 2s, true).output
                                            : openPipeWireOutput(player, Format, name, 2s).output;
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

// The latency that the server's graph holds for this test's stream, as pw-dump shows it.
QString streamLatency()
{
    QProcess dump;
    dump.start(QStringLiteral("pw-dump"), {});
    if (!dump.waitForFinished(10000))
        return QStringLiteral("(pw-dump did not answer)");
    const QJsonArray objects = QJsonDocument::fromJson(dump.readAllStandardOutput()).array();
    for (const QJsonValue &object : objects) {
        const QJsonObject props = object[QLatin1String("info")][QLatin1String("props")].toObject();
        if (props[QLatin1String("media.class")].toString() ==
                QLatin1String("Stream/Output/Audio") &&
            props[QLatin1String("application.name")].toString() ==
                QLatin1String("tst_serveroutput"))
            return props[QLatin1String("node.latency")].toString();
    }
    return QStringLiteral("(no stream)");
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
        PlayerState player(tone(Format.frequency, 0.1, 440, 0.25), std::size_t(Format.frameBytes()),
                           Format.silence());
        const std::unique_ptr<AudioOutput> output = openOutput(protocol, player);
        QVERIFY(output);
        QVERIFY(output->hasEvents());
        if (paused) {
            output->closeOrPause();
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

    // PipeWire's stream runs long cycles while keys come in a rush, and short ones again as soon
    // as the rush is over, ready for a key after the pause.
    void pipeWireCyclesFollowTheKeys()
    {
        if (qgetenv("POMU_SOUND_SERVER") != "pipewire")
            QSKIP("PipeWire's own stream only");
        PlayerState player(tone(Format.frequency, 0.2, 440, 0.25), std::size_t(Format.frameBytes()),
                           Format.silence());
        const std::unique_ptr<AudioOutput> output = openOutput(Protocol::PipeWire, player);
        QVERIFY(output);
        settle(*output);
        const QString calm = streamLatency();
        QCOMPARE(calm, QStringLiteral("128/48000"));
        const int calmFrames = output->bufferFrames();

        for (int key = 0; key < KeyRush::Keys; ++key) {
            output->play();
            output->serveFor(20ms);
        }
        QTRY_COMPARE(streamLatency(), QStringLiteral("512/48000"));
        QCOMPARE(output->bufferFrames(), 512 * Format.frequency / 48000);

        // Nothing but the server's own news from here on: the rush ends on its own.
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 300)
            output->serveFor(100ms);
        QCOMPARE(output->bufferFrames(), calmFrames);
        QTRY_COMPARE(streamLatency(), calm);
    }

    // Through the output the program picks: a quiet second-long clip A, then 0.2 s later a loud
    // tenth of a second of clip B, each in a format of its own. B is heard at once, and nothing of
    // A after it: on PulseAudio, A was written ahead into the server's queue, and B must cover
    // what was left of it.
    void anotherClipCutsTheOneSounding()
    {
        QString error;
        const std::unique_ptr<SoundEngine> engine =
            SoundEngine::load(QStringLiteral(POMU_SOUND_WAV), &error);
        QVERIFY2(engine, qPrintable(error));
        const int a =
            engine->addClip({SampleFormat::Signed16, 16000, 1}, tone(16000, 1.0, 440, 0.1));
        const int b =
            engine->addClip({SampleFormat::Signed16, 48000, 1}, tone(48000, 0.1, 1000, 0.6));
        QVERIFY(a > 0 && b > 0);

        qunsetenv("SDL_AUDIODRIVER"); // set for every test program: it would pass the server by
        Recording recording;
        QVERIFY(recording.started());
        engine->startOutput();
        QTRY_VERIFY(engine->hasOutput());
        // A null sink with nothing to play is suspended, and a server may take a while to wake it
        // and its recording.
        QTRY_VERIFY_WITH_TIMEOUT(recording.receives(), 5000);
        engine->play(a);
        QThread::msleep(200);
        engine->play(b);
        QThread::msleep(1500);
        const std::vector<std::int16_t> heard = recording.stop();

        const qsizetype heardA = onset(heard, 0, 0.05);
        QVERIFY2(heardA >= 0, "A was not heard");
        const qsizetype heardB = onset(heard, heardA, 0.4);
        QVERIFY2(heardB >= 0, "B was not heard");
        const double apart = double(heardB - heardA) / RecordRate;
        qInfo("B heard %.0f ms after A (asked for 200 ms after it)", apart * 1000);
        QVERIFY2(apart < 0.5, "B waited for A to end");
        // From B's end to well past where A would have ended.
        const qsizetype afterB = heardB + RecordRate / 10 + RecordRate / 50;
        const qsizetype aWouldEnd = heardA + RecordRate + RecordRate / 10;
        QVERIFY2(qsizetype(heard.size()) > aWouldEnd, "the recording is too short");
        const qsizetype tail = onset(heard, afterB, 0.02);
        QVERIFY2(tail < 0 || tail > aWouldEnd,
                 qPrintable(QStringLiteral("A heard again %1 ms after B began")
                                .arg(double(tail - heardB) * 1000 / RecordRate)));
    }
};

QTEST_GUILESS_MAIN(TestServerOutput)
#include "tst_serveroutput.moc"
