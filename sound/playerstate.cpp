/*
 * Keeps the clips and phrases and moves playback through them for two threads that meet in
 * atomics. requestPlay() packs a wish into one word, and takeRequest() unpacks it at the next
 * render() or start(). render() copies samples out and moves the position itself; an output that
 * takes whole clips uses start() and followUp(), and reports progress through advance(). Both ways
 * move on to a waiting phrase through startFollowing().
 */
#include "sound/playerstate.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

// A frame size of zero becomes 1, since every whole-frame calculation divides by it.
PlayerState::PlayerState(std::vector<std::uint8_t> samples, std::size_t frameBytes,
                         std::uint8_t silence)
    : m_frameBytes(std::max<std::size_t>(frameBytes, 1)), m_silence(silence), m_clips(MaxClips)
{
    add(std::move(samples));
    // Lets lengthFrames() answer for the key sound before anything has been played.
    m_length.store(clipAt(0).length);
}

PlayerState::~PlayerState() = default;

int PlayerState::add(std::vector<std::uint8_t> samples)
{
    const std::lock_guard lock(m_adding);
    const int next = m_count.load(std::memory_order_relaxed);
    if (next >= MaxClips)
        return -1;
    // Must be worked out before the samples are moved away. With 4-byte frames, 10 bytes give a
    // length of 8.
    const std::size_t length = samples.size() - samples.size() % m_frameBytes;
    m_clips[std::size_t(next)] = std::make_unique<const Clip>(Clip{std::move(samples), length});
    // The release pairs with the acquire in clipCount(): whoever sees the new count also sees the
    // filled slot.
    m_count.store(next + 1, std::memory_order_release);
    return next;
}

std::span<const std::uint8_t> PlayerState::clip(int clip) const
{
    if (clip < 0 || clip >= clipCount())
        return {};
    const Clip &found = clipAt(clip);
    return std::span(found.samples).first(found.length);
}

// Accepts null, so callers can pass m_phrase or m_following as loaded and get an empty span.
std::span<const std::uint8_t>
PlayerState::wholeFrames(const std::vector<std::uint8_t> *samples) const
{
    if (samples == nullptr)
        return {};
    return std::span(*samples).first(samples->size() - samples->size() % m_frameBytes);
}

void PlayerState::setPhrases(std::vector<PhraseSamples> phrases)
{
    if (phrases.size() > std::size_t(MaxPhrases))
        phrases.resize(std::size_t(MaxPhrases));
    // The new generation makes takeRequest() drop the phrase of a request still pending from the
    // previous set, whose number would now name another phrase.
    auto next = std::make_unique<const PhraseSet>(PhraseSet{++m_generation, std::move(phrases)});
    m_phrases.store(next.get());
    // Holding the previous set in a local keeps it alive through the wait and the scan below.
    const std::unique_ptr<const PhraseSet> old = std::exchange(m_ownPhrases, std::move(next));
    // A fill under way may have taken the old set; every later one takes the new set only.
    while (m_reading.load() != 0)
        std::this_thread::yield();
    const std::vector<std::uint8_t> *sounding = m_phrase.load();
    const std::vector<std::uint8_t> *following = m_following.load();
    std::vector<PhraseSamples> kept;
    const auto keep = [&](const PhraseSamples &samples) {
        if (samples && (samples.get() == sounding || samples.get() == following))
            kept.push_back(samples);
    };
    // Samples kept from earlier sets are looked at too, because one phrase can outlast several
    // replacements.
    std::for_each(m_kept.begin(), m_kept.end(), keep);
    if (old)
        std::for_each(old->phrases.begin(), old->phrases.end(), keep);
    m_kept = std::move(kept);
}

void PlayerState::requestPlay(int clip)
{
    requestPlay(clip, -1);
}

// A bad clip number discards the whole request, while a bad phrase number only discards the
// phrase.
void PlayerState::requestPlay(int clip, int phrase)
{
    if (clip != NoClip && (clip < 0 || clip >= clipCount()))
        return;
    if (phrase < 0 || phrase >= MaxPhrases)
        phrase = -1;
    if (clip == NoClip && phrase < 0)
        return;
    // Clip 3 with phrase 0 stores 4 in the low 16 bits and 1 in the next 16. MaxPhrases keeps the
    // phrase within its 16 bits, and the word is never 0 here because a clip or a phrase is
    // present.
    m_requested.store(std::uint64_t(clip + 1) | std::uint64_t(phrase + 1) << 16 |
                      std::uint64_t(m_generation) << 32);
}

// Writes m_followUpChanged, a plain bool of the audio thread, hence the need for that thread to be
// stopped. A request still pending stays pending.
void PlayerState::finish()
{
    if (m_playing.exchange(false))
        m_position.store(m_length.load());
    m_following.store(nullptr);
    m_followUpChanged = false;
}

void PlayerState::startPhrase(const std::vector<std::uint8_t> *phrase)
{
    m_phrase.store(phrase);
    m_current.store(PhraseClip);
    // Zeroed before the length changes, so the position never stands beyond the length, even
    // between the two stores.
    m_position.store(0);
    m_length.store(wholeFrames(phrase).size());
    m_playing.store(true);
}

bool PlayerState::startFollowing()
{
    const std::vector<std::uint8_t> *following = m_following.exchange(nullptr);
    if (following == nullptr)
        return false;
    startPhrase(following);
    return true;
}

