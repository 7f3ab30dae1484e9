#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The sound clip's playback state, shared by the user-interface thread (which asks to play)
// and the audio thread (which pulls samples). Neither ever waits for the other.
//
// A play request while the clip is sounding lets it go on from where it is; a request after it
// has played to the end starts it again from the beginning.
class ClipCursor final
{
public:
    // `samples` is the decoded clip in the output's own format; `frameBytes` is the size of one
    // frame (all channels of one sample); `silence` is the byte value of silence.
    ClipCursor(std::vector<std::uint8_t> samples, std::size_t frameBytes, std::uint8_t silence);
    ClipCursor(const ClipCursor &) = delete;
    ClipCursor &operator=(const ClipCursor &) = delete;

    // User-interface thread: never blocks.
    void requestPlay();

    // With no audio thread running (its output lost and closed): what was sounding counts as
    // played to the end, so the next request starts the clip from its beginning.
    void finish();

    // Audio thread: fills `out` with the clip from its position while it sounds, and with
    // silence after it (and whenever it is not sounding).
    void render(std::uint8_t *out, std::size_t bytes);

    std::size_t lengthFrames() const { return m_samples.size() / m_frameBytes; }
    std::size_t positionFrames() const { return m_position.load() / m_frameBytes; }
    bool sounding() const { return m_playing.load(); }

private:
    const std::vector<std::uint8_t> m_samples;
    const std::size_t m_frameBytes;
    const std::uint8_t m_silence;
    std::atomic<bool> m_playRequested{false};
    std::atomic<bool> m_playing{false};
    std::atomic<std::size_t> m_position{0}; // bytes handed to the output, a whole frame count
};
