#pragma once

#include <QByteArray>
#include <QString>

// What the launcher could not do with the per-user folder.
enum class FolderStep {
    FindFolder,   // neither XDG_DATA_HOME nor HOME is an absolute path
    CreateFolder, // making the folder or entering it
    CopyClip,     // copying the default sound.wav into it
};

struct FolderFailure final
{
    FolderStep step = FolderStep::CreateFolder;
    QByteArray folder; // in the file system's bytes
    int error = 0;     // the system's error number (errno); none for FindFolder
};

// The message for the parent, in Japanese only: what failed, the folder as it is, the reason
// (core/systemerror.h's words for the error number) and what to do.
QString folderFailureMessage(const FolderFailure &failure);

// One line for standard error: the folder, the reason in Japanese and as the system words it in
// English, whatever the locale, for a parent who sends it on.
QString folderFailureLine(const FolderFailure &failure);
