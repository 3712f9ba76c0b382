#include <signal.h>

#include "system/stop_signals.h"

namespace {

volatile sig_atomic_t caught = 0;

constexpr int stopping[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Only async-signal-safe calls here.
void noteStop(int signal) {
    if (caught != 0) {
        ::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    caught = signal;
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    for (const int s : stopping) sigaddset(&action.sa_mask, s);
    // Blocking calls go on after the note: the run loop looks at it often enough.
    action.sa_flags = SA_RESTART;
    for (const int s : stopping) sigaction(s, &action, nullptr);
}

int stopSignal() { return caught; }

int stopStatus() { return 128 + caught; }

std::string_view stopRequestsHelp() { return "SIGHUP, SIGINT, SIGQUIT and SIGTERM"; }

std::string_view stopStatusHelp() {
    return "128 + the signal's number when a signal ended the run (129 SIGHUP, 130 SIGINT, 131 SIGQUIT, 143 SIGTERM)";
}
