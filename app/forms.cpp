/*
 * Builds the four windows in two stages linked by Form1: if the clip fails to load it stays null,
 * and createForms() then skips the second stage.
 */
#include "app/forms.h"

#include "board/unit1.h"
#include "dialogs/unit2.h"
#include "dialogs/unit3.h"
#include "dialogs/unit4.h"

Forms createMainWindow(QString *error)
{
    Forms forms;
    std::unique_ptr<SoundClip> clip = SoundClip::load(QStringLiteral("sound.wav"), error);
    if (clip)
        forms.Form1 = std::make_unique<TForm1>(std::move(clip));
    return forms;
}

void completeForms(Forms &forms)
{
    // Form1 is used unchecked, so it must not be null here.
    forms.Form1->sound().startOutput();
    forms.Form2 = new TForm2(forms.Form1.get());
    forms.Form3 = new TForm3(forms.Form1.get());
    forms.Form4 = new TForm4(forms.Form1.get());
    forms.Form1->setDialogs(forms.Form2, forms.Form3, forms.Form4);
}

Forms createForms(QString *error)
{
    Forms forms = createMainWindow(error);
    if (forms.Form1)
        completeForms(forms);
    return forms;
}
