#include "lock/singleinstance.h"

#include "lock/frontwindows.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// The display the windows go to: copies on different displays (a test's own X server beside
// the desktop) do not meet.
QByteArray displayName()
{
    return QGuiApplication::platformName().toUtf8() + '|' + qgetenv("DISPLAY") + '|' +
           qgetenv("WAYLAND_DISPLAY") + '|' + qgetenv("SESSIONNAME") + '|' + qgetenv("USERNAME") +
           '|' + qgetenv("USER");
}

} // namespace

SingleInstance::SingleInstance()
{
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(displayName(), QCryptographicHash::Sha1).toHex().left(16));
    // The runtime folder is the user's own; without one (Windows' pipes, a bare session) the
    // name holds the user, and the server lets only the user in.
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    m_name = folder.isEmpty() ? QStringLiteral("pomupochi-") + id
                              : QDir(folder).filePath(QStringLiteral("pomupochi-") + id);
}

SingleInstance::~SingleInstance() = default;

struct SingleInstance::Answer
{
    QLocalServer server;
};

bool SingleInstance::handOverToLockedCopy()
{
    QLocalSocket locked;
    locked.connectToServer(m_name);
    if (!locked.waitForConnected(1000))
        return false;
    locked.write("front\n");
    locked.waitForBytesWritten(1000);
    locked.disconnectFromServer();
    return true;
}

void SingleInstance::answerLaterStarts(bool on)
{
    if (!on) {
        m_answer.reset();
        return;
    }
    if (m_answer)
        return;
    m_answer = std::make_unique<Answer>();
    QLocalServer &server = m_answer->server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(m_name)) {
        // Left over from a locked copy that ended without closing it.
        QLocalServer::removeServer(m_name);
        server.listen(m_name);
    }
    connect(&server, &QLocalServer::newConnection, this, [&server] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            bringMainWindowsToFront();
        }
    });
}
