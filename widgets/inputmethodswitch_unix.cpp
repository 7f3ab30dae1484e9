#include "widgets/inputmethodswitch.h"

#include "widgets/logging.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

#include <utility>

// On Linux the input method (IBus or Fcitx 5) runs in a daemon of its own, which Qt's
// input-method plugin talks to over D-Bus, each program with input contexts of its own. The
// dialog's context is switched on through the daemon's D-Bus interface, on the plugin's own
// connection, which each plugin opens under a fixed name that QDBusConnection finds:
//  - IBus takes requests on an input context only from the connection that created it, and
//    Qt's plugin keeps one context for the whole program, focused whenever a widget has the
//    keyboard. Mozc's "InputMode.Hiragana" property, activated on it, turns Mozc on in
//    hiragana.
//  - Fcitx 5 (fcitx5-frontend-qt6) has a context per window and switches on the most recently
//    focused one when asked through its controller. The window's context is created and
//    focused asynchronously, so the request waits until Fcitx's report of its contexts names
//    one of this program's, other than the main window's, as the focused one. Mozc comes back
//    in its last mode there, hiragana in a new context. Fcitx's controller is public, its
//    report's format is not: a report not understood means no switch and the hint.
// The connection names are the plugins' internals ("QIBusProxy" in Qt 6.4, "fcitx" in
// fcitx5-qt 5.0): should a later version rename one, the connection is simply not found, the
// switch is not made and the parent is told which key turns Japanese input on. Nothing here
// changes the input method's settings, its engine, or any other program's context.
//
// A daemon can hang (stopped, swapping, stuck on its own bus): every call is asynchronous, so
// nothing ever waits for it on the window's thread. A daemon that has not answered within
// CallTimeoutMs is taken as stuck and the switch is given up. A later request supersedes an
// earlier one: the earlier one's replies are dropped unread, so a switch on followed by a
// switch off ends off.

namespace {

const QLatin1String IBusConnectionName("QIBusProxy");
const QLatin1String FcitxConnectionName("fcitx");
// The window's keyboard focus and Fcitx's context come within a few event-loop turns of the
// window being shown; past this the switch is given up and the hint shown.
constexpr int AttemptIntervalMs = 50;
constexpr int Attempts = 60;
constexpr int RefocusAfterAttempts = 10;
constexpr int CallTimeoutMs = 1000;

bool succeeded(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

QString whyFailed(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return QStringLiteral("an empty reply");
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return QStringLiteral("no reply within %1 ms").arg(CallTimeoutMs);
    return reply.errorName() + QLatin1String(": ") + reply.errorMessage();
}

// Sends a method call and hands its reply, or the error in its place (a timeout included), to
// `handler` on the window's thread, unless `owner` is gone by then: deleting the owner drops
// the request's replies.
template <typename Handler>
void call(const QDBusConnection &bus, const QString &service, const QString &path,
          const QString &interface, const QString &method, const QVariantList &arguments,
          QObject *owner, Handler handler)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, CallTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [watcher, handler = std::move(handler)] {
                         watcher->deleteLater();
                         handler(watcher->reply());
                     });
}

enum class Daemon { None, IBus, Fcitx };

// The daemon reached through the connection of Qt's input-method plugin; said in the log when
// it is first looked for and whenever it changes.
Daemon connectedDaemon()
{
    static bool logged = false;
    static Daemon last = Daemon::None;
    const Daemon daemon = QDBusConnection(IBusConnectionName).isConnected()    ? Daemon::IBus
                          : QDBusConnection(FcitxConnectionName).isConnected() ? Daemon::Fcitx
                                                                               : Daemon::None;
    if (!logged || daemon != last) {
        logged = true;
        last = daemon;
        switch (daemon) {
        case Daemon::IBus:
            qCInfo(lcWidgets) << "input method: IBus, through Qt's IBus plugin";
            break;
        case Daemon::Fcitx:
            qCInfo(lcWidgets) << "input method: Fcitx 5, through its Qt plugin";
            break;
        case Daemon::None:
            qCInfo(lcWidgets) << "input method: no connection of an IBus or Fcitx 5 plugin;"
                                 " the input method cannot be switched from here";
            break;
        }
    }
    return daemon;
}

// --- IBus -----------------------------------------------------------------------------------

const QString IBusService = QStringLiteral("org.freedesktop.IBus");
const QString IBusContextInterface = QStringLiteral("org.freedesktop.IBus.InputContext");

