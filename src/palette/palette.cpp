/*
 * Fills the 256-entry colour table from three ramps whose formulas depend on a palette number.
 * Entries 0..63, 64..127 and 128..255 each have their own ramp, and a few fixed colours are laid
 * over the result. Components pass in red, green, blue order through the sequential writer of the
 * screen layer.
 */
#include "palette/palette.h"

#include <algorithm>
#include <cmath>

#include "platform/screen.h"

int16_t paletteChoice = 0;

namespace {
int roundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

// The factors are single-precision values; the arithmetic around them is double.
const double f015 = 0.15f;
const double f066 = 0.66f;
const double f06 = 0.6f;

struct Rgb {
    int r, g, b;
};

Rgb firstRamp(int n, int i) {
    switch (n) {
    case 1: return {roundHalfEven(i / 2.0), roundHalfEven(i - i * i / 192.0), roundHalfEven(i / 2.0)};
    case 2: return {roundHalfEven(f066 * i), roundHalfEven(i / 2.0), i};
    default: return {roundHalfEven(i / 2.0), roundHalfEven(f066 * i), roundHalfEven(i * i / 128.0)};
    }
}

Rgb secondRamp(int n, int i) {
    switch (n) {
    // Red reaches 0 at i = 32 and is held there; negative values would wrap in the six-bit mask of
    // dacWrite.
    case 1: return {std::max(0, 32 - i), std::max(0, roundHalfEven(43 - f015 * i)), roundHalfEven(32 - i / 5.0)};
    case 2:
        return {std::max(0, roundHalfEven(0.25 * i - f066 * i + 43)), roundHalfEven((64 - i) * i / 128.0 + 32), 63};
    default:
        return {roundHalfEven(32 - i / 2.0), std::max(0, roundHalfEven(43 - f066 * i)),
                std::min(63, roundHalfEven(0.25 * i + 32))};
    }
}

Rgb greyRamp(int n, int i) {
    const int blue = n == 2 ? roundHalfEven(f06 * i) : roundHalfEven(i / 2.0);
    // At i = 127 the half is 63.5, which rounds to 64; unclamped, the six-bit mask would turn that
    // into 0.
    return {std::min(63, roundHalfEven(i / 2.0)), std::min(63, roundHalfEven(i / 2.0 + 1)), std::min(63, blue)};
}
}  // namespace

void loadBlackPalette() {
    dacBeginWrite(0);
    for (int i = 0; i < 768; ++i) dacWrite(0);
}

void setFixedColours() {
    setPaletteEntry(0, 0, 0, 0);
    setPaletteEntry(1, 9, 5, 0);
    setPaletteEntry(128, 0, 0, 4);
    setPaletteEntry(252, 63, 0, 63);
    setPaletteEntry(253, 63, 63, 63);
    setPaletteEntry(254, 63, 63, 0);
    setPaletteEntry(255, 63, 0, 0);
}

void loadPalette(int n) {
    dacBeginWrite(0);
    for (int e = 0; e < 256; ++e) {
        const Rgb c = e < 64 ? firstRamp(n, e) : e < 128 ? secondRamp(n, e - 64) : greyRamp(n, e - 128);
        dacWrite(c.r);
        dacWrite(c.g);
        dacWrite(c.b);
    }
    // Must follow the ramps, which have just written over these same entries.
    setFixedColours();
}

void cyclePalette() {
    ++paletteChoice;
    // From the initial 0, successive calls load 1, 2, 3, then 1 again.
    if (paletteChoice > 3) paletteChoice = 1;
    loadPalette(paletteChoice);
}
