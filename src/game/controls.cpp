/*
 * Turns the pointer position into a heading change and a move along the new heading. The turn
 * comes first, so a move in the same frame already uses it. Candidate positions pass through
 * tryMove, which the flight keys share.
 */
#include "game/controls.h"

#include <cmath>

#include "game/variables.h"
#include "platform/pointer.h"
#include "world/tables.h"

int16_t leftButton = 0, rightButton = 0;
int16_t mouseX = 0, mouseY = 0;
int16_t turnRate = 0, speedInput = 0;
float speed = 0.0f;
int32_t candidateX = 0, candidateY = 0;

namespace {
int32_t roundToInt32(double v) { return static_cast<int32_t>(std::lrint(v)); }
}  // namespace

void tryMove(int32_t x, int32_t y) {
    // Both coordinates must pass or neither changes, so the craft stops at a bound instead of
    // sliding along it.
    if (x > flightMin && x < flightMax && y > flightMin && y < flightMax) {
        posX = x;
        posY = y;
    }
}

void steerWithMouse() {
    const MouseState m = mouseStatus();
    leftButton = m.left != 0 ? -1 : 0;
    rightButton = m.right != 0 ? -1 : 0;
    mouseX = m.x;
    mouseY = m.y;

    // Offsets that round to -1, 0 or 1 do not turn the craft: mouseX 340 gives 1, while 360 gives
    // 2.
    turnRate = static_cast<int16_t>(std::lrint((mouseX - 320) / 20.0));
    speedInput = static_cast<int16_t>(mouseY - 100);

    if (turnRate < -1) heading = static_cast<int16_t>((-turnRate + heading) % 1800);
    // Adding 1800 keeps the remainder from going negative: heading 5 with turnRate 10 becomes
    // 1795.
    if (turnRate > 1) heading = static_cast<int16_t>((heading - turnRate + 1800) % 1800);

    if (speedInput < -5) {
        speed = static_cast<float>(-speedInput / 40.0);
        candidateX = roundToInt32(posX - sinStep(heading) * static_cast<double>(speed));
        candidateY = roundToInt32(posY - cosStep(heading) * static_cast<double>(speed));
        tryMove(candidateX, candidateY);
    }
    if (speedInput > 5) {
        speed = static_cast<float>(speedInput / 40.0);
        candidateX = roundToInt32(posX + sinStep(heading) * static_cast<double>(speed));
        candidateY = roundToInt32(posY + cosStep(heading) * static_cast<double>(speed));
        tryMove(candidateX, candidateY);
    }
}
