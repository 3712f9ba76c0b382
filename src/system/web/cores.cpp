#include "system/cores.h"

// The page's build has no threads: the renderer's helpers would never start.
int usefulThreads(int) { return 1; }
