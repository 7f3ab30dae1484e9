/*
 * Defines the lock's log category; below critical it is silent unless logging rules enable it.
 */
#include "lock/logging.h"

Q_LOGGING_CATEGORY(lockLog, "pomupochi.lock", QtCriticalMsg)
