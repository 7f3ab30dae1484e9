#include "launcher/desktopnotice.h"
#include "launcher/folderfailure.h"
#include "widgets/errorbox.h"

#include <QApplication>
#include <QFile>

// Tells the parent that the launcher could not prepare the per-user folder, so the program did
// not start:
//     pomupochi-launcher-error folder|clip <folder> <system's reason>
// The program's error box where a display is possible, otherwise a desktop notification. Ends
// with code 1, or 2 when the parent could not be told at all.
int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    const FolderStep step = QByteArrayView(argv[1]) == QByteArrayView("clip")
                                ? FolderStep::CopyClip
                                : FolderStep::CreateFolder;
    const QString message =
        folderFailureMessage(step, QFile::decodeName(argv[2]), QString::fromLocal8Bit(argv[3]));

    // Qt takes options such as -platform from the command line: it sees only the program name.
    int qtArgc = 1;
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!display) {
        QCoreApplication application(qtArgc, argv);
        return showDesktopNotice(QStringLiteral("ぽむポチポチを起動できません"), message) ? 1 : 2;
    }
    QApplication application(qtArgc, argv);
    // The same caption and desktop entry as the program's own error box; the box sets the icon.
    QApplication::setApplicationName(QStringLiteral("pomupochi"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.pomupochi"));
    showError(nullptr, message);
    return 1;
}
