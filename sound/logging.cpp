/*
 * Defines the sound log category, with messages below critical off by default.
 */
#include "sound/logging.h"

Q_LOGGING_CATEGORY(lcSound, "pomupochi.sound", QtCriticalMsg)
