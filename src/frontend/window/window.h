// The window frontend, built when SDL2 is found and window*.cpp files exist.
#pragma once
#include "run/options.h"

// Runs the game in a window with `options` (options.headless is false); returns the
// exit status.
int runWindow(const Options& options);
