#include "app/startup.h"
#include "lock/babylock.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(POMU_VERSION));
    // Wayland desktops find the window's name and icon only through its desktop entry, named
    // after this application id.
    QApplication::setDesktopFileName(QStringLiteral("io.github.pomupochi"));
    if (BabyLock::handOverToLockedCopy())
        return 0;
    return runPomupochi();
}
