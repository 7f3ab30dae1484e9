#pragma once

#include "board/clipcursor.h"

#include <QString>

#include <SDL.h>

#include <memory>

// The key-press sound: a wave file decoded once at start, played on an audio output that runs
// from start to exit (writing silence between plays) so every press sounds at once.
class SoundClip final
{
public:
    // Clips larger than this are refused instead of being read into memory.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    // Decodes the file; no audio device is needed. On failure returns null and sets `error` to
    // a Japanese message naming the file and the reason.
    static std::unique_ptr<SoundClip> load(const QString &fileName, QString *error);

    ~SoundClip();
    SoundClip(const SoundClip &) = delete;
    SoundClip &operator=(const SoundClip &) = delete;

    // Opens the default audio output with a short buffer. Without one the clip stays silent:
    // the program types on quietly.
    void startOutput();

    // Never waits: a clip still sounding goes on, one that has ended starts again.
    void play();

    bool hasOutput() const { return m_device != 0; }
    const SDL_AudioSpec &format() const { return m_format; }
    // Frames of the output's buffer, as the device granted it (0 without an output).
    int outputBufferFrames() const { return m_outputBufferFrames; }
    const ClipCursor &cursor() const { return *m_cursor; }

private:
    SoundClip(std::unique_ptr<ClipCursor> cursor, const SDL_AudioSpec &format);
    static void SDLCALL fill(void *self, Uint8 *stream, int length);

    std::unique_ptr<ClipCursor> m_cursor;
    SDL_AudioSpec m_format;
    SDL_AudioDeviceID m_device = 0;
    bool m_audioInitialised = false;
    int m_outputBufferFrames = 0;
};
