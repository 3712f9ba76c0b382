/*
 * Copies the game's global variables into two snapshots and writes them back. The world snapshot
 * holds the maps, the layouts and the lookup tables; the play snapshot holds what belongs to a
 * moment of the session, from position and controls to the screen, the random stream and the
 * waiting keys. captureState takes both, while restoreState always writes the play half and writes
 * the world half only on request. A variable that is to survive a restore needs a field, a line in
 * the capture function and the matching line in the restore function.
 */
#include "run/save_state.h"

#include <cstring>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/crash.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "palette/palette.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/oriented_maps.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"

namespace {

// The oriented layouts live behind the per-kind pointers; kind 1 points at the first of
// eight contiguous layouts.
uint8_t* blockedLayoutsStart() { return const_cast<uint8_t*>(blockedKindHeights[1]); }
// The windows of kinds 1 to 8 are copied as one run from here, so they too must lie end to end.
// The cast is there because restoreWorld writes through this pointer.
uint8_t* heightWindowsStart() { return const_cast<uint8_t*>(kindHeightWindows[1]); }
// One byte per cell: 8 layouts of 128 x 128 make 131072 bytes.
constexpr size_t layoutBytes = 8 * 128 * 128;
constexpr size_t windowBytes = 8 * heightWindowBytes;

// Both sides share one T, deduced as the whole array type, so an array whose size or element type
// differs from its field does not compile instead of copying the wrong length. An
// int16_t[128][128] copies 32768 bytes. T must be trivially copyable; strings and the key queue
// are assigned instead.
template <typename T>
void copyIn(T& to, const T& from) {
    std::memcpy(&to, &from, sizeof(T));
}

}  // namespace

// Plain arrays only, with the dimensions of the globals they mirror, so the struct owns no other
// memory and its size is the whole cost of a world snapshot.
struct WorldState {
    int16_t hill[128][128], ridge[128][128], ridgeEnd[128][128], bump[128][128], block[128][128];
    // These two are filled through bare pointers and byte counts, so the compiler does not check
    // their sizes against the source as copyIn does for the other fields.
    uint8_t layouts[layoutBytes];
    uint8_t windows[windowBytes];
    uint8_t bumpColours[128 * 128], blockColours[128 * 128];
    int16_t floor[26][26], ceiling[26][26];
    int32_t rows[200];
    int16_t texels[256];
    int32_t texelRows[256];
    int16_t bottoms[320];
    int16_t scale[132][128];
    int32_t origins[501];
    double sines[angleCount], cosines[angleCount];
    int16_t sineSteps[angleCount], cosineSteps[angleCount];
};

// Holds strings and a deque, so it must be copied member by member, never as raw bytes.
struct PlayState {
    // Spine.
    int32_t posX, posY;
    int16_t heading, turnStep, detailLevel, detailStep, autoAltitude, fpsFrameCount;
    double framesPerSecond, fpsClock;
    std::string keyPressed, endLine1, endLine2, endLine3;
    // Height, controls, crash, terrain.
    int16_t eyeHeight, ceilingOffset;
    int16_t leftButton, rightButton, mouseX, mouseY, turnRate, speedInput;
    float speed;
    int32_t candidateX, candidateY;
    int16_t crashFrame, floorRowAhead, altitude;
    TerrainSample lastSample;
    int16_t floorBias[211], ceilingBias[211];
    // Cockpit and palette.
    int16_t radarOn, statusCounter, messageTimer, paletteChoice;
    ScreenPoint playerBlip, needleTail, needleTip;
    std::string messageText;
    // Targets and the view's hit boxes.
    Target targets[11];
    int16_t targetCount, fireCooldown, missionComplete, hitTarget;
    int32_t boxMinX[11], boxMaxX[11], boxMinY[11], boxMaxY[11];
    int16_t viewPaintedTop[320], viewPaintedBottom[320];
    // Platform: screen, text cursor, pointer, generator, key buffer, counters.
    uint8_t frameBuffer[screenBytes];
    uint8_t colourTable[256][3];
    ScreenMode screenMode;
    int textColour, textRow, textColumn;
    PointerDriver pointer;
    RandomStream random;
    double lastSeed;
    // In the order readKey returned them, which is the order they are pushed back in.
    std::deque<std::string> keys;
    int64_t framesStarted, rendersDone;
};

size_t SaveState::worldBytes() { return sizeof(WorldState); }
// Counts the string and deque objects themselves, not the text or keys they may keep on the heap.
size_t SaveState::playBytes() { return sizeof(PlayState); }

