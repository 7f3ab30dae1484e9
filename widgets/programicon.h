#pragma once

// Gives every window of the program its icon. Reading the icon images takes a few milliseconds,
// so the program calls this once its main window is on screen, and the error box calls it for
// a message shown before that. Later calls do nothing.
void setProgramIcon();
