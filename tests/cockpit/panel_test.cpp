// The cockpit: panel pixels, compass needle, radar blips, row 24 readout and messages.
#include "cockpit/panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/frame_loop.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "targets/targets.h"
#include "../support/game_fixture.h"
#include "../support/screen_cells.h"

namespace {

// Reads the frame buffer directly and without a bounds check, so x and y must lie on the screen.
int px(int x, int y) { return frameBuffer[y * screenWidth + x]; }

// Each test gets a newly started game, so changes to globals such as heading or posX are made
// after the start-up values are in place.
class Cockpit : public ::testing::Test {
protected:
    TestHost host;
    void SetUp() override { ASSERT_TRUE(startGame(host)); }
    // Plays one whole frame and fails if runFrame returns true. A failed ASSERT here leaves only
    // this helper; the calling test carries on.
    void frame() {
        beginFrame();
        ASSERT_FALSE(runFrame());
    }
};

// Right after start-up nothing has been rendered yet: the screen is the panel alone.

TEST_F(Cockpit, RadarFrameFieldAndGap) {
    // The frame has just two lines, column 271 on the left and row 131 on top; the pixels checked
    // next lie just past their ends.
    for (int y = 131; y <= 178; ++y) EXPECT_EQ(px(271, y), 170) << "frame column, row " << y;
    for (int x = 271; x <= 318; ++x) EXPECT_EQ(px(x, 131), 170) << "frame row, column " << x;
    EXPECT_EQ(px(319, 131), 0);
    EXPECT_EQ(px(270, 131), 0);
    EXPECT_EQ(px(271, 130), 0);
    EXPECT_EQ(px(271, 179), 0);
    for (int y = 133; y <= 177; ++y)
        for (int x = 273; x <= 317; ++x) ASSERT_EQ(px(x, y), 1) << "field (" << x << ", " << y << ")";
    // The one-pixel gap inside the frame and the open sides.
    for (int y = 132; y <= 178; ++y) {
        EXPECT_EQ(px(272, y), 0) << y;
        EXPECT_EQ(px(318, y), 0) << y;
    }
    for (int x = 272; x <= 318; ++x) {
        EXPECT_EQ(px(x, 132), 0) << x;
        EXPECT_EQ(px(x, 178), 0) << x;
    }
}

TEST_F(Cockpit, StripesStatusStripAndBlankRow24) {
    // Stripes are drawn over the status strip, then row 24's blank cells (x 8..311) over them.
    for (int y = 181; y <= 199; y += 2)
        for (int x = 0; x <= 319; ++x) {
            const bool inRow24 = y >= 184 && y <= 191 && x >= 8 && x <= 311;
            ASSERT_EQ(px(x, y), inRow24 ? 0 : 1) << "stripe (" << x << ", " << y << ")";
        }
    // Only even rows are checked, because the stripes occupy the odd ones.
    for (int y = 184; y <= 190; y += 2)
        for (int x = 4; x <= 315; ++x) ASSERT_EQ(px(x, y), 0) << "status strip (" << x << ", " << y << ")";
    EXPECT_TRUE(cellsSolid(24, 2, 39, 0));
    EXPECT_EQ(textColour, 15);
}

TEST_F(Cockpit, GradientStripRoundsHalvesToEven) {
    // The half values tell the rounding modes apart: x = 6 gives 166.5 and must become 166, while
    // x = 10 gives 165.5 and must also become 166. Rounding halves up would make the first 167.
    struct Case {
        int x, colour;
    };
    // Column x keeps round(168 - x / 4) up to 160, mirrored beyond (box 320 - x).
    const Case cases[] = {{0, 168},   {1, 168},   {2, 168},   {6, 166},   {10, 166},  {14, 164},
                          {100, 143}, {154, 130}, {158, 128}, {160, 128}, {162, 128}, {166, 130},
                          {220, 143}, {306, 164}, {314, 166}, {318, 168}, {319, 168}};
    for (const Case& c : cases)
        for (int y : {180, 182}) EXPECT_EQ(px(c.x, y), c.colour) << "column " << c.x << ", row " << y;
}

TEST_F(Cockpit, DishFillsTheEvenRowsUnderTheStrip) {
    // The bounds are the two ends of the gradient's colour range; odd rows are left out because
    // they hold stripes.
    for (int y = 192; y <= 198; y += 2)
        for (int x = 40; x <= 280; ++x) {
            const int c = px(x, y);
            ASSERT_TRUE(c >= 128 && c <= 168) << "(" << x << ", " << y << ") is " << c;
        }
}

TEST_F(Cockpit, CompassRingColoursAcrossTheCentreRows) {
    // Radii 23..20 outward-in and 17..20 inward-out: 135, 150, 165, 180.
    const int colours[] = {135, 150, 165, 180, 165, 150, 135};
    // The columns mirror about 25: i = 0 pairs column 2 with column 48, both 23 pixels from the
    // centre.
    for (int y : {156, 157})
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(px(2 + i, y), colours[i]) << "left ring, column " << 2 + i << ", row " << y;
            EXPECT_EQ(px(48 - i, y), colours[i]) << "right ring, column " << 48 - i << ", row " << y;
        }
    // Columns 1 and 49 lie at radius 24, just outside the ring, and 9 and 41 at radius 16, just
    // inside it.
    EXPECT_EQ(px(1, 156), 0);
    EXPECT_EQ(px(9, 156), 0);
    EXPECT_EQ(px(41, 156), 0);
    EXPECT_EQ(px(49, 156), 0);
}

