#pragma once
#include <cstdint>

extern int32_t boxMinX[11], boxMaxX[11], boxMinY[11], boxMaxY[11];
extern int16_t hitTarget;

void renderView();
