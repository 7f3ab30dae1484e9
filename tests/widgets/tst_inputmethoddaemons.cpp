#include "widgets/inputmethodswitch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

// The input-method switch against stand-ins for the IBus and Fcitx 5 daemons on a private bus,
// reached, as the switch expects, through connections named as Qt's plugins name theirs. A
// stand-in can answer at once, hold back its answer to one call until the test lets it go, or
// never answer at all, as a stopped daemon does.

namespace {

const QString IBusConnection = QStringLiteral("QIBusProxy");
const QString FcitxConnection = QStringLiteral("fcitx");
const QString IBusContext = QStringLiteral("/org/freedesktop/IBus/InputContext_7");
const QString Hiragana = QStringLiteral("PropertyActivate InputMode.Hiragana");
const QString Direct = QStringLiteral("PropertyActivate InputMode.Direct");
// Longer than the switch waits for any answer.
constexpr int PastTimeoutMs = 1500;

struct EngineDescription
{
    QString name;
};

QDBusArgument &operator<<(QDBusArgument &argument, const EngineDescription &engine)
{
    argument.beginStructure();
    argument << QStringLiteral("IBusEngineDesc") << QVariantMap() << engine.name;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, EngineDescription &engine)
{
    QString typeName;
    QVariantMap attachments;
    argument.beginStructure();
    argument >> typeName >> attachments >> engine.name;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(EngineDescription)

namespace {

// What the stand-ins of one daemon share: the calls they got, in order, and how they answer.
struct Daemon
{
    QDBusConnection bus{QString()};
    QStringList calls;
    bool stuck = false; // answers nothing
    QString holdBack;   // the call whose answer waits for release()
    QList<QDBusMessage> heldBack;

    void release()
    {
        holdBack.clear();
        for (const QDBusMessage &reply : std::as_const(heldBack))
            bus.send(reply);
        heldBack.clear();
    }
};

class StandIn : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    explicit StandIn(Daemon &daemon) : m_daemon(daemon) {}

protected:
    // Records the call and answers `value`, at once or later as the daemon is set to.
    template <typename T> T answer(const QString &call, const T &value)
    {
        m_daemon.calls.append(call);
        if (m_daemon.stuck) {
            setDelayedReply(true);
        } else if (!m_daemon.holdBack.isEmpty() && call.startsWith(m_daemon.holdBack)) {
            setDelayedReply(true);
            m_daemon.heldBack.append(message().createReply(QVariant::fromValue(value)));
        }
        return value;
    }
    void answer(const QString &call)
    {
        m_daemon.calls.append(call);
        if (m_daemon.stuck) {
            setDelayedReply(true);
        } else if (!m_daemon.holdBack.isEmpty() && call.startsWith(m_daemon.holdBack)) {
            setDelayedReply(true);
            m_daemon.heldBack.append(message().createReply());
        }
    }

private:
    Daemon &m_daemon;
};

class FakeIBus final : public StandIn
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.IBus")

public:
    using StandIn::StandIn;

public slots:
    QDBusObjectPath CurrentInputContext()
    {
        return answer(QStringLiteral("CurrentInputContext"), QDBusObjectPath(IBusContext));
    }
};

class FakeIBusContext final : public StandIn
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.IBus.InputContext")

public:
    FakeIBusContext(Daemon &daemon, const QString &engine) : StandIn(daemon), m_engine(engine) {}

public slots:
    QDBusVariant GetEngine()
    {
        return answer(QStringLiteral("GetEngine"),
                      QDBusVariant(QVariant::fromValue(EngineDescription{m_engine})));
    }
    void PropertyActivate(const QString &name, uint state)
    {
        Q_UNUSED(state);
        answer(QStringLiteral("PropertyActivate ") + name);
    }

private:
    QString m_engine;
};

// Fcitx's controller: its report of the input contexts, one after the other (the last one
// repeated), and the input method of the most recently focused context.
class FakeFcitx final : public StandIn
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fcitx.Fcitx.Controller1")

public:
    FakeFcitx(Daemon &daemon, const QStringList &reports, bool japanese)
        : StandIn(daemon), m_reports(reports), m_japanese(japanese)
    {}

public slots:
    QString DebugInfo()
    {
        const QString report =
            m_reports.at(std::min<qsizetype>(m_reported++, m_reports.size() - 1));
        return answer(QStringLiteral("DebugInfo"), report);
    }
    void Activate()
    {
        m_active = m_japanese;
        answer(QStringLiteral("Activate"));
    }
    int State() { return answer(QStringLiteral("State"), m_active ? 2 : 1); }

private:
    QStringList m_reports;
    qsizetype m_reported = 0;
    bool m_japanese;
    bool m_active = false;
};

