// The shared game variables of the spine, with their widths. Each starts at the value
// start-up gives it; values owned by other subsystems live in their own headers.
#pragma once
#include <cstdint>
#include <string>

extern int32_t posX, posY;
extern int16_t heading;     // 0..1799 (1800 during the crash spin)
extern int16_t turnStep;
extern int16_t detailLevel;  // 1..8
extern int16_t detailStep;   // 1, 2 or 4
extern int16_t autoAltitude; // terrain following, 0 or 1
extern std::string keyPressed;
extern int16_t fpsFrameCount;
extern double framesPerSecond;
extern double fpsClock;
extern std::string endLine1, endLine2, endLine3;

// Puts every game variable of every subsystem back to its program-start value.
void resetGameState();
