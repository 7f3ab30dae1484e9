#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// The player: which clip sounds and how far it has got, shared by the user-interface thread
// (which asks to play) and the audio thread (which pulls samples). The audio thread never waits
// for the other and never allocates; the user-interface thread waits for it only when it
// replaces the phrases, and then for at most one fill of the output's buffer.
//
// Clip 0, the key sound, goes on from where it is when asked again while it sounds, and starts
// again once it has played to the end. Every other clip starts from its beginning each time it
// is asked for, and any clip other than the one sounding cuts that one off at once.
//
// Phrases are spoken words, replaced all together whenever the sentence changes. A key's clip
// may be asked for with a phrase to follow: the phrase starts the moment the clip ends, unless
// a newer request comes first, which cuts it (or, still waiting, drops it) as it cuts any clip.
class PlayerState final
{
public:
    // The most clips one player holds, the key sound included.
    static constexpr int MaxClips = 1024;
    // The most phrases one set holds.
    static constexpr int MaxPhrases = 0xfffe;
    // What currentClip() says while a phrase sounds.
    static constexpr int PhraseClip = -2;
    // No clip, for requestPlay(): the phrase alone, at once.
    static constexpr int NoClip = -1;

    using PhraseSamples = std::shared_ptr<const std::vector<std::uint8_t>>;

    // `samples` is the key sound in the output's own format; `frameBytes` is the size of one
    // frame (all channels of one sample); `silence` is the byte value of silence. Every clip
    // and phrase added later is in the same format.
    PlayerState(std::vector<std::uint8_t> samples, std::size_t frameBytes, std::uint8_t silence);
    ~PlayerState();
    PlayerState(const PlayerState &) = delete;
    PlayerState &operator=(const PlayerState &) = delete;

    // Any thread, never waits for the audio thread. Returns the new clip's number, or -1 once
    // MaxClips are held.
    int add(std::vector<std::uint8_t> samples);
    int clipCount() const { return m_count.load(std::memory_order_acquire); }

    // User-interface thread: the phrases requestPlay() names by their place here (null or empty
    // ones say nothing); beyond MaxPhrases are left out. A phrase still sounding or waiting to
    // follow a clip plays on; the samples no set holds any more are let go once the audio thread
    // is done with them.
    void setPhrases(std::vector<PhraseSamples> phrases);

    // User-interface thread: never blocks. The last request before the audio thread looks wins;
    // a clip number not handed out by add() is ignored, and so is a phrase number the current
    // phrases do not have.
    void requestPlay(int clip = 0);
    // `clip` as requestPlay(clip) does, then `phrase` straight after it (NoClip: the phrase
    // alone, at once).
    void requestPlay(int clip, int phrase);

    // With no audio thread running (its output lost and closed): what was sounding counts as
    // played to the end, so the next request starts its clip from the beginning; a phrase
    // waiting to follow it is dropped.
    void finish();

    // Audio thread: fills `out` with the clip from its position while it sounds (and with the
    // phrase that follows it), and with silence after it (and whenever nothing sounds).
    void render(std::uint8_t *out, std::size_t bytes);

    // Audio thread of an output that is handed a whole clip at once, which holds a Reading
    // while it calls start() and followUp() and hands over what they give.
    // advance(): what sounds has played on by `bytes` since the last call. start(): takes a
    // pending request; when it starts a clip from its beginning, returns that clip (whole frames)
    // to hand over; when it drops a phrase that was to follow the clip sounding, returns the rest
    // of that clip, to hand over again in place of what was handed over after it; else nothing.
    // followUp(): after start(), the phrase to play once the clip handed over ends, and how many
    // bytes from the clip's current position it starts, when start() changed it.
    void advance(std::size_t bytes);
    std::span<const std::uint8_t> start();
    struct FollowUp final
    {
        std::size_t at = 0;
        std::span<const std::uint8_t> samples;
    };
    std::optional<FollowUp> followUp();
    class Reading final
    {
    public:
        explicit Reading(PlayerState &player) : m_player(player) { ++m_player.m_reading; }
        ~Reading() { --m_player.m_reading; }
        Reading(const Reading &) = delete;
        Reading &operator=(const Reading &) = delete;

    private:
        PlayerState &m_player;
    };

    // The key sound's samples, and any clip's (whole frames only).
    const std::vector<std::uint8_t> &samples() const { return m_clips[0]->samples; }
    std::span<const std::uint8_t> clip(int clip) const;

    // Of the clip sounding, or the one that sounded last (PhraseClip for a phrase).
    int currentClip() const { return m_current.load(); }
    std::size_t lengthFrames() const { return m_length.load() / m_frameBytes; }
    std::size_t positionFrames() const { return m_position.load() / m_frameBytes; }
    bool sounding() const { return m_playing.load(); }
    // Audio thread: the frames still to be handed out, of what sounds and of the phrase to
    // follow it.
    std::size_t framesLeft() const;

private:
    struct Clip final
    {
        std::vector<std::uint8_t> samples;
        std::size_t length; // whole frames, in bytes
    };
    struct PhraseSet final
    {
        std::uint32_t generation = 0;
        std::vector<PhraseSamples> phrases;
    };

    const Clip &clipAt(int clip) const { return *m_clips[std::size_t(clip)]; }
    std::span<const std::uint8_t> wholeFrames(const std::vector<std::uint8_t> *samples) const;
    // Audio thread: takes a pending request; true when it starts something from its beginning.
    bool takeRequest();
    // Audio thread: the clip or phrase now sounding ended; the phrase following it starts.
    bool startFollowing();
    void startPhrase(const std::vector<std::uint8_t> *phrase);

    const std::size_t m_frameBytes;
    const std::uint8_t m_silence;
    // Sized once: adding fills the next slot and then publishes the count, so the audio thread
    // reads clips without a lock.
    std::vector<std::unique_ptr<const Clip>> m_clips;
    std::atomic<int> m_count{0};
    std::mutex m_adding;

    // The phrases, published whole. The user-interface thread lets an old set go once no fill
    // of the audio thread is under way (m_reading), after which that thread reads only the new
    // one; samples it still plays (m_phrase, m_following) are kept in m_kept until it is done.
    std::atomic<const PhraseSet *> m_phrases{nullptr};
    std::unique_ptr<const PhraseSet> m_ownPhrases; // user-interface thread
    std::vector<PhraseSamples> m_kept;             // user-interface thread
    std::uint32_t m_generation = 0;                // user-interface thread
    std::atomic<int> m_reading{0};

    // Clip + 1 (0: none), phrase + 1 (0: none) and the phrases' generation; 0: no request.
    std::atomic<std::uint64_t> m_requested{0};
    std::atomic<int> m_current{0};
    std::atomic<bool> m_playing{false};
    std::atomic<std::size_t> m_position{0}; // bytes of the current clip handed out, whole frames
    std::atomic<std::size_t> m_length{0};   // whole frames, in bytes
    // Audio thread, read by the other to keep the samples alive: the phrase sounding (when
    // m_current is PhraseClip) and the one to follow what sounds.
    std::atomic<const std::vector<std::uint8_t> *> m_phrase{nullptr};
    std::atomic<const std::vector<std::uint8_t> *> m_following{nullptr};
    bool m_followUpChanged = false; // audio thread
};
