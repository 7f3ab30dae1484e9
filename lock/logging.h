#pragma once

#include <QLoggingCategory>

// What the baby lock decided (grabs, inhibitor, later starts, watchdog), for a parent's report:
// QT_LOGGING_RULES="pomupochi.lock.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcLock)
