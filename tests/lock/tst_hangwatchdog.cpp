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
