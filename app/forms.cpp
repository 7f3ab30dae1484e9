#include "app/forms.h"

#include "board/unit1.h"
#include "dialogs/unit2.h"
#include "dialogs/unit3.h"
#include "dialogs/unit4.h"

Forms createMainWindow(QString *error)
{
    // The clip is decoded while the window is built; the window is used only once it is good.
    std::future<SoundClip::Loaded> pending =
        SoundClip::loadInBackground(QStringLiteral("sound.wav"));
    auto window = std::make_unique<TForm1>();
    SoundClip::Loaded loaded = pending.get();
    Forms forms;
    if (!loaded.clip) {
        *error = loaded.error;
        return forms;
    }
    window->start(std::move(loaded.clip));
    forms.Form1 = std::move(window);
    return forms;
}

void createDialogs(Forms &forms)
{
    forms.Form2 = new TForm2(forms.Form1.get());
    forms.Form3 = new TForm3(forms.Form1.get());
    forms.Form4 = new TForm4(forms.Form1.get());
    forms.Form1->setDialogs(forms.Form2, forms.Form3, forms.Form4);
}

Forms createForms(QString *error)
{
    Forms forms = createMainWindow(error);
    if (forms.Form1)
        createDialogs(forms);
    return forms;
}
