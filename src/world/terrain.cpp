/*
 * Turns a world position into a tile and a texel, then reads the height and colour there. rayCell
 * or craftCell makes the cell, and sampleFloor or sampleCeiling looks up its tile kind and leaves
 * the result in the shared lastSample. Their return value tells whether the height was set; on
 * false it is still that of an earlier call.
 */
#include "world/terrain.h"

#include "world/height_maps.h"
#include "world/tables.h"
#include "world/tile_map.h"

TerrainSample lastSample{0, 0, 0, 0};

MapCell rayCell(int32_t x, int32_t y) {
    const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    return MapCell{static_cast<int16_t>((uy >> 16) & 255), static_cast<int16_t>((ux >> 16) & 255),
                   texelIndex[(ux >> 8) & 255], texelIndex[(uy >> 8) & 255]};
}

// At x = 65535 the column is 1 and the offset from its origin is -1, which the division truncates
// to texel 0. The largest offset, 65534, gives 127.
MapCell craftCell(int32_t x, int32_t y) {
    // 65535, not 65536: the last few units of a tile already count as the next one.
    const int32_t column = x / 65535, row = y / 65535;
    return MapCell{static_cast<int16_t>(row), static_cast<int16_t>(column),
                   static_cast<int16_t>((x - tileOrigin[column]) / 513),
                   static_cast<int16_t>((y - tileOrigin[row]) / 513)};
}

int kindHeight(int kind, int u, int v) {
    switch (kind) {
    case 1:
    case 2: return hillMap[v][u];
    case 3: return ridgeMap[v][u];
    case 4: return ridgeEndMap[v][u];
    // Kind 5 flips the rows, so v = 0 reads row 127; kinds 6 to 8 swap u and v to turn the shape.
    case 5: return ridgeEndMap[127 - v][u];
    case 6: return ridgeMap[u][v];
    case 7: return ridgeEndMap[u][v];
    case 8: return ridgeEndMap[127 - u][v];
    case 9: return 1;
    default: return 0;
    }
}

bool sampleFloor(const MapCell& cell) {
    const int kind = floorTiles[cell.tileRow][cell.tileColumn];
    if (kind >= 1 && kind <= 8) {
        lastSample.floorHeight = static_cast<int16_t>(kindHeight(kind, cell.texelU, cell.texelV));
        lastSample.floorColour = bumpMap[cell.texelV][cell.texelU];
        return true;
    }
    if (kind == 9) {
        lastSample.floorHeight = 1;
        lastSample.floorColour = blockMap[cell.texelV][cell.texelU];
        return true;
    }
    return false;
}

// The colour is stored before the kind is checked, so it changes even when the result is false.
// Kind 9 also takes it from bumpMap here, unlike on the floor.
bool sampleCeiling(const MapCell& cell) {
    const int kind = ceilingTiles[cell.tileRow][cell.tileColumn];
    lastSample.ceilingColour = bumpMap[cell.texelV][cell.texelU];
    if (kind >= 1 && kind <= 9) {
        lastSample.ceilingHeight = static_cast<int16_t>(kindHeight(kind, cell.texelU, cell.texelV));
        return true;
    }
    return false;
}
