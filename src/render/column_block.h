// The view is marched one column at a time, but a column written down the screen stores
// into a new cache line on every row. A block of sixteen neighbouring columns is gathered
// here instead and goes to the screen row by row, sixteen pixels at a time.
#pragma once
#include <cstdint>

struct ColumnBlock {
    static constexpr int width = 16;
    // Every screen row, and room for a 16-row load from the last group of them.
    static constexpr int height = 208;
    int left = 0;                           // the block's first screen column, a multiple of 16
    uint32_t held = 0;                      // bit i: column left + i holds a rendered column
    int lastRow[width] = {};                // each held column's rows 0..lastRow[i] go out
    int keptFrom[width] = {}, keptTo[width] = {};  // but not these, which keep the screen's
    alignas(16) uint8_t pixels[width][height] = {};  // column i's row y at [i][y]
};

// Writes the held columns' rows to the screen (width 320): rows 0..lastRow[i] of column
// left + i, except keptFrom[i]..keptTo[i] (none when keptFrom[i] > keptTo[i]). Every other
// pixel of the screen is left as it was. Then holds nothing.
void writeColumnBlock(ColumnBlock& block, uint8_t* screen);
// The same, byte by byte, on any processor.
void writeColumnBlockPortable(ColumnBlock& block, uint8_t* screen);
