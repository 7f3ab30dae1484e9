#include "launcher/desktopnotice.h"

#include "core/programfiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

// Applies to each of the two calls, so a service that never answers can hold the caller for about
// 10 seconds.
constexpr int replyMilliseconds = 5000;

QDBusMessage notificationsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                          QStringLiteral("/org/freedesktop/Notifications"),
                                          QStringLiteral("org.freedesktop.Notifications"), method);
}

} // namespace

bool showDesktopNotice(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // A service that understands markup would read a folder name like "<b>" as a tag.
    const QDBusMessage capabilities = bus.call(notificationsCall(QStringLiteral("GetCapabilities")),
                                               QDBus::Block, replyMilliseconds);
    const bool markup =
        capabilities.type() == QDBusMessage::ReplyMessage &&
        capabilities.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    QDBusMessage notify = notificationsCall(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                            {QStringLiteral("desktop-entry"), desktopId}};
    notify << programDisplayName << uint(0) << programName << summary
           << (markup ? body.toHtmlEscaped() : body) << QStringList() << hints << int(0);
    return bus.call(notify, QDBus::Block, replyMilliseconds).type() == QDBusMessage::ReplyMessage;
}
