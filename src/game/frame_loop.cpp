/*
 * Drives the game one frame at a time: input first, then the gun, the view, the targets, the
 * terrain test and the panel. The loop runs until a frame's key was Esc, then prints the closing
 * line and ends the program.
 */
#include "game/frame_loop.h"

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/keys.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "render/render_view.h"
#include "targets/targets.h"

void measureFrameRate() {
    frameBoundary();
    ++fpsFrameCount;
    // The count first exceeds 100 on the 101st call, so the reading changes once per 101 calls.
    if (fpsFrameCount > 100) {
        const double t = clockSeconds();
        const double elapsed = t - fpsClock;
        // Within one clock tick, or across midnight, the old reading is the best we have.
        if (elapsed > 0.0) framesPerSecond = 102.0 / elapsed;
        fpsClock = clockSeconds();
        fpsFrameCount = 0;
    }
}

void gunCooldown() {
    if (fireCooldown > 0) {
        --fireCooldown;
        // Drawing in colour 0 happens once, on the step from 1 to 0, and not at detail level 1.
        if (fireCooldown == 0 && detailLevel > 1) {
            drawLine(50, 155, 158, 100, 0);
            drawLine(269, 155, 162, 100, 0);
        }
    }
}

bool runFrame() {
    steerWithMouse();
    keyPressed = readKey();
    if (!keyPressed.empty()) handleKey(keyPressed);
    if (leftButton != 0) descend();
    if (rightButton != 0) climb();
    gunCooldown();
    if (missionComplete == 1) {
        // Cleared before the sequence runs, so one completed mission starts it once.
        missionComplete = 0;
        missionCompleteSequence();
    }
    renderView();
    moveTargets();
    checkTerrain();
    drawCompass();
    refreshStatus();
    updateMessage();
    return keyPressed == "\x1b";
}

void mainLoop() {
    for (;;) {
        beginFrame();
        if (runFrame()) break;
    }
    shutDown();
}

void printCreditLine() {
    setGraphicsMode(ScreenMode::text);
    setTextColor(8);
    printText("caveflyer - thanks for flying. Land safely.", true);
    setTextColor(7);
}

void shutDown() {
    // The text must be out before endProgram, which ends the run.
    printCreditLine();
    endProgram(ExitKind::esc);
}
