#include "lock/keyboardlock.h"

// A Linux build has no Windows lock.
std::unique_ptr<KeyboardLock> createWindowsKeyboardLock(QWidget *)
{
    return nullptr;
}
