// Builds the world (tables, tile map, height maps) for a chosen seed without the rest of
// start-up, and replays the random draws the height maps take, so that tests know where
// the random figures went.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "game_fixture.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "world/height_maps.h"
#include "world/tables.h"
#include "world/tile_map.h"

// A map's value at drawing column u, drawing row v.
inline int mapAt(const int16_t (&map)[128][128], int u, int v) { return map[v][u]; }

inline TestHost& worldHost() {
    static TestHost h;
    return h;
}

// Everything start-up builds before the height maps, in start-up's order, with
// randomUnit seeded by `seed`.
inline void buildWorldTables(double seed) {
    TestHost& h = worldHost();
    h.seed = seed;
    setHost(&h);
    setGraphicsMode(ScreenMode::graphics);
    clearScreen();
    buildScreenTables();
    buildProjectionTables();
    loadTileMap();
    buildTrigTables();
    seedRandom(0.0);  // the host turns this into `seed`
}

// The world-building part of start-up, height maps included.
inline void buildWorld(double seed) {
    buildWorldTables(seed);
    buildHeightMaps();
}

struct DrawnBump {
    int x, y, top;
};
struct DrawnDisc {
    int r, cx, cy;
};
struct DrawnBox {
    int w, h, x, y, c;
};
struct HeightMapDraws {
    int r1 = 0, r2 = 0;
    std::vector<DrawnBump> bumps;  // 501
    std::vector<DrawnDisc> discs;  // 21
    std::vector<DrawnBox> boxes;   // 21
};

// The draws buildHeightMaps takes from a generator seeded with `seed`, in drawing order:
// the ridge's r1 and r2, then the bumps, the discs and the boxes.
inline HeightMapDraws replayHeightMapDraws(double seed) {
    RandomStream s;
    randomStreamSeed(s, seed);
    auto rnd = [&] { return randomStreamUnit(s); };
    auto round = [](double x) { return static_cast<int>(std::nearbyint(x)); };
    HeightMapDraws d;
    d.r1 = round(rnd() * 20);
    d.r2 = round(rnd() * 20);
    for (int n = 0; n <= 500; ++n) {
        DrawnBump b;
        b.x = round(rnd() * 127);
        b.y = round(rnd() * 127);
        b.top = round(4 + rnd() * 10);
        d.bumps.push_back(b);
    }
    for (int k = 0; k <= 20; ++k) {
        DrawnDisc disc;
        disc.r = round(rnd() * 20);
        disc.cx = round(rnd() * 87 + 20);
        disc.cy = round(rnd() * 87 + 20);
        d.discs.push_back(disc);
    }
    for (int k = 0; k <= 20; ++k) {
        DrawnBox box;
        box.w = round(rnd() * 10 + 6);
        box.h = round(rnd() * 10 + 6);
        box.x = round(rnd() * 116 + 10);
        box.y = round(rnd() * 116 + 10);
        box.c = round(rnd() * 10 + 138);
        d.boxes.push_back(box);
    }
    return d;
}

// The first seed 1, 2, 3, ... whose first two draws give the ridge's r1 and r2.
inline double seedForRidge(int r1, int r2) {
    for (int n = 1; n < 1000000; ++n) {
        RandomStream s;
        randomStreamSeed(s, n);
        const int a = static_cast<int>(std::nearbyint(randomStreamUnit(s) * 20));
        const int b = static_cast<int>(std::nearbyint(randomStreamUnit(s) * 20));
        if (a == r1 && b == r2) return n;
    }
    return 0.0;
}
