/*
 * Converts through localtime_s, giving an all-zero tm when that fails.
 */
#include "system/local_time.h"

std::tm localTimeOf(std::time_t t) {
    std::tm local{};
    if (localtime_s(&local, &t) != 0) return std::tm{};
    return local;
}
