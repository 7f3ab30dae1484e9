#pragma once

// Brings the program's visible main windows to the front and gives them the keyboard: what a
// locked copy does when the program is started again.
void bringMainWindowsToFront();