// Headings count 1800 to the turn, so 450 is a quarter turn and moves the tip from above the
// centre to its left. The needle offsets are relative to (25, 156), which puts the tip at y = 150
// and the tail at y = 162 for heading 0.
TEST_F(Cockpit, NeedleAtHeadings0And450) {
    heading = 0;
    drawCompass();
    EXPECT_EQ(needleTail.x, 0);
    EXPECT_EQ(needleTail.y, 6);
    EXPECT_EQ(needleTip.x, 0);
    EXPECT_EQ(needleTip.y, -6);
    EXPECT_EQ(px(25, 150), 255);
    for (int y = 151; y <= 162; ++y) EXPECT_EQ(px(25, y), 150) << y;
    EXPECT_EQ(px(25, 149), 0);
    EXPECT_EQ(px(25, 163), 0);

    heading = 450;
    drawCompass();
    EXPECT_EQ(px(19, 156), 255);
    for (int x = 20; x <= 31; ++x) EXPECT_EQ(px(x, 156), 150) << x;
    EXPECT_EQ(px(18, 156), 0);
    EXPECT_EQ(px(32, 156), 0);
    // The old needle is gone, red tip included.
    for (int y = 150; y <= 162; ++y) {
        // Row 156 is skipped because the new horizontal needle crosses column 25 there.
        if (y != 156) {
            EXPECT_EQ(px(25, y), 0) << y;
        }
    }
}

TEST(RadarPoint, TruncatesTowardZeroOnBothSidesOf131000) {
    struct Case {
        int32_t world;
        int16_t screen;  // offset from the field's first column / row
    };
    // One radar pixel spans 30583 world units. A point 30582 short of 131000 must still give
    // offset 0, where rounding down would give -1. Offset 44 is the field's last column, 317, and
    // 45 already falls in the gap beyond it.
    const Case cases[] = {
        {131000, 0},          {131000 + 30582, 0},  {131000 + 30583, 1},  {131000 - 1, 0},
        {131000 - 30582, 0},  {131000 - 30583, -1}, {131000 - 61165, -1}, {131000 - 61166, -2},
        {327000, 6},          {1507000, 44},        {131000 + 45 * 30583, 45}, {0, -4},
    };
    for (const Case& c : cases) {
        const ScreenPoint p = radarPoint(c.world, c.world);
        EXPECT_EQ(p.x, 273 + c.screen) << "x " << c.world;
        EXPECT_EQ(p.y, 133 + c.screen) << "y " << c.world;
    }
    // The loop passes the same value for both axes, so this case uses different ones to show that
    // x and y are not swapped.
    const ScreenPoint mixed = radarPoint(131000 - 30583, 131000 + 30583);
    EXPECT_EQ(mixed.x, 272);
    EXPECT_EQ(mixed.y, 134);
}

