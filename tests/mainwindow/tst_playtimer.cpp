#include "mainwindow/playtimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestPlayTimer final : public QObject
{
    Q_OBJECT

private slots:
    // A baby mashing the keys all through the play time still meets its end, on time: keys
    // count as play, never as a new start.
    void playEndsWhileKeysKeepComing_data()
    {
        QTest::addColumn<bool>("fromTheLock");
        QTest::newRow("from the first key") << false;
        QTest::newRow("from the lock") << true;
    }
    void playEndsWhileKeysKeepComing()
    {
        QFETCH(bool, fromTheLock);
        PlayTimer timer;
        timer.setMinuteLength(40ms);
        timer.setMinutes(5);
        QSignalSpy over(&timer, &PlayTimer::over);
        QElapsedTimer playing;
        playing.start();
        if (fromTheLock)
            timer.startNow();
        // A key every 10 ms, far more often than the 200 ms of play.
        while (over.isEmpty() && playing.elapsed() < 3000) {
            timer.keyTyped();
            QTest::qWait(10);
        }
        const qint64 ended = playing.elapsed();
        QCOMPARE(over.count(), 1);
        QVERIFY(timer.isOver());
        QVERIFY2(ended >= 190, qPrintable(QString::number(ended)));
        timer.keyTyped();
        QTest::qWait(250);
        QCOMPARE(over.count(), 1);
        QVERIFY(timer.isOver());
    }
};

QTEST_GUILESS_MAIN(TestPlayTimer)
#include "tst_playtimer.moc"
