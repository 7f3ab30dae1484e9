#pragma once

#include "launcher/folderfailure.h"

// Tells the parent that the per-user folder could not be prepared, so the program will not
// start: the program's error box where there is a display, otherwise a desktop notification.
// Returns once the box is closed or the notification sent (or refused).
void reportFolderFailure(const FolderFailure &failure, char *launcherPath);
