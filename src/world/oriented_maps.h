// The height maps laid out once per tile kind, in the kind's orientation, so that the
// renderers' marches read a height with one lookup by texel; with them the low bytes of
// bumpMap and blockMap (all of a colour that reaches the screen). The texels lie in blocks
// of 8 x 8: one block of heights is one cache line, so a ray crossing a tile in any
// direction stays inside a line for several steps.
#pragma once
#include <cstdint>

// Texel (u, v) is at blockedRow(v) + blockedColumn(u).
constexpr int blockedRow(int v) { return (v >> 3) << 10 | (v & 7) << 3; }
constexpr int blockedColumn(int u) { return (u >> 3) << 6 | (u & 7); }
// nullptr for kind 0 and anything outside 1..9.
extern const uint8_t* blockedKindHeights[10];
extern uint8_t blockedBumpColours[128 * 128], blockedBlockColours[128 * 128];

// The highest height of each kind over square windows of texels, for bounding what a group
// of neighbouring rays can meet: at level L (1..4) the windows are 2^(L+1) texels wide and
// start every 2^L texels, so a box narrower than 2^L on both axes lies inside the window of
// its lowest corner. nullptr where blockedKindHeights is.
constexpr int heightWindowLevels = 4;
constexpr int heightWindowAt(int level, int u, int v) {
    // Level L's (128 >> L)^2 windows follow those of the levels above it.
    constexpr int levelStart[heightWindowLevels + 1] = {0, 0, 4096, 5120, 5376};
    return levelStart[level] + ((v >> level) << (7 - level)) + (u >> level);
}
constexpr int heightWindowBytes = 5440;
extern const uint8_t* kindHeightWindows[10];

// Rebuilds all of these from hillMap, ridgeMap, ridgeEndMap, bumpMap and blockMap;
// buildHeightMaps calls it, and so must anything else that changes those maps.
void orientHeightMaps();
