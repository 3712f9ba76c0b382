/*
 * Draws lines, boxes and single pixels into the global frame buffer, then gathers the coordinates
 * that hold the drawn colour and compares them with the expected shape. The buffer and the colour
 * table are shared and outlive each test, so drawing tests first blank the buffer or set the
 * graphics mode. Coordinates partly or wholly off the screen show that drawing is clipped and
 * never lands on another row. The last test covers the colour table, whose write position moves on
 * by itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "platform/screen.h"

namespace {
void blank() { std::memset(frameBuffer, 0, sizeof frameBuffer); }

// Scans the whole screen, so stray pixels are found as well as expected ones. After blank() the
// background is 0, so shapes must be drawn in another colour to be told apart.
std::set<std::pair<int, int>> pixelsOf(int colour) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (frameBuffer[y * screenWidth + x] == colour) s.insert({x, y});
    return s;
}
}  // namespace

TEST(Drawing, LineIncludesBothEndsAndIsConnected) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // The same line in both directions, a vertical one drawn upwards, the full diagonal, a steep
    // one running left, and a single point.
    for (const Case c : {Case{10, 10, 50, 23}, Case{50, 23, 10, 10}, Case{5, 100, 5, 40}, Case{0, 0, 319, 199},
                         Case{200, 50, 180, 150}, Case{7, 7, 7, 7}}) {
        // Every case draws in colour 9, so pixels left by the case before would be counted too.
        blank();
        drawLine(c.x1, c.y1, c.x2, c.y2, 9);
        const auto pixels = pixelsOf(9);
        EXPECT_TRUE(pixels.count({c.x1, c.y1}));
        EXPECT_TRUE(pixels.count({c.x2, c.y2}));
        // One pixel per step along the longer axis, nothing more.
        const int expected = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
        // The first case spans 40 columns and 13 rows, so it needs 41 pixels; the single point
        // needs 1.
        EXPECT_EQ(static_cast<int>(pixels.size()), expected);
        for (const auto& [x, y] : pixels) {
            // The second end is exempt because in the single-point case it is the only pixel and
            // has no neighbour.
            if (x == c.x2 && y == c.y2) continue;
            bool neighbour = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && pixels.count({x + dx, y + dy})) neighbour = true;
            EXPECT_TRUE(neighbour) << x << "," << y;
        }
    }
}

TEST(Drawing, LinesAreClippedNotWrapped) {
    blank();
    drawLine(-50, 10, 400, 10, 3);  // crosses the whole row, both ends off the screen
    // The line asks for columns -50 to 400, but only 0 to 319 exist.
    EXPECT_EQ(pixelsOf(3).size(), 320u);
    blank();
    drawLine(0, 201, 319, 201, 3);  // wholly below the screen
    drawLine(-5, -5, -1, -90, 3);
    EXPECT_TRUE(pixelsOf(3).empty());
    EXPECT_EQ(frameBuffer[0], 0);
}

TEST(Drawing, BoxCornersInAnyOrderAndClipped) {
    for (auto [x1, y1, x2, y2] : {std::array{10, 20, 30, 25}, std::array{30, 25, 10, 20}, std::array{30, 20, 10, 25},
                                  std::array{10, 25, 30, 20}}) {
        blank();
        fillBox(x1, y1, x2, y2, 77);
        const auto pixels = pixelsOf(77);
        // Both corners belong to the box: columns 10 to 30 are 21 and rows 20 to 25 are 6.
        EXPECT_EQ(pixels.size(), 21u * 6u);
        EXPECT_TRUE(pixels.count({10, 20}) && pixels.count({30, 25}));
    }
    blank();
    fillBox(310, 195, 400, 260, 5);
    // Only columns 310 to 319 and rows 195 to 199 are on the screen.
    EXPECT_EQ(pixelsOf(5).size(), 10u * 5u);
    blank();
    // These boxes stop one column short of the left edge and start one past the right edge.
    // Without clipping, column 320 of a row would be column 0 of the next.
    fillBox(-10, -10, -1, 50, 5);
    fillBox(320, 0, 330, 10, 5);
    EXPECT_TRUE(pixelsOf(5).empty());
}

TEST(Drawing, PixelsOffScreenAreIgnoredAndReadAsZero) {
    blank();
    setPixel(-1, 0, 8);
    setPixel(320, 0, 8);
    setPixel(0, 200, 8);
    setPixel(0, -1, 8);
    EXPECT_TRUE(pixelsOf(8).empty());
    setPixel(319, 199, 300);  // the low 8 bits are stored
    // 300 is 256 + 44, so 44 is read back.
    EXPECT_EQ(getPixel(319, 199), 300 & 255);
    EXPECT_EQ(getPixel(-1, 5), 0);
}

TEST(Drawing, VideoBytesKeepTheLowEightBitsAndStayInTheBuffer) {
    blank();
    videoWrite(0, 0x1FF);
    // 63999 is the last byte of the 320 x 200 screen and 64000 the first one past it.
    videoWrite(63999, -1);
    videoWrite(64000, 7);
    videoWrite(-1, 7);
    EXPECT_EQ(videoRead(0), 255);
    EXPECT_EQ(videoRead(63999), 255);
    EXPECT_EQ(videoRead(5 * 320 + 9), getPixel(9, 5));
    EXPECT_EQ(pixelsOf(7).size(), 0u);
}

TEST(Drawing, ClearScreenAndGraphicsModeDefaults) {
    setGraphicsMode(ScreenMode::graphics);
    EXPECT_TRUE(pixelsOf(0).size() == static_cast<size_t>(screenBytes));
    EXPECT_EQ(colourTable[0][0] + colourTable[0][1] + colourTable[0][2], 0);
    EXPECT_EQ(colourTable[15][0], 63);
    EXPECT_EQ(colourTable[15][1], 63);
    EXPECT_EQ(colourTable[15][2], 63);
    // The screen is filled with a nonzero colour first, so that clearScreen has something to
    // remove.
    fillBox(0, 0, 319, 199, 4);
    clearScreen();
    EXPECT_EQ(pixelsOf(0).size(), static_cast<size_t>(screenBytes));
}

TEST(ColourTable, DacWritesRunThroughComponentsAndEntries) {
    dacBeginWrite(254);
    for (int v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) dacWrite(v);  // 254, 255, then wraps to 0
    EXPECT_EQ(colourTable[254][0], 1);
    EXPECT_EQ(colourTable[254][2], 3);
    EXPECT_EQ(colourTable[255][0], 4);
    EXPECT_EQ(colourTable[255][2], 6);
    EXPECT_EQ(colourTable[0][0], 7);
    EXPECT_EQ(colourTable[0][2], 9);
    setPaletteEntry(17, 70, 63, 0);  // six bits per component
    // 70 is 64 + 6, so 6 is stored.
    EXPECT_EQ(colourTable[17][0], 70 & 63);
    EXPECT_EQ(colourTable[17][1], 63);
}
