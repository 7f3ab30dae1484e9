#include "lock/powerkeys.h"

#include "lock/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>

// On Linux logind reads the power, suspend and hibernate keys from the input devices itself,
// whatever the X server or the compositor keeps, and by default switches the machine off or
// suspends it. A program that handles those keys itself holds a "block" inhibitor for them: a
// file descriptor logind gives out and watches, the inhibitor lasting until every copy of it is
// closed. So it goes with the process, however that ends.
//
// logind, the system bus or polkit behind them can be slow or stuck: the call is asynchronous,
// and an inhibitor that comes after the lock ended is given back at once. With no logind, or a
// refusal, the lock holds the rest of the keyboard as ever.

namespace {

constexpr int CallTimeoutMs = 10000;

QString whyFailed(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return QStringLiteral("an answer without a file descriptor");
    return reply.errorName() + QLatin1String(": ") + reply.errorMessage();
}

class LogindPowerKeys final : public PowerKeys
{
public:
    using PowerKeys::PowerKeys;

    void keep() override
    {
        m_wanted = true;
        if (m_inhibitor.isValid() || m_asking)
            return;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            qCInfo(lcLock).noquote()
                << "power keys not kept: no system bus (" << bus.lastError().message() << ")";
            return;
        }
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        message.setArguments(
            {QStringLiteral("handle-power-key:handle-suspend-key:handle-hibernate-key"),
             QStringLiteral("pomupochi"), QStringLiteral("The keyboard is locked for a baby"),
             QStringLiteral("block")});
        // Never interactive: a polkit password prompt would come up over the locked window.
        message.setInteractiveAuthorizationAllowed(false);
        m_asking = true;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, CallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher] { answered(watcher); });
    }

    void release() override
    {
        m_wanted = false;
        if (!m_inhibitor.isValid())
            return;
        m_inhibitor = QDBusUnixFileDescriptor();
        qCInfo(lcLock) << "power keys given back to logind";
    }

private:
    void answered(QDBusPendingCallWatcher *watcher)
    {
        m_asking = false;
        // The answer's own copy of the descriptor goes with the watcher.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        const QDBusUnixFileDescriptor inhibitor =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                ? reply.arguments().constFirst().value<QDBusUnixFileDescriptor>()
                : QDBusUnixFileDescriptor();
        if (!inhibitor.isValid()) {
            qCInfo(lcLock).noquote()
                << "power keys not kept: no inhibitor from logind:" << whyFailed(reply);
            return;
        }
        if (!m_wanted) {
            qCInfo(lcLock) << "logind's inhibitor came after the lock ended; given back";
            return;
        }
        m_inhibitor = inhibitor;
        qCInfo(lcLock) << "power, suspend and hibernate keys kept: logind inhibitor held";
    }

    bool m_wanted = false;
    bool m_asking = false;
    QDBusUnixFileDescriptor m_inhibitor;
};

} // namespace

PowerKeys *PowerKeys::create(QObject *parent)
{
    return new LogindPowerKeys(parent);
}
