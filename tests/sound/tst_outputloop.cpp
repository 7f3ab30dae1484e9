// The output's thread with a stand-in output: a key after the output has paused or closed for
// quiet runs it again, whether the thread then sleeps in the output's own event wait (the sound
// servers' streams) or in its own (SDL's device).
#include "sound/outputloop.h"
#include "sound/outputpolicy.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Keeps its stream when quiet (paused) if it has events of its own, else closes; its event wait
// ends only on wake() or after its time, as a sound server's main loop does.
class StandInOutput final : public AudioOutput
{
public:
    explicit StandInOutput(bool events) : m_events(events) {}

    const char *name() const override { return "stand-in"; }
    State state() const override { return m_state; }
    void observe(OutputObservation &seen) const override
    {
        seen.reportsPlaying = true;
        seen.reportsLoss = true;
    }
    void play() override
    {
        m_state = State::Running;
        ++plays;
    }
    void closeOrPause() override
    {
        m_state = m_events ? State::Paused : State::Closed;
        ++quiets;
    }
    bool hasEvents() const override { return m_events; }
    void serveFor(std::chrono::milliseconds wait) override
    {
        std::unique_lock lock(m_mutex);
        const auto woken = [this] { return std::exchange(m_woken, false); };
        if (wait.count() < 0)
            m_wake.wait(lock, woken);
        else
            m_wake.wait_for(lock, wait, woken);
    }
    void wake() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_wake.notify_one();
    }
    int bufferFrames() const override { return 64; }

    std::atomic<int> plays{0};
    std::atomic<int> quiets{0};

private:
    const bool m_events;
    std::atomic<State> m_state{State::Closed};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
};

template <typename Condition> bool within(std::chrono::milliseconds timeout, Condition condition)
{
    for (QDeadlineTimer deadline(timeout); !deadline.hasExpired(); QThread::msleep(1)) {
        if (condition())
            return true;
    }
    return condition();
}

} // namespace

class TestOutputLoop final : public QObject
{
    Q_OBJECT

private slots:
    void keyAfterAQuietWhileRunsTheOutput_data()
    {
        QTest::addColumn<bool>("events");
        QTest::newRow("paused, waiting in its own events") << true;
        QTest::newRow("closed, waiting for a key") << false;
    }

    void keyAfterAQuietWhileRunsTheOutput()
    {
        QFETCH(bool, events);
        auto *output = new StandInOutput(events);
        auto loop = std::make_shared<OutputLoop>(
            std::make_unique<PlayerState>(std::vector<std::uint8_t>(64, 0), 2, 0));
        std::atomic<bool> opened{false};
        loop->start([&]() -> std::unique_ptr<AudioOutput> {
            if (opened.exchange(true))
                return nullptr; // the stand-in is the only output there is
            return std::unique_ptr<AudioOutput>(output);
        });
        QVERIFY(within(1s, [&] { return output->plays == 1; }));
        QVERIFY(within(OutputPolicy::IdleClose + 2 * OutputPolicy::CheckEvery + 1s,
                       [&] { return output->quiets == 1; }));
        // Past the quiet time, well asleep.
        QThread::msleep(500);

        for (int key = 2; key <= 3; ++key) {
            loop->player().requestPlay();
            loop->key();
            QVERIFY2(within(1s, [&] { return output->plays == key; }),
                     "the key after a quiet while stayed silent");
        }
        QVERIFY(loop->stop(2s));
    }
};

QTEST_GUILESS_MAIN(TestOutputLoop)
#include "tst_outputloop.moc"
