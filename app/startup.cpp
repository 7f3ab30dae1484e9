#include "app/startup.h"

#include "app/programwindows.h"
#include "core/settingsstore.h"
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
#include <new>

namespace {

QString unexpectedStartFailure()
{
    return QStringLiteral("起動できません（原因不明のエラー）。\n\n"
                          "もう一度起動してください。");
}

// Start-up runs outside any event handler's guard. Whatever it throws (memory running out while
// the clip or the voices are decoded) is shown in the error box, and the caller ends the
// program, as it does for a clip that cannot be opened.
template <typename Step> bool startUpStep(QWidget *parent, Step step) noexcept
{
    try {
        step();
        return true;
    } catch (const std::bad_alloc &) {
        showError(parent,
                  QStringLiteral("メモリが足りないため起動できません。\n\n"
                                 "ほかのプログラムを閉じてから、もう一度起動してください。"));
    } catch (const std::exception &e) {
        // The exception's words are the library's English: for the log, not for the box.
        qWarning("start-up failed: %s", e.what());
        showError(parent, unexpectedStartFailure());
    } catch (...) {
        showError(parent, unexpectedStartFailure());
    }
    return false;
}

} // namespace

int runPomupochi()
{
    QString error;
    ProgramWindows windows;
    if (!startUpStep(nullptr, [&] {
            registerFontSubstitutes();
            installProgramStyle();
            windows = createMainWindow(&error);
        }))
        return 0;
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
        if (!startUpStep(windows.main.get(), [&] { completeProgramWindows(windows); })) {
            windows.main->close();
            return;
        }
        // The desktop entry's locked start: the baby types the parent's sentence 1 where one
        // is saved, as the welcome speaks to the parent. Beside a copy that locked first, this
        // one ends.
        if (qEnvironmentVariable("POMUPOCHI_LOCKED") == QLatin1String("1")) {
            if (const QByteArray sentence1 = readSavedSentence(sentence1File); !sentence1.isEmpty())
                windows.main->startSentence(sentence1);
            if (!windows.main->lock())
                windows.main->close();
        }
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
