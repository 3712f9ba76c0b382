/*
 * Holds the shared game variables and one reset that also covers the state of other subsystems.
 * The reset only restores plain values; loading and table building are left to start-up, which
 * calls it first.
 */
#include "game/variables.h"

#include <cstring>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/crash.h"
#include "game/terrain_test.h"
#include "palette/palette.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/terrain.h"

int32_t posX = 0, posY = 0;
int16_t heading = 0;
int16_t turnStep = 0;
int16_t detailLevel = 0;
int16_t detailStep = 0;
int16_t autoAltitude = 0;
std::string keyPressed;
int16_t fpsFrameCount = 0;
double framesPerSecond = 0.0;
double fpsClock = 0.0;
std::string endLine1, endLine2, endLine3;

// These globals outlive a run, so a new one belongs in this list too, or its old value would carry
// over into the next start in the same process.
void resetGameState() {
    posX = posY = 0;
    heading = turnStep = detailLevel = detailStep = autoAltitude = 0;
    keyPressed.clear();
    fpsFrameCount = 0;
    framesPerSecond = fpsClock = 0.0;
    endLine1.clear();
    endLine2.clear();
    endLine3.clear();

    eyeHeight = ceilingOffset = 0;
    leftButton = rightButton = mouseX = mouseY = turnRate = speedInput = 0;
    speed = 0.0f;
    candidateX = candidateY = 0;
    floorRowAhead = altitude = crashFrame = 0;

    radarOn = 0;
    playerBlip = needleTail = needleTip = ScreenPoint{0, 0};
    statusCounter = 0;
    messageText.clear();
    messageTimer = 0;
    paletteChoice = 0;

    // sizeof gives the full size here because targets and the box bounds are arrays; a pointer
    // would clear only its own few bytes.
    std::memset(targets, 0, sizeof targets);
    targetCount = fireCooldown = missionComplete = 0;
    hitTarget = 0;
    std::memset(boxMinX, 0, sizeof boxMinX);
    std::memset(boxMaxX, 0, sizeof boxMaxX);
    std::memset(boxMinY, 0, sizeof boxMinY);
    std::memset(boxMaxY, 0, sizeof boxMaxY);
    lastSample = TerrainSample{0, 0, 0, 0};
}
