#pragma once

#include "sound/clipcursor.h"
#include "sound/soundformat.h"

#include <QByteArray>

#include <chrono>
#include <memory>

// The key sound fed to the sound server through its own client library: a stream kept with a
// long queue of silence that the server plays on by itself, and the whole clip written over it
// from where the server is about to read when a key comes. A key is heard after the server's own
// short delay, whatever the queue's length, and the program wakes a few times a second while the
// stream runs instead of hundreds.
//
// Everything but wake() belongs to the sound output's thread.
class ServerOutput
{
public:
    virtual ~ServerOutput() = default;

    // The server or the stream is gone (server restarted, output removed and nothing to move to).
    virtual bool lost() const = 0;
    // A key: the clip starts again if it had ended, goes on if it still sounds. A paused stream
    // runs again first.
    virtual void play() = 0;
    // No keys for a while: the server stops taking sound from the stream and stops asking for
    // more, so neither wakes while nobody types; the next play() goes on at once.
    virtual void pause() = 0;
    virtual bool paused() const = 0;
    // Serves the server (queued writes, its requests for more sound, news of its end) until
    // `wait` has passed or wake() is called; a negative `wait` waits for either without a limit.
    virtual void serveFor(std::chrono::milliseconds wait) = 0;
    // Any thread: ends the serveFor() under way at once, or else the next one. A key that the
    // output's thread has not yet seen when it starts serving is never slept through.
    virtual void wake() = 0;
    // Frames the server is left to play before a new clip: what the stream asked of it.
    virtual int latencyFrames() const = 0;
};

// Connects to the sound server and opens the stream, waiting at most `timeout`. Null when no
// server of a kind this knows serves the sound, or the clip's format is not one it takes: the
// output then goes through SDL.
std::unique_ptr<ServerOutput> openServerOutput(ClipCursor &cursor, const SoundFormat &format,
                                               const QByteArray &appName,
                                               std::chrono::milliseconds timeout);
