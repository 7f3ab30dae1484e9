#include "app/startup.h"

#include "app/programwindows.h"
#include "mainwindow/mainwindow.h"
#include "widgets/errorbox.h"
#include "widgets/fonts.h"
#include "widgets/programicon.h"
#include "widgets/programstyle.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int runPomupochi()
{
    registerFontSubstitutes();
    installProgramStyle();
    QString error;
    ProgramWindows windows = createMainWindow(&error);
    if (!windows.main) {
        showError(nullptr, error);
        return 0;
    }
    MainWindow &main = *windows.main;
    main.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, main.size(),
                                         main.screen()->availableGeometry()));
    main.show();
    // The sound output, the icon and the dialogs can wait for the main window to be on its way
    // to the screen: they come in the event loop's first round.
    QTimer::singleShot(0, &main, [&windows] {
        setProgramIcon();
        completeProgramWindows(windows);
        // The desktop entry's locked start; beside a copy that locked first, this one ends.
        if (qEnvironmentVariable("POMUPOCHI_LOCKED") == QLatin1String("1") && !windows.main->lock())
            windows.main->close();
    });
    QApplication::exec();
    // A sound output stuck in a sound server that stopped answering would still be inside SDL
    // while exit() runs the static destructors of SDL, the sound libraries and Qt under it: the
    // program leaves at once instead, with everything written already.
    if (!main.sound().stopOutput(SoundEngine::ExitWait)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
