// The end-of-game box: its pixels at the moment it waits, the key wait, Esc, and what a
// restart resets and what it leaves alone.
#include "cockpit/end_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/variables.h"
#include "palette/palette.h"
#include "platform/font.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "../support/game_fixture.h"

namespace {

// Keeps the frame buffer as it stands when the game first waits for the key.
struct WaitCapture : TestHost {
    std::vector<uint8_t> atWait;
    void waitInput() override {
        if (atWait.empty()) atWait.assign(frameBuffer, frameBuffer + screenBytes);
        TestHost::waitInput();
    }
    int at(int x, int y) const { return atWait[static_cast<size_t>(y * screenWidth + x)]; }
};

class EndScreen : public ::testing::Test {
protected:
    WaitCapture host;
    void SetUp() override {
        ASSERT_TRUE(startGame(host));
        endLine1 = " Engine destroyed";
        endLine2 = "  Press any  Key";
        endLine3 = "to start  new Game";
        // Something other than black under and around the box.
        fillBox(40, 80, 279, 169, 33);
    }
    // Runs the screen answering `key`; false if the program ended in it.
    bool answer(const std::string& key, ExitKind* kind = nullptr) {
        host.waitAnswers = {key};
        return !endsProgram([] { endOfGame(); }, kind);
    }
};

struct Pixel {
    int x, y, colour;
};

TEST_F(EndScreen, BevelColoursAtEdgesAndCorners) {
    ASSERT_TRUE(answer("k"));
    ASSERT_FALSE(host.atWait.empty());
    const Pixel pixels[] = {
        // Left and top edges, outermost to innermost, then the box inside.
        {60, 120, 180}, {61, 120, 170}, {62, 120, 160}, {63, 120, 150}, {64, 120, 140}, {65, 120, 0},
        {160, 90, 180}, {160, 91, 170}, {160, 92, 160}, {160, 93, 150}, {160, 94, 140}, {160, 95, 0},
        // Bottom and right edges.
        {160, 159, 130}, {160, 158, 140}, {160, 157, 150}, {160, 156, 160}, {160, 155, 170}, {160, 154, 0},
        {259, 120, 130}, {258, 120, 140}, {257, 120, 150}, {256, 120, 160}, {255, 120, 170}, {254, 120, 0},
        // Top left: both lines agree.
        {60, 90, 180}, {61, 90, 180}, {60, 91, 180}, {62, 92, 160}, {64, 94, 140},
        // Top right and bottom left: the bottom and right lines are drawn later and win.
        {259, 90, 130}, {258, 91, 140}, {257, 92, 150}, {255, 94, 170}, {258, 90, 180}, {254, 94, 140},
        {60, 159, 130}, {61, 158, 140}, {64, 155, 170}, {60, 158, 180}, {64, 154, 140}, {61, 159, 130},
        // Bottom right.
        {259, 159, 130}, {258, 158, 140}, {255, 155, 170}, {259, 158, 130}, {258, 159, 130},
        // Just outside: untouched.
        {59, 120, 33}, {260, 120, 33}, {160, 89, 33}, {160, 160, 33}, {59, 89, 33}, {260, 160, 33},
    };
    for (const Pixel& p : pixels) EXPECT_EQ(host.at(p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
}

TEST_F(EndScreen, DimmedAreaOnBlackRows) {
    ASSERT_TRUE(answer("k"));
    // Rows without text: black dims to 128 (three passes: 128, 0, 128); the covering box
    // takes the brighter last columns and carries the panel on to 248.
    for (int y : {100, 105, 111, 136, 143, 150}) {
        for (int x = 65; x <= 69; ++x) EXPECT_EQ(host.at(x, y), 0) << x << ", " << y;
        for (int x = 70; x <= 248; ++x) ASSERT_EQ(host.at(x, y), 128) << x << ", " << y;
        for (int x = 249; x <= 254; ++x) EXPECT_EQ(host.at(x, y), 0) << x << ", " << y;
    }
    for (int y : {95, 99, 151, 154})
        for (int x = 65; x <= 254; ++x) ASSERT_EQ(host.at(x, y), 0) << "undimmed row " << y << ", column " << x;
}

TEST_F(EndScreen, ThreePixelTextRunBlursToTheLeft) {
    // A glyph row holding one run of exactly three pixels, between blank cells.
    int glyphChar = -1, glyphRow = -1, firstBit = -1;
    for (int c = 33; c <= 126 && glyphChar < 0; ++c)
        for (int r = 0; r < 8 && glyphChar < 0; ++r)
            for (int s = 0; s <= 5; ++s)
                if (glyphFor(static_cast<unsigned char>(c))[r] == (0xE0 >> s)) {
                    glyphChar = c;
                    glyphRow = r;
                    firstBit = s;
                    break;
                }
    ASSERT_GE(glyphChar, 0) << "the font has no glyph row with a lone three-pixel run";
    endLine1 = std::string("  ") + static_cast<char>(glyphChar) + "  ";  // the glyph in text column 14
    endLine2 = "";
    endLine3 = "";
    ASSERT_TRUE(answer("k"));

    const int y = 112 + glyphRow;
    const int c = 13 * 8 + firstBit;
    const int run[] = {143, 188, 233, 233, 188, 143};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(host.at(c - 3 + i, y), run[i]) << "column " << c - 3 + i;
    for (int x = 70; x <= c - 4; ++x) EXPECT_EQ(host.at(x, y), 128) << "column " << x;
    for (int x = c + 3; x <= 248; ++x) EXPECT_EQ(host.at(x, y), 128) << "column " << x;
}

TEST_F(EndScreen, KeysTypedBeforeTheWaitAreDropped) {
    keyboardPush("\x1b");
    keyboardPush("a");
    keyboardPush(scanCodeKey(0x48));
    ASSERT_TRUE(answer("q"));
    EXPECT_EQ(host.waits, 1);
    EXPECT_FALSE(keyboardHasKey());
    EXPECT_EQ(posX, 150000);
}

TEST_F(EndScreen, AnyKeyRestartsAlsoOneWithoutACharacter) {
    ASSERT_TRUE(answer(scanCodeKey(0x3b)));
    EXPECT_EQ(posX, 150000);
    EXPECT_EQ(heading, 850);
}

TEST_F(EndScreen, EscEndsAtOnceLeavingTheScreen) {
    posX = 400000;
    heading = 12;
    pointerMoveTo(100, 50);
    ExitKind kind = ExitKind::frames;
    ASSERT_FALSE(answer("\x1b", &kind));
    EXPECT_EQ(kind, ExitKind::endScreenEsc);
    EXPECT_EQ(screenMode, ScreenMode::graphics);
    EXPECT_EQ(std::memcmp(host.atWait.data(), frameBuffer, screenBytes), 0) << "the screen changed after the key";
    EXPECT_EQ(posX, 400000);
    EXPECT_EQ(heading, 12);
    EXPECT_EQ(pointerDriver.x, 100);
    EXPECT_EQ(pointerDriver.y, 50);
}

TEST_F(EndScreen, RestartResetsOnlyTheStartValues) {
    // A game in some state far from the start.
    posX = 900000;
    posY = 800000;
    heading = 3;
    turnStep = 7;
    eyeHeight = -21;
    ceilingOffset = -15;
    updateViewOffsets();
    targetCount = 0;
    radarOn = 0;
    detailLevel = 3;
    detailStep = 4;
    autoAltitude = 1;
    messageText = "Warning: Ground Contact";
    messageTimer = 5;
    targets[1] = Target{111, 222, 333, 444};
    cyclePalette();
    cyclePalette();
    pointerMoveTo(100, 50);
    drawLine(50, 155, 158, 100, 254);
    drawLine(269, 155, 162, 100, 254);

    Target savedTargets[11];
    std::memcpy(savedTargets, targets, sizeof targets);
    int16_t savedFloor[211], savedCeiling[211];
    std::memcpy(savedFloor, floorBias, sizeof floorBias);
    std::memcpy(savedCeiling, ceilingBias, sizeof ceilingBias);
    uint8_t savedColours[256][3];
    std::memcpy(savedColours, colourTable, sizeof colourTable);
    const int16_t savedChoice = paletteChoice;

    ASSERT_TRUE(answer("k"));

    EXPECT_EQ(posX, 150000);
    EXPECT_EQ(posY, 150000);
    EXPECT_EQ(heading, 850);
    EXPECT_EQ(turnStep, 30);
    EXPECT_EQ(eyeHeight, -7);
    EXPECT_EQ(targetCount, 2);
    EXPECT_EQ(pointerDriver.x, 320);
    EXPECT_EQ(pointerDriver.y, 100);

    EXPECT_EQ(ceilingOffset, -15);
    EXPECT_EQ(std::memcmp(savedFloor, floorBias, sizeof floorBias), 0) << "view offsets recomputed";
    EXPECT_EQ(std::memcmp(savedCeiling, ceilingBias, sizeof ceilingBias), 0) << "view offsets recomputed";
    EXPECT_EQ(std::memcmp(savedColours, colourTable, sizeof colourTable), 0) << "palette changed";
    EXPECT_EQ(paletteChoice, savedChoice);
    EXPECT_EQ(radarOn, 0);
    EXPECT_EQ(detailLevel, 3);
    EXPECT_EQ(detailStep, 4);
    EXPECT_EQ(autoAltitude, 1);
    EXPECT_EQ(std::memcmp(savedTargets, targets, sizeof targets), 0) << "target records changed";
    EXPECT_EQ(messageText, "Warning: Ground Contact");
    EXPECT_EQ(messageTimer, 5);

    // The box and both tracer lines are erased; what lies around them is not.
    for (int y = 90; y <= 159; ++y)
        for (int x = 60; x <= 259; ++x) ASSERT_EQ(frameBuffer[y * screenWidth + x], 0) << x << ", " << y;
    EXPECT_EQ(frameBuffer[155 * screenWidth + 50], 0);
    EXPECT_EQ(frameBuffer[155 * screenWidth + 269], 0);
    EXPECT_EQ(frameBuffer[100 * screenWidth + 158], 0);
    EXPECT_EQ(frameBuffer[100 * screenWidth + 162], 0);
    EXPECT_EQ(frameBuffer[120 * screenWidth + 59], 33);
    EXPECT_EQ(frameBuffer[85 * screenWidth + 160], 33);
}

}  // namespace

// Column 241 is read but never rewritten, so the last dimmed columns of a black row
// come out brighter than the rest: the covering box exists to hide them.
TEST(EndScreenDimming, ABlackRowEndsBrighterAtItsRightEdge) {
    std::memset(frameBuffer, 0, sizeof frameBuffer);
    dimEndBox();
    for (int y : {100, 125, 150}) {
        EXPECT_EQ(getPixel(238, y), 128) << y;
        EXPECT_EQ(getPixel(239, y), 224) << y;
        EXPECT_EQ(getPixel(240, y), 224) << y;
        EXPECT_EQ(getPixel(241, y), 0) << y;
        EXPECT_EQ(getPixel(69, y), 0) << y;
    }
    EXPECT_EQ(getPixel(120, 99), 0);
    EXPECT_EQ(getPixel(120, 151), 0);
}