// The engine's name from an IBusEngineDesc, a structure that starts with its type name, its
// attachments and the engine's name.
QString engineName(const QVariant &description)
{
    const QDBusArgument argument = description.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType)
        return {};
    QString typeName;
    QVariantMap attachments;
    QString name;
    argument.beginStructure();
    argument >> typeName >> attachments >> name;
    argument.endStructure();
    return name;
}

// The program's context, once the settings dialog has asked for hiragana on it, and the
// connection's name then (a new connection, after IBus restarted, has new contexts): the main
// window switches that context off again, and no other.
struct IBusContext
{
    QString path;
    QString connection;
};

IBusContext &ibusProgramContext()
{
    static IBusContext context;
    return context;
}

template <typename Handler>
void activateMozcMode(const QDBusConnection &bus, const QString &context, const QString &mode,
                      QObject *owner, Handler handler)
{
    // 1: the property's "checked" state.
    call(bus, IBusService, context, IBusContextInterface, QStringLiteral("PropertyActivate"),
         {mode, QVariant::fromValue(1u)}, owner, std::move(handler));
}

// Qt's IBus plugin leaves its context focused when a widget without an input method gets the
// keyboard, so Mozc would still show as on in the desktop's indicator while the main window
// has the keyboard (though no key reaches it): back to direct input. Sent after any request
// for hiragana, so IBus, which takes a connection's requests in order, ends in direct input.
void switchIBusOff()
{
    const QDBusConnection bus(IBusConnectionName);
    const IBusContext &context = ibusProgramContext();
    if (context.path.isEmpty() || !bus.isConnected() || bus.baseService() != context.connection)
        return;
    activateMozcMode(bus, context.path, QStringLiteral("InputMode.Direct"), qApp,
                     [](const QDBusMessage &reply) {
                         if (reply.type() == QDBusMessage::ErrorMessage)
                             qCInfo(lcWidgets).noquote()
                                 << "IBus: switching to direct input failed:" << whyFailed(reply);
                     });
}

// --- Fcitx 5 --------------------------------------------------------------------------------

const QString FcitxService = QStringLiteral("org.fcitx.Fcitx5");
const QString FcitxController = QStringLiteral("/controller");
const QString FcitxControllerInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");

// The context of this program that Fcitx has focused, from its report of the input contexts:
// one line per context, such as
//   IC [2f0c…] program:pomupochi frontend:dbus cap:6000800072 focus:1
// (on Wayland without the capabilities). Empty when none is, or the report is not understood.
// The capabilities are hexadecimal; the plugin marks a window whose focused widget takes no
// input method as disabled, as the main window is.
QString focusedProgramContext(const QString &report)
{
    constexpr quint64 DisabledCapability = quint64(1) << 40;
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QStringList lines = report.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.trimmed().split(QLatin1Char(' '));
        if (fields.size() < 2 || fields[0] != QLatin1String("IC") ||
            !fields.contains(QLatin1String("program:") + program) ||
            !fields.contains(QLatin1String("focus:1")))
            continue;
        for (const QString &field : fields) {
            bool ok = false;
            const quint64 capabilities =
                field.startsWith(QLatin1String("cap:")) ? field.mid(4).toULongLong(&ok, 16) : 0;
            if (ok && (capabilities & DisabledCapability))
                return {};
        }
        return fields[1];
    }
    return {};
}

template <typename Handler>
void askFcitx(const QDBusConnection &bus, const QString &method, QObject *owner, Handler handler)
{
    call(bus, FcitxService, FcitxController, FcitxControllerInterface, method, {}, owner,
         std::move(handler));
}

// --- waiting for the keyboard -----------------------------------------------------------------

class HiraganaSwitch;

// The one switch to hiragana under way: a newer request, on or off, drops it.
QPointer<HiraganaSwitch> &switchUnderWay()
{
    static QPointer<HiraganaSwitch> current;
    return current;
}