TEST_F(Cockpit, TargetBlipMovesOnlyWhenItsRadarPixelChanges) {
    // Colour 77 stands out from both the field (1) and a blip (255), so it survives only if an
    // unchanged position draws nothing at all.
    setPixel(280, 140, 77);
    moveTargetBlip(ScreenPoint{280, 140}, ScreenPoint{280, 140});
    EXPECT_EQ(px(280, 140), 77);

    moveTargetBlip(ScreenPoint{280, 140}, ScreenPoint{280, 141});  // y alone differs
    EXPECT_EQ(px(280, 140), 1);
    EXPECT_EQ(px(280, 141), 255);

    moveTargetBlip(ScreenPoint{280, 141}, ScreenPoint{281, 141});  // x alone differs
    EXPECT_EQ(px(280, 141), 1);
    EXPECT_EQ(px(281, 141), 255);
}

TEST_F(Cockpit, PlayerBlipFirstEraseLandsOnTheScreenCorner) {
    // The stored blip position is still (0, 0) before the first redraw, so the erase hits that
    // pixel; the marker colour makes it visible.
    setPixel(0, 0, 77);
    redrawPlayerBlip();
    EXPECT_EQ(px(0, 0), 1);
    EXPECT_EQ(playerBlip.x, 279);  // 327000 is 6.4 radar steps past 131000
    EXPECT_EQ(playerBlip.y, 139);
    EXPECT_EQ(px(279, 139), 253);

    // Two steps short gives column 273 - 2 = 271. Erasing writes the field colour 1 and does not
    // restore the frame's 170, as the check after the next move shows.
    posX = 131000 - 2 * 30583;  // two steps short: over the frame column
    redrawPlayerBlip();
    EXPECT_EQ(px(279, 139), 1);
    EXPECT_EQ(px(271, 139), 253);

    // The radar column works out as 273 + 649 = 922, well past the screen's 320 columns.
    posX = 20000000;  // far off the screen: clipped, nothing else touched
    redrawPlayerBlip();
    EXPECT_EQ(px(271, 139), 1);
    // The stored position is now off the screen, so this call covers the erase being clipped as
    // well as the draw.
    redrawPlayerBlip();
}

// The target starts in radar column 278 and its step of 30583 carries it to 279, where the player
// is. Finding 253 there rather than 255 shows that the player is drawn after the targets.
TEST_F(Cockpit, MovingTargetsErasesTheCornerAndDrawsThePlayerLast) {
    // Target 0 steps from the pixel left of the player's into the player's pixel.
    targets[0] = Target{327000 - 30583, 327000, 30583, 0};
    setPixel(0, 0, 77);
    moveTargets();
    EXPECT_EQ(px(0, 0), 1);
    EXPECT_EQ(px(278, 139), 1);
    EXPECT_EQ(px(279, 139), 253);
}

TEST_F(Cockpit, ToggleRadarClearsAndRefillsTheField) {
    // The blip colour planted here must vanish with the field, and turning the radar on again must
    // refill the field without bringing it back.
    setPixel(280, 140, 253);
    toggleRadar();
    EXPECT_EQ(radarOn, 0);
    for (int y = 133; y <= 177; ++y)
        for (int x = 273; x <= 317; ++x) ASSERT_EQ(px(x, y), 0) << x << ", " << y;
    EXPECT_EQ(px(272, 140), 0);
    EXPECT_EQ(px(271, 140), 170);
    toggleRadar();
    EXPECT_EQ(radarOn, 1);
    for (int y = 133; y <= 177; ++y)
        for (int x = 273; x <= 317; ++x) ASSERT_EQ(px(x, y), 1) << x << ", " << y;
}

