/*
 * Builds the windows in two stages, so that the main window can be shown before the rest exists.
 * The first stage gives either a main window or an empty struct; the second dereferences the main
 * window unchecked, so a caller tests it in between.
 */
#include "app/programwindows.h"

#include "core/programfiles.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/howtodialog.h"
#include "dialogs/settingsdialog.h"
#include "mainwindow/mainwindow.h"
#include "sound/speechsetup.h"
#include "sound/voicebank.h"

#include <QCoreApplication>

ProgramWindows createMainWindow(QString *error)
{
    ProgramWindows windows;
    std::unique_ptr<SoundEngine> engine = SoundEngine::load(soundFile, error);
    if (engine)
        windows.main = std::make_unique<MainWindow>(std::move(engine));
    return windows;
}

void completeProgramWindows(ProgramWindows &windows)
{
    windows.main->startSound(voiceBankPath());
    windows.main->startWords(findSpeechSetup(QCoreApplication::applicationDirPath()));
    // Plain pointers are enough here: the main window is each dialog's parent and deletes it.
    windows.settings = new SettingsDialog(windows.main.get());
    windows.about = new AboutDialog(windows.main.get());
    windows.howTo = new HowToDialog(windows.main.get());
    windows.main->setDialogs(windows.settings, windows.about, windows.howTo);
}

ProgramWindows createProgramWindows(QString *error)
{
    ProgramWindows windows = createMainWindow(error);
    if (windows.main)
        completeProgramWindows(windows);
    return windows;
}
