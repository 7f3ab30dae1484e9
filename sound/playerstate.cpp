#include "sound/playerstate.h"

#include <algorithm>
#include <cstring>

PlayerState::PlayerState(std::vector<std::uint8_t> samples, std::size_t frameBytes,
                         std::uint8_t silence)
    : m_frameBytes(std::max<std::size_t>(frameBytes, 1)), m_silence(silence), m_clips(MaxClips)
{
    add(std::move(samples));
}

int PlayerState::add(std::vector<std::uint8_t> samples)
{
    const std::lock_guard lock(m_adding);
    const int next = m_count.load(std::memory_order_relaxed);
    if (next >= MaxClips)
        return -1;
    const std::size_t length = samples.size() - samples.size() % m_frameBytes;
    m_clips[std::size_t(next)] = std::make_unique<const Clip>(Clip{std::move(samples), length});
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

void PlayerState::requestPlay(int clip)
{
    if (clip >= 0 && clip < clipCount())
        m_requested.store(clip);
}

std::size_t PlayerState::lengthFrames() const
{
    return clipAt(m_current.load()).length / m_frameBytes;
}

void PlayerState::finish()
{
    if (m_playing.exchange(false))
        m_position.store(clipAt(m_current.load()).length);
}

bool PlayerState::takeRequest(int asked, int current, bool playing) const
{
    // A clip without samples starts nothing and cuts nothing. The key sound asked for again
    // while it sounds goes on: mashing keys gives one "pom" after another, not a stutter of its
    // first milliseconds.
    return clipAt(asked).length > 0 && (asked != current || !playing || asked != 0);
}

void PlayerState::render(std::uint8_t *out, std::size_t bytes)
{
    int current = m_current.load();
    std::size_t position = m_position.load();
    bool playing = m_playing.load();
    const int asked = m_requested.exchange(-1);
    if (asked >= 0 && takeRequest(asked, current, playing)) {
        current = asked;
        position = 0;
        playing = true;
    }
    const Clip &clip = clipAt(current);
    std::size_t written = 0;
    if (playing) {
        const std::size_t wanted = bytes - bytes % m_frameBytes;
        written = std::min(wanted, clip.length - position);
        std::memcpy(out, clip.samples.data() + position, written);
        position += written;
        playing = position < clip.length;
    }
    std::memset(out + written, m_silence, bytes - written);
    m_position.store(position);
    m_current.store(current);
    m_playing.store(playing);
}

void PlayerState::advance(std::size_t bytes)
{
    if (!m_playing.load())
        return;
    const std::size_t length = clipAt(m_current.load()).length;
    const std::size_t position = m_position.load();
    const std::size_t moved = position + std::min(bytes - bytes % m_frameBytes, length - position);
    m_position.store(moved);
    m_playing.store(moved < length);
}

std::span<const std::uint8_t> PlayerState::start()
{
    const int asked = m_requested.exchange(-1);
    if (asked < 0 || !takeRequest(asked, m_current.load(), m_playing.load()))
        return {};
    m_current.store(asked);
    m_position.store(0);
    m_playing.store(true);
    return clip(asked);
}
