#pragma once

#include "launcher/folderfailure.h"

#include <QByteArray>

#include <optional>

// Makes the per-user folder with any missing parents, copies the default clip into it when the
// folder has no sound.wav or only a link to nothing (a clip already there is never replaced; a
// default clip that is not a file is left out, and the program then says that it has no sound),
// and makes it the current directory. What failed, with the system's reason, or nothing.
std::optional<FolderFailure> prepareFolder(const QByteArray &folder, const QByteArray &defaultClip);
