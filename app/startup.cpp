#include "app/startup.h"

#include "app/errorbox.h"
#include "app/fonts.h"
#include "app/forms.h"
#include "board/unit1.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

int runPomupochi()
{
    registerFontSubstitutes();
    QString error;
    Forms forms = createForms(&error);
    if (!forms.Form1) {
        showError(nullptr, error);
        return 0;
    }
    TForm1 &main = *forms.Form1;
    main.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, main.size(),
                                         main.screen()->availableGeometry()));
    main.show();
    QApplication::exec();
    return 0;
}
