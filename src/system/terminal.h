// Whether the game's text output reaches a person at a terminal, the same call on every
// system.
#pragma once

// True when standard output is a terminal that shows the colour escapes (\x1b[...m); false
// for a file, a pipe or a terminal that would print them as text. On Windows a console
// is asked to take the escapes first.
bool terminalShowsColour();
