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
class HangWatchdog final : public QObject
{
    Q_OBJECT

public:
    // `onHang` runs on the watchdog's thread; by default it ends the process at once.
    explicit HangWatchdog(std::chrono::milliseconds limit = std::chrono::seconds(10),
                          std::function<void()> onHang = {}, QObject *parent = nullptr);
    ~HangWatchdog() override;

    void arm();
    void disarm();

private:
    void beat();
    void watch();

    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds m_limit;
    std::function<void()> m_onHang;
    QTimer m_beat;
    std::atomic<Clock::rep> m_lastBeat{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed = false;
    bool m_ending = false;
    std::thread m_thread;
};
