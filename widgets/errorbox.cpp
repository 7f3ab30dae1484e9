#include "widgets/errorbox.h"

#include "widgets/programicon.h"

#include <QCoreApplication>
#include <QMessageBox>

void showError(QWidget *parent, const QString &message)
{
    setProgramIcon();
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}
