/*
 * Samples floor and ceiling one step along the heading, lets followTerrain react to the floor,
 * then starts the crash sequence if either limit is broken.
 */
#include "game/terrain_test.h"

#include "game/altitude.h"
#include "game/crash.h"
#include "game/variables.h"
#include "world/tables.h"
#include "world/terrain.h"

int16_t floorRowAhead = 0;
int16_t altitude = 0;

void checkTerrain() {
    const int32_t x = posX - sinStep(heading);
    const int32_t y = posY - cosStep(heading);
    const MapCell cell = craftCell(x, y);
    sampleFloor(cell);
    sampleCeiling(cell);
    floorRowAhead = static_cast<int16_t>(heightScale[1][lastSample.floorHeight] + floorBias[1]);
    // The ceiling side is measured against the floor's offset, as the game always has.
    altitude = static_cast<int16_t>(floorBias[1] - heightScale[1][lastSample.ceilingHeight]);
    followTerrain(lastSample.floorHeight);
    // Both limits are inclusive: row 215 with altitude 7499 survives, while row 214 or altitude
    // 7500 crashes.
    if (floorRowAhead < lowestSafeFloorRow || altitude > highestSafeAltitude) crashSequence();
}
