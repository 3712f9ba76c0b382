#pragma once
#include <cstdint>

extern int16_t floorTiles[26][26];    // [row][column]
extern int16_t ceilingTiles[26][26];  // [row][column]
// The built-in map, [row - 1][column - 1].
extern const int16_t tileMapData[24][24];

void loadTileMap();
