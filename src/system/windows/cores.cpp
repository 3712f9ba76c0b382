#include "system/cores.h"

#include <windows.h>

#include <algorithm>

// Every processor group's cores: the C++ library counts only the group the process
// started in.
int usefulThreads(int cap) {
    const DWORD cores = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return std::clamp(static_cast<int>(cores == 0 ? 1 : cores), 1, std::max(cap, 1));
}
