/*
 * Checks the 8 x 8 glyph table through glyphFor: printable characters have distinct shapes, and
 * codes outside the table give a blank glyph.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A glyph is eight bytes, one per row, and a set bit is ink.
bool isBlank(const uint8_t* glyph) {
    for (int row = 0; row < 8; ++row)
        if (glyph[row] != 0) return false;
    return true;
}

TEST(Font, SpaceIsBlank) {
    EXPECT_TRUE(isBlank(glyphFor(' ')));
}

TEST(Font, EveryVisibleCharacterDrawsSomething) {
    for (int c = 33; c <= 126; ++c)
        EXPECT_FALSE(isBlank(glyphFor(static_cast<unsigned char>(c)))) << "char " << c;
}

TEST(Font, GlyphForIndexesTheTable) {
    EXPECT_EQ(glyphFor('A'), fontGlyphs['A' - 32]);
    EXPECT_EQ(glyphFor('~'), fontGlyphs[126 - 32]);
}

TEST(Font, NoTwoCharactersLookAlike) {
    // The 95 glyphs are codes 32 to 126; starting b after a compares each pair once.
    for (int a = 0; a < 95; ++a)
        for (int b = a + 1; b < 95; ++b)
            EXPECT_NE(std::memcmp(fontGlyphs[a], fontGlyphs[b], 8), 0)
                << "chars " << a + 32 << " and " << b + 32;
}

TEST(Font, CharactersOutsideTheTableAreBlank) {
    // 31 and 127 lie just outside the two ends of the table.
    for (int c : {0, 9, 10, 31, 127, 128, 200, 255})
        EXPECT_TRUE(isBlank(glyphFor(static_cast<unsigned char>(c)))) << "char " << c;
}

}  // namespace
