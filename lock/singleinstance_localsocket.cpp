#include "lock/singleinstance.h"

#include "lock/logging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The display the windows go to: copies on different displays (a test's own X server beside
// the desktop) do not meet.
QByteArray displayName()
{
    return QGuiApplication::platformName().toUtf8() + '|' + qgetenv("DISPLAY") + '|' +
           qgetenv("WAYLAND_DISPLAY") + '|' + qgetenv("USER");
}

// A folder only this user can enter: a name in it cannot be taken or replaced by anyone else.
bool isPrivateFolder(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

// The user's runtime folder, or a private folder of the user's own in the temporary folder
// where the session has none. Empty when neither can be had.
QString privateRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime;
    const QString own = QDir::temp().filePath(QStringLiteral("pomupochi-%1").arg(::geteuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (isPrivateFolder(own))
        return own;
    qCWarning(lockLog) << "no private folder for the locked copy's name:" << own
                       << "is not this user's own";
    return {};
}

bool askToComeToFront(const QString &name, int waitMs)
{
    QLocalSocket locked;
    locked.connectToServer(name);
    if (!locked.waitForConnected(waitMs))
        return false;
    locked.write("front\n");
    locked.waitForBytesWritten(1000);
    locked.disconnectFromServer();
    return true;
}

} // namespace

struct SingleInstance::Answer
{
    explicit Answer(const QString &lockFile) : claim(lockFile) {}
    // Held by the locked copy; the system drops it with the process, however it ends.
    QLockFile claim;
    QLocalServer server;
};

SingleInstance::SingleInstance()
{
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
        return;
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(displayName(), QCryptographicHash::Sha1).toHex().left(16));
    m_name = QDir(folder).filePath(QStringLiteral("pomupochi-") + id);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToLockedCopy()
{
    return !m_name.isEmpty() && askToComeToFront(m_name, 1000);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_answer)
        return Claim::Answering;
    if (m_name.isEmpty())
        return Claim::Alone;
    auto answer = std::make_unique<Answer>(m_name + QStringLiteral(".lock"));
    // Only a dead owner makes the claim stale, never its age: a lock can last for hours.
    answer->claim.setStaleLockTime(0);
    if (!answer->claim.tryLock(0)) {
        if (answer->claim.error() != QLockFile::LockFailedError) {
            qCWarning(lockLog) << "cannot claim the lock for this copy:" << answer->claim.error();
            return Claim::Alone;
        }
        // The copy holding the claim may be a moment away from listening.
        const QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            if (askToComeToFront(m_name, int(std::max<qint64>(1, deadline.remainingTime())))) {
                qCInfo(lockLog) << "another copy is locked; it was asked to come to the front";
                return Claim::HandedOver;
            }
            QThread::msleep(50);
        }
        qCWarning(lockLog) << "another copy holds the lock but does not answer";
        return Claim::Alone;
    }
    // Whoever holds the claim is the only one listening: a name left over is from a locked
    // copy that ended without closing it.
    QLocalServer &server = answer->server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(m_name)) {
        QLocalServer::removeServer(m_name);
        if (!server.listen(m_name)) {
            qCWarning(lockLog) << "cannot answer later starts:" << server.errorString();
            m_answer = std::move(answer);
            return Claim::Alone;
        }
    }
    connect(&server, &QLocalServer::newConnection, this, [this, &server] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            emit frontRequested();
        }
    });
    qCInfo(lockLog) << "this copy answers later starts at" << m_name;
    m_answer = std::move(answer);
    return Claim::Answering;
}

void SingleInstance::release()
{
    // The server goes before the claim, so a later claimer finds no live name to remove.
    if (m_answer)
        m_answer->server.close();
    m_answer.reset();
}
