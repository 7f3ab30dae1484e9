#include "launcher/preparefolder.h"

#include "launcher/logging.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Plain system calls rather than QDir and QFile: the parent is told the system's own reason
// (errno), which Qt's file classes keep only as text in the desktop's language, and paths stay
// the file system's bytes.
namespace {

bool isFolder(const QByteArray &path)
{
    struct stat status;
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isFile(const QByteArray &path)
{
    struct stat status;
    return ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// mkdir -p: 0 or the errno of the step that failed. A file where the folder should be is
// EEXIST, a file on the way ENOTDIR.
int makeFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    if (errno == EEXIST)
        return isFolder(path) ? 0 : EEXIST;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return ENOENT;
    if (const int error = makeFolder(path.left(slash)))
        return error;
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    // Made meanwhile by another start.
    if (errno == EEXIST && isFolder(path))
        return 0;
    return errno;
}

int writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// Copies the bytes of one open file into another: 0 or the errno.
int copyBytes(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (const int error = writeAll(to, buffer, got))
            return error;
    }
}

// A new file of this copy's own beside `to`, for writing: its descriptor and name, or -1 with
// errno. Each launcher needs a name of its own: two started together (a double click) would
// otherwise write into one file and rename it away from each other.
int createPartial(const QByteArray &to, QByteArray *name)
{
    const QByteArray prefix = to.left(to.lastIndexOf('/') + 1) + ".sound.wav.";
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name =
            prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".partial";
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Puts the complete copy in place unless a clip is there by now (another launcher's copy, or the
// parent's clip), which is kept: 0 or the errno. link() never replaces a file; a sound.wav that
// leads nowhere (the parent's clip linked and later moved) is no clip, and rename() replaces it,
// as it puts the copy in place where the file system has no links.
int putInPlace(const QByteArray &partial, const QByteArray &to)
{
    if (::link(partial.constData(), to.constData()) == 0)
        return 0;
    if (::access(to.constData(), F_OK) == 0)
        return 0;
    return ::rename(partial.constData(), to.constData()) == 0 ? 0 : errno;
}

// Copied under another name first and put in place when complete: a copy cut short (a full
// disk, a file size limit) must not leave a truncated clip behind, which would then be kept for
// good as if it were the parent's own.
int copyClip(const QByteArray &from, const QByteArray &to)
{
    const int source = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return errno;
    QByteArray partial;
    const int target = createPartial(to, &partial);
    if (target < 0) {
        const int error = errno;
        ::close(source);
        return error;
    }
    int error = copyBytes(source, target);
    ::close(source);
    if (::close(target) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = putInPlace(partial, to);
    // Gone in every case: after link() the clip has its own name, after rename() this one is
    // gone already.
    ::unlink(partial.constData());
    return error;
}

} // namespace

std::optional<FolderFailure> prepareFolder(const QByteArray &folder, const QByteArray &defaultClip)
{
    if (const int error = makeFolder(folder))
        return FolderFailure{FolderStep::CreateFolder, folder, error};

    const QByteArray clip = folder + "/sound.wav";
    if (::access(clip.constData(), F_OK) == 0) {
        qCDebug(lcLauncher) << "keeping the clip already in the folder";
    } else if (!isFile(defaultClip)) {
        qCDebug(lcLauncher) << "no default clip at" << QFile::decodeName(defaultClip);
    } else {
        if (const int error = copyClip(defaultClip, clip))
            return FolderFailure{FolderStep::CopyClip, folder, error};
        qCDebug(lcLauncher) << "copied the default clip from" << QFile::decodeName(defaultClip);
    }

    if (::chdir(folder.constData()) != 0)
        return FolderFailure{FolderStep::CreateFolder, folder, errno};
    return std::nullopt;
}
