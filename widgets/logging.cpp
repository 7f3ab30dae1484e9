/*
 * Defines the shared category with critical as its lowest default level.
 */
#include "widgets/logging.h"

Q_LOGGING_CATEGORY(lcWidgets, "pomupochi.widgets", QtCriticalMsg)
