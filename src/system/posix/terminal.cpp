/*
 * Asks isatty about standard output; the standard error pair does nothing.
 */
#include "system/terminal.h"

#include <unistd.h>

#include <cstdio>

bool terminalShowsColour() { return isatty(fileno(stdout)) != 0; }

void keepUnreadStandardError() {}

std::string keptStandardError() { return ""; }