// Lives on the window until the switch is made or given up, a newer request comes, or the
// window is hidden. At most one call to the daemon is under way at a time, so a daemon that
// does not answer gets no pile of requests.
class HiraganaSwitch final : public QObject
{
    // Reply handlers: a switch that has finished, or whose window was hidden, takes none.
    template <typename Handler> auto reply(Handler handler)
    {
        return [this, handler = std::move(handler)](const QDBusMessage &message) {
            if (!m_finished)
                handler(message);
        };
    }

public:
    HiraganaSwitch(QWidget *window, QWidget *manualSwitchHint)
        : QObject(window), m_window(window), m_hint(manualSwitchHint), m_daemon(connectedDaemon()),
          m_deadline(Attempts * AttemptIntervalMs)
    {
        window->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, &HiraganaSwitch::attempt);
        // Right after the plugin has heard of the new focus, so that the parent's first keys
        // already compose.
        connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &HiraganaSwitch::attempt,
                Qt::QueuedConnection);
        m_timer.start(AttemptIntervalMs);
        if (m_daemon == Daemon::Fcitx) {
            // The context focused before the window's (the main window's, or none) is not the
            // one to switch on.
            m_waiting = true;
            askFcitx(fcitx(), QStringLiteral("DebugInfo"), this,
                     reply([this](const QDBusMessage &report) {
                         if (!succeeded(report))
                             return finish(false, QLatin1String("Fcitx 5: its report of the"
                                                                " input contexts failed: ") +
                                                      whyFailed(report));
                         m_fcitxContextBefore =
                             focusedProgramContext(report.arguments().constFirst().toString());
                         m_waiting = false;
                     }));
        }
    }

    bool finished() const { return m_finished; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide) {
            m_finished = true;
            deleteLater();
        }
        return false;
    }

