// SIGHUP, SIGINT, SIGQUIT and SIGTERM as requests to stop: a run ends at its next safe
// point (a frame boundary, a wait for input) and writes every output on the way out.
#pragma once

// Installs the handlers. They only note the signal; a second one ends the program at
// once, as if there were no handler, for a run that does not stop soon enough.
void catchStopSignals();
// The first signal that asked the run to stop; 0 while none has.
int stopSignal();
// The exit status a shell expects of a command the signal stopped: 128 + its number.
int stopStatus();
