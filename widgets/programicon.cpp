/*
 * Sets an application-wide window icon from two resource images, once.
 */
#include "widgets/programicon.h"

#include <QApplication>
#include <QIcon>

#include <utility>

void setProgramIcon()
{
    static bool set = false;
    // Marks the work done while testing whether it was.
    if (std::exchange(set, true))
        return;
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/pomupochi-32.png"));
    icon.addFile(QStringLiteral(":/icons/pomupochi-48.png"));
    QApplication::setWindowIcon(icon);
}
