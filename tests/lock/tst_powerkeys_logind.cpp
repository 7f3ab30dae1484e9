#include "lock/powerkeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");

// A logind that keeps every Inhibit call waiting until the test answers it, so that the answer
// can come before or after the lock ends.
class StandInLogind final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Answering a call removes it from this list, while its arguments stay in "asked", whose size
    // is therefore the number of calls made in the current row.
    QList<QDBusMessage> waiting;
    QList<QStringList> asked;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode, const QDBusMessage &message)
    {
        // With a delayed reply QtDBus sends nothing when the slot returns, so the empty descriptor
        // below never reaches the caller. The trailing QDBusMessage parameter receives the call
        // itself and is not part of the D-Bus signature.
        message.setDelayedReply(true);
        waiting.append(message);
        asked.append({what, who, why, mode});
        return {};
    }
};

// The stand-in's end of one inhibitor: it hangs up once every copy of the descriptor handed out
// is closed.
struct Inhibitor
{
    explicit Inhibitor(int readEnd) : readEnd(readEnd) {}
    // The destructor closes the descriptor, so a copy would close the same number twice.
    Inhibitor(const Inhibitor &) = delete;
    Inhibitor &operator=(const Inhibitor &) = delete;
    ~Inhibitor() { ::close(readEnd); }

    // Polls with a zero timeout, so it never blocks. POLLHUP is reported without being asked for,
    // and it appears once no write end is open anywhere.
    bool givenBack() const
    {
        pollfd watched{readEnd, POLLIN, 0};
        return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP);
    }

    int readEnd;
};

} // namespace

