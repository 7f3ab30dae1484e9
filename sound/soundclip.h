#pragma once

#include "sound/clipcursor.h"
#include "sound/soundformat.h"

#include <QString>

#include <chrono>
#include <memory>

class OutputLoop;

// The key-press sound: a wave file decoded once at start, played on the default audio output.
//
// The output is looked after by a thread of its own (sound/outputloop.h), so opening it never
// delays the first window and a sound server that hangs never stalls the keys. Which output is
// used is chosen by OutputChooser (sound/outputchoice.h); when it opens and closes is decided by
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

    // Closes the output and ends its thread, waiting at most `bound` for a sound server to let
    // go. Returns false when the thread is still inside the sound library after that: the
    // program must then leave without running static destructors (see runPomupochi()).
    bool stopOutput(std::chrono::milliseconds bound);

    bool hasOutput() const;
    // The clip's samples as decoded, which the output is fed as they are.
    const SoundFormat &format() const;
    // Frames of the output's buffer, as the device granted it (0 before it was first opened).
    int outputBufferFrames() const;
    const ClipCursor &cursor() const;

private:
    SoundClip(std::shared_ptr<OutputLoop> loop, const SoundFormat &format);

    std::shared_ptr<OutputLoop> m_loop; // shared with the output's thread
    const SoundFormat m_format;
};
