#include "lock/singleinstance.h"

#include "lock/logging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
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

// Where the claim's holder answers later starts: named after the user and the claim, so copies
// that share a claim (the same runtime folder, the same display) meet, and no others.
QByteArray meetingName(const QString &claimFile)
{
    return "pomupochi-" + QByteArray::number(::geteuid()) + '-' +
           QCryptographicHash::hash(QFile::encodeName(claimFile), QCryptographicHash::Sha1)
               .toHex()
               .left(16);
}

// A name in Linux's abstract socket namespace: no file, so it fits however long the runtime
// folder's path is, and it goes with the socket however the process ends.
struct AbstractAddress
{
    explicit AbstractAddress(const QByteArray &name)
    {
        address.sun_family = AF_UNIX;
        // The zero first byte is what makes the name abstract.
        const size_t size = std::min(size_t(name.size()), sizeof(address.sun_path) - 1);
        std::memcpy(address.sun_path + 1, name.constData(), size);
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size);
    }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&address); }

    sockaddr_un address = {};
    socklen_t length = 0;
};

// Abstract names are open to every user on the machine, not guarded by a folder's modes:
// only a socket of this user's own counts as the other end.
bool isThisUsers(int connected)
{
    ucred peer = {};
    socklen_t length = sizeof(peer);
    return ::getsockopt(connected, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

// A plain local socket, not Qt Network: that module's libraries (Kerberos, proxies) would be
// loaded at every start for one connection made only while a copy is locked.
bool askToComeToFront(const QByteArray &name)
{
    // Never waits: a local connection is made at once or not at all, and one to a listener
    // that takes no calls (hung, or not ours) would otherwise wait for ever once its queue is
    // full.
    const Descriptor locked(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (locked.get() < 0)
        return false;
    const AbstractAddress address(name);
    if (::connect(locked.get(), address.get(), address.length) != 0)
        return false;
    if (!isThisUsers(locked.get())) {
        qCWarning(lcLock) << "the locked copy's name is held by another user's program";
        return false;
    }
    // The connection itself is the request: nothing is sent on it.
    return true;
}

} // namespace

struct SingleInstance::Answer
{
    explicit Answer(const QString &lockFile) : claim(lockFile) {}
    Answer(const Answer &) = delete;
    Answer &operator=(const Answer &) = delete;

    ~Answer()
    {
        // The name goes before the claim: a later claimer never finds it still answering.
        notifier.reset();
        if (listening >= 0)
            ::close(listening);
    }

    // Only the claim's holder listens, so whoever answers at the name is the locked copy.
    bool listen(const QByteArray &name)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        const AbstractAddress address(name);
        if (::bind(fd, address.get(), address.length) < 0 || ::listen(fd, 8) < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        listening = fd;
        return true;
    }

    // Held by the locked copy; the system drops it with the process, however it ends.
    QLockFile claim;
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
    m_name = QDir(folder).filePath(QStringLiteral("pomupochi-") + id + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToLockedCopy()
{
    return !m_name.isEmpty() && askToComeToFront(meetingName(m_name));
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_answer)
        return Claim::Answering;
    if (m_name.isEmpty())
        return Claim::Alone;
    auto answer = std::make_unique<Answer>(m_name);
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
            if (askToComeToFront(meetingName(m_name))) {
                qCInfo(lcLock) << "another copy is locked; it was asked to come to the front";
                return Claim::HandedOver;
            }
            QThread::msleep(50);
        }
        // It is alive (a dead one's claim would have been taken over), so it is locked: two
        // locked copies would fight over the keyboard.
        qCWarning(lcLock) << "another copy holds the lock but does not answer; this one stays "
                             "unlocked";
        return Claim::LockedElsewhere;
    }
    if (!answer->listen(meetingName(m_name))) {
        qCWarning(lcLock) << "cannot answer later starts:" << ::strerror(errno);
        m_answer = std::move(answer);
        return Claim::Alone;
    }
    answer->notifier = std::make_unique<QSocketNotifier>(answer->listening, QSocketNotifier::Read);
    connect(answer->notifier.get(), &QSocketNotifier::activated, this, [this] {
        // Each connection is one request; nothing needs to be read from it.
        int fd = -1;
        while ((fd = ::accept4(m_answer->listening, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            const bool ours = isThisUsers(fd);
            ::close(fd);
            if (ours)
                emit frontRequested();
            else
                qCWarning(lcLock) << "a request to come to the front from another user ignored";
        }
    });
    qCInfo(lcLock) << "this copy answers later starts at" << meetingName(m_name);
    m_answer = std::move(answer);
    return Claim::Answering;
}

void SingleInstance::release()
{
    m_answer.reset();
}
