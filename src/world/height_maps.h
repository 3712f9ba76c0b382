// The five 128 x 128 maps of a tile, drawn with the drawing operations and read back.
#pragma once
#include <cstdint>

// Indexed [v][u]: v the drawing row, u the drawing column.
extern int16_t hillMap[128][128];
extern int16_t ridgeMap[128][128];
extern int16_t ridgeEndMap[128][128];
extern int16_t bumpMap[128][128];
extern int16_t blockMap[128][128];

struct Bump {
    int16_t x, y, top, unused;
};

void buildHeightMaps();
void drawBumps(int colourScale, int levelSpread, int lastBump, int baseLevel);
