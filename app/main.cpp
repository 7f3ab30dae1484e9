#include "app/startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.1"));
    // Wayland desktops find the window's name and icon only through its desktop entry, named
    // after this application id.
    QApplication::setDesktopFileName(QStringLiteral("io.github.pomupochi"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/pomupochi-32.png"));
    icon.addFile(QStringLiteral(":/icons/pomupochi-48.png"));
    QApplication::setWindowIcon(icon);
    return runPomupochi();
}
