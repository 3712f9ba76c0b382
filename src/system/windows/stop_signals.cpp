#include <windows.h>

#include <atomic>
#include <csignal>

#include "system/stop_signals.h"

namespace {

std::atomic<int> caught{0};

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI noteStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    int none = 0;
    if (!caught.compare_exchange_strong(none, SIGINT)) ExitProcess(128 + SIGINT);  // someone insists
    // The system ends the process as soon as a close event's handler returns: it waits
    // here while the run writes its outputs and exits.
    if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catchStopSignals() {
    // A process started in a new group comes with Ctrl+C turned off: it is a request too.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(noteStop, TRUE);
}

int stopSignal() { return caught.load(); }

int stopStatus() { return 128 + caught.load(); }

std::string_view stopRequestsHelp() { return "Ctrl+C and Ctrl+Break in the console, and closing the console window,"; }

std::string_view stopStatusHelp() {
    return "130 when Ctrl+C, Ctrl+Break or closing the console ended the run";
}
