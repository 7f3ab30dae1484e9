#pragma once

#include <QLoggingCategory>

// What the baby lock decided (grabs, inhibitor, later starts, watchdog), for a parent's report:
// QT_LOGGING_RULES="pomupochi.lock.info=true" (or pomupochi.lock=true for every level).
Q_DECLARE_LOGGING_CATEGORY(lcLock)