private:
    static QDBusConnection ibus() { return QDBusConnection(IBusConnectionName); }
    static QDBusConnection fcitx() { return QDBusConnection(FcitxConnectionName); }

    bool windowHasKeyboard() const
    {
        const QWidget *focus = m_window->focusWidget();
        return m_window->isActiveWindow() && m_window->windowHandle() &&
               QGuiApplication::focusWindow() == m_window->windowHandle() && focus &&
               focus->testAttribute(Qt::WA_InputMethodEnabled) &&
               QGuiApplication::focusObject() == focus;
    }

    void attempt()
    {
        if (m_finished || m_waiting)
            return;
        if (!windowHasKeyboard())
            return notYet(QStringLiteral("the window never had the keyboard"));
        switch (m_daemon) {
        case Daemon::IBus:
            return switchIBus();
        case Daemon::Fcitx:
            return switchFcitx();
        case Daemon::None:
            return finish(false, QStringLiteral("no input-method daemon to ask"));
        }
    }

    void notYet(const QString &why)
    {
        if (m_deadline.hasExpired())
            finish(false, why);
    }

    // IBus: the program's context, its engine, then Mozc's hiragana mode on that context.
    void switchIBus()
    {
        m_waiting = true;
        const QDBusConnection bus = ibus();
        call(bus, IBusService, QStringLiteral("/org/freedesktop/IBus"), IBusService,
             QStringLiteral("CurrentInputContext"), {}, this,
             reply([this, bus](const QDBusMessage &current) {
                 if (!succeeded(current))
                     return finish(false, QLatin1String("IBus: asking for the focused context: ") +
                                              whyFailed(current));
                 const QString context =
                     current.arguments().constFirst().value<QDBusObjectPath>().path();
                 if (context.isEmpty())
                     return finish(false, QStringLiteral("IBus: no context has the focus"));
                 call(bus, IBusService, context, IBusContextInterface, QStringLiteral("GetEngine"),
                      {}, this, reply([this, bus, context](const QDBusMessage &engine) {
                          switchIBusEngine(bus, context, engine);
                      }));
             }));
    }

    void switchIBusEngine(const QDBusConnection &bus, const QString &context,
                          const QDBusMessage &engine)
    {
        if (!succeeded(engine))
            return finish(false, QLatin1String("IBus: asking for the context's engine: ") +
                                     whyFailed(engine));
        const QString name =
            engineName(engine.arguments().constFirst().value<QDBusVariant>().variant());
        // Other engines name their modes differently, and the engine itself is the parent's
        // choice: only Mozc is switched.
        if (!name.startsWith(QLatin1String("mozc")))
            return finish(false, QStringLiteral("IBus: the engine is \"%1\", not Mozc").arg(name));
        // Known before the reply: a switch off asked for meanwhile goes to this context, after
        // this request.
        ibusProgramContext() = {context, bus.baseService()};
        activateMozcMode(bus, context, QStringLiteral("InputMode.Hiragana"), this,
                         reply([this](const QDBusMessage &done) {
                             if (done.type() == QDBusMessage::ReplyMessage)
                                 finish(true, QStringLiteral("IBus: Mozc in hiragana"));
                             else
                                 finish(false, QLatin1String("IBus: activating hiragana: ") +
                                                   whyFailed(done));
                         }));
    }

    // Fcitx 5: waits for the report to name one of this program's contexts, not the one
    // focused before, as the focused one.
    void switchFcitx()
    {
        m_waiting = true;
        askFcitx(
            fcitx(), QStringLiteral("DebugInfo"), this, reply([this](const QDBusMessage &report) {
                m_waiting = false;
                if (!succeeded(report))
                    return finish(false, QLatin1String("Fcitx 5: its report of the input"
                                                       " contexts failed: ") +
                                             whyFailed(report));
                const QString context =
                    focusedProgramContext(report.arguments().constFirst().toString());
                if (context.isEmpty() || context == m_fcitxContextBefore || !windowHasKeyboard()) {
                    if (++m_unfocusedAttempts == RefocusAfterAttempts && windowHasKeyboard())
                        refocus();
                    return notYet(
                        QStringLiteral("Fcitx 5 never reported the window's context as focused"));
                }
                activateFcitx();
            }));
    }

    // Fcitx's controller has no call for a given context: it acts on the most recently focused
    // one, whichever program's, and the focus can have moved to another program since the
    // report was made. So the activation does not go on the report's word: moving the focus
    // away and back within the window makes the plugin send Fcitx, on this same connection,
    // its FocusIn for this window's own context, and the activation is sent right behind it.
    // Fcitx handles a connection's messages in order, so however late it gets to them, it
    // activates the context it has just been told has the focus: this window's. (Only a focus
    // change that Fcitx handles between those two adjacent messages could come in between.)
    void activateFcitx()
    {
        refocus();
        m_waiting = true;
        const QDBusConnection bus = fcitx();
        askFcitx(bus, QStringLiteral("Activate"), this, reply([](const QDBusMessage &done) {
                     if (done.type() == QDBusMessage::ErrorMessage)
                         qCInfo(lcWidgets).noquote()
                             << "Fcitx 5: activating failed:" << whyFailed(done);
                 }));
        // 2: an input method other than the plain keyboard is on. A group with no such input
        // method stays off.
        askFcitx(bus, QStringLiteral("State"), this, reply([this](const QDBusMessage &state) {
                     if (!succeeded(state))
                         return finish(false, QLatin1String("Fcitx 5: asking for its state: ") +
                                                  whyFailed(state));
                     if (state.arguments().constFirst().toInt() != 2)
                         return finish(false, QStringLiteral("Fcitx 5: no input method other"
                                                             " than the keyboard came on"));
                     finish(true, QStringLiteral("Fcitx 5: input method on"));
                 }));
    }

    // The plugin may have created the window's context without focusing it in Fcitx (seen
    // when the window got the keyboard while a menu's grab ended), and it tells Fcitx of the
    // focus only when the focus moves: moving it away and back within the window makes it do
    // so again.
    void refocus()
    {
        QWidget *focus = m_window->focusWidget();
        focus->clearFocus();
        focus->setFocus(Qt::OtherFocusReason);
    }

    void finish(bool switched, const QString &why)
    {
        qCInfo(lcWidgets).noquote()
            << (switched ? "switch to hiragana made:" : "switch to hiragana not made, hint shown:")
            << why;
        if (m_hint)
            m_hint->setVisible(!switched);
        m_timer.stop();
        m_finished = true;
        deleteLater();
    }

    QWidget *m_window;
    QPointer<QWidget> m_hint;
    const Daemon m_daemon;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    QString m_fcitxContextBefore;
    int m_unfocusedAttempts = 0;
    bool m_waiting = false; // a call to the daemon is under way
    bool m_finished = false;
};

// Drops the switch to hiragana still under way, if any: whatever it has not sent yet is never
// sent, and its answers are not read.
void dropSwitchUnderWay()
{
    if (HiraganaSwitch *superseded = switchUnderWay()) {
        if (!superseded->finished())
            qCInfo(lcWidgets) << "switch to hiragana dropped unfinished: a newer request came";
        delete superseded;
    }
}

} // namespace

void switchInputMethodOff(QWidget *widget)
{
    dropSwitchUnderWay();
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    switchIBusOff();
}

void switchToHiragana(QWidget *widget, QWidget *manualSwitchHint)
{
    dropSwitchUnderWay();
    if (manualSwitchHint)
        manualSwitchHint->hide();
    switchUnderWay() = new HiraganaSwitch(widget->window(), manualSwitchHint);
}
