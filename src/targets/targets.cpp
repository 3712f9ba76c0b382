/*
 * Places the targets, moves them, and handles a shot and the end of the mission. The functions
 * share the slots from 0 up to and including targetCount, so the number in play is one more than
 * its value. A hit closes the gap in the slots and lowers targetCount; the hit that would take it
 * below 0 sets missionComplete instead.
 */
#include "targets/targets.h"

#include <cmath>

#include "cockpit/end_screen.h"
#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/variables.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "render/render_view.h"

Target targets[11];
int16_t targetCount = 0;
int16_t fireCooldown = 0;
int16_t missionComplete = 0;

namespace {
// In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t roundHalfEven(double x) { return static_cast<int32_t>(std::lrint(x)); }

int32_t turnSpeed() { return roundHalfEven(randomUnit() * 250 + 150); }

void drawTracers(int colour) {
    drawLine(50, 155, 158, 100, colour);
    drawLine(269, 155, 162, 100, colour);
}
}  // namespace

void placeTargets() {
    for (int i = 0; i <= targetCount; ++i) {
        Target& t = targets[i];
        // A randomUnit() of 0.5 gives 345000; for dx below it gives 0, which then becomes 50.
        t.x = roundHalfEven(randomUnit() * 510000 + 90000);
        t.y = roundHalfEven(randomUnit() * 510000 + 90000);
        t.dx = roundHalfEven(200 - randomUnit() * 400);
        t.dy = roundHalfEven(200 - randomUnit() * 400);
        // A slow component always becomes +50.
        if (t.dx > -50 && t.dx < 50) t.dx = 50;
        if (t.dy > -50 && t.dy < 50) t.dy = 50;
    }
    fillRadar(1);
}

void moveTargets() {
    for (int i = 0; i <= targetCount; ++i) {
        Target& t = targets[i];
        ScreenPoint before{0, 0};
        // Taken before the move, because the blip is moved from its old point to the new one.
        if (radarOn == 1) before = radarPoint(t.x, t.y);
        t.x += t.dx;
        t.y += t.dy;
        // Past a limit the target gets a fresh speed back inward, never a clamp.
        if (t.x > 1376000) t.dx = -turnSpeed();
        // Placement can start a target at 90000, below this limit; it then heads inward from its
        // first move. A randomUnit() of 0.5 gives a speed of 275.
        if (t.x < 131000) t.dx = turnSpeed();
        if (t.y > 1376000) t.dy = -turnSpeed();
        if (t.y < 131000) t.dy = turnSpeed();
        if (radarOn == 1) {
            moveTargetBlip(before, radarPoint(t.x, t.y));
            redrawPlayerBlip();
        }
    }
}

void fireGun() {
    if (getPixel(160, 100) == 255) {
        const int h = hitTarget;
        // Worked out before the slots shift, or it would be the next target's point.
        const ScreenPoint dot = radarPoint(targets[h].x, targets[h].y);
        setPixel(dot.x, dot.y, 1);
        showMessage("Target terminated");
        // Positions move down a slot; velocities stay where they are.
        for (int slot = h; slot < 2; ++slot) {
            targets[slot].x = targets[slot + 1].x;
            targets[slot].y = targets[slot + 1].y;
        }
        --targetCount;
        // With one target left targetCount is 0, so its loss gives -1. Going back to 0 keeps slot
        // 0 in the loops.
        if (targetCount < 0) {
            targetCount = 0;
            missionComplete = 1;
        }
    }
    // Set for a miss as well as a hit.
    fireCooldown = 2;
    drawTracers(254);
}

void missionCompleteSequence() {
    showBanner("                DONE!          ", 254);
    // A height of -60 takes the climb, -50 the descent.
    if (eyeHeight < -50) {
        while (eyeHeight <= -7) {
            renderView();
            climb();
            ++eyeHeight;
        }
    } else {
        while (eyeHeight >= -127) {
            renderView();
            descend();
            --eyeHeight;
        }
    }
    // Both branches leave their loop past its limit, so the height is set to one common value.
    eyeHeight = -7;
    descend();
    renderView();
    setEndLines(" Mission complete");
    endOfGame();
    placeTargets();
}
