/*
 * Walks the application's top-level widgets and raises and activates the visible QMainWindows,
 * restoring a minimized one first because raising alone leaves it minimized.
 */
#include "lock/frontwindows.h"

#include <QApplication>
#include <QMainWindow>

void bringMainWindowsToFront()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(widget) == nullptr || !widget->isVisible())
            continue;
        if (widget->isMinimized())
            widget->showNormal();
        widget->raise();
        widget->activateWindow();
    }
}
