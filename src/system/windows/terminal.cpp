#include "system/terminal.h"

#include <windows.h>

// The C library calls the NUL device a terminal too: only a real console counts, and
// only once it takes the escapes (Windows 10 and later, and Wine).
bool terminalShowsColour() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || !GetConsoleMode(out, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}
