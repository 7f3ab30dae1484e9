#include "app/startup.h"

#include "app/errorbox.h"
#include "app/fonts.h"
#include "app/forms.h"
#include "app/programicon.h"
#include "board/unit1.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

int runPomupochi()
{
    registerFontSubstitutes();
    QString error;
    Forms forms = createMainWindow(&error);
    if (!forms.Form1) {
        showError(nullptr, error);
        return 0;
    }
    TForm1 &main = *forms.Form1;
    main.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, main.size(),
                                         main.screen()->availableGeometry()));
    main.show();
    // The sound output, the icon and the dialogs can wait for the main window to be on its way
    // to the screen: they come in the event loop's first round.
    QTimer::singleShot(0, &main, [&forms] {
        setProgramIcon();
        completeForms(forms);
    });
    QApplication::exec();
    return 0;
}
