// The block that takes sixteen rendered columns to the screen row by row: it must write
// exactly the rows each column painted and leave every other pixel of the screen, in the
// fast path and in the byte-by-byte one alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "render/column_block.h"

namespace {

constexpr int width = 320, height = 200;

// A column of the block: its lowest row out and the rows it keeps (from > to: none).
struct HeldColumn {
    int lane, lastRow, keptFrom, keptTo;
};

// One block and the columns it holds; lane n lands in screen column left + n. The name becomes
// part of the test's name.
struct BlockCase {
    std::string name;
    int left;
    std::vector<HeldColumn> columns;
};

// GoogleTest finds this by overload lookup and prints the name in place of the raw bytes of the
// case.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// The value changes by 7 per column and 13 per row, wrapping at 256, so a pixel moved to a
// neighbouring place is noticed.
uint8_t screenPixel(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + 1); }
uint8_t columnPixel(int lane, int y) { return static_cast<uint8_t>(200 + lane + y * 3); }

std::vector<uint8_t> startScreen() {
    std::vector<uint8_t> screen(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) screen[y * width + x] = screenPixel(x, y);
    return screen;
}

// Builds a block as if its columns had just been rendered. Lanes not listed stay out of the held
// mask and keep the filler byte, which shows up if one is copied.
ColumnBlock makeBlock(const BlockCase& c) {
    ColumnBlock block;
    block.left = c.left;
    for (int i = 0; i < ColumnBlock::width; ++i)
        for (int y = 0; y < ColumnBlock::height; ++y) block.pixels[i][y] = 0xEE;  // never shown
    for (const HeldColumn& h : c.columns) {
        block.held |= 1u << h.lane;
        block.lastRow[h.lane] = h.lastRow;
        block.keptFrom[h.lane] = h.keptFrom;
        block.keptTo[h.lane] = h.keptTo;
        // All 200 rows are filled, including kept ones and those below lastRow, so copying a row
        // that should be left alone puts a column's byte on the screen.
        for (int y = 0; y < height; ++y) block.pixels[h.lane][y] = columnPixel(h.lane, y);
    }
    return block;
}

// States the rule pixel by pixel: a held column replaces rows 0 to lastRow except keptFrom to
// keptTo, and everything else stays as it was.
std::vector<uint8_t> expectedScreen(const BlockCase& c) {
    std::vector<uint8_t> screen = startScreen();
    for (const HeldColumn& h : c.columns)
        for (int y = 0; y <= h.lastRow; ++y)
            if (y < h.keptFrom || y > h.keptTo) screen[y * width + c.left + h.lane] = columnPixel(h.lane, y);
    return screen;
}

std::vector<HeldColumn> everyNth(int n, int lastRow) {
    std::vector<HeldColumn> columns;
    // Kept rows 1 to 0 are an empty range, so every row down to lastRow is painted. With n = 4 the
    // lanes are 0, 4, 8 and 12.
    for (int lane = 0; lane < ColumnBlock::width; lane += n) columns.push_back({lane, lastRow, 1, 0});
    return columns;
}

class ColumnBlockWrite : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ColumnBlockWrite, WritesThePaintedRowsOfHeldColumnsOnly) {
    const BlockCase& c = GetParam();
    const std::vector<uint8_t> expected = expectedScreen(c);
    for (auto write : {writeColumnBlock, writeColumnBlockPortable}) {
        // Each writer gets a fresh block and screen, since writing empties the block's held mask
        // and changes the screen.
        ColumnBlock block = makeBlock(c);
        std::vector<uint8_t> screen = startScreen();
        write(block, screen.data());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(screen[y * width + x], expected[y * width + x])
                    << "x " << x << " y " << y << (write == writeColumnBlock ? " (fast)" : " (portable)");
        // The mask must end at zero, so that columns already written are not taken for held ones
        // when the block is used again.
        EXPECT_EQ(block.held, 0u);
    }
}

// In GapReachingThePaintedEnd, lane 7 paints rows 0 to 99 only, because its gap runs to its last
// row, and lane 8 paints row 179 alone. In RightEdgeOfTheScreen, lane 15 is screen column 304 + 15
// = 319, the last one. Other cases have lanes ending at different rows, such as 129 beside 128, or
// on both sides of a multiple of sixteen.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ColumnBlockWrite,
    ::testing::Values(
        BlockCase{"AllSixteenWholeViewHeight", 32, everyNth(1, 179)},
        BlockCase{"EveryOtherColumn", 64, everyNth(2, 179)},
        BlockCase{"EveryFourthColumn", 96, everyNth(4, 179)},
        BlockCase{"LeftEdgeFirstFourNotHeld", 16, {{4, 179, 1, 0}, {5, 179, 1, 0}, {15, 179, 1, 0}}},
        BlockCase{"RightEdgeOfTheScreen", 304, {{0, 199, 1, 0}, {15, 199, 1, 0}}},
        BlockCase{"LowerEdgesDiffer", 256, {{0, 179, 1, 0}, {13, 179, 1, 0}, {14, 129, 1, 0}, {15, 128, 1, 0}}},
        BlockCase{"OneKeptRowAndALongGap", 0, {{3, 179, 90, 90}, {4, 179, 20, 150}, {5, 179, 1, 0}}},
        BlockCase{"GapReachingThePaintedEnd", 128, {{7, 150, 100, 150}, {8, 179, 0, 178}}},
        BlockCase{"OnlyRowZero", 144, {{2, 0, 1, 0}}},
        BlockCase{"LastRowOnASixteenRowBoundary", 160, {{0, 175, 1, 0}, {1, 176, 1, 0}, {2, 191, 1, 0}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
