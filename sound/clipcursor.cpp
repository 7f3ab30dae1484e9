/*
 * Copies one decoded clip into the output's buffers: requestPlay() only raises a flag, which the
 * next render() consumes, and render() alone moves the position, save for finish() while no
 * render() runs.
 */
#include "sound/clipcursor.h"

#include <algorithm>
#include <cstring>

ClipCursor::ClipCursor(std::vector<std::uint8_t> samples, std::size_t frameBytes,
                       std::uint8_t silence)
    : m_samples(std::move(samples)), m_frameBytes(std::max<std::size_t>(frameBytes, 1)),
      m_silence(silence)
{}

void ClipCursor::requestPlay()
{
    m_playRequested.store(true);
}

void ClipCursor::finish()
{
    if (m_playing.exchange(false))
        m_position.store(m_samples.size() - m_samples.size() % m_frameBytes);
}

void ClipCursor::render(std::uint8_t *out, std::size_t bytes)
{
    // A trailing partial frame never plays: 10 bytes in 4-byte frames give a length of 8.
    const std::size_t length = m_samples.size() - m_samples.size() % m_frameBytes;
    std::size_t position = m_position.load();
    bool playing = m_playing.load();
    if (m_playRequested.exchange(false)) {
        if (position >= length)
            position = 0;
        playing = length > 0;
    }
    std::size_t written = 0;
    if (playing) {
        const std::size_t wanted = bytes - bytes % m_frameBytes;
        written = std::min(wanted, length - position);
        std::memcpy(out, m_samples.data() + position, written);
        position += written;
        playing = position < length;
    }
    // This also covers the bytes past the buffer's last whole frame, which the copy leaves alone.
    std::memset(out + written, m_silence, bytes - written);
    m_position.store(position);
    m_playing.store(playing);
}
