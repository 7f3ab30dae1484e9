// IBus takes requests on an input context only from the connection that created it, and Qt's
// plugin keeps one context for the whole program, focused whenever a widget has the keyboard.
// Mozc's "InputMode.Hiragana" property, activated on it, turns Mozc on in hiragana.
#include "widgets/inputmethodswitch_unix.h"

#include "widgets/logging.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

namespace inputmethod {

namespace {

const QLatin1String IBusConnectionName("QIBusProxy");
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
struct IBusContext final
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

// The program's context, its engine, then Mozc's hiragana mode on that context.
class IBusSwitch final : public DaemonSwitch
{
public:
    using DaemonSwitch::DaemonSwitch;

    void attempt() override
    {
        loop().setWaiting(true);
        const QDBusConnection bus(IBusConnectionName);
        call(bus, IBusService, QStringLiteral("/org/freedesktop/IBus"), IBusService,
             QStringLiteral("CurrentInputContext"), {}, &loop(),
             loop().reply([this, bus](const QDBusMessage &current) {
                 if (!succeeded(current))
                     return loop().finish(false,
                                          QLatin1String("IBus: asking for the focused context: ") +
                                              whyFailed(current));
                 const QString context =
                     current.arguments().constFirst().value<QDBusObjectPath>().path();
                 if (context.isEmpty())
                     return loop().finish(false, QStringLiteral("IBus: no context has the focus"));
                 call(bus, IBusService, context, IBusContextInterface, QStringLiteral("GetEngine"),
                      {}, &loop(), loop().reply([this, bus, context](const QDBusMessage &engine) {
                          switchEngine(bus, context, engine);
                      }));
             }));
    }

private:
    void switchEngine(const QDBusConnection &bus, const QString &context,
                      const QDBusMessage &engine)
    {
        if (!succeeded(engine))
            return loop().finish(false, QLatin1String("IBus: asking for the context's engine: ") +
                                            whyFailed(engine));
        const QString name =
            engineName(engine.arguments().constFirst().value<QDBusVariant>().variant());
        // Other engines name their modes differently, and the engine itself is the parent's
        // choice: only Mozc is switched.
        if (!name.startsWith(QLatin1String("mozc")))
            return loop().finish(false,
                                 QStringLiteral("IBus: the engine is \"%1\", not Mozc").arg(name));
        // Known before the reply: a switch off asked for meanwhile goes to this context, after
        // this request.
        ibusProgramContext() = {context, bus.baseService()};
        activateMozcMode(bus, context, QStringLiteral("InputMode.Hiragana"), &loop(),
                         loop().reply([this](const QDBusMessage &done) {
                             if (done.type() == QDBusMessage::ReplyMessage)
                                 loop().finish(true, QStringLiteral("IBus: Mozc in hiragana"));
                             else
                                 loop().finish(false, QLatin1String("IBus: activating hiragana: ") +
                                                          whyFailed(done));
                         }));
    }
};

} // namespace

bool ibusConnected()
{
    return QDBusConnection(IBusConnectionName).isConnected();
}

std::unique_ptr<DaemonSwitch> ibusSwitch(HiraganaSwitch &loop)
{
    return std::make_unique<IBusSwitch>(loop);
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

} // namespace inputmethod
