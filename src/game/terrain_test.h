/*
 * Tests the terrain ahead and keeps the last readings.
 */
#pragma once
#include <cstdint>

extern int16_t floorRowAhead;
extern int16_t altitude;

void checkTerrain();
