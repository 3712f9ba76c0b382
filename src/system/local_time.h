// The local calendar time of a moment, the same call on every system.
#pragma once
#include <ctime>

// `t` broken down in the local time zone (the system's own rules for it); all zeros when
// the system cannot convert it.
std::tm localTimeOf(std::time_t t);
