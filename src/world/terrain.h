// What floor and ceiling lie at a world position.
#pragma once
#include <cstdint>

struct MapCell {
    int16_t tileRow, tileColumn;
    int16_t texelU, texelV;
};

struct TerrainSample {
    int16_t floorHeight, floorColour;
    int16_t ceilingHeight, ceilingColour;
};

extern TerrainSample lastSample;

MapCell rayCell(int32_t x, int32_t y);
MapCell craftCell(int32_t x, int32_t y);
int kindHeight(int kind, int u, int v);
bool sampleFloor(const MapCell& cell);
bool sampleCeiling(const MapCell& cell);
