#include "core/programfiles.h"
#include "launcher/failurereport.h"
#include "launcher/logging.h"
#include "launcher/preparefolder.h"
#include "launcher/userfolder.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The folder this launcher lies in, where the program lies too; the default clip is found from
// there as well (dataFolderFromProgram()), so that an installed tree can be moved as a whole and
// the build tree is laid out the same way.
QByteArray launcherFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return QByteArrayLiteral(".");
    const QByteArray self(path, length);
    return self.left(qMax(self.lastIndexOf('/'), qsizetype(1)));
}

int fail(const FolderFailure &failure, char *launcherPath)
{
    std::fprintf(stderr, "%s\n", qPrintable(folderFailureLine(failure)));
    reportFolderFailure(failure, launcherPath);
    return 1;
}

} // namespace

// Starts ぽむポチポチ in its per-user folder, where it finds sound.wav and keeps its settings
// files. The default sound is copied there once; a clip put there later is never overwritten.
// When the folder cannot be prepared, the parent is told (an error box, or a desktop
// notification where there is no display) and the launcher ends with code 1. Otherwise it
// becomes the program (exec), with the same environment, so that POMUPOCHI_LOCKED and the rest
// reach it and whoever started the launcher sees the program's own process.
int main(int, char *argv[])
{
    const QByteArray folder = perUserFolder(qgetenv("XDG_DATA_HOME"), qgetenv("HOME"));
    if (folder.isEmpty())
        return fail({FolderStep::FindFolder, unknownUserFolder(), 0}, argv[0]);
    qCDebug(lcLauncher) << "per-user folder" << QFile::decodeName(folder);

    const QByteArray here = launcherFolder();
    const QByteArray defaultSound =
        here + '/' + dataFolderFromProgram() + '/' + QFile::encodeName(soundFile);
    if (const auto failure = prepareFolder(folder, defaultSound))
        return fail(*failure, argv[0]);

    const QByteArray program = here + '/' + QFile::encodeName(programName);
    qCDebug(lcLauncher) << "starting" << QFile::decodeName(program);
    char *const programArgv[] = {const_cast<char *>(program.constData()), nullptr};
    ::execv(program.constData(), programArgv);
    const int error = errno;
    std::fprintf(stderr, "pomupochi-launcher: %s: %s\n", program.constData(), std::strerror(error));
    return error == ENOENT ? 127 : 126;
}