TEST_F(Cockpit, RadarOffStaysBlankWhileTargetsMoveAndPlayerReturnsAtOnce) {
    keyboardPush("m");
    frame();
    ASSERT_EQ(radarOn, 0);
    const Target before = targets[0];
    for (int i = 0; i < 5; ++i) frame();
    // The targets must really have moved, or the blank field below would prove nothing about
    // drawing with the radar off.
    EXPECT_NE(targets[0].x, before.x);
    for (int y = 133; y <= 177; ++y)
        for (int x = 273; x <= 317; ++x) ASSERT_EQ(px(x, y), 0) << x << ", " << y;

    // The positions are copied before the frame that turns the radar on, so that each blip found
    // afterwards can be matched to a move between two radar pixels.
    Target old[3];
    for (int k = 0; k <= 2; ++k) old[k] = targets[k];
    keyboardPush("m");
    frame();
    ASSERT_EQ(radarOn, 1);
    const ScreenPoint me = radarPoint(posX, posY);
    EXPECT_EQ(px(me.x, me.y), 253);
    // A target's blip is back only if it crossed into another radar pixel this frame.
    for (int y = 133; y <= 177; ++y)
        for (int x = 273; x <= 317; ++x) {
            // The check runs from a visible blip to a crossing, not the other way round, because
            // the player's blip may cover a target's.
            if (px(x, y) != 255) continue;
            bool crossed = false;
            for (int k = 0; k <= 2; ++k) {
                const ScreenPoint a = radarPoint(old[k].x, old[k].y), b = radarPoint(targets[k].x, targets[k].y);
                if ((a.x != b.x || a.y != b.y) && b.x == x && b.y == y) crossed = true;
            }
            EXPECT_TRUE(crossed) << "blip at (" << x << ", " << y << ") without a crossing";
        }
}

// Row 24 across frames.

TEST_F(Cockpit, ReadoutFirstAppearsInFrame50ThenEvery50th) {
    // Painting the row in colour 77 reveals any printing, even of blanks, since a printed cell
    // would no longer be solid 77.
    paintRow(24, 77);
    for (int n = 1; n <= 49; ++n) {
        frame();
        ASSERT_TRUE(cellsSolid(24, 1, 40, 77)) << "frame " << n;
    }
    frame();  // 50
    EXPECT_EQ(statusCounter, 0);
    EXPECT_TRUE(cellsShow(24, 2, "ALT:", 15));
    // A number starts with a minus sign or a blank in its place and ends with a blank, so 987
    // becomes five characters.
    std::string alt(1, altitude < 0 ? '-' : ' ');
    alt += std::to_string(altitude < 0 ? -altitude : altitude);
    alt += ' ';
    EXPECT_TRUE(cellsShow(24, 6, alt, 30));
    EXPECT_TRUE(cellsShow(24, 30, "FPS:", 15));
    EXPECT_TRUE(cellsShow(24, 34, " 0  ", 30));  // no measurement yet

    paintRow(24, 77);
    for (int n = 51; n <= 99; ++n) {
        frame();
        ASSERT_TRUE(cellsSolid(24, 1, 40, 77)) << "frame " << n;
    }
    frame();  // 100
    EXPECT_TRUE(cellsShow(24, 2, "ALT:", 15));
    EXPECT_TRUE(cellsShow(24, 30, "FPS:", 15));
}

TEST_F(Cockpit, ReadoutLayout) {
    paintRow(24, 77);
    altitude = 987;
    framesPerSecond = 23.9;
    // From 48 the first refresh only counts to 49; the second reaches 50, prints and sets the
    // counter back to 0.
    statusCounter = 48;
    refreshStatus();
    EXPECT_TRUE(cellsSolid(24, 1, 40, 77)) << "printed at 49";
    refreshStatus();
    EXPECT_EQ(statusCounter, 0);
    EXPECT_TRUE(cellsSolid(24, 1, 1, 77));
    EXPECT_TRUE(cellsShow(24, 2, "ALT:", 15));
    EXPECT_TRUE(cellsShow(24, 6, " 987 ", 30));
    EXPECT_TRUE(cellsSolid(24, 11, 29, 77));
    EXPECT_TRUE(cellsShow(24, 30, "FPS:", 15));
    // The rate 23.9 is cut to 23, not rounded to 24. The five characters fill columns 34 to 38, so
    // 39 must be untouched.
    EXPECT_TRUE(cellsShow(24, 34, " 23  ", 30));
    EXPECT_TRUE(cellsSolid(24, 39, 40, 77));
    EXPECT_EQ(textColour, 15);
}