// Built on the heap because it is large: the five int16_t maps alone take 163840 bytes. The result
// is const and shared, so several save states can hold the same world without copying it again.
std::shared_ptr<const WorldState> captureWorld() {
    auto w = std::make_shared<WorldState>();
    copyIn(w->hill, hillMap);
    copyIn(w->ridge, ridgeMap);
    copyIn(w->ridgeEnd, ridgeEndMap);
    copyIn(w->bump, bumpMap);
    copyIn(w->block, blockMap);
    // The source is a pointer, not an array, so copyIn could not deduce the length.
    std::memcpy(w->layouts, blockedLayoutsStart(), layoutBytes);
    std::memcpy(w->windows, heightWindowsStart(), windowBytes);
    copyIn(w->bumpColours, blockedBumpColours);
    copyIn(w->blockColours, blockedBlockColours);
    copyIn(w->floor, floorTiles);
    copyIn(w->ceiling, ceilingTiles);
    copyIn(w->rows, rowOffset);
    copyIn(w->texels, texelIndex);
    copyIn(w->texelRows, texelRowOffset);
    copyIn(w->bottoms, viewBottom);
    copyIn(w->scale, heightScale);
    copyIn(w->origins, tileOrigin);
    copyIn(w->sines, sinTableData);
    copyIn(w->cosines, cosTableData);
    copyIn(w->sineSteps, sinStepData);
    copyIn(w->cosineSteps, cosStepData);
    return w;
}

namespace {
// Writes into the storage the game already uses. The per-kind pointers are neither saved nor
// changed, so they stay valid.
void restoreWorld(const WorldState& w) {
    copyIn(hillMap, w.hill);
    copyIn(ridgeMap, w.ridge);
    copyIn(ridgeEndMap, w.ridgeEnd);
    copyIn(bumpMap, w.bump);
    copyIn(blockMap, w.block);
    std::memcpy(blockedLayoutsStart(), w.layouts, layoutBytes);
    std::memcpy(heightWindowsStart(), w.windows, windowBytes);
    copyIn(blockedBumpColours, w.bumpColours);
    copyIn(blockedBlockColours, w.blockColours);
    copyIn(floorTiles, w.floor);
    copyIn(ceilingTiles, w.ceiling);
    copyIn(rowOffset, w.rows);
    copyIn(texelIndex, w.texels);
    copyIn(texelRowOffset, w.texelRows);
    copyIn(viewBottom, w.bottoms);
    copyIn(heightScale, w.scale);
    copyIn(tileOrigin, w.origins);
    copyIn(sinTableData, w.sines);
    copyIn(cosTableData, w.cosines);
    copyIn(sinStepData, w.sineSteps);
    copyIn(cosStepData, w.cosineSteps);
}

// Takes keys without telling the frontend: a save state is not the game reading them.
struct QuietHost : Host {
    float clockSeconds() override { return 0.0f; }
    // Can return at once: copyKeys calls readKey only after keyboardHasKey has said a key is
    // there.
    void waitInput() override {}
};

// The key buffer is reachable only through the keyboard's own calls: taken out and put back.
std::deque<std::string> copyKeys() {
    Host& frontend = host();
    QuietHost quiet;
    // The quiet host is a local, so the frontend must be set again before this function returns,
    // or the host pointer would dangle.
    setHost(&quiet);
    std::deque<std::string> keys;
    while (keyboardHasKey()) keys.push_back(readKey());
    setHost(&frontend);
    for (const std::string& key : keys) keyboardPush(key);
    return keys;
}
}  // namespace

// Not a pure read: copyKeys empties the key buffer and fills it again on the way.
std::shared_ptr<const PlayState> capturePlay() {
    auto p = std::make_shared<PlayState>();
    p->posX = posX;
    p->posY = posY;
    p->heading = heading;
    p->turnStep = turnStep;
    p->detailLevel = detailLevel;
    p->detailStep = detailStep;
    p->autoAltitude = autoAltitude;
    p->fpsFrameCount = fpsFrameCount;
    p->framesPerSecond = framesPerSecond;
    p->fpsClock = fpsClock;
    p->keyPressed = keyPressed;
    p->endLine1 = endLine1;
    p->endLine2 = endLine2;
    p->endLine3 = endLine3;
    p->eyeHeight = eyeHeight;
    p->ceilingOffset = ceilingOffset;
    p->leftButton = leftButton;
    p->rightButton = rightButton;
    p->mouseX = mouseX;
    p->mouseY = mouseY;
    p->turnRate = turnRate;
    p->speedInput = speedInput;
    p->speed = speed;
    p->candidateX = candidateX;
    p->candidateY = candidateY;
    p->crashFrame = crashFrame;
    p->floorRowAhead = floorRowAhead;
    p->altitude = altitude;
    p->lastSample = lastSample;
    copyIn(p->floorBias, floorBias);
    copyIn(p->ceilingBias, ceilingBias);
    p->radarOn = radarOn;
    p->statusCounter = statusCounter;
    p->messageTimer = messageTimer;
    p->paletteChoice = paletteChoice;
    p->playerBlip = playerBlip;
    p->needleTail = needleTail;
    p->needleTip = needleTip;
    p->messageText = messageText;
    copyIn(p->targets, targets);
    p->targetCount = targetCount;
    p->fireCooldown = fireCooldown;
    p->missionComplete = missionComplete;
    p->hitTarget = hitTarget;
    copyIn(p->boxMinX, boxMinX);
    copyIn(p->boxMaxX, boxMaxX);
    copyIn(p->boxMinY, boxMinY);
    copyIn(p->boxMaxY, boxMaxY);
    copyIn(p->viewPaintedTop, viewPaintedTop);
    copyIn(p->viewPaintedBottom, viewPaintedBottom);
    copyIn(p->frameBuffer, frameBuffer);
    copyIn(p->colourTable, colourTable);
    p->screenMode = screenMode;
    p->textColour = textColour;
    p->textRow = textRow;
    p->textColumn = textColumn;
    p->pointer = pointerDriver;
    // The generator is copied with its current state, so the draws after a restore repeat those
    // that followed the capture.
    p->random = gameRandomStream();
    p->lastSeed = lastSeed;
    p->keys = copyKeys();
    p->framesStarted = framesStarted;
    p->rendersDone = rendersDone;
    return p;
}

