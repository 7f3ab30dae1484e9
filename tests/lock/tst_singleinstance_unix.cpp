// Where a locked copy waits for later starts on Linux: a local socket beside a lock file, in a
// folder only the user can enter.
#include "lock/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each case meets only its own copies.
        QVERIFY(m_runtime.emplace().isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    }

    // Where the runtime folder is missing or not the user's own, the locked copy's name goes
    // into a private folder of its own: nobody else can take or fake it.
    void laterStartsMeetInAPrivateFolder_data()
    {
        QTest::addColumn<QByteArray>("runtime");
        QTest::newRow("no runtime folder") << QByteArray();
        QTest::newRow("a relative one") << QByteArray("run");
        QTest::newRow("one open to others") << QByteArray("open");
    }
    void laterStartsMeetInAPrivateFolder()
    {
        QFETCH(QByteArray, runtime);
        if (runtime == "open") {
            QVERIFY(::chmod(QFile::encodeName(m_runtime->path()).constData(), 0777) == 0);
            runtime = QFile::encodeName(m_runtime->path());
        }
        qputenv("XDG_RUNTIME_DIR", runtime);
        SingleInstance locked;
        QSignalSpy front(&locked, &SingleInstance::frontRequested);
        QCOMPARE(locked.claim(), SingleInstance::Claim::Answering);
        SingleInstance later;
        QVERIFY(later.handOverToLockedCopy());
        QVERIFY(front.wait(2000));
        QVERIFY(QDir(m_runtime->path()).isEmpty());
        locked.release();
    }

    // A locked copy that was killed leaves its name and its claim behind, and no one answers
    // there: the next copy to lock takes over.
    void aNameLeftOverIsTakenOver()
    {
        const pid_t killed = ::fork();
        if (killed == 0) {
            SingleInstance copy;
            ::_exit(copy.claim() == SingleInstance::Claim::Answering ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(killed, &status, 0), killed);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(!QDir(m_runtime->path()).isEmpty());

        SingleInstance next;
        QSignalSpy front(&next, &SingleInstance::frontRequested);
        QCOMPARE(next.claim(), SingleInstance::Claim::Answering);
        SingleInstance later;
        QVERIFY(later.handOverToLockedCopy());
        QVERIFY(front.wait(2000));
    }

private:
    std::optional<QTemporaryDir> m_runtime;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance_unix.moc"
