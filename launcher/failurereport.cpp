#include "launcher/failurereport.h"

#include "core/display.h"
#include "core/programfiles.h"
#include "launcher/desktopnotice.h"
#include "launcher/logging.h"
#include "widgets/errorbox.h"

#include <QApplication>

void reportFolderFailure(const FolderFailure &failure, char *launcherPath)
{
    const QString message = folderFailureMessage(failure);
    // Qt takes options such as -platform from the command line: it sees only the program name.
    int qtArgc = 1;
    char *qtArgv[] = {launcherPath, nullptr};
    if (!hasDisplay()) {
        QCoreApplication application(qtArgc, qtArgv);
        if (!showDesktopNotice(QStringLiteral("ぽむポチポチを起動できません"), message))
            qCWarning(lcLauncher) << "no display and no desktop notification service took the "
                                     "message: the parent was not told";
        return;
    }
    QApplication application(qtArgc, qtArgv);
    // The same caption and desktop entry as the program's own error box; the box sets the icon.
    QApplication::setApplicationName(programName);
    QGuiApplication::setDesktopFileName(desktopId);
    showError(nullptr, message);
}