// Fcitx's reports: the program's main window (marked as taking no input method) and its dialog,
// one of them focused, or another program focused.
QString report(const QString &focused)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const auto line = [&](const QString &id, const QString &owner, const QString &cap) {
        return QStringLiteral("  IC [%1] program:%2 frontend:dbus cap:%3 focus:%4\n")
            .arg(id, owner, cap, id == focused ? QStringLiteral("1") : QStringLiteral("0"));
    };
    return QStringLiteral("Group [x11::0] has 3 InputContext(s)\n") +
           line(QStringLiteral("aa01"), program, QStringLiteral("10000000000")) +
           line(QStringLiteral("bb02"), program, QStringLiteral("6000800072")) +
           line(QStringLiteral("cc03"), QStringLiteral("othereditor"),
                QStringLiteral("6000800072"));
}
const QString MainWindowFocused = QStringLiteral("aa01");
const QString DialogFocused = QStringLiteral("bb02");
const QString OtherProgramFocused = QStringLiteral("cc03");

// The longest time the event loop went without a turn while this lived.
class EventLoopGaps final
{
public:
    EventLoopGaps()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
        m_timer.start(5);
    }
    qint64 longestMs()
    {
        note();
        return m_longest;
    }

private:
    void note()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// A window like the settings dialog: a box with the keyboard, and the hint line.
struct DialogWindow
{
    QWidget window;
    QLineEdit *box = new QLineEdit(&window);
    QLabel *hint = new QLabel(QStringLiteral("hint"), &window);

    bool show()
    {
        window.show();
        window.activateWindow();
        box->setFocus();
        return QTest::qWaitForWindowActive(&window) &&
               QTest::qWaitFor([this] { return QApplication::focusObject() == box; });
    }
};

} // namespace

class TestInputMethodDaemons final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QProcess m_busDaemon;
    QString m_address;
    Daemon m_daemon;
    std::vector<std::unique_ptr<StandIn>> m_standIns;
    QStringList m_objects;
    QString m_service;
    QString m_programConnection;

    // The daemon `name` ("ibus" or "fcitx5") on the bus, and the program's plugin connected to
    // it; Fcitx's controller gives the reports in turn.
    void startDaemon(const QString &name, const QString &engine = QStringLiteral("mozc-jp"),
                     const QStringList &reports = {report(MainWindowFocused),
                                                   report(DialogFocused)},
                     bool japanese = true)
    {
        if (name == QLatin1String("ibus")) {
            m_service = QStringLiteral("org.freedesktop.IBus");
            addObject(QStringLiteral("/org/freedesktop/IBus"), new FakeIBus(m_daemon));
            addObject(IBusContext, new FakeIBusContext(m_daemon, engine));
            m_programConnection = IBusConnection;
        } else {
            m_service = QStringLiteral("org.fcitx.Fcitx5");
            addObject(QStringLiteral("/controller"), new FakeFcitx(m_daemon, reports, japanese));
            m_programConnection = FcitxConnection;
        }
        QVERIFY(m_daemon.bus.registerService(m_service));
        QVERIFY(QDBusConnection::connectToBus(m_address, m_programConnection).isConnected());
    }

    void addObject(const QString &path, StandIn *object)
    {
        m_standIns.emplace_back(object);
        m_objects.append(path);
        QVERIFY(m_daemon.bus.registerObject(path, object, QDBusConnection::ExportAllSlots));
    }

    // The switch asked for in the daemon last: hiragana, direct input, or Fcitx's activation.
    QString lastSwitch() const
    {
        for (auto call = m_daemon.calls.crbegin(); call != m_daemon.calls.crend(); ++call) {
            if (call->startsWith(QLatin1String("PropertyActivate")) ||
                *call == QLatin1String("Activate"))
                return *call;
        }
        return QStringLiteral("none");
    }

