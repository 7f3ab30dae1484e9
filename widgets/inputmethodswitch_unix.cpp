#include "widgets/inputmethodswitch.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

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
//    one of this program's, other than the main window's, as the focused one: it then acts
//    on that context and on no other program's. Mozc comes back in its last mode there,
//    hiragana in a new context. Fcitx's controller is public, its report's format is not:
//    a report not understood means no switch and the hint.
// The connection names are the plugins' internals ("QIBusProxy" in Qt 6.4, "fcitx" in
// fcitx5-qt 5.0): should a later version rename one, the connection is simply not found, the
// switch is not made and the parent is told which key turns Japanese input on. Nothing here
// changes the input method's settings, its engine, or any other program's context.

namespace {

const QLatin1String IBusConnectionName("QIBusProxy");
const QLatin1String FcitxConnectionName("fcitx");
// The window's keyboard focus and Fcitx's context come within a few event-loop turns of the
// window being shown; past this the switch is given up and the hint shown.
constexpr int AttemptIntervalMs = 50;
constexpr int Attempts = 60;
constexpr int RefocusAfterAttempts = 10;
constexpr int CallTimeoutMs = 1000;

QDBusMessage callMethod(const QDBusConnection &bus, const QString &service, const QString &path,
                        const QString &interface, const QString &method,
                        const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, CallTimeoutMs);
}

bool succeeded(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

// --- IBus -----------------------------------------------------------------------------------

const QString IBusService = QStringLiteral("org.freedesktop.IBus");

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

const QString IBusContextInterface = QStringLiteral("org.freedesktop.IBus.InputContext");

// The program's context, once the settings dialog has switched it on, and the connection's
// name then (a new connection, after IBus restarted, has new contexts): the main window
// switches that context off again, and no other.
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

bool activateMozcMode(const QDBusConnection &bus, const QString &context, const QString &mode)
{
    // 1: the property's "checked" state.
    return succeeded(callMethod(bus, IBusService, context, IBusContextInterface,
                                QStringLiteral("PropertyActivate"),
                                {mode, QVariant::fromValue(1u)}));
}

bool switchIBusToHiragana(const QDBusConnection &bus)
{
    const QDBusMessage current =
        callMethod(bus, IBusService, QStringLiteral("/org/freedesktop/IBus"), IBusService,
                   QStringLiteral("CurrentInputContext"));
    if (!succeeded(current) || current.arguments().isEmpty())
        return false;
    const QString context = current.arguments().constFirst().value<QDBusObjectPath>().path();
    if (context.isEmpty())
        return false;
    const QDBusMessage engine =
        callMethod(bus, IBusService, context, IBusContextInterface, QStringLiteral("GetEngine"));
    if (!succeeded(engine) || engine.arguments().isEmpty())
        return false;
    const QVariant description = engine.arguments().constFirst().value<QDBusVariant>().variant();
    // Other engines name their modes differently, and the engine itself is the parent's
    // choice: only Mozc is switched.
    if (!engineName(description).startsWith(QLatin1String("mozc")))
        return false;
    if (!activateMozcMode(bus, context, QStringLiteral("InputMode.Hiragana")))
        return false;
    ibusProgramContext() = {context, bus.baseService()};
    return true;
}

// Qt's IBus plugin leaves its context focused when a widget without an input method gets the
// keyboard, so Mozc would still show as on in the desktop's indicator while the main window
// has the keyboard (though no key reaches it): back to direct input.
void switchIBusOff()
{
    const QDBusConnection bus(IBusConnectionName);
    const IBusContext &context = ibusProgramContext();
    if (!context.path.isEmpty() && bus.isConnected() && bus.baseService() == context.connection)
        activateMozcMode(bus, context.path, QStringLiteral("InputMode.Direct"));
}

// --- Fcitx 5 --------------------------------------------------------------------------------

const QString FcitxService = QStringLiteral("org.fcitx.Fcitx5");
const QString FcitxController = QStringLiteral("/controller");
const QString FcitxControllerInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");

enum class Attempt { Done, Failed, NotYet };

// The context of this program that Fcitx has focused, from its report of the input contexts:
// one line per context, such as
//   IC [2f0c…] program:pomupochi frontend:dbus cap:6000800072 focus:1
// (on Wayland without the capabilities). Empty when none is, or the report is not understood.
// The capabilities are hexadecimal; the plugin marks a window whose focused widget takes no
// input method as disabled, as the main window is.
QString focusedProgramContext(const QDBusConnection &bus)
{
    constexpr quint64 DisabledCapability = quint64(1) << 40;
    const QDBusMessage reply = callMethod(bus, FcitxService, FcitxController,
                                          FcitxControllerInterface, QStringLiteral("DebugInfo"));
    if (!succeeded(reply) || reply.arguments().isEmpty())
        return {};
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QStringList lines = reply.arguments().constFirst().toString().split(QLatin1Char('\n'));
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

// Switches Fcitx on in the dialog's context: the focused context of this program, once it is
// another than the one focused when the switch was asked for (the main window's, or none).
Attempt switchFcitxOn(const QDBusConnection &bus, const QString &contextBefore)
{
    const QString context = focusedProgramContext(bus);
    if (context.isEmpty() || context == contextBefore)
        return Attempt::NotYet;
    if (!succeeded(callMethod(bus, FcitxService, FcitxController, FcitxControllerInterface,
                              QStringLiteral("Activate"))))
        return Attempt::Failed;
    // 2: an input method other than the plain keyboard is on. A group with no such input
    // method stays off.
    const QDBusMessage state = callMethod(bus, FcitxService, FcitxController,
                                          FcitxControllerInterface, QStringLiteral("State"));
    return succeeded(state) && !state.arguments().isEmpty() &&
                   state.arguments().constFirst().toInt() == 2
               ? Attempt::Done
               : Attempt::Failed;
}

// --- waiting for the keyboard -----------------------------------------------------------------

// Lives on the window until the switch is made or given up, or the window is hidden.
class HiraganaSwitch final : public QObject
{
public:
    HiraganaSwitch(QWidget *window, QWidget *manualSwitchHint)
        : QObject(window), m_window(window), m_hint(manualSwitchHint)
    {
        setObjectName(QStringLiteral("hiraganaSwitch"));
        const QDBusConnection fcitx(FcitxConnectionName);
        if (fcitx.isConnected())
            m_fcitxContextBefore = focusedProgramContext(fcitx);
        window->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, &HiraganaSwitch::attempt);
        // Right after the plugin has heard of the new focus, so that the parent's first keys
        // already compose.
        connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &HiraganaSwitch::attempt,
                Qt::QueuedConnection);
        m_timer.start(AttemptIntervalMs);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide)
            deleteLater();
        return false;
    }

