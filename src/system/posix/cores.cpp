/*
 * Clamps the reported hardware thread count to the cap, taking 0 (unknown) as 1.
 */
#include "system/cores.h"

#include <algorithm>
#include <thread>

int usefulThreads(int cap) {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores == 0 ? 1 : cores), 1, std::max(cap, 1));
}