namespace {
void restorePlay(const PlayState& p) {
    posX = p.posX;
    posY = p.posY;
    heading = p.heading;
    turnStep = p.turnStep;
    detailLevel = p.detailLevel;
    detailStep = p.detailStep;
    autoAltitude = p.autoAltitude;
    fpsFrameCount = p.fpsFrameCount;
    framesPerSecond = p.framesPerSecond;
    fpsClock = p.fpsClock;
    keyPressed = p.keyPressed;
    endLine1 = p.endLine1;
    endLine2 = p.endLine2;
    endLine3 = p.endLine3;
    eyeHeight = p.eyeHeight;
    ceilingOffset = p.ceilingOffset;
    leftButton = p.leftButton;
    rightButton = p.rightButton;
    mouseX = p.mouseX;
    mouseY = p.mouseY;
    turnRate = p.turnRate;
    speedInput = p.speedInput;
    speed = p.speed;
    candidateX = p.candidateX;
    candidateY = p.candidateY;
    crashFrame = p.crashFrame;
    floorRowAhead = p.floorRowAhead;
    altitude = p.altitude;
    lastSample = p.lastSample;
    copyIn(floorBias, p.floorBias);
    copyIn(ceilingBias, p.ceilingBias);
    radarOn = p.radarOn;
    statusCounter = p.statusCounter;
    messageTimer = p.messageTimer;
    paletteChoice = p.paletteChoice;
    playerBlip = p.playerBlip;
    needleTail = p.needleTail;
    needleTip = p.needleTip;
    messageText = p.messageText;
    copyIn(targets, p.targets);
    targetCount = p.targetCount;
    fireCooldown = p.fireCooldown;
    missionComplete = p.missionComplete;
    hitTarget = p.hitTarget;
    copyIn(boxMinX, p.boxMinX);
    copyIn(boxMaxX, p.boxMaxX);
    copyIn(boxMinY, p.boxMinY);
    copyIn(boxMaxY, p.boxMaxY);
    copyIn(viewPaintedTop, p.viewPaintedTop);
    copyIn(viewPaintedBottom, p.viewPaintedBottom);
    copyIn(frameBuffer, p.frameBuffer);
    copyIn(colourTable, p.colourTable);
    screenMode = p.screenMode;
    textColour = p.textColour;
    textRow = p.textRow;
    textColumn = p.textColumn;
    pointerDriver = p.pointer;
    gameRandomStream() = p.random;
    lastSeed = p.lastSeed;
    // Cleared first, or keys typed since the capture would stay in the buffer along with the saved
    // ones.
    keyboardClear();
    for (const std::string& key : p.keys) keyboardPush(key);
    // The frame count goes back too. SessionRecorder never lets frames decrease, so a recording
    // has to be rewound with the state: going from frame 500 to 300 without that, its events for
    // frames 300 to 499 would all be written at 500.
    framesStarted = p.framesStarted;
    rendersDone = p.rendersDone;
}
}  // namespace

SaveState captureState() { return SaveState{captureWorld(), capturePlay()}; }

// Without `withWorld` the live maps and tables stay as they are, which fits only when they still
// equal the saved ones; `state.world` is then not touched and may be null. `state.play` must
// always be set.
void restoreState(const SaveState& state, bool withWorld) {
    if (withWorld) restoreWorld(*state.world);
    restorePlay(*state.play);
}

// Reads the snapshot, not the live counter. It counts frames begun, so 301 means that frame 300
// was the latest to start.
int64_t stateFrame(const SaveState& state) { return state.play->framesStarted; }
