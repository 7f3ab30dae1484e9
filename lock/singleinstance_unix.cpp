#include "lock/singleinstance.h"

#include "lock/logging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
    qCWarning(lcLock) << "no private folder for the locked copy's name:" << own
                      << "is not this user's own";
    return {};
}

// A file descriptor closed with its owner.
class Descriptor final
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The socket's address, or nothing when the path is too long for one.
std::optional<sockaddr_un> socketAddress(const QString &name)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

// A plain local socket, not Qt Network: that module's libraries (Kerberos, proxies) would be
// loaded at every start for one connection made only while a copy is locked.
bool askToComeToFront(const QString &name)
{
    const std::optional<sockaddr_un> address = socketAddress(name);
    if (!address)
        return false;
    const Descriptor locked(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (locked.get() < 0)
        return false;
    int result = 0;
    do
        result = ::connect(locked.get(), reinterpret_cast<const sockaddr *>(&*address),
                           sizeof(*address));
    while (result < 0 && errno == EINTR);
    // The connection itself is the request: nothing is sent on it.
    return result == 0;
}

} // namespace

struct SingleInstance::Answer
{
    explicit Answer(const QString &lockFile) : claim(lockFile) {}
    Answer(const Answer &) = delete;
    Answer &operator=(const Answer &) = delete;

    ~Answer()
    {
        // The name goes before the claim, so a later claimer finds no live name to remove.
        notifier.reset();
        if (listening >= 0) {
            ::close(listening);
            ::unlink(QFile::encodeName(socketPath).constData());
        }
    }

    bool listen(const QString &name)
    {
        const std::optional<sockaddr_un> address = socketAddress(name);
        if (!address) {
            errno = ENAMETOOLONG;
            return false;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        // Whoever holds the claim is the only one listening: a name left over is from a
        // locked copy that ended without closing it.
        ::unlink(address->sun_path);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) < 0 ||
            ::chmod(address->sun_path, 0600) < 0 || ::listen(fd, 8) < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        listening = fd;
        socketPath = name;
        return true;
    }

    // Held by the locked copy; the system drops it with the process, however it ends.
    QLockFile claim;
    QString socketPath;
    int listening = -1;
    std::unique_ptr<QSocketNotifier> notifier;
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
    return !m_name.isEmpty() && askToComeToFront(m_name);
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
            qCWarning(lcLock) << "cannot claim the lock for this copy:" << answer->claim.error();
            return Claim::Alone;
        }
        // The copy holding the claim may be a moment away from listening.
        const QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            if (askToComeToFront(m_name)) {
                qCInfo(lcLock) << "another copy is locked; it was asked to come to the front";
                return Claim::HandedOver;
            }
            QThread::msleep(50);
        }
        qCWarning(lcLock) << "another copy holds the lock but does not answer";
        return Claim::Alone;
    }
    if (!answer->listen(m_name)) {
        qCWarning(lcLock) << "cannot answer later starts:" << ::strerror(errno);
        m_answer = std::move(answer);
        return Claim::Alone;
    }
    answer->notifier = std::make_unique<QSocketNotifier>(answer->listening, QSocketNotifier::Read);
    connect(answer->notifier.get(), &QSocketNotifier::activated, this, [this] {
        // Each connection is one request; nothing needs to be read from it.
        int fd = -1;
        while ((fd = ::accept4(m_answer->listening, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            ::close(fd);
            emit frontRequested();
        }
    });
    qCInfo(lcLock) << "this copy answers later starts at" << m_name;
    m_answer = std::move(answer);
    return Claim::Answering;
}

void SingleInstance::release()
{
    m_answer.reset();
}
