#pragma once
#include <cstdint>

extern int16_t floorRowAhead;
extern int16_t altitude;

// The terrain test's limits: the craft survives while the floor row ahead is at least the
// first and the altitude at most the second.
constexpr int16_t lowestSafeFloorRow = 215;
constexpr int16_t highestSafeAltitude = 7499;

void checkTerrain();
