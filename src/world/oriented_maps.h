// The height maps laid out once per tile kind, in the kind's orientation, so that the
// renderer's march reads a height with one lookup by texel (v * 128 + u).
#pragma once
#include <cstdint>

// nullptr for kind 0 and anything outside 1..9.
extern const uint8_t* kindHeights[10];

// Rebuilds the oriented copies from hillMap, ridgeMap and ridgeEndMap; buildHeightMaps
// calls it, and so must anything else that changes those maps.
void orientHeightMaps();
