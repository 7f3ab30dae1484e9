#pragma once

#include <QLoggingCategory>

// The launcher's decisions, once each: the folder it chose and why, whether it copied the clip,
// the program it starts. Silent unless QT_LOGGING_RULES turns pomupochi.launcher's debug on.
Q_DECLARE_LOGGING_CATEGORY(lcLauncher)
