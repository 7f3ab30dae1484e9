#include "lock/hangwatchdog.h"

#include <QTest>

#include <atomic>

using namespace std::chrono_literals;

class TestHangWatchdog final : public QObject
{
    Q_OBJECT

private slots:
    // The main thread is blocked (a busy wait stands for a hang) or keeps answering (events
    // processed) for longer than the watchdog's limit.
    void endsOnlyAHungLockedProgram_data()
    {
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("ends");
        QTest::newRow("locked, main thread hung") << true << true << true;
        QTest::newRow("locked, main thread answering") << true << false << false;
        QTest::newRow("unlocked, main thread hung") << false << true << false;
    }
    void endsOnlyAHungLockedProgram()
    {
        QFETCH(bool, armed);
        QFETCH(bool, blocked);
        QFETCH(bool, ends);
        std::atomic<bool> ended = false;
        HangWatchdog watchdog(1s, [&ended] { ended = true; });
        if (armed)
            watchdog.arm();
        if (blocked)
            std::this_thread::sleep_for(3s);
        else
            QTest::qWait(3000);
        QCOMPARE(ended.load(), ends);
    }

    // A machine that slept: on Windows the clock counts on through sleep, so on waking every
    // beat looks an hour old before the main thread had a chance to beat again.
    void aMachineThatSleptIsNoHang()
    {
        std::atomic<bool> ended = false;
        std::atomic<int> sleptHours = 0;
        HangWatchdog watchdog(
            1s, [&ended] { ended = true; }, nullptr,
            [&sleptHours] {
                return HangWatchdog::Clock::now() + std::chrono::hours(sleptHours.load());
            });
        watchdog.arm();
        QTest::qWait(600);
        sleptHours = 1;
        // Waking: both threads run again, the main thread a little later.
        std::this_thread::sleep_for(400ms);
        QTest::qWait(2000);
        QVERIFY(!ended);
    }

    void disarmedAfterUnlock()
    {
        std::atomic<bool> ended = false;
        HangWatchdog watchdog(1s, [&ended] { ended = true; });
        watchdog.arm();
        QTest::qWait(200);
        watchdog.disarm();
        std::this_thread::sleep_for(3s);
        QVERIFY(!ended);
    }
};

QTEST_MAIN(TestHangWatchdog)
#include "tst_hangwatchdog.moc"
