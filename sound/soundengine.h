#pragma once

#include "sound/playablesound.h"
#include "sound/playerstate.h"
#include "sound/soundformat.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class OutputLoop;

// The key-press sound: a wave file decoded once at start, played on the default audio output;
// and any further clips added to it, played the same way.
//
// The output is looked after by a thread of its own (sound/outputloop.h), so opening it never
// delays the first window and a sound server that hangs never stalls the keys. Which output is
// used is chosen by OutputChooser (sound/outputchoice.h); when it opens and closes is decided by
// decideOutput() (sound/outputpolicy.h).
class SoundEngine final
{
public:
    // Clips larger than this are refused instead of being read into memory: far more than the
    // longest clip the program plays (PlayableSound) takes in any everyday format.
    static constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;
    // How long the program waits at exit for an output that hangs in its sound server.
    static constexpr std::chrono::milliseconds ExitWait{2000};
    // The number play(int) knows the key sound by.
    static constexpr int KeySound = 0;
    // What load() and addClip() take.
    static constexpr std::chrono::seconds MaxClipLength = PlayableSound::MaxLength;
    static constexpr int MaxClipChannels = PlayableSound::MaxChannels;
    static constexpr int MaxClipFrequency = PlayableSound::MaxFrequency;

    // Decodes the file; no audio device is needed, and for plain PCM files not even the sound
    // library. A rate, channel count or length the program does not play (PlayableSound) is
    // refused like a file that cannot be read: null, and `error` set to a Japanese message
    // naming the file and the reason.
    static std::unique_ptr<SoundEngine> load(const QString &fileName, QString *error);

    ~SoundEngine();
    SoundEngine(const SoundEngine &) = delete;
    SoundEngine &operator=(const SoundEngine &) = delete;

    // Starts the output's thread, which loads the sound library and opens the default audio
    // output with a short buffer, and returns at once. Without an output the clip stays silent:
    // the program types on quietly. The first play() does this too if nobody did before.
    void startOutput();

    // Never waits: the key sound still sounding goes on, one that has ended starts again; any
    // other clip still sounding is cut off. A press that finds the output stopped or lost opens
    // it again; if that fails the press stays silent.
    void play();

    // Any thread; never waits for the output. Adds a clip given in `format` (any sample format,
    // rate and channel count; little-endian, channels interleaved; a stray byte at the end is
    // dropped), converted here, once, to the output's format(). Returns its number for
    // play(int), or -1 when PlayableSound refuses it (no channels or more than MaxClipChannels,
    // a rate outside what the program plays, no whole frame, longer than MaxClipLength), or when
    // PlayerState::MaxClips are held.
    int addClip(const SoundFormat &format, std::span<const std::uint8_t> samples);

    // Never waits. Plays a clip from its beginning at once, cutting off whatever else sounds,
    // and the same clip again if it still sounds; play(KeySound) is play(). A number addClip()
    // did not return plays nothing.
    void play(int clipId);

    // User-interface thread. The spoken phrases, in the output's format(), numbered by their place
    // (null or empty ones say nothing); replaces those set before. Waits for the output at most
    // for one fill of its buffer.
    void setPhrases(std::vector<PlayerState::PhraseSamples> phrases);
    // Never waits. play(clipId), then the phrase numbered `phrase` the moment that clip ends,
    // unless another play() comes first.
    void play(int clipId, int phrase);
    // Never waits. The phrase alone, at once, cutting off whatever sounds.
    void playPhrase(int phrase);

    // Closes the output and ends its thread, waiting at most `bound` for a sound server to let
    // go. Returns false when the thread is still inside the sound library after that: the
    // program must then leave without running static destructors (see runPomupochi()).
    bool stopOutput(std::chrono::milliseconds bound);

    bool hasOutput() const;
    // What the output plays: the key sound's format as decoded, its rate and channels brought
    // into the output's range (PlayableSound::outputFormatFor()); every clip added is converted
    // to it.
    const SoundFormat &format() const;
    // Frames of the output's buffer, as the device granted it (0 before it was first opened).
    int outputBufferFrames() const;
    const PlayerState &player() const;

private:
    SoundEngine(std::shared_ptr<OutputLoop> loop, const SoundFormat &format);

    std::shared_ptr<OutputLoop> m_loop; // shared with the output's thread
    const SoundFormat m_format;
};
