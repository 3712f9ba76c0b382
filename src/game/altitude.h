// The craft's height as two view parameters and the per-distance row offsets made from them.
#pragma once
#include <cstdint>

extern int16_t eyeHeight;
extern int16_t ceilingOffset;

void updateViewOffsets();
void descend();
void climb();
void followTerrain(int floorHeight);
