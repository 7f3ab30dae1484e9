#include "app/datafolder.h"
#include "app/startup.h"
#include "lock/babylock.h"

#include <QApplication>

#include <cstdio>

namespace {

// Whether Qt has somewhere to open a window: an X11 or Wayland display, or a platform named
// outright (the tests' offscreen one). Windows always has its desktop.
bool hasDisplay()
{
#ifdef Q_OS_WIN
    return true;
#else
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt would abort with a message about platform plugins that tells a newcomer nothing.
    if (!hasDisplay()) {
        std::fputs("ぽむポチポチ: 画面（ディスプレイ）がないので起動できません / pomupochi: no "
                   "display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(POMU_VERSION));
    // Wayland desktops find the window's name and icon only through its desktop entry, named
    // after this application id.
    QApplication::setDesktopFileName(QStringLiteral("io.github.pomupochi"));
    if (BabyLock::handOverToLockedCopy())
        return 0;
    useOwnDataFolder();
    return runPomupochi();
}
