#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Ends the program when its main thread stops answering while the lock holds the keyboard,
// so a hung program never keeps the desktop from the parent. The main thread beats every
// second while armed; a thread of its own watches the beats.
//
// A machine that slept (a closed lid) stops both threads. Where the clock counts on through
// sleep (Windows), the beats look late on waking; the watching thread sees that it was itself
// held up for far longer than it waited, and gives the main thread a fresh limit instead.
class HangWatchdog final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // `onHang` runs on the watchdog's thread; by default it ends the process at once. `now`
    // stands in for the clock in tests.
    explicit HangWatchdog(std::chrono::milliseconds limit = std::chrono::seconds(10),
                          std::function<void()> onHang = {}, QObject *parent = nullptr,
                          std::function<Clock::time_point()> now = {});
    ~HangWatchdog() override;

    void arm();
    void disarm();

private:
    void beat();
    void watch();

    const std::chrono::milliseconds m_limit;
    std::function<void()> m_onHang;
    std::function<Clock::time_point()> m_now;
    QTimer m_beat;
    std::atomic<Clock::rep> m_lastBeat{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed = false;
    bool m_ending = false;
    std::thread m_thread;
};
