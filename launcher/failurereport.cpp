#include "launcher/failurereport.h"

#include "launcher/desktopnotice.h"
#include "launcher/logging.h"
#include "widgets/errorbox.h"

#include <QApplication>

namespace {

// Where Qt can open a window: an X11 or Wayland display, or a platform named outright.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

void reportFolderFailure(const FolderFailure &failure, char *programName)
{
    const QString message = folderFailureMessage(failure);
    // Qt takes options such as -platform from the command line: it sees only the program name.
    int qtArgc = 1;
    char *qtArgv[] = {programName, nullptr};
    if (!hasDisplay()) {
        QCoreApplication application(qtArgc, qtArgv);
        if (!showDesktopNotice(QStringLiteral("ぽむポチポチを起動できません"), message))
            qCWarning(lcLauncher) << "no display and no desktop notification service took the "
                                     "message: the parent was not told";
        return;
    }
    QApplication application(qtArgc, qtArgv);
    // The same caption and desktop entry as the program's own error box; the box sets the icon.
    QApplication::setApplicationName(QStringLiteral("pomupochi"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.pomupochi"));
    showError(nullptr, message);
}
