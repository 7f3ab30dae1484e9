/*
 * Picks the backend by Qt's platform name; the prefix test also matches variants such as
 * wayland-egl, other names give nullptr.
 */
#include "lock/keyboardlock_linux.h"

#include <QGuiApplication>

std::unique_ptr<KeyboardLock> createPlatformKeyboardLock(QWidget *window)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return createX11KeyboardLock(window);
    if (platform.startsWith(QLatin1String("wayland")))
        return createWaylandKeyboardLock(window);
    return nullptr;
}
