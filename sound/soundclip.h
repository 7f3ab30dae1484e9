#pragma once

#include "sound/clipcursor.h"

#include <QString>

#include <SDL.h>

#include <chrono>
#include <memory>

// The key-press sound: a wave file decoded once at start, played on the default audio output.
//
// The output is looked after by a thread of its own, so opening it never delays the first window
// and a sound server that hangs never stalls the keys. When it opens and closes is decided by
// decideOutput() (sound/outputpolicy.h).
class SoundClip final
{
public:
    // Clips larger than this are refused instead of being read into memory.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    // How long the program waits at exit for an output that hangs in its sound server.
    static constexpr std::chrono::milliseconds ExitWait{2000};

    // Decodes the file; no audio device is needed, and for plain PCM files not even the sound
    // library. On failure returns null and sets `error` to
    // a Japanese message naming the file and the reason.
    static std::unique_ptr<SoundClip> load(const QString &fileName, QString *error);

    ~SoundClip();
    SoundClip(const SoundClip &) = delete;
    SoundClip &operator=(const SoundClip &) = delete;

    // Starts the output's thread, which loads the sound library and opens the default audio
    // output with a short buffer, and returns at once. Without an output the clip stays silent:
    // the program types on quietly. The first play() does this too if nobody did before.
    void startOutput();

    // Never waits: a clip still sounding goes on, one that has ended starts again. A press that
    // finds the output stopped or lost opens it again; if that fails the press stays silent.
    void play();

    bool hasOutput() const;
    const SDL_AudioSpec &format() const;
    // Frames of the output's buffer, as the device granted it (0 before it was first opened).
    int outputBufferFrames() const;
    const ClipCursor &cursor() const;

private:
    struct Output; // shared with the output's thread, which may outlive this object
    explicit SoundClip(std::shared_ptr<Output> output);

    std::shared_ptr<Output> m_output;
};
