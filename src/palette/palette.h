/*
 * Selects, loads and cycles the palettes held in the colour table.
 */
#pragma once
#include <cstdint>

extern int16_t paletteChoice;

void loadBlackPalette();
void loadPalette(int n);
void setFixedColours();
void cyclePalette();
