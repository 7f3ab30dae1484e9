#pragma once

#include <QString>

#include <memory>

class MainWindow;
class SettingsDialog;
class AboutDialog;
class HowToDialog;

// The program's four windows. The main window owns the three dialogs; all live until exit.
struct ProgramWindows final
{
    std::unique_ptr<MainWindow> main;
    SettingsDialog *settings = nullptr;
    AboutDialog *about = nullptr;
    HowToDialog *howTo = nullptr;
};

// Creates the main window, not shown, after decoding "sound.wav" from the current directory.
// When the clip cannot be opened, returns no windows and sets `error`.
ProgramWindows createMainWindow(QString *error);

// What can wait until the main window is on screen: starts its sound output, and creates the
// settings dialog, the About window and the How-to page, in this order, hidden.
void completeProgramWindows(ProgramWindows &windows);

// Both of the above: the four windows in order, none shown.
ProgramWindows createProgramWindows(QString *error);