TEST_F(Cockpit, PrintNumberFormats) {
    struct IntCase {
        int n;
        const char* text;
    };
    for (const IntCase& c : {IntCase{-5, "-5 "}, IntCase{0, " 0 "}, IntCase{987, " 987 "},
                             IntCase{-32768, "-32768 "}, IntCase{32767, " 32767 "}}) {
        paintRow(5, 77);
        moveTextCursor(5, 3);
        setTextColor(30);
        printNumber(c.n);
        EXPECT_TRUE(cellsShow(5, 3, c.text, 30)) << c.n;
        // The cursor must stop right after the trailing blank: -5 takes three characters from
        // column 3, so the end is column 6.
        const int end = 3 + static_cast<int>(std::string(c.text).size());
        EXPECT_TRUE(cellsSolid(5, end, 40, 77)) << c.n;
        EXPECT_EQ(textColumn, end);
        EXPECT_EQ(textRow, 5);
    }
    struct RealCase {
        double n;
        const char* text;
    };
    // Whole real values must print like integers, without a decimal point; 40000 also lies beyond
    // the 16-bit range.
    for (const RealCase& c : {RealCase{23.0, " 23 "}, RealCase{0.0, " 0 "}, RealCase{-7.0, "-7 "},
                              RealCase{1000.0, " 1000 "}, RealCase{40000.0, " 40000 "}}) {
        paintRow(5, 77);
        moveTextCursor(5, 3);
        setTextColor(30);
        printNumber(c.n);
        EXPECT_TRUE(cellsShow(5, 3, c.text, 30)) << c.n;
        const int end = 3 + static_cast<int>(std::string(c.text).size());
        EXPECT_TRUE(cellsSolid(5, end, 40, 77)) << c.n;
        EXPECT_EQ(textColumn, end);
    }
}

TEST_F(Cockpit, MessageShownNineFramesThenCleared) {
    frame();
    frame();
    const int n = 3;
    showMessage("Target terminated");  // set in frame 3, ahead of its message step
    EXPECT_EQ(messageTimer, 10);
    // The timer starts at 10 and loses one each frame, so frames 3 to 11 show the text, frame 12
    // brings it to 0 and blanks it, and frame 13 prints nothing. The run ends well before frame
    // 50, when the readout would write to the same row.
    for (int f = n; f <= n + 10; ++f) {
        // Repainting before each frame makes sure that the text seen was printed in that frame and
        // is not left from an earlier one.
        paintRow(24, 77);
        frame();
        if (f <= n + 8) {
            EXPECT_TRUE(cellsSolid(24, 1, 1, 77)) << "frame " << f;
            EXPECT_TRUE(cellsShow(24, 2, "Target terminated", 255)) << "frame " << f;
            EXPECT_TRUE(cellsSolid(24, 19, 40, 77)) << "frame " << f;
        } else if (f == n + 9) {
            EXPECT_TRUE(cellsSolid(24, 1, 1, 77));
            EXPECT_TRUE(cellsSolid(24, 2, 36, 0)) << "35 blanks from column 2";
            EXPECT_TRUE(cellsSolid(24, 37, 40, 77));
        } else {
            EXPECT_TRUE(cellsSolid(24, 1, 40, 77)) << "nothing once cleared";
        }
        EXPECT_EQ(textColour, 15);
    }
    EXPECT_EQ(messageTimer, 0);
}

TEST_F(Cockpit, BannerPrintsAtOnceAndGoesAtTheNextMessageStep) {
    paintRow(24, 77);
    // The text is 16 + 5 + 10 = 31 characters and fills columns 2 to 32, which the 35 blanks of
    // the later clearing cover completely.
    const std::string done = std::string(16, ' ') + "DONE!" + std::string(10, ' ');
    showBanner(done, 254);
    EXPECT_EQ(messageText, std::string(30, ' '));
    // With the timer at 1, the next updateMessage call is already the one that clears the row.
    EXPECT_EQ(messageTimer, 1);
    EXPECT_EQ(textColour, 15);
    EXPECT_TRUE(cellsShow(24, 2, done, 254));
    EXPECT_TRUE(cellsSolid(24, 33, 40, 77));
    updateMessage();
    EXPECT_EQ(messageTimer, 0);
    EXPECT_TRUE(cellsSolid(24, 2, 36, 0));
    EXPECT_TRUE(cellsSolid(24, 37, 40, 77));
}

}  // namespace
