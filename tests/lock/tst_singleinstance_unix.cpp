// Where a locked copy waits for later starts on Linux: a claim in a folder only the user can
// enter, and a socket in the abstract namespace named after it.
#include "lock/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <optional>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
            endWithTheTest();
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

    // The name the locked copy answers at is open to every user: another user's program that
    // calls there brings nothing to the front.
    void anotherUsersCallIsIgnored()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to act as another user");
        SingleInstance locked;
        QSignalSpy front(&locked, &SingleInstance::frontRequested);
        const QByteArray name = claimedName(locked);
        QVERIFY(!name.isEmpty());
        QCOMPARE(asUser(Nobody, [&name] { return Socket().connectTo(name); }), 0);
        QTest::qWait(300);
        QCOMPARE(front.count(), 0);
        // The same call made as the user itself does.
        QCOMPARE(asUser(::geteuid(), [&name] { return Socket().connectTo(name); }), 0);
        QVERIFY(front.wait(2000));
    }

    // Another user's program that takes the name first is no locked copy: a later start runs,
    // and still only one copy locks.
    void anotherUsersNameIsNoLockedCopy()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to act as another user");
        QByteArray name;
        {
            SingleInstance once;
            name = claimedName(once);
        }
        QVERIFY(!name.isEmpty());
        int ready[2] = {-1, -1};
        QVERIFY(::pipe(ready) == 0);
        const pid_t taker = ::fork();
        if (taker == 0) {
            ::close(ready[0]);
            ::_exit(asUserHere(Nobody, [&] {
                Socket listening;
                const bool taken = listening.listenAt(name);
                (void)!::write(ready[1], taken ? "y" : "n", 1);
                ::pause();
                return 0;
            }));
        }
        ::close(ready[1]);
        char taken = 0;
        QCOMPARE(::read(ready[0], &taken, 1), 1);
        ::close(ready[0]);
        SingleInstance later;
        const bool handedOver = later.handOverToLockedCopy();
        SingleInstance first;
        const SingleInstance::Claim firstClaim = first.claim();
        SingleInstance second;
        const SingleInstance::Claim secondClaim = second.claim();
        ::kill(taker, SIGKILL);
        ::waitpid(taker, nullptr, 0);
        QCOMPARE(taken, 'y');
        QVERIFY(!handedOver);
        QCOMPARE(firstClaim, SingleInstance::Claim::Alone);
        QCOMPARE(secondClaim, SingleInstance::Claim::LockedElsewhere);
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
    static constexpr uid_t Nobody = 65534;

    // In a forked child: it ends when the test does, even a test that failed or hung.
    static void endWithTheTest() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

    // A socket in the abstract namespace, as any program of any user can make one.
    class Socket final
    {
    public:
        Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {}
        Socket(const Socket &) = delete;
        Socket &operator=(const Socket &) = delete;
        ~Socket() { ::close(m_fd); }
        int connectTo(const QByteArray &name)
        {
            const Address address(name);
            return ::connect(m_fd, address.get(), address.length);
        }
        bool listenAt(const QByteArray &name)
        {
            const Address address(name);
            return ::bind(m_fd, address.get(), address.length) == 0 && ::listen(m_fd, 8) == 0;
        }

    private:
        struct Address
        {
            explicit Address(const QByteArray &name)
            {
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
                length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
            }
            const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&address); }
            sockaddr_un address = {};
            socklen_t length = 0;
        };
        int m_fd;
    };

    // Runs `act` in this (forked) process as `user`; its result, or 2 when the user could not
    // be taken on.
    template <typename Act> static int asUserHere(uid_t user, Act act)
    {
        if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
            return 2;
        // After the change of user, which clears it.
        endWithTheTest();
        return act();
    }

    // Runs `act` in a child process as `user`; its result.
    template <typename Act> static int asUser(uid_t user, Act act)
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(asUserHere(user, act));
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // The names in the abstract socket namespace that this process listens at.
    static QByteArrayList ownAbstractSocketNames()
    {
        QSet<QByteArray> ownSockets;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = fd.symLinkTarget();
            if (target.contains(QStringLiteral("socket:[")))
                ownSockets.insert(target.section(u'[', 1).chopped(1).toLatin1());
        }
        QFile table(QStringLiteral("/proc/net/unix"));
        if (!table.open(QIODevice::ReadOnly))
            return {};
        QByteArrayList names;
        for (const QByteArray &line : table.readAll().split('\n')) {
            // Num RefCount Protocol Flags Type St Inode Path
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 8 && fields.last().startsWith('@') &&
                ownSockets.contains(fields.at(6)))
                names.append(fields.last().mid(1));
        }
        return names;
    }

    // Claims, and finds the name the copy answers at.
    static QByteArray claimedName(SingleInstance &copy)
    {
        if (copy.claim() != SingleInstance::Claim::Answering)
            return {};
        const QByteArrayList names = ownAbstractSocketNames();
        return names.size() == 1 ? names.first() : QByteArray();
    }

    std::optional<QTemporaryDir> m_runtime;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance_unix.moc"
