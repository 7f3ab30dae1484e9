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

// Creates the windows in order, none shown: the main window (after decoding "sound.wav" from
// the current directory), then the settings dialog, the About window and the How-to page.
// When the clip cannot be opened, returns no windows and sets `error`.
Forms createForms(QString *error);
