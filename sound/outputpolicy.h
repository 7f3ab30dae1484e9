#pragma once

#include <chrono>

// What the sound output's thread does next, decided from what it has just seen. Kept apart from
// the thread, the clock and the sound library so that every case can be tried in a table.
//
// The output runs while keys come (writing silence between plays, so every press sounds at
// once), is closed or paused after a few quiet seconds (a running output keeps the program and
// the sound server waking hundreds of times a second), and runs again on the next key. An output
// that was lost (server restarted or hung, device removed) is closed, and opened afresh by the
// next key.
namespace OutputPolicy {

using std::chrono::milliseconds;

// Quiet time after which the output is closed.
inline constexpr milliseconds IdleClose{3000};
// How often the thread looks at an open output while no key comes. A closed output is not
// looked at at all: the thread sleeps until the next key.
inline constexpr milliseconds CheckEvery{500};
// An open output whose callback has not been asked for sound for this long is lost. Most
// drivers say so themselves; PipeWire's own driver just stops calling. Long enough for a new
// stream that a sound server starts late (a second or so on some).
inline constexpr milliseconds SilentCallback{3000};
// A key that finds the callback of a running output silent for this long (many times any
// buffer) treats the output as lost at once, so that the key is heard if the server is back:
// PipeWire's own driver does not say when its server goes away.
inline constexpr milliseconds StalledOnKey{250};

} // namespace OutputPolicy

struct OutputObservation final
{
    bool open = false; // an output is open and running
    bool held = false; // an output is paused after a quiet while, its stream kept
    bool key = false;  // a key came since the last decision
    // The open output's driver says it plays; of a held one, its server that the stream is there.
    bool reportsPlaying = false;
    // The output says itself when it is lost (a sound server's stream): how long its callback has
    // been silent says nothing then.
    bool reportsLoss = false;
    bool callbackRan = false; // its callback has been asked for sound since it was opened
    bool sounding = false;    // the clip is still being handed out
    bool driverPolls = false; // the sound library's driver polls for devices while initialised
    std::chrono::milliseconds sinceKey{0};  // since the last key (or the thread's start)
    std::chrono::milliseconds sinceFill{0}; // since the callback last ran, or the output opened
};

enum class OutputStep {
    WaitForKey, // closed or held, and nothing to do: sleep until a key
    Open,       // closed or held, and a key came: open it, or run the held one again
    Keep,       // open and fine: look again after CheckEvery
    CloseQuiet, // open, fine, but nobody pressed for IdleClose and the clip has ended
    CloseLost,  // open or held but lost; the clip it was playing counts as ended
    ReopenLost, // lost, and a key came: close, and open afresh for it
};

struct OutputDecision final
{
    OutputStep step = OutputStep::WaitForKey;
    // After closing without opening again: shut the sound library's audio part down, so that a
    // driver that polls for devices stops waking the program.
    bool shutDownAudio = false;

    friend bool operator==(const OutputDecision &, const OutputDecision &) = default;
};

OutputDecision decideOutput(const OutputObservation &seen);

// Whether keys come in a rush, a baby mashing: each press then cuts the sound of the one before,
// and a sound server's stream may run cycles four times as long, waking the program and the
// server a quarter as often, for about 10 ms more between a key and its sound that nobody can
// tell apart in the rush. A key after a pause finds short cycles again.
class KeyRush final
{
public:
    using Clock = std::chrono::steady_clock;

    // Keys at most this far apart are a rush, once this many have come in a row.
    static constexpr std::chrono::milliseconds Gap{100};
    static constexpr int Keys = 4;

    void key(Clock::time_point at);
    // A rush ends when no key has come for Gap.
    bool inRush(Clock::time_point now) const;
    Clock::time_point endsAt() const { return m_last + Gap; }

private:
    Clock::time_point m_last{};
    int m_run = 0; // keys in a row, each within Gap of the one before
};