class TestPowerKeysLogind final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip here skips every test of the class; cleanupTestCase() still runs, which is why it
        // checks m_standInBus first.
        if (daemon.isEmpty())
            QSKIP("needs dbus-daemon");
        QVERIFY(m_folder.isValid());
        m_bus.start(
            daemon,
            {QStringLiteral("--nofork"), QStringLiteral("--config-file=" POMU_SYSTEM_BUS_CONFIG),
             QLatin1String("--address=unix:path=") + m_folder.filePath(QStringLiteral("bus")),
             QStringLiteral("--print-address")});
        QVERIFY(m_bus.waitForStarted());
        // The daemon prints its address once it is listening, so a complete line means that
        // clients can connect.
        QTRY_VERIFY(m_bus.canReadLine());
        const QByteArray address = m_bus.readLine().trimmed();
        // Before anything in the process opens the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        m_standInBus.emplace(
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("stand-in")));
        QVERIFY(m_standInBus->isConnected());
        QVERIFY(
            m_standInBus->registerObject(LogindPath, &m_logind, QDBusConnection::ExportAllSlots));
        // The name is claimed after the object is registered, so whoever finds the service also
        // finds the object behind it.
        QVERIFY(m_standInBus->registerService(LogindService));
    }

    void cleanupTestCase()
    {
        if (m_standInBus)
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // Runs before every data row too, so calls left from one row cannot count in the next.
    void init()
    {
        m_logind.waiting.clear();
        m_logind.asked.clear();
    }

    // Each step is "keep", "release", "answer" (logind hands out an inhibitor for the oldest
    // waiting call) or "refuse" (logind says no to it). Every inhibitor handed out must be given
    // back, except the last one while the lock is meant to hold it.
    void inhibitorHeldOnlyWhileKept_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("held");
        const auto steps = [](const char *line) {
            return QString::fromLatin1(line).split(QLatin1Char(' '));
        };
        QTest::newRow("taken with the lock") << steps("keep answer") << 1 << true;
        QTest::newRow("given back on unlock") << steps("keep answer release") << 1 << false;
        QTest::newRow("an answer after unlock") << steps("keep release answer") << 1 << false;
        // The call still pending from the first lock serves the second one, so logind is asked
        // once and its answer is held.
        QTest::newRow("locked again before the answer")
            << steps("keep release keep answer") << 1 << true;
        QTest::newRow("locked twice, asked once") << steps("keep keep answer") << 1 << true;
        QTest::newRow("each lock its own") << steps("keep answer release keep answer") << 2 << true;
        // A refusal leaves no inhibitor, so the next lock needs a second call; only that one hands
        // out a descriptor.
        QTest::newRow("refused, asked again at the next lock")
            << steps("keep refuse release keep answer") << 2 << true;
    }

    void inhibitorHeldOnlyWhileKept()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, calls);
        QFETCH(bool, held);
        QObject owner;
        PowerKeys *keys = PowerKeys::create(&owner);
        std::vector<std::unique_ptr<Inhibitor>> handedOut;
        for (const QString &step : std::as_const(steps)) {
            if (step == QLatin1String("keep")) {
                keys->keep();
            } else if (step == QLatin1String("release")) {
                keys->release();
            } else {
                // keep() does not wait for the answer, so the event loop has to run until its call
                // arrives here.
                QTRY_VERIFY(!m_logind.waiting.isEmpty());
                const QDBusMessage call = m_logind.waiting.takeFirst();
                if (step == QLatin1String("refuse")) {
                    QVERIFY(m_standInBus->send(call.createErrorReply(
                        QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                        QStringLiteral("Permission denied"))));
                } else {
                    handedOut.push_back(handOut(call));
                    QVERIFY(handedOut.back());
                }
            }
            // Whatever was sent arrives before the next step.
            QTest::qWait(50);
        }
        QCOMPARE(m_logind.asked.size(), calls);
        for (const QStringList &arguments : std::as_const(m_logind.asked)) {
            // Only the keys to block (argument 0) and the mode (argument 3) are fixed; who and why
            // are free text.
            QCOMPARE(arguments.at(0),
                     QStringLiteral("handle-power-key:handle-suspend-key:handle-hibernate-key"));
            QCOMPARE(arguments.at(3), QStringLiteral("block"));
        }
        // For "keep answer release keep answer" two were handed out and one is held, so index 0
        // must be given back and index 1 not. Each held row has an answer, so the subtraction
        // cannot go below zero.
        const size_t released = handedOut.size() - (held ? 1 : 0);
        for (size_t i = 0; i < released; ++i)
            QTRY_VERIFY(handedOut[i]->givenBack());
        if (held) {
            // Something that must not happen can only be checked after a wait; a release already
            // under way would show up in this time.
            QTest::qWait(200);
            QVERIFY(!handedOut.back()->givenBack());
            keys->release();
            QTRY_VERIFY(handedOut.back()->givenBack());
        }
    }

    // The owner is destroyed without a release() first, so destroying the PowerKeys child must
    // itself give the inhibitor back.
    void goneWithItsOwner()
    {
        auto owner = std::make_unique<QObject>();
        PowerKeys::create(owner.get())->keep();
        QTRY_VERIFY(!m_logind.waiting.isEmpty());
        const auto inhibitor = handOut(m_logind.waiting.takeFirst());
        QVERIFY(inhibitor);
        QTest::qWait(200);
        QVERIFY(!inhibitor->givenBack());
        owner.reset();
        QTRY_VERIFY(inhibitor->givenBack());
    }

private:
    std::unique_ptr<Inhibitor> handOut(const QDBusMessage &call)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return nullptr;
        // The answer takes a copy of the write end; the stand-in keeps only the read end.
        const QDBusUnixFileDescriptor writeEnd(ends[1]);
        ::close(ends[1]);
        // The local copy closes when this function returns and the reply's copy goes with the
        // message, which leaves the receiver holding the last write end.
        m_standInBus->send(call.createReply(QVariant::fromValue(writeEnd)));
        return std::make_unique<Inhibitor>(ends[0]);
    }

    // Members are destroyed in reverse order, so the folder with the bus socket outlives the
    // daemon process.
    QTemporaryDir m_folder;
    QProcess m_bus;
    std::optional<QDBusConnection> m_standInBus;
    StandInLogind m_logind;
};

// D-Bus and QProcess need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(TestPowerKeysLogind)
#include "tst_powerkeys_logind.moc"
