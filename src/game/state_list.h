// Every variable of the game and its platform layer that a run changes, listed once. The
// reset at program start, the save state and the state and world dumps all read these
// lists, so a variable cannot be saved and not restored, or dumped and not reset.
//
// Each variable keeps its own declaration, width and all, in the header of the subsystem
// that owns it (included below); a list only names it.
#pragma once

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/crash.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "palette/palette.h"
#include "platform/host.h"
#include "platform/pointer.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/oriented_maps.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"

// What play changes, as X(variable, dump key, at program start), in the state dump's
// order. The dump key is its name in --dump-state, "" for one the dump leaves out. At
// program start, `zero` is set to zero (or emptied) by resetGameState; `kept` is set by
// start-up or the platform layer instead.
#define GAME_PLAY_STATE(X)                                                                                  \
    X(posX, "posX", zero) X(posY, "posY", zero) X(heading, "heading", zero) X(turnStep, "turnStep", zero)    \
    X(eyeHeight, "eyeHeight", zero) X(ceilingOffset, "ceilingOffset", zero)                                  \
    X(detailLevel, "detailLevel", zero) X(detailStep, "detailStep", zero) X(radarOn, "radarOn", zero)        \
    X(autoAltitude, "autoAltitude", zero) X(paletteChoice, "paletteChoice", zero)                            \
    X(targetCount, "targetCount", zero) X(fireCooldown, "fireCooldown", zero) X(hitTarget, "hitTarget", zero) \
    X(missionComplete, "missionComplete", zero) X(messageText, "messageText", zero)                          \
    X(messageTimer, "messageTimer", zero) X(altitude, "altitude", zero) X(keyPressed, "keyPressed", zero)     \
    X(statusCounter, "statusCounter", zero) X(fpsFrameCount, "fpsFrameCount", zero)                          \
    X(framesPerSecond, "framesPerSecond", zero) X(fpsClock, "fpsClock", zero)                                \
    X(endLine1, "endLine1", zero) X(endLine2, "endLine2", zero) X(endLine3, "endLine3", zero)                \
    X(leftButton, "leftButton", zero) X(rightButton, "rightButton", zero) X(mouseX, "mouseX", zero)          \
    X(mouseY, "mouseY", zero) X(turnRate, "turnRate", zero) X(speedInput, "speedInput", zero)                \
    X(speed, "speed", zero) X(candidateX, "candidateX", zero) X(candidateY, "candidateY", zero)              \
    X(crashFrame, "crashFrame", zero) X(floorRowAhead, "floorRowAhead", zero)                                \
    X(playerBlip, "playerBlip", zero) X(needleTail, "needleTail", zero) X(needleTip, "needleTip", zero)      \
    X(targets, "targets", zero) X(lastSample, "lastSample", zero)                                            \
    X(floorBias, "floorBias", kept) X(ceilingBias, "ceilingBias", kept) X(colourTable, "palette", kept)      \
    X(framesStarted, "frames", kept) X(rendersDone, "renders", kept)                                         \
    X(boxMinX, "", zero) X(boxMaxX, "", zero) X(boxMinY, "", zero) X(boxMaxY, "", zero)                      \
    X(viewPaintedTop, "", kept) X(viewPaintedBottom, "", kept) X(frameBuffer, "", kept)                      \
    X(screenMode, "", kept) X(textColour, "", kept) X(textRow, "", kept) X(textColumn, "", kept)             \
    X(pointerDriver, "", kept) X(lastSeed, "", kept)

// What start-up builds from the seed and play never changes, as X(variable, dump key,
// form), in the world dump's order: `plain` as it is, `angles` an angle table with its
// first angle. (The oriented layouts behind blockedKindHeights and kindHeightWindows are
// saved apart, through their pointers.)
#define GAME_WORLD_STATE(X)                                                                                   \
    X(rowOffset, "rowOffset", plain) X(texelIndex, "texelIndex", plain) X(viewBottom, "viewBottom", plain)    \
    X(heightScale, "heightScale", plain) X(tileOrigin, "tileOrigin", plain) X(sinStepData, "sinStep", angles) \
    X(cosStepData, "cosStep", angles) X(floorTiles, "floorTiles", plain) X(ceilingTiles, "ceilingTiles", plain) \
    X(hillMap, "hillMap", plain) X(ridgeMap, "ridgeMap", plain) X(ridgeEndMap, "ridgeEndMap", plain)          \
    X(bumpMap, "bumpMap", plain) X(blockMap, "blockMap", plain) X(blockedBumpColours, "", plain)              \
    X(blockedBlockColours, "", plain) X(texelRowOffset, "", plain) X(sinTableData, "", plain)                 \
    X(cosTableData, "", plain)
