// Losing the window or the X display connection as an ordinary end: Xlib's own handlers
// would print an X error and exit 1 in the middle of a frame, with nothing written.
#pragma once

struct SDL_Window;

// Installs handlers that only note the loss, for `window`'s display when it is on X11
// (elsewhere, nothing). After a loss Xlib calls return without effect.
void watchDisplay(SDL_Window* window);
// Whether the window or its display connection is gone.
bool displayLost();
// Why, for a one-line note; empty while nothing is lost.
const char* displayLossReason();
