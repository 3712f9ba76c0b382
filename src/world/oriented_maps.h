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

// Rebuilds all of these from hillMap, ridgeMap, ridgeEndMap, bumpMap and blockMap;
// buildHeightMaps calls it, and so must anything else that changes those maps.
void orientHeightMaps();
