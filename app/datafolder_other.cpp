#include "app/datafolder.h"

// The program's files are where it was started: a desktop entry or a terminal chooses.
void useOwnDataFolder() {}
