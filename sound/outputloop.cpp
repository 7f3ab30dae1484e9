/*
 * Runs the sound output on a thread of its own. key() and stop() set flags under m_mutex and wake
 * that thread; run() hands each wake to step(), which gathers what the output reports, asks
 * decideOutput() and carries out the answer. Only the output's thread replaces m_output, under the
 * mutex, so it may read the pointer unlocked, while key() and stop() need the lock to reach it.
 * The owner calls start(), later stop(), and detach() if that returns false.
 */
#include "sound/outputloop.h"

#include "sound/logging.h"
#include "sound/outputpolicy.h"

#include <utility>

namespace {

std::chrono::milliseconds since(std::chrono::steady_clock::time_point then)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 then);
}

} // namespace

OutputLoop::OutputLoop(std::unique_ptr<PlayerState> player) : m_player(std::move(player)) {}

// Destroying a std::thread that is still joinable terminates the program, and a thread cannot join
// itself.
OutputLoop::~OutputLoop()
{
    // Joined or detached by the owner; the last share may be the thread's own, ending now.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
}

void OutputLoop::start(Opener open)
{
    if (m_thread.joinable())
        return;
    m_open = std::move(open);
    // The captured share keeps this object alive until run() returns, so a shared_ptr must already
    // own it when start() is called.
    m_thread = std::thread([loop = shared_from_this()] { loop->run(); });
}

bool OutputLoop::started() const
{
    return m_thread.joinable();
}

void OutputLoop::key()
{
    {
        const std::lock_guard lock(m_mutex);
        m_keyPending = true;
        m_lastKey = Clock::now();
        // Both signals are needed: an output with events waits in serveFor(), which m_wake does
        // not reach. The lock keeps setOutput() from taking the output away during the call.
        if (m_output)
            m_output->wake();
    }
    m_wake.notify_one();
}

bool OutputLoop::stop(std::chrono::milliseconds bound)
{
    if (!m_thread.joinable())
        return true;
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    if (m_output)
        m_output->wake();
    m_wake.notify_all();
    if (!m_wake.wait_for(lock, bound, [this] { return m_finished; }))
        return false;
    // m_finished is set after the output has been closed, so this join no longer waits for a sound
    // library.
    lock.unlock();
    m_thread.join();
    return true;
}

void OutputLoop::detach()
{
    if (m_thread.joinable())
        m_thread.detach();
}

void OutputLoop::run()
{
    std::unique_lock lock(m_mutex);
    m_keyPending = true; // the output is made ready for the first key
    m_lastKey = Clock::now();
    while (!m_stopping) {
        // Keys that came during one step are merged into a single one, timed by the latest.
        const bool key = std::exchange(m_keyPending, false);
        const Clock::time_point keyAt = m_lastKey;
        // step() may block inside a sound library; key() must not wait for it.
        lock.unlock();
        step(key, keyAt);
        lock.lock();
        // A notification sent during step() found nobody waiting, so the flags are checked before
        // any wait.
        if (m_stopping || m_keyPending)
            continue;
        // A running output is looked at every so often; a closed or paused one only when a key
        // comes or, for one with events of its own, when its server says something.
        const bool running = m_output && m_output->state() == AudioOutput::State::Running;
        if (m_output && m_output->hasEvents()) {
            lock.unlock();
            m_output->serveFor(running ? OutputPolicy::CheckEvery : std::chrono::milliseconds(-1));
            lock.lock();
        } else if (running) {
            m_wake.wait_for(lock, OutputPolicy::CheckEvery,
                            [this] { return m_stopping || m_keyPending; });
        } else {
            m_wake.wait(lock, [this] { return m_stopping || m_keyPending; });
        }
    }
    // setOutput() locks the same non-recursive mutex and would deadlock if it were still held.
    lock.unlock();
    setOutput(nullptr);
    m_hasOutput = false;
    lock.lock();
    m_finished = true;
    m_wake.notify_all();
}

void OutputLoop::step(bool key, Clock::time_point keyAt)
{
    OutputObservation seen;
    seen.key = key;
    seen.sounding = m_player->sounding();
    seen.sinceKey = since(keyAt);
    if (m_output) {
        const AudioOutput::State state = m_output->state();
        seen.open = state == AudioOutput::State::Running;
        seen.held = state == AudioOutput::State::Paused;
        m_output->observe(seen);
    }
    const OutputDecision next = decideOutput(seen);
    // The cases that use m_output unchecked rely on decideOutput() choosing them only while there
    // is an output.
    switch (next.step) {
    case OutputStep::WaitForKey:
        break;
    case OutputStep::Keep:
        if (key)
            m_output->play();
        break;
    case OutputStep::Open:
        openAndPlay(); // if that fails, the press stays silent
        break;
    case OutputStep::CloseQuiet:
        m_output->closeOrPause();
        qCInfo(lcSound, "%s: %s after %lld ms without a key", m_output->name(),
               m_output->state() == AudioOutput::State::Paused ? "paused" : "closed",
               qlonglong(seen.sinceKey.count()));
        break;
    case OutputStep::CloseLost:
    case OutputStep::ReopenLost:
        qCInfo(lcSound, "%s was lost%s", m_output->name(),
               next.step == OutputStep::ReopenLost ? "; opening it afresh for a key" : "");
        // The output goes first, so that nothing still pulls samples when finish() moves the clip
        // to its end.
        setOutput(nullptr);
        m_player->finish(); // cut off by the loss: the next key plays it afresh
        if (next.step == OutputStep::ReopenLost)
            openAndPlay();
        break;
    }
    if (next.shutDownAudio && m_output)
        m_output->shutDownDriver();
    m_hasOutput = m_output && m_output->state() != AudioOutput::State::Closed;
    // 0 means not known, so the last known size stays.
    if (m_output && m_output->bufferFrames() > 0)
        m_bufferFrames = m_output->bufferFrames();
}

void OutputLoop::openAndPlay()
{
    // An output closed for quiet is still held here, and play() runs it again; m_open is called
    // only when none is held, as at the start or after a loss.
    if (!m_output)
        setOutput(m_open());
    if (m_output)
        m_output->play();
}

void OutputLoop::setOutput(std::unique_ptr<AudioOutput> opened)
{
    std::unique_ptr<AudioOutput> old;
    {
        const std::lock_guard lock(m_mutex);
        old = std::exchange(m_output, std::move(opened));
    }
    // Closed outside the lock: a sound server may take its time letting go.
}
