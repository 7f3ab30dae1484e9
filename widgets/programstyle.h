#pragma once

// Puts the program's style in front of the desktop's: the same look, but the images a style
// would read while the main window is built (the menu bar's overflow arrow, shown only when
// menus do not fit) are read when first drawn, not before the window can appear.
void installProgramStyle();
