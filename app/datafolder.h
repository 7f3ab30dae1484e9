#pragma once

#include <QStringList>

// Where the program keeps its files: its working folder. On Windows a start in the program's
// own install folder (from Explorer, or a pinned pomupochi.exe) works in the folder the
// Start-menu shortcut gives it instead, %LOCALAPPDATA%\pomupochi, so that a parent's settings
// are the same however it was started; the folder is made if missing and gets the installed
// default sound.wav if it has none, as the installer does. A copy whose folder holds a family's
// settings files (kept with them on a USB stick) works there, as does a start in any other
// folder, and on any other system.
void useOwnDataFolder();

// The rule, for every system's tests: whether a start moves to the per-user folder, given
// whether it was started in the program's own folder and the names of what that folder holds.
// Windows' file names are compared as Windows compares them, whatever their case.
bool movesToUserFolder(bool startedInProgramFolder, const QStringList &namesThere);
