/*
 * Brings the game from a clean state to its first frame: screen and mouse, tables and maps,
 * targets, then view and panel. The order matters, since later steps use what earlier ones set.
 */
#include "game/startup.h"

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/variables.h"
#include "palette/palette.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/tables.h"
#include "world/tile_map.h"

void prepareGame() {
    resetGameState();
    setGraphicsMode(ScreenMode::graphics);
    clearScreen();
    // A result of -1 means a mouse is there; anything else shows the message, waits for a line and
    // ends the program.
    if (mouseReset() != -1) {
        printText("Mouse not found", true);
        readLine();
        endProgram(ExitKind::noMouse);
    }
    mouseShow();
    mouseSetRange(0, 0, 630, 199);
    mouseHide();
    seedRandom(clockSeconds());
    loadBlackPalette();
    buildScreenTables();
    buildProjectionTables();
    posX = 327000;
    posY = 327000;
    heading = 850;
    turnStep = 30;
    fpsClock = clockSeconds();
    loadTileMap();
    buildTrigTables();
    buildHeightMaps();
    targetCount = 2;
    placeTargets();
    // Loaded after the tables, maps and targets are built, replacing the black palette set
    // earlier.
    loadPalette(1);
    eyeHeight = -7;
    ceilingOffset = -7;
    detailLevel = 1;
    detailStep = 1;
    // Must follow the two height assignments, because the offset tables are computed from them.
    updateViewOffsets();
    drawPanel();
    radarOn = 1;
    fillRadar(1);
}

void startUp() {
    prepareGame();
    mainLoop();
}
