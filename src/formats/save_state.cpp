#include "formats/save_state.h"

#include <cstring>
#include <type_traits>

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
uint8_t* heightWindowsStart() { return const_cast<uint8_t*>(kindHeightWindows[1]); }
constexpr size_t layoutBytes = 8 * 128 * 128;
constexpr size_t windowBytes = 8 * heightWindowBytes;

template <typename T>
void copyValue(T& to, const T& from) {
    if constexpr (std::is_array_v<T>)
        std::memcpy(&to, &from, sizeof(T));
    else
        to = from;
}

}  // namespace

// Each part's variables are listed once: its fields are declared, copied out and copied
// back from the one list, so no variable can be saved and not restored.

// What start-up builds from the seed: the maps and the fixed tables (and, below, the
// oriented layouts behind their pointers).
#define WORLD_VARIABLES(X)                                                                               \
    X(hillMap) X(ridgeMap) X(ridgeEndMap) X(bumpMap) X(blockMap) X(blockedBumpColours) X(blockedBlockColours) \
    X(floorTiles) X(ceilingTiles) X(rowOffset) X(texelIndex) X(texelRowOffset) X(viewBottom) X(heightScale)   \
    X(tileOrigin) X(sinTableData) X(cosTableData) X(sinStepData) X(cosStepData)

// What play changes: the spine; height, controls, crash and terrain; cockpit and palette;
// targets and the view's hit boxes; the platform's screen, text cursor, pointer and
// counters (and, below, the generator and the key buffer, reached through their calls).
#define PLAY_VARIABLES(X)                                                                                      \
    X(posX) X(posY) X(heading) X(turnStep) X(detailLevel) X(detailStep) X(autoAltitude) X(fpsFrameCount)        \
    X(framesPerSecond) X(fpsClock) X(keyPressed) X(endLine1) X(endLine2) X(endLine3)                             \
    X(eyeHeight) X(ceilingOffset) X(leftButton) X(rightButton) X(mouseX) X(mouseY) X(turnRate) X(speedInput)   \
    X(speed) X(candidateX) X(candidateY) X(crashFrame) X(floorRowAhead) X(altitude) X(lastSample)              \
    X(floorBias) X(ceilingBias)                                                                                  \
    X(radarOn) X(statusCounter) X(messageTimer) X(paletteChoice) X(playerBlip) X(needleTail) X(needleTip)       \
    X(messageText)                                                                                               \
    X(targets) X(targetCount) X(fireCooldown) X(missionComplete) X(hitTarget) X(boxMinX) X(boxMaxX) X(boxMinY) \
    X(boxMaxY) X(viewPaintedTop) X(viewPaintedBottom)                                                            \
    X(frameBuffer) X(colourTable) X(screenMode) X(textColour) X(textRow) X(textColumn) X(pointerDriver)        \
    X(lastSeed) X(framesStarted) X(rendersDone)

#define DECLARE_FIELD(name) std::remove_cv_t<decltype(::name)> name;
#define SAVE_FIELD(name) copyValue(to->name, ::name);
#define RESTORE_FIELD(name) copyValue(::name, from.name);

struct WorldState {
    WORLD_VARIABLES(DECLARE_FIELD)
    uint8_t layouts[layoutBytes];
    uint8_t windows[windowBytes];
};

struct PlayState {
    PLAY_VARIABLES(DECLARE_FIELD)
    RandomStream random;
    std::deque<std::string> keys;
};

size_t SaveState::worldBytes() { return sizeof(WorldState); }
size_t SaveState::playBytes() { return sizeof(PlayState); }

std::shared_ptr<const WorldState> captureWorld() {
    auto to = std::make_shared<WorldState>();
    WORLD_VARIABLES(SAVE_FIELD)
    std::memcpy(to->layouts, blockedLayoutsStart(), layoutBytes);
    std::memcpy(to->windows, heightWindowsStart(), windowBytes);
    return to;
}

namespace {
void restoreWorld(const WorldState& from) {
    WORLD_VARIABLES(RESTORE_FIELD)
    std::memcpy(blockedLayoutsStart(), from.layouts, layoutBytes);
    std::memcpy(heightWindowsStart(), from.windows, windowBytes);
}

// Takes keys without telling the frontend: a save state is not the game reading them.
struct QuietHost : Host {
    float clockSeconds() override { return 0.0f; }
    void waitInput() override {}
};

// The key buffer is reachable only through the keyboard's own calls: taken out and put back.
std::deque<std::string> copyKeys() {
    Host& frontend = host();
    QuietHost quiet;
    setHost(&quiet);
    std::deque<std::string> keys;
    while (keyboardHasKey()) keys.push_back(readKey());
    setHost(&frontend);
    for (const std::string& key : keys) keyboardPush(key);
    return keys;
}
}  // namespace

std::shared_ptr<const PlayState> capturePlay() {
    auto to = std::make_shared<PlayState>();
    PLAY_VARIABLES(SAVE_FIELD)
    to->random = gameRandomStream();
    to->keys = copyKeys();
    return to;
}

namespace {
void restorePlay(const PlayState& from) {
    PLAY_VARIABLES(RESTORE_FIELD)
    gameRandomStream() = from.random;
    keyboardClear();
    for (const std::string& key : from.keys) keyboardPush(key);
}
}  // namespace

SaveState captureState() { return SaveState{captureWorld(), capturePlay()}; }

void restoreState(const SaveState& state, bool withWorld) {
    if (withWorld) restoreWorld(*state.world);
    restorePlay(*state.play);
}

int64_t stateFrame(const SaveState& state) { return state.play->framesStarted; }
