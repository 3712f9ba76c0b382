#include "system/terminal.h"

#include <unistd.h>

#include <cstdio>

bool terminalShowsColour() { return isatty(fileno(stdout)) != 0; }
