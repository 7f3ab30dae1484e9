// Where a locked copy waits for later starts on Linux: a claim in a folder only the user can
// enter, and a socket in the abstract namespace named after it.
#include "lock/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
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

    // However long the runtime folder's path (longer than a local socket's address can hold),
    // two copies that lock meet: one answers, the other hands over and stays unlocked.
    void aLongRuntimeFolderStillMeets()
    {
        QString folder = m_runtime->path();
        while (folder.size() < 150)
            folder += QStringLiteral("/a-folder-with-a-long-name");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));

        SingleInstance locked;
        QSignalSpy front(&locked, &SingleInstance::frontRequested);
        QCOMPARE(locked.claim(), SingleInstance::Claim::Answering);
        SingleInstance second;
        QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
        QVERIFY(front.wait(2000));
        SingleInstance later;
        QVERIFY(later.handOverToLockedCopy());
        QVERIFY(front.wait(2000));
        locked.release();
        QCOMPARE(second.claim(), SingleInstance::Claim::Answering);
    }

    // A locked copy that holds the claim but cannot answer (its socket gone): a copy locking
    // after it stays unlocked rather than fight it over the keyboard.
    void aLockedCopyThatDoesNotAnswerKeepsTheLock()
    {
        int ready[2] = {-1, -1};
        QVERIFY(::pipe(ready) == 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            SingleInstance copy;
            const bool claimed = copy.claim() == SingleInstance::Claim::Answering;
            const QDir fds(QStringLiteral("/proc/self/fd"));
            for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
                if (fd.symLinkTarget().contains(QStringLiteral("socket:")))
                    ::close(fd.fileName().toInt());
            }
            const char answer = claimed ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = 0;
        QCOMPARE(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        SingleInstance next;
        const SingleInstance::Claim claim = next.claim();
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        QCOMPARE(answer, 'y');
        QCOMPARE(claim, SingleInstance::Claim::LockedElsewhere);
        QCOMPARE(next.claim(), SingleInstance::Claim::Answering);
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
