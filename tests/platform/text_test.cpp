/*
 * Prints through the text layer and reads the result back from the frame buffer by comparing 8 x 8
 * cells with the font's glyphs. Setting the graphics mode at the start of a test gives a black
 * screen and the default ink, 15, which the helpers rely on. The last tests switch to the text
 * display, where output goes to standard output and the picture stays in the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/font.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace {
// Whether the 8 x 8 cell at (row, column) shows character c in colour `ink` on black.
bool cellShows(int row, int column, char c, int ink) {
    const uint8_t* glyph = glyphFor(static_cast<unsigned char>(c));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The top bit of a glyph row is its leftmost pixel. Rows and columns count from 1, so
            // cell (1, 1) starts at pixel (0, 0).
            const int want = (glyph[y] & (0x80 >> x)) ? ink : 0;
            if (getPixel((column - 1) * 8 + x, (row - 1) * 8 + y) != want) return false;
        }
    return true;
}

// Prints a number on the top row and recovers its characters by trying each printable glyph in
// each cell; a cell that matches none becomes '?'.
std::string printed(auto value) {
    setGraphicsMode(ScreenMode::graphics);
    // Colour 99 marks cells not yet printed. A printed cell holds only 0 or 15, so one pixel is
    // enough to recognise the end, and trailing blanks are still counted.
    fillBox(0, 0, 319, 7, 99);
    moveTextCursor(1, 1);
    printNumber(value);
    std::string s;
    for (int column = 1; column <= 40; ++column) {
        char found = '?';
        for (int c = 32; c < 127; ++c)
            if (cellShows(1, column, static_cast<char>(c), 15)) {
                found = static_cast<char>(c);
                break;
            }
        if (getPixel((column - 1) * 8, 0) == 99) break;  // untouched cell: the end
        s += found;
    }
    return s;
}
}  // namespace

TEST(Text, CellsFillInkAndBlankAndTheCursorAdvances) {
    setGraphicsMode(ScreenMode::graphics);
    // On a coloured background a space that drew nothing would leave 42 in its cell and fail the
    // check.
    fillBox(0, 0, 319, 199, 42);
    setTextColor(120);
    moveTextCursor(15, 12);
    printText("A b", true);
    EXPECT_TRUE(cellShows(15, 12, 'A', 120));
    EXPECT_TRUE(cellShows(15, 13, ' ', 120));  // a space blanks its cell
    EXPECT_TRUE(cellShows(15, 14, 'b', 120));
    EXPECT_EQ(getPixel(15 * 8, 14 * 8), 42);   // the next cell is untouched
    EXPECT_EQ(textRow, 16);                   // line break: next row, column 1
    EXPECT_EQ(textColumn, 1);
    printText("x");
    EXPECT_TRUE(cellShows(16, 1, 'x', 120));
    EXPECT_EQ(textColumn, 2);
}

TEST(Text, PrintsPastTheRightEdgeAreClipped) {
    setGraphicsMode(ScreenMode::graphics);
    moveTextCursor(25, 40);
    printText("WXYZ");
    EXPECT_TRUE(cellShows(25, 40, 'W', 15));
    // The cursor counts the clipped characters too: 40 + 4.
    EXPECT_EQ(textColumn, 44);
}

TEST(Text, NumbersHaveASignPlaceAndATrailingBlank) {
    EXPECT_EQ(printed(987), " 987 ");
    EXPECT_EQ(printed(0), " 0 ");
    EXPECT_EQ(printed(-42), "-42 ");
    EXPECT_EQ(printed(-32768), "-32768 ");
    // Whole doubles print like integers, without a decimal point.
    EXPECT_EQ(printed(23.0), " 23 ");
    EXPECT_EQ(printed(-5.0), "-5 ");
    EXPECT_EQ(printed(0.0), " 0 ");
}

TEST(Text, TheTextDisplayIsStandardOutput) {
    setGraphicsMode(ScreenMode::graphics);
    fillBox(0, 0, 319, 199, 6);
    setGraphicsMode(ScreenMode::text);
    // Capturing starts before the colour is set, so any colour code would turn up in the output.
    testing::internal::CaptureStdout();
    setTextColor(8);
    printText("bye", true);
    setTextColor(7);
    const std::string out = testing::internal::GetCapturedStdout();
    setGraphicsMode(ScreenMode::graphics);
    EXPECT_EQ(out, "bye\n");  // not a terminal: no colour codes
}

TEST(Text, SwitchingToTheTextDisplayKeepsThePicture) {
    setGraphicsMode(ScreenMode::graphics);
    fillBox(0, 0, 319, 199, 6);
    setGraphicsMode(ScreenMode::text);
    EXPECT_EQ(getPixel(100, 100), 6);
    setGraphicsMode(ScreenMode::graphics);
    // Entering graphics mode clears the screen, while entering text mode above did not.
    EXPECT_EQ(getPixel(100, 100), 0);
}
