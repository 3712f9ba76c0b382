// The three palettes, their fixed entries, the black table and the palette key's cycle.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "palette/palette.h"
#include "platform/screen.h"
#include "../support/game_fixture.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb entry(int e) { return Rgb{colourTable[e][0], colourTable[e][1], colourTable[e][2]}; }

std::vector<uint8_t> table() { return std::vector<uint8_t>(&colourTable[0][0], &colourTable[0][0] + 768); }

std::vector<uint8_t> paletteTable(int n) {
    loadPalette(n);
    return table();
}

struct CheckValue {
    int palette, entry;
    Rgb rgb;
};

class PaletteValues : public ::testing::TestWithParam<CheckValue> {};

// Entries 74 and 114 of palette 1 and 25 of palettes 2 and 3 need the single-precision
// factors; entry 5 of palette 1 and 8 of palette 3 need halves rounded to even.
TEST_P(PaletteValues, EntryHasItsListedColour) {
    const CheckValue& c = GetParam();
    std::memset(colourTable, 0x2A, sizeof colourTable);
    loadPalette(c.palette);
    EXPECT_EQ(entry(c.entry), c.rgb) << "palette " << c.palette << " entry " << c.entry;
}

INSTANTIATE_TEST_SUITE_P(
    Listed, PaletteValues,
    ::testing::Values(CheckValue{1, 3, {2, 3, 2}}, CheckValue{1, 5, {2, 5, 2}}, CheckValue{1, 15, {8, 14, 8}},
                      CheckValue{1, 30, {15, 25, 15}}, CheckValue{1, 63, {32, 42, 32}}, CheckValue{1, 64, {32, 43, 32}},
                      CheckValue{1, 74, {22, 41, 30}}, CheckValue{1, 114, {0, 35, 22}},
                      CheckValue{1, 127, {0, 34, 19}}, CheckValue{1, 129, {0, 2, 0}}, CheckValue{1, 248, {60, 61, 60}},
                      CheckValue{1, 251, {62, 62, 62}}, CheckValue{2, 2, {1, 1, 2}}, CheckValue{2, 25, {17, 12, 25}},
                      CheckValue{2, 63, {42, 32, 63}}, CheckValue{2, 64, {43, 32, 63}}, CheckValue{2, 72, {40, 36, 63}},
                      CheckValue{2, 127, {17, 32, 63}}, CheckValue{2, 150, {11, 12, 13}},
                      CheckValue{2, 233, {52, 54, 63}}, CheckValue{2, 251, {62, 62, 63}}, CheckValue{3, 8, {4, 5, 0}},
                      CheckValue{3, 24, {12, 16, 4}}, CheckValue{3, 25, {12, 17, 5}}, CheckValue{3, 63, {32, 42, 31}},
                      CheckValue{3, 65, {32, 42, 32}}, CheckValue{3, 127, {0, 1, 48}},
                      CheckValue{3, 251, {62, 62, 62}}));

class PaletteLayout : public ::testing::TestWithParam<int> {};

TEST_P(PaletteLayout, FixedEntriesAreTheSameInEveryPalette) {
    std::memset(colourTable, 0x2A, sizeof colourTable);
    loadPalette(GetParam());
    EXPECT_EQ(entry(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(1), (Rgb{9, 5, 0}));
    EXPECT_EQ(entry(128), (Rgb{0, 0, 4}));
    EXPECT_EQ(entry(252), (Rgb{63, 0, 63}));
    EXPECT_EQ(entry(253), (Rgb{63, 63, 63}));
    EXPECT_EQ(entry(254), (Rgb{63, 63, 0}));
    EXPECT_EQ(entry(255), (Rgb{63, 0, 0}));
}

// The second ramp starts where the first ends.
TEST_P(PaletteLayout, SecondRampContinuesTheFirst) {
    loadPalette(GetParam());
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(colourTable[64][k] - colourTable[63][k]), 1) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(Palettes, PaletteLayout, ::testing::Values(1, 2, 3));

TEST(Palette, SecondPaletteHasFullBlueAcrossTheSecondRamp) {
    loadPalette(2);
    for (int e = 64; e <= 127; ++e) EXPECT_EQ(colourTable[e][2], 63) << "entry " << e;
}

// 768 zeros from entry 0 on: every component is cleared and the colour-table write position
// has gone round to entry 0 again.
TEST(Palette, BlackPaletteWritesSevenHundredSixtyEightZeros) {
    std::memset(colourTable, 63, sizeof colourTable);
    dacBeginWrite(77);
    loadBlackPalette();
    for (int e = 0; e < 256; ++e) ASSERT_EQ(entry(e), (Rgb{0, 0, 0})) << "entry " << e;
    dacWrite(21);
    EXPECT_EQ(entry(0), (Rgb{21, 0, 0}));
}

// A fresh game shows palette 1 with no palette chosen; the key's cycle starts from there, so
// its first press loads palette 1 again and its fourth comes back to 1.
TEST(Palette, CycleFromStartUp) {
    const std::vector<uint8_t> palettes[4] = {{}, paletteTable(1), paletteTable(2), paletteTable(3)};
    TestHost h;
    ASSERT_TRUE(startGame(h));
    EXPECT_EQ(paletteChoice, 0);
    EXPECT_EQ(table(), palettes[1]);
    const int expected[] = {1, 2, 3, 1, 2};
    for (int press = 0; press < 5; ++press) {
        cyclePalette();
        EXPECT_EQ(paletteChoice, expected[press]) << "press " << press + 1;
        EXPECT_EQ(table(), palettes[expected[press]]) << "press " << press + 1;
    }
    setHost(nullptr);
}

}  // namespace
