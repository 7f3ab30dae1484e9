/*
 * Shows the message in a modal critical box and returns only once the user dismisses it.
 */
#include "app/errorbox.h"

#include <QCoreApplication>
#include <QMessageBox>

void showError(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}
