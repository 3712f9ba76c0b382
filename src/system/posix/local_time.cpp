/*
 * Converts through localtime_r, which fills the caller's struct rather than shared static storage.
 */
#include "system/local_time.h"

std::tm localTimeOf(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::tm{};
    return local;
}
