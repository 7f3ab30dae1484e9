#pragma once

#include <QLoggingCategory>

// The sound output's decisions, each when it is made, never per key: which output was chosen and
// why, outputs that cannot open or are lost, closing after a quiet while. Silent by default;
// QT_LOGGING_RULES="pomupochi.sound.info=true" shows them.
Q_DECLARE_LOGGING_CATEGORY(lcSound)
