// The first steps of every ray, from the craft outwards, reach below the view and above the
// screen: they paint nothing. The rays of neighbouring columns stay close together there, so
// one pass over a sector of columns finds how far that lasts for all of them, for the exact
// and the high-res march alike. At each distance the sector's sample points lie in a
// box (the rays' extreme step components times the distance), and the highest floor and
// ceiling over a window of texels holding the box bound all of them: a higher floor only
// moves its row up the screen, a higher ceiling only moves its row down. The pass stops at
// the first distance the march's own test cannot call silent for those heights, or where the
// box leaves the area, outgrows the windows or meets a tile without both surfaces.
#pragma once
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

#include "world/oriented_maps.h"
#include "world/tables.h"
#include "world/tile_map.h"

// The extremes of the step components over a sector's rays.
struct StepBounds {
    int32_t lowX = INT32_MAX, highX = INT32_MIN, lowY = INT32_MAX, highY = INT32_MIN;
    void take(int32_t stepX, int32_t stepY) {
        lowX = std::min(lowX, stepX);
        highX = std::max(highX, stepX);
        lowY = std::min(lowY, stepY);
        highY = std::max(highY, stepY);
    }
};

// The height windows of one tile's floor and ceiling kinds.
struct TileWindows {
    int32_t tileX = -1, tileY = -1;
    const uint8_t *floor = nullptr, *ceiling = nullptr;
};

// Raises floorHeight and ceilingHeight to at least the highest floor and ceiling over the
// texels of [lowX, highX] x [lowY, highY], all inside one tile; false when the tile lacks a
// floor or a ceiling or the box is too wide.
[[gnu::always_inline]] inline bool raiseToHighestInBox(TileWindows& tile, int32_t lowX, int32_t highX, int32_t lowY,
                                                       int32_t highY, int& floorHeight, int& ceilingHeight) {
    if ((lowX >> 16) != tile.tileX || (lowY >> 16) != tile.tileY) {
        tile.tileX = lowX >> 16;
        tile.tileY = lowY >> 16;
        const int floorKind = floorTiles[tile.tileY][tile.tileX], ceilingKind = ceilingTiles[tile.tileY][tile.tileX];
        tile.floor = static_cast<unsigned>(floorKind) <= 9u ? kindHeightWindows[floorKind] : nullptr;
        tile.ceiling = static_cast<unsigned>(ceilingKind) <= 9u ? kindHeightWindows[ceilingKind] : nullptr;
    }
    if (!tile.floor || !tile.ceiling) return false;
    const int u = texelIndex[(lowX >> 8) & 255], v = texelIndex[(lowY >> 8) & 255];
    const int width = std::max(texelIndex[(highX >> 8) & 255] - u, texelIndex[(highY >> 8) & 255] - v);
    // The narrowest windows serve a single texel too: the first steps are far off the screen.
    const int level = std::max(1, static_cast<int>(std::bit_width(static_cast<unsigned>(width))));
    if (level > heightWindowLevels) return false;
    const int w = heightWindowAt(level, u, v);
    floorHeight = std::max<int>(floorHeight, tile.floor[w]);
    ceilingHeight = std::max<int>(ceilingHeight, tile.ceiling[w]);
    return true;
}

// How many of the first steps 1..lastStep of rays from (fromX, fromY), stepping by anything
// within `steps`, are silent: silent(d, floorHeight, ceilingHeight) is the march's test for
// step d with the highest heights its sample points can meet.
template <typename Silent>
int silentLeadSteps(int32_t fromX, int32_t fromY, const StepBounds& steps, int lastStep, Silent silent) {
    TileWindows tile;
    int32_t lowX = fromX, highX = fromX, lowY = fromY, highY = fromY;
    int d = 1;
    for (; d <= lastStep; ++d) {
        lowX -= steps.highX;
        highX -= steps.lowX;
        lowY -= steps.highY;
        highY -= steps.lowY;
        if (lowX < 65535 || highX > 1572000 || lowY < 65535 || highY > 1572000) break;
        int floorHeight = 0, ceilingHeight = 0;
        bool known;
        if (((lowX ^ highX) | (lowY ^ highY)) < 65536) {
            known = raiseToHighestInBox(tile, lowX, highX, lowY, highY, floorHeight, ceilingHeight);
        } else {
            // The box is far smaller than a tile: it meets at most two along each axis.
            const int32_t splitX = highX & ~0xFFFF, splitY = highY & ~0xFFFF;
            known = raiseToHighestInBox(tile, std::max(lowX, splitX), highX, std::max(lowY, splitY), highY,
                                        floorHeight, ceilingHeight);
            if (lowX < splitX)
                known = known && raiseToHighestInBox(tile, lowX, splitX - 1, std::max(lowY, splitY), highY,
                                                     floorHeight, ceilingHeight);
            if (lowY < splitY)
                known = known && raiseToHighestInBox(tile, std::max(lowX, splitX), highX, lowY, splitY - 1,
                                                     floorHeight, ceilingHeight);
            if (lowX < splitX && lowY < splitY)
                known = known && raiseToHighestInBox(tile, lowX, splitX - 1, lowY, splitY - 1, floorHeight,
                                                     ceilingHeight);
        }
        if (!known || !silent(d, floorHeight, ceilingHeight)) break;
    }
    return d - 1;
}