private slots:
    void initTestCase()
    {
        qDBusRegisterMetaType<EngineDescription>();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("needs dbus-daemon (the dbus package)");
        QVERIFY(m_folder.isValid());
        // A bus of the test's own that starts no service on demand.
        QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_folder.path())
                .toUtf8());
        config.close();
        m_busDaemon.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                   QStringLiteral("--config-file=") + config.fileName()});
        while (!m_busDaemon.canReadLine())
            QVERIFY(m_busDaemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_busDaemon.readLine().trimmed());
        m_daemon.bus = QDBusConnection::connectToBus(m_address, QStringLiteral("daemon"));
        QVERIFY2(m_daemon.bus.isConnected(), qPrintable(m_address));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("daemon"));
        m_busDaemon.terminate();
        m_busDaemon.waitForFinished();
    }

    void cleanup()
    {
        if (!m_programConnection.isEmpty())
            QDBusConnection::disconnectFromBus(m_programConnection);
        m_programConnection.clear();
        for (const QString &path : std::as_const(m_objects))
            m_daemon.bus.unregisterObject(path);
        m_objects.clear();
        if (!m_service.isEmpty())
            m_daemon.bus.unregisterService(m_service);
        m_service.clear();
        m_standIns.clear();
        m_daemon.calls.clear();
        m_daemon.stuck = false;
        m_daemon.holdBack.clear();
        m_daemon.heldBack.clear();
    }

    // A stuck daemon costs the parent nothing but the switch: the window goes on answering
    // throughout, and the hint line comes once the daemon has had its time.
    void stuckDaemonLeavesTheWindowAnswering_data()
    {
        QTest::addColumn<QString>("daemon");
        QTest::addColumn<bool>("switchOff"); // switched on while answering, then off once stuck
        QTest::newRow("IBus, switch on") << "ibus" << false;
        QTest::newRow("IBus, switch off") << "ibus" << true;
        QTest::newRow("Fcitx 5, switch on") << "fcitx5" << false;
    }
    void stuckDaemonLeavesTheWindowAnswering()
    {
        QFETCH(QString, daemon);
        QFETCH(bool, switchOff);
        startDaemon(daemon);
        DialogWindow dialog;
        QVERIFY(dialog.show());
        if (switchOff) {
            switchToHiragana(dialog.box, dialog.hint);
            QTRY_VERIFY(m_daemon.calls.contains(Hiragana));
            QTest::qWait(50);
        }
        m_daemon.stuck = true;

        EventLoopGaps gaps;
        if (switchOff)
            switchInputMethodOff(&dialog.window);
        else
            switchToHiragana(dialog.box, dialog.hint);
        QTest::qWait(PastTimeoutMs);
        // A call waited for on the window's thread would hold it for its whole timeout (1 s).
        QVERIFY2(gaps.longestMs() < 500, qPrintable(QString::number(gaps.longestMs())));
        if (switchOff)
            QCOMPARE(lastSwitch(), Direct);
        else
            QVERIFY(dialog.hint->isVisible());
    }

    // A switch off asked for while the switch on is under way wins: the daemon's late answers
    // to the switch on are dropped, and whatever the switch on had already sent is followed by
    // the switch off.
    void switchOffSupersedesSwitchOn_data()
    {
        QTest::addColumn<QString>("daemon");
        QTest::addColumn<QString>("heldBack");
        QTest::addColumn<QString>("lastSwitch");
        QTest::newRow("IBus, off while the context is asked for") << "ibus"
                                                                  << "CurrentInputContext"
                                                                  << "none";
        QTest::newRow("IBus, off once hiragana is asked for") << "ibus" << Hiragana << Direct;
        QTest::newRow("Fcitx 5, off while the focus is checked") << "fcitx5"
                                                                 << "DebugInfo"
                                                                 << "none";
    }
    void switchOffSupersedesSwitchOn()
    {
        QFETCH(QString, daemon);
        QFETCH(QString, heldBack);
        QFETCH(QString, lastSwitch);
        startDaemon(daemon);
        DialogWindow dialog;
        QVERIFY(dialog.show());
        m_daemon.holdBack = heldBack;

        switchToHiragana(dialog.box, dialog.hint);
        QTRY_VERIFY(m_daemon.calls.contains(heldBack));
        switchInputMethodOff(&dialog.window);
        m_daemon.release();
        QTest::qWait(300);
        QCOMPARE(this->lastSwitch(), lastSwitch);
        QVERIFY(!dialog.hint->isVisible());
    }

    // Fcitx switches on the most recently focused context, whichever program's: the switch is
    // asked for only once the report names this program's dialog as focused.
    void switchFollowsTheDaemon_data()
    {
        QTest::addColumn<QString>("daemon");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("japanese");
        QTest::addColumn<QString>("lastSwitch");
        QTest::addColumn<bool>("hint");

        const QStringList dialogFocused = {report(MainWindowFocused), report(DialogFocused)};
        QTest::newRow("IBus, Mozc") << "ibus"
                                    << "mozc-jp" << QStringList() << true << Hiragana << false;
        QTest::newRow("IBus, another engine")
            << "ibus"
            << "xkb:us::eng" << QStringList() << true << "none" << true;
        QTest::newRow("Fcitx 5, Mozc")
            << "fcitx5" << QString() << dialogFocused << true << "Activate" << false;
        QTest::newRow("Fcitx 5, keyboard only")
            << "fcitx5" << QString() << dialogFocused << false << "Activate" << true;
        QTest::newRow("Fcitx 5, another program focused")
            << "fcitx5" << QString()
            << QStringList{report(MainWindowFocused), report(OtherProgramFocused)} << true << "none"
            << true;
    }
    void switchFollowsTheDaemon()
    {
        QFETCH(QString, daemon);
        QFETCH(QString, engine);
        QFETCH(QStringList, reports);
        QFETCH(bool, japanese);
        QFETCH(QString, lastSwitch);
        QFETCH(bool, hint);
        startDaemon(daemon, engine, reports, japanese);
        DialogWindow dialog;
        QVERIFY(dialog.show());

        switchToHiragana(dialog.box, dialog.hint);
        if (hint) // past the switch's own time limit for the focus to come (3 s)
            QTRY_VERIFY_WITH_TIMEOUT(dialog.hint->isVisible(), 5000);
        else
            QTRY_COMPARE(this->lastSwitch(), lastSwitch);
        QTest::qWait(100);
        QCOMPARE(this->lastSwitch(), lastSwitch);
        QCOMPARE(dialog.hint->isVisible(), hint);
    }
};

QTEST_MAIN(TestInputMethodDaemons)
#include "tst_inputmethoddaemons.moc"
