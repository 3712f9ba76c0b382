// Whether the game's text output reaches a person at a terminal, the same call on every
// system.
#pragma once
#include <string>

// True when standard output is a terminal that shows the colour escapes (\x1b[...m); false
// for a file, a pipe or a terminal that would print them as text. On Windows a console
// is asked to take the escapes first.
bool terminalShowsColour();

// When standard error reaches no one (a window program started from the desktop on
// Windows has none), keeps what the run writes there, so that a failure can be shown
// another way; does nothing where standard error has a reader, and nothing on POSIX,
// whose standard error stays as it is. Call it once, at the start.
void keepUnreadStandardError();
// What was kept since; "" when nothing was kept, or nothing was written.
std::string keptStandardError();
