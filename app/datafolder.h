#pragma once

// Where the program keeps its files: its working folder. On Windows a start in the program's
// own install folder (from Explorer, or a pinned pomupochi.exe) works in the folder the
// Start-menu shortcut gives it instead, %LOCALAPPDATA%\pomupochi, so that a parent's settings
// are the same however it was started; the folder is made if missing and gets the installed
// default sound.wav if it has none, as the installer does. Any other working folder, and any
// other system, is left as it is.
void useOwnDataFolder();
