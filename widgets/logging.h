#pragma once

#include <QLoggingCategory>

// What the windows' shared parts decide: which input-method daemon the program reaches, whether
// the switch to hiragana was made, and why not. Silent unless asked for, e.g. with
// QT_LOGGING_RULES="pomupochi.widgets.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
