#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// The player: which clip sounds and how far it has got, shared by the user-interface thread
// (which asks to play) and the audio thread (which pulls samples). Neither ever waits for the
// other, and the audio thread never allocates.
//
// Clip 0, the key sound, goes on from where it is when asked again while it sounds, and starts
// again once it has played to the end. Every other clip starts from its beginning each time it
// is asked for, and any clip other than the one sounding cuts that one off at once.
class PlayerState final
{
public:
    // The most clips one player holds, the key sound included.
    static constexpr int MaxClips = 1024;

    // `samples` is the key sound in the output's own format; `frameBytes` is the size of one
    // frame (all channels of one sample); `silence` is the byte value of silence. Every clip
    // added later is in the same format.
    PlayerState(std::vector<std::uint8_t> samples, std::size_t frameBytes, std::uint8_t silence);
    PlayerState(const PlayerState &) = delete;
    PlayerState &operator=(const PlayerState &) = delete;

    // Any thread, never waits for the audio thread. Returns the new clip's number, or -1 once
    // MaxClips are held.
    int add(std::vector<std::uint8_t> samples);
    int clipCount() const { return m_count.load(std::memory_order_acquire); }

    // User-interface thread: never blocks. The last request before the audio thread looks wins;
    // a clip number not handed out by add() is ignored.
    void requestPlay(int clip = 0);

    // With no audio thread running (its output lost and closed): what was sounding counts as
    // played to the end, so the next request starts its clip from the beginning.
    void finish();

    // Audio thread: fills `out` with the clip from its position while it sounds, and with
    // silence after it (and whenever nothing sounds).
    void render(std::uint8_t *out, std::size_t bytes);

    // Audio thread of an output that is handed a whole clip at once. advance(): what sounds has
    // played on by `bytes` since the last call. start(): takes a pending request; when it starts
    // a clip from its beginning, returns that clip (whole frames) to hand over, else nothing.
    void advance(std::size_t bytes);
    std::span<const std::uint8_t> start();

    // The key sound's samples, and any clip's (whole frames only).
    const std::vector<std::uint8_t> &samples() const { return m_clips[0]->samples; }
    std::span<const std::uint8_t> clip(int clip) const;

    // Of the clip sounding, or the one that sounded last.
    int currentClip() const { return m_current.load(); }
    std::size_t lengthFrames() const;
    std::size_t positionFrames() const { return m_position.load() / m_frameBytes; }
    bool sounding() const { return m_playing.load(); }

private:
    struct Clip final
    {
        std::vector<std::uint8_t> samples;
        std::size_t length; // whole frames, in bytes
    };

    const Clip &clipAt(int clip) const { return *m_clips[std::size_t(clip)]; }
    // What a request for `asked` does to what sounds: true when `asked` starts from its beginning.
    bool takeRequest(int asked, int current, bool playing) const;

    const std::size_t m_frameBytes;
    const std::uint8_t m_silence;
    // Sized once: adding fills the next slot and then publishes the count, so the audio thread
    // reads clips without a lock.
    std::vector<std::unique_ptr<const Clip>> m_clips;
    std::atomic<int> m_count{0};
    std::mutex m_adding;

    std::atomic<int> m_requested{-1};
    std::atomic<int> m_current{0};
    std::atomic<bool> m_playing{false};
    std::atomic<std::size_t> m_position{0}; // bytes of the current clip handed out, whole frames
};