// False also covers a request that only changed what follows the key sound; m_followUpChanged then
// carries that news to followUp().
bool PlayerState::takeRequest()
{
    // Reading and clearing in one step leaves a request stored just afterwards for the next call.
    const std::uint64_t request = m_requested.exchange(0);
    if (request == 0)
        return false;
    const int asked = int(request & 0xffff) - 1;
    const int number = int(request >> 16 & 0xffff) - 1;
    const PhraseSet *set = m_phrases.load();
    const std::vector<std::uint8_t> *phrase = nullptr;
    // A phrase that fails any of these tests is dropped, but the clip asked for with it still
    // plays.
    if (number >= 0 && set != nullptr && set->generation == std::uint32_t(request >> 32) &&
        std::size_t(number) < set->phrases.size() &&
        !wholeFrames(set->phrases[std::size_t(number)].get()).empty())
        phrase = set->phrases[std::size_t(number)].get();
    const bool wasFollowing = m_following.load() != nullptr;
    if (asked < 0) {
        // Without a usable phrase, a phrase-only request leaves the current sound and its follower
        // alone.
        if (phrase == nullptr)
            return false;
        m_following.store(nullptr);
        m_followUpChanged = false;
        startPhrase(phrase);
        return true;
    }
    const Clip &clip = clipAt(asked);
    // A clip without samples starts nothing and cuts nothing.
    if (clip.length == 0)
        return false;
    // The key sound asked for again while it sounds goes on: mashing keys gives one "pom" after
    // another, not a stutter of its first milliseconds.
    const bool restart = asked != m_current.load() || !m_playing.load() || asked != 0;
    m_following.store(phrase);
    // A key sound that goes on must also report losing its phrase; a restarted clip without one
    // has nothing to report.
    m_followUpChanged = phrase != nullptr || (!restart && wasFollowing);
    if (!restart)
        return false;
    m_phrase.store(nullptr);
    m_current.store(asked);
    m_position.store(0);
    m_length.store(clip.length);
    m_playing.store(true);
    return true;
}

void PlayerState::render(std::uint8_t *out, std::size_t bytes)
{
    // Counted before any phrase pointer is loaded, so setPhrases() waits for this fill.
    const Reading reading(*this);
    takeRequest();
    const std::size_t wanted = bytes - bytes % m_frameBytes;
    std::size_t written = 0;
    while (m_playing.load() && written < wanted) {
        const int current = m_current.load();
        const std::span<const std::uint8_t> samples =
            current == PhraseClip ? wholeFrames(m_phrase.load()) : clip(current);
        const std::size_t position = m_position.load();
        const std::size_t count = std::min(wanted - written, samples.size() - position);
        std::memcpy(out + written, samples.data() + position, count);
        written += count;
        m_position.store(position + count);
        // With 100 bytes of clip left, a 400-byte buffer and a 1000-byte phrase, the first pass
        // copies 100 and the second 300, leaving the phrase at 300.
        if (position + count >= samples.size() && !startFollowing())
            m_playing.store(false);
    }
    // Also covers a partial frame at the end of the buffer, which the loop never fills.
    std::memset(out + written, m_silence, bytes - written);
}

// Bytes beyond the end of the clip count towards the phrase after it, and are dropped if none
// follows.
void PlayerState::advance(std::size_t bytes)
{
    const Reading reading(*this);
    std::size_t left = bytes - bytes % m_frameBytes;
    while (m_playing.load()) {
        const std::size_t length = m_length.load();
        const std::size_t position = m_position.load();
        const std::size_t moved = std::min(left, length - position);
        m_position.store(position + moved);
        left -= moved;
        if (position + moved < length)
            return;
        if (!startFollowing()) {
            m_playing.store(false);
            return;
        }
        if (left == 0)
            return;
    }
}

std::span<const std::uint8_t> PlayerState::start()
{
    // Read before takeRequest(), which may overwrite it; the comparison below depends on the
    // earlier state.
    const bool wasFollowing = m_following.load() != nullptr;
    if (takeRequest()) {
        const int current = m_current.load();
        return current == PhraseClip ? wholeFrames(m_phrase.load()) : clip(current);
    }
    // The clip goes on but its phrase was withdrawn. At position 400 of 1000 the last 600 bytes
    // are returned.
    if (wasFollowing && m_following.load() == nullptr && m_playing.load() &&
        m_current.load() != PhraseClip)
        return clip(m_current.load()).subspan(m_position.load());
    return {};
}

std::size_t PlayerState::framesLeft() const
{
    if (!m_playing.load())
        return 0;
    // With 600 bytes of clip left, an 800-byte phrase and 4-byte frames, this gives 350.
    return (m_length.load() - m_position.load() + wholeFrames(m_following.load()).size()) /
           m_frameBytes;
}

std::optional<PlayerState::FollowUp> PlayerState::followUp()
{
    // Clearing the flag while reading it reports each change once; a withdrawn phrase clears it
    // too but yields nothing.
    if (!std::exchange(m_followUpChanged, false))
        return std::nullopt;
    const std::vector<std::uint8_t> *following = m_following.load();
    if (following == nullptr)
        return std::nullopt;
    return FollowUp{m_length.load() - m_position.load(), wholeFrames(following)};
}
