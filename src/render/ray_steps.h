// How a ray steps, shared by the exact and the high-res march: its position, how
// many fixed steps it takes before it crosses a boundary, and so each tile's run of steps
// and surfaces, known up front.
#pragma once
#include <algorithm>
#include <cstdint>

#include "world/oriented_maps.h"
#include "world/tile_map.h"

// The ray's position as one 64-bit value, Y in the high half: one subtraction advances both.
// X stays far from 0 and 2^32 inside the area, so nothing borrows across the halves.
inline uint64_t packPosition(int32_t x, int32_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) | static_cast<uint32_t>(x);
}
inline int32_t positionX(uint64_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p)); }
inline int32_t positionY(uint64_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p >> 32)); }

// A count past any march's last step: the ray never gets there.
constexpr int neverSteps = 1 << 20;

// The first step k >= 1 at which p - k * s leaves [low, high].
inline int firstStepOutside(int32_t p, int32_t s, int32_t low, int32_t high) {
    const int32_t next = p - s;
    if (next < low || next > high) return 1;
    if (s > 0) return (next - low) / s + 2;
    if (s < 0) return (high - next) / -s + 2;
    return neverSteps;
}

// Steps until a coordinate whose position inside its tile is `inside` (0..65535)
// crosses into the next tile when it moves by -s per step.
inline int stepsInTile(uint32_t inside, int32_t s) {
    if (s > 0) return static_cast<int>(inside / static_cast<uint32_t>(s)) + 1;
    if (s < 0) return static_cast<int>((65535u - inside) / static_cast<uint32_t>(-s)) + 1;
    return neverSteps;
}

// The tile a ray's next step lands in: the ray's last step there (up to lastStep), and
// the tile's floor and ceiling heights (nullptr for a kind without a surface).
struct TileRun {
    int last;
    int floorKind;
    const uint8_t* floorHeights;
    const uint8_t* ceilingHeights;
};

inline TileRun nextTileRun(uint64_t next, int first, int lastStep, int32_t stepX, int32_t stepY) {
    const uint32_t ux = static_cast<uint32_t>(positionX(next)), uy = static_cast<uint32_t>(positionY(next));
    const int row = (uy >> 16) & 255, column = (ux >> 16) & 255;
    const int floorKind = floorTiles[row][column], ceilingKind = ceilingTiles[row][column];
    return TileRun{
        std::min(lastStep, first - 1 + std::min(stepsInTile(ux & 0xFFFF, stepX), stepsInTile(uy & 0xFFFF, stepY))),
        floorKind,
        static_cast<unsigned>(floorKind) <= 9u ? blockedKindHeights[floorKind] : nullptr,
        static_cast<unsigned>(ceilingKind) <= 9u ? blockedKindHeights[ceilingKind] : nullptr,
    };
}
