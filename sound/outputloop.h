#pragma once

#include "sound/audiooutput.h"
#include "sound/playerstate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The sound output's own thread: it opens the output, hands it each key, and closes or pauses it
// after a quiet while, each as decideOutput() says from what the output reports. A sound server
// that hangs therefore never stalls the keys, and opening it never delays the first window.
//
// Shared with the thread, which may outlive its owner when a sound server hangs at exit.
class OutputLoop final : public std::enable_shared_from_this<OutputLoop>
{
public:
    // Called on the output's thread whenever it needs an output; null when none opens now.
    using Opener = std::function<std::unique_ptr<AudioOutput>()>;

    explicit OutputLoop(std::unique_ptr<PlayerState> player);
    ~OutputLoop();
    OutputLoop(const OutputLoop &) = delete;
    OutputLoop &operator=(const OutputLoop &) = delete;

    PlayerState &player() { return *m_player; }
    const PlayerState &player() const { return *m_player; }

    // Starts the thread, which opens an output at once, ready for the first key; later calls do
    // nothing. `open` is used on that thread only.
    void start(Opener open);
    bool started() const;

    // Any thread, never waits: the player has been asked to play something.
    void key();

    // Closes the output and ends the thread, waiting at most `bound` for it. False when it is
    // still inside a sound library after that.
    bool stop(std::chrono::milliseconds bound);
    // After a stop() that failed: the thread is left to end on its own, keeping this alive.
    void detach();

    // An output is running, or paused and ready to run at once.
    bool hasOutput() const { return m_hasOutput; }
    int bufferFrames() const { return m_bufferFrames; }

private:
    using Clock = std::chrono::steady_clock;

    void run();
    void step(bool key, Clock::time_point keyAt);
    void setOutput(std::unique_ptr<AudioOutput> opened);
    void openAndPlay();

    const std::unique_ptr<PlayerState> m_player;
    Opener m_open; // the output's thread only
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;                    // under m_mutex
    bool m_keyPending = false;                  // under m_mutex
    bool m_finished = false;                    // under m_mutex
    Clock::time_point m_lastKey = Clock::now(); // under m_mutex
    // The output's thread sets it under m_mutex; key() and stop() wake it under m_mutex.
    std::unique_ptr<AudioOutput> m_output;

    std::atomic<bool> m_hasOutput{false};
    std::atomic<int> m_bufferFrames{0};
};
