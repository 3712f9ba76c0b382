/*
 * Leaves out the program's name; an argc of 0 gives an empty list.
 */
#include "system/process_start.h"

std::vector<std::string> startProcess(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}
