#pragma once

// Runs the program in an existing QApplication: creates the windows, shows the main window
// centred on the screen and runs the event loop until it closes. A sound clip that cannot be
// opened is reported in the error box and ends the program before any window appears or any
// file is written. Always returns 0, the program's exit code.
int runPomupochi();
