#include "lock/hangwatchdog.h"

#include <cstdlib>

HangWatchdog::HangWatchdog(std::chrono::milliseconds limit, std::function<void()> onHang,
                           QObject *parent)
    : QObject(parent), m_limit(limit), m_onHang(std::move(onHang))
{
    if (!m_onHang)
        m_onHang = [] { std::_Exit(3); };
    m_beat.setInterval(std::min(std::chrono::milliseconds(1000), m_limit / 4));
    connect(&m_beat, &QTimer::timeout, this, &HangWatchdog::beat);
    m_thread = std::thread([this] { watch(); });
}

HangWatchdog::~HangWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HangWatchdog::arm()
{
    beat();
    m_beat.start();
    {
        const std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    m_wake.notify_all();
}

void HangWatchdog::disarm()
{
    m_beat.stop();
    const std::lock_guard lock(m_mutex);
    m_armed = false;
}

void HangWatchdog::beat()
{
    m_lastBeat = Clock::now().time_since_epoch().count();
}

void HangWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        m_wake.wait_for(lock, m_limit / 4);
        if (!m_armed || m_ending)
            continue;
        const Clock::time_point last{Clock::duration(m_lastBeat.load())};
        if (Clock::now() - last > m_limit) {
            m_armed = false;
            m_onHang();
        }
    }
}
