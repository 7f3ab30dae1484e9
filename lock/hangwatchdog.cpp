/*
 * Two threads share m_lastBeat: a timer stamps it through beat(), and the thread running watch()
 * compares it with the clock. arm() and disarm() set m_armed under m_mutex, and m_wake rouses the
 * watcher. A stamp older than the limit disarms the watchdog and calls the hang handler.
 */
#include "lock/hangwatchdog.h"

#include "lock/logging.h"

#include <cstdlib>

HangWatchdog::HangWatchdog(std::chrono::milliseconds limit, std::function<void()> onHang,
                           QObject *parent, std::function<Clock::time_point()> now)
    : QObject(parent), m_limit(limit), m_onHang(std::move(onHang)), m_now(std::move(now))
{
    if (!m_onHang)
        m_onHang = [] {
            qCCritical(lcLock) << "the program stopped answering while locked: it ends";
            std::_Exit(3);
        };
    if (!m_now)
        m_now = [] { return Clock::now(); };
    // The default limit of 10 s gives a beat each second; a limit of 2 s gives one every 500 ms.
    m_beat.setInterval(std::min(std::chrono::milliseconds(1000), m_limit / 4));
    connect(&m_beat, &QTimer::timeout, this, &HangWatchdog::beat);
    // Started last, since the new thread reads the members set above.
    m_thread = std::thread([this] { watch(); });
}

HangWatchdog::~HangWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, so the watcher can't miss the wake between its check and its wait.
        m_ending = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HangWatchdog::arm()
{
    // Stamped before m_armed is set: a stamp left from an earlier arming would look like a hang.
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
    m_lastBeat = m_now().time_since_epoch().count();
}

void HangWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    // When the watching thread last looked at the beats; none yet since arming.
    Clock::time_point lastLook = Clock::time_point::min();
    while (!m_ending) {
        if (!m_armed) {
            lastLook = Clock::time_point::min();
            m_wake.wait(lock);
            continue;
        }
        // With 10 s the looks come 2.5 s apart, so a gap above 5 s counts as held up.
        m_wake.wait_for(lock, m_limit / 4);
        if (!m_armed || m_ending)
            continue;
        const Clock::time_point now = m_now();
        // Waiting a quarter of the limit took more than half of it: the whole machine was
        // held up, not just the main thread.
        if (lastLook != Clock::time_point::min() && now - lastLook > m_limit / 2) {
            qCInfo(lcLock)
                << "the watchdog was held up"
                << std::chrono::duration_cast<std::chrono::milliseconds>(now - lastLook).count()
                << "ms (the machine slept?): the main thread gets a fresh limit";
            m_lastBeat = now.time_since_epoch().count();
        }
        lastLook = now;
        const Clock::time_point last{Clock::duration(m_lastBeat.load())};
        if (now - last > m_limit) {
            // Disarmed first, so a handler that returns isn't called again until arm(). It runs
            // with m_mutex held and must not call arm() or disarm().
            m_armed = false;
            m_onHang();
        }
    }
}
