// Requests to stop a run from outside: on POSIX the signals SIGHUP, SIGINT, SIGQUIT and
// SIGTERM; on Windows Ctrl+C, Ctrl+Break and closing the console, each taken as SIGINT.
// A run ends at its next safe point (a frame boundary, a wait for input) and writes
// every output on the way out (posix/stop_signals.cpp, windows/stop_signals.cpp).
#pragma once
#include <string_view>

// Called as the run loop starts to watch stopSignal(). Until then a request ends the
// program at once, as if there were no handler: start-up (reading the settings, opening
// the window) cannot swallow it. From then on it is noted; a second one ends the program
// at once, for a run that does not stop soon enough. A closed console waits for the run
// to end, as long as the system allows (about five seconds).
void catchStopSignals();
// The first signal that asked the run to stop; 0 while none has.
int stopSignal();
// The exit status a shell expects of a command the signal stopped: 128 + its number.
int stopStatus();

// For --help: what asks a run to stop ("SIGHUP, SIGINT, SIGQUIT and SIGTERM"), and the
// exit status that then follows, as a clause that ends the list of statuses.
std::string_view stopRequestsHelp();
std::string_view stopStatusHelp();
