#pragma once

#include <QString>

// Shows a message as a desktop notification over the session bus, for when no window can be
// shown. False when no notification service took it.
bool showDesktopNotice(const QString &summary, const QString &body);
