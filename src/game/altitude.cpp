/*
 * Turns the craft's height into row offsets for distances 1 to 210, which the tables floorBias and
 * ceilingBias hold. Manual steps change the two view parameters in opposite directions and then
 * rebuild both tables.
 */
#include "game/altitude.h"

#include "cockpit/panel.h"
#include "game/variables.h"
#include "world/tables.h"

int16_t eyeHeight = 0;
int16_t ceilingOffset = 0;

void updateViewOffsets() {
    // With eyeHeight -7 this is 143 * 64 - 5600 = 3552, so floorBias[1] is 3642 and floorBias[210]
    // is 16 + 90 = 106.
    const int32_t floorNumerator = (static_cast<int32_t>(eyeHeight) + 150) * 64 - 5600;
    const int32_t ceilingNumerator = (static_cast<int32_t>(ceilingOffset) + 150) * 64 - 5600;
    for (int32_t i = 1; i <= 210; ++i) {
        floorBias[i] = static_cast<int16_t>(floorNumerator / i + 90);
        ceilingBias[i] = static_cast<int16_t>(ceilingNumerator / i - 110);
    }
}

void descend() {
    // With autoAltitude at 1 the step is refused too, and the warning appears whatever the height.
    if (eyeHeight > -127 && autoAltitude == 0) {
        eyeHeight = static_cast<int16_t>(eyeHeight - 2);
        ceilingOffset = static_cast<int16_t>(ceilingOffset + 2);
        updateViewOffsets();
    } else {
        showMessage("Warning: Ground Contact");
    }
}

void climb() {
    if (eyeHeight < 187 && autoAltitude == 0) {
        eyeHeight = static_cast<int16_t>(eyeHeight + 2);
        ceilingOffset = static_cast<int16_t>(ceilingOffset - 2);
        updateViewOffsets();
    } else {
        showMessage("Warning: Radar Detection");
    }
}

void followTerrain(int floorHeight) {
    // Only the view parameters follow; the offset tables keep the last altitude step.
    if (autoAltitude == 1) {
        ceilingOffset = static_cast<int16_t>(-floorHeight);
        eyeHeight = static_cast<int16_t>(2 * floorHeight);
    }
}
