#include "lock/logging.h"

// Defines the lock's log category; by default even its warnings stay silent, since the threshold
// is critical.
Q_LOGGING_CATEGORY(lcLock, "pomupochi.lock", QtCriticalMsg)
