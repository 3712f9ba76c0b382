// The headless frontend: a virtual clock, scripted input, and dumps when the run ends.
#pragma once
#include "run/headless_host.h"
#include "run/options.h"

// Runs the game headless with `options` (options.headless is assumed); reports problems
// on standard error and returns the exit status.
int runHeadless(const Options& options);
