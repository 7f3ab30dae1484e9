#pragma once

#include <QString>

// What the launcher could not do with the per-user folder.
enum class FolderStep { CreateFolder, CopyClip };

// The message for the parent: what failed, the folder, and the system's reason. The reason comes
// as the system words it in the C locale; the common ones are put into Japanese, any other is
// shown as it is.
QString folderFailureMessage(FolderStep step, const QString &folder, const QString &reason);
