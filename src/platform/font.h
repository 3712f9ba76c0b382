// The game's own 8 x 8 font for the printable characters 32..126.
// Each glyph is 8 rows, top first; bit 7 of a row is its leftmost pixel.
#pragma once
#include <cstdint>

extern const uint8_t fontGlyphs[95][8];

// The glyph of character c; characters outside 32..126 show as blank cells.
const uint8_t* glyphFor(unsigned char c);
