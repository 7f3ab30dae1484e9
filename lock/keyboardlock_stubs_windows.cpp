#include "lock/keyboardlock.h"

// A Windows build has no X11 or Wayland lock.
std::unique_ptr<KeyboardLock> createX11KeyboardLock(QWidget *)
{
    return nullptr;
}
std::unique_ptr<KeyboardLock> createWaylandKeyboardLock(QWidget *)
{
    return nullptr;
}
