#pragma once

#include <QString>

#include <memory>

class TForm1;
class TForm2;
class TForm3;
class TForm4;

// The program's four windows. The main window owns the three dialogs; all live until exit.
struct Forms final
{
    std::unique_ptr<TForm1> Form1;
    TForm2 *Form2 = nullptr;
    TForm3 *Form3 = nullptr;
    TForm4 *Form4 = nullptr;
};

// Creates the main window, not shown, after decoding "sound.wav" from the current directory.
// When the clip cannot be opened, returns no windows and sets `error`.
Forms createMainWindow(QString *error);

// What can wait until the main window is on screen: starts its sound output, and creates the
// settings dialog, the About window and the How-to page, in this order, hidden.
void completeForms(Forms &forms);

// Both of the above: the four windows in order, none shown.
Forms createForms(QString *error);
