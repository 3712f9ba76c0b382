// What the program does before anything else, the same call on every system.
#pragma once
#include <string>
#include <vector>

// The command line's arguments after the program's name, as UTF-8 text whatever the
// system's own encoding, and standard output and error made to pass bytes through as
// they are (on Windows no "\r" is added before a "\n"), so the program's words and
// outputs are the same byte for byte on every system. Call it once, first.
std::vector<std::string> startProcess(int argc, char** argv);
