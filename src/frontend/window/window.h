// The window frontend, built when SDL2 is found and window*.cpp files exist.
#pragma once
#include <string>

#include "run/options.h"

// Runs the game in a window with `options` (options.headless is false); returns the
// exit status.
int runWindow(const Options& options);

// Shows `text`, what a failed run wrote to a standard error no one reads, in a message
// box, and returns when the player has closed it.
void showFatalMessage(const std::string& text);