private:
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
        if (m_finished)
            return;
        Attempt result = Attempt::NotYet;
        if (windowHasKeyboard()) {
            const QDBusConnection ibus(IBusConnectionName);
            const QDBusConnection fcitx(FcitxConnectionName);
            if (ibus.isConnected())
                result = switchIBusToHiragana(ibus) ? Attempt::Done : Attempt::Failed;
            else if (fcitx.isConnected())
                result = switchFcitxOn(fcitx, m_fcitxContextBefore);
            else
                result = Attempt::Failed;
            if (result == Attempt::NotYet && ++m_unfocusedAttempts == RefocusAfterAttempts)
                refocus();
        }
        if (result == Attempt::NotYet && ++m_attempts < Attempts)
            return;
        if (m_hint)
            m_hint->setVisible(result != Attempt::Done);
        m_timer.stop();
        m_finished = true;
        deleteLater();
    }

    // The plugin may have created the window's context without focusing it in Fcitx (seen
    // when the window got the keyboard while a menu's grab ended): moving the focus away and
    // back within the window makes it tell Fcitx again.
    void refocus()
    {
        QWidget *focus = m_window->focusWidget();
        focus->clearFocus();
        focus->setFocus(Qt::OtherFocusReason);
    }

    QWidget *m_window;
    QPointer<QWidget> m_hint;
    QTimer m_timer;
    QString m_fcitxContextBefore;
    int m_attempts = 0;
    int m_unfocusedAttempts = 0;
    bool m_finished = false;
};

} // namespace

void switchInputMethodOff(QWidget *widget)
{
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    switchIBusOff();
}

void switchToHiragana(QWidget *widget, QWidget *manualSwitchHint)
{
    QWidget *window = widget->window();
    delete window->findChild<QObject *>(QStringLiteral("hiraganaSwitch"),
                                        Qt::FindDirectChildrenOnly);
    if (manualSwitchHint)
        manualSwitchHint->hide();
    new HiraganaSwitch(window, manualSwitchHint);
}
