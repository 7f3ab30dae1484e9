#pragma once

#include "sound/outputpolicy.h"

#include <chrono>

// One way out for the player's sound: SDL's device, or a stream fed to the sound server through
// its own client library. The output's thread (OutputLoop) opens it, tells decideOutput() what it
// sees and does what that decides; what sounds is chosen by the player (PlayerState), which the
// output reads.
//
// Everything but wake() belongs to the output's thread.
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;

    // For the log: what carries the sound.
    virtual const char *name() const = 0;

    // Running: asking for sound. Closed: its device let go after a quiet while. Paused: kept, but
    // asking for nothing, so neither the program nor the sound server wakes while nobody types.
    enum class State { Running, Closed, Paused };
    virtual State state() const = 0;

    // Fills in what the output knows of itself: whether its driver or server says it plays,
    // whether it says so itself when lost, and when its callback last ran.
    virtual void observe(OutputObservation &seen) const = 0;

    // A key, or the output's first start: runs it if it was not running, and hands over what the
    // player has just been asked to play. If it cannot run, the key stays silent.
    virtual void play() = 0;
    // No key for a quiet while: closes or pauses it; play() runs it again.
    virtual void closeOrPause() = 0;
    // After closing: also lets go of the sound library's driver, for one that keeps waking the
    // program for as long as it is loaded (OutputDecision::shutDownAudio).
    virtual void shutDownDriver() {}

    // An output with events of its own (a sound server's requests for more sound, news of its
    // end) has its thread wait in serveFor(); the others in the output thread's own wait.
    virtual bool hasEvents() const { return false; }
    // Serves those events until `wait` has passed or wake() is called; a negative `wait` waits
    // for either without a limit.
    virtual void serveFor(std::chrono::milliseconds /*wait*/) {}
    // Any thread: ends the serveFor() under way at once, or else the next one. A key that the
    // output's thread has not yet seen when it starts serving is never slept through.
    virtual void wake() {}

    // Frames between the player and the sound: the device's buffer, or what the server is left
    // to play before a new clip. 0 while not known.
    virtual int bufferFrames() const = 0;
};
