#pragma once

#include "lock/keyboardlock.h"

// The two backends of a Linux build; each returns nullptr when it cannot work on the display
// the program is connected to.
std::unique_ptr<KeyboardLock> createX11KeyboardLock(QWidget *window);
std::unique_ptr<KeyboardLock> createWaylandKeyboardLock(QWidget *window);
