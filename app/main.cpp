#include "app/datafolder.h"
#include "app/startup.h"
#include "core/display.h"
#include "core/programfiles.h"
#include "lock/babylock.h"

#include <QApplication>

#include <cstdio>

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
    QApplication::setDesktopFileName(desktopId);
    if (BabyLock::handOverToLockedCopy())
        return 0;
    useOwnDataFolder();
    return runPomupochi();
}
