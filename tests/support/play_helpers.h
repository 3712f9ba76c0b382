// Helpers for tests that play the game frame by frame: a host that lets a test look at
// the game when it renders or waits, a landscape of known heights, and a way to put a
// target under the gun sight.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>

#include "game/frame_loop.h"
#include "game/variables.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/tables.h"
#include "world/oriented_maps.h"
#include "world/tile_map.h"
#include "game_fixture.h"

// One main-loop frame as mainLoop runs it; returns whether its key was Esc.
inline bool playFrame() {
    beginFrame();
    return runFrame();
}

// A TestHost whose clock can be held still, and which calls back on every render and on
// every wait (before answering it).
struct WatchingHost : TestHost {
    bool clockRuns = true;
    std::function<void()> onRender;
    std::function<void()> onWait;

    void present() override {
        if (clockRuns) clock += 1.0f / 30.0f;
        if (onRender) onRender();
    }
    void waitInput() override {
        if (onWait) onWait();
        TestHost::waitInput();
    }
};

// Replaces the landscape with known heights until destroyed: every inside tile gets floor
// kind 1 (hill map) and ceiling kind 3 (ridge map), each map holding one constant. wall()
// turns the floor of one tile into kind 4 (ridge-end map) with a height of its own.
class FixtureTerrain {
public:
    FixtureTerrain(int floorHeight, int ceilingHeight) {
        std::memcpy(savedFloor, floorTiles, sizeof floorTiles);
        std::memcpy(savedCeiling, ceilingTiles, sizeof ceilingTiles);
        std::memcpy(savedHill, hillMap, sizeof hillMap);
        std::memcpy(savedRidge, ridgeMap, sizeof ridgeMap);
        std::memcpy(savedRidgeEnd, ridgeEndMap, sizeof ridgeEndMap);
        for (int r = 1; r <= 24; ++r)
            for (int c = 1; c <= 24; ++c) {
                floorTiles[r][c] = 1;
                ceilingTiles[r][c] = 3;
            }
        fill(hillMap, floorHeight);
        fill(ridgeMap, ceilingHeight);
        orientHeightMaps();
    }
    ~FixtureTerrain() {
        std::memcpy(floorTiles, savedFloor, sizeof floorTiles);
        std::memcpy(ceilingTiles, savedCeiling, sizeof ceilingTiles);
        std::memcpy(hillMap, savedHill, sizeof hillMap);
        std::memcpy(ridgeMap, savedRidge, sizeof ridgeMap);
        std::memcpy(ridgeEndMap, savedRidgeEnd, sizeof ridgeEndMap);
        orientHeightMaps();
    }
    FixtureTerrain(const FixtureTerrain&) = delete;
    FixtureTerrain& operator=(const FixtureTerrain&) = delete;

    void wall(int row, int column, int height) {
        fill(ridgeEndMap, height);
        floorTiles[row][column] = 4;
        orientHeightMaps();
    }

private:
    static void fill(int16_t (&map)[128][128], int value) {
        for (auto& line : map)
            for (auto& cell : line) cell = static_cast<int16_t>(value);
    }
    int16_t savedFloor[26][26], savedCeiling[26][26];
    int16_t savedHill[128][128], savedRidge[128][128], savedRidgeEnd[128][128];
};

// The tile (row, column) the craft's terrain test samples, one step ahead of (x, y).
struct TileIndex {
    int row, column;
};
inline TileIndex tileAhead(int32_t x, int32_t y, int h) {
    return TileIndex{(y - cosStep(h)) / 65535, (x - sinStep(h)) / 65535};
}

// Puts target `slot` on the ray of the centre column so that a render shows it at the
// screen centre: tries distances along the ray, then further headings 30 apart. The other
// targets in play wait behind the craft. Leaves heading and targets set and the frame
// buffer showing the hit; returns false when nothing works.
inline bool aimAt(int slot) {
    for (int turn = 0; turn < 60; ++turn) {
        for (int d = 1; d <= 130; ++d) {
            for (int i = 0; i <= targetCount; ++i) {
                targets[i].x = posX + 30 * sinStep(heading);
                targets[i].y = posY + 30 * cosStep(heading);
            }
            targets[slot].x = posX - d * sinStep(heading);
            targets[slot].y = posY - d * cosStep(heading);
            renderView();
            if (getPixel(160, 100) == 255 && hitTarget == slot) return true;
        }
        heading = static_cast<int16_t>((heading + 30) % 1800);
    }
    return false;
}
