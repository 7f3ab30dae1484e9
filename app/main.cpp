#include "app/errorbox.h"
#include "app/fonts.h"
#include "app/forms.h"
#include "board/unit1.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.1"));
    registerFontSubstitutes();

    QString error;
    Forms forms = createForms(&error);
    if (!forms.Form1) {
        showError(nullptr, error);
        return 0;
    }
    forms.Form1->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                                 forms.Form1->size(),
                                                 forms.Form1->screen()->availableGeometry()));
    forms.Form1->show();
    QApplication::exec();
    return 0;
}
