/*
 * Defines the launcher's log category with critical as its default threshold, so warnings are
 * silent too.
 */
#include "launcher/logging.h"

Q_LOGGING_CATEGORY(lcLauncher, "pomupochi.launcher", QtCriticalMsg)
