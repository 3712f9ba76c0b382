// The lookup tables built at start-up.
#include <gtest/gtest.h>

#include "platform/screen.h"
#include "world/tables.h"
#include "../support/world_maps.h"

namespace {

// SetUpTestSuite runs once, before the first of these tests, so they share one set of global
// tables. The last test rebuilds the screen tables and checks that they still hold.
class LookupTables : public testing::Test {
protected:
    static void SetUpTestSuite() { buildWorld(1.0); }
};

TEST_F(LookupTables, RowOffsetAndTileOriginAreMultiples) {
    for (int y = 0; y < 200; ++y) EXPECT_EQ(rowOffset[y], y * 320) << y;
    for (int i = 0; i <= 500; ++i) EXPECT_EQ(tileOrigin[i], int32_t{i} * 65536) << i;
}

// The expected values are byte / 2.01 rounded to the nearest integer, not truncated: 2 / 2.01 is
// 0.995 and gives 1, 200 / 2.01 is 99.502 and gives 100.
TEST_F(LookupTables, TexelIndexDividesByTwoPointZeroOne) {
    struct Case {
        int byte, texel;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{199, 99}, Case{200, 100}, Case{201, 100},
                   Case{202, 100}, Case{203, 101}, Case{204, 101}, Case{254, 126}, Case{255, 127}})
        EXPECT_EQ(texelIndex[c.byte], c.texel) << "byte " << c.byte;
    // Two bytes per texel, except texel 100 (three) and texel 127 (one).
    for (int b = 0; b < 256; ++b) EXPECT_EQ(texelIndex[b], b <= 201 ? b / 2 : (b - 1) / 2) << "byte " << b;
}

TEST_F(LookupTables, HeightScaleRoundsHalvesToEven) {
    struct Case {
        int d, h, value;
    };
    // Exact halves show the rounding rule: at d 32, h 1 gives 2.5 and goes down to 2, h 3 gives
    // 7.5 and goes up to 8, h 5 gives 12.5 and goes down to 12.
    const Case cases[] = {
        {1, 1, -80},  {2, 1, -40},   {3, 1, -27},     {32, 1, -2},  {96, 3, -2},   {1, 127, -10160},
        {32, 3, -8},  {32, 5, -12},  {32, 7, -18},    {64, 1, -1},  {96, 1, -1},   {131, 127, -78},
        {131, 1, -1}, {80, 1, -1},  {7, 3, -34}, {128, 1, -1}, {100, 5, -4}, {120, 3, -2},
    };
    for (const Case& c : cases) EXPECT_EQ(heightScale[c.d][c.h], c.value) << "d " << c.d << " h " << c.h;

    for (int d = 0; d <= 131; ++d)
        for (int h = 0; h <= 127; ++h) {
            int expected = 0;
            if (d > 0 && h > 0) {
                // 80h / d to the nearest integer, exact halves to even, done in integers.
                const int q = 80 * h / d, twiceRest = 2 * (80 * h % d);
                // For d 32 and h 3, q is 7 and twiceRest is 32, equal to d; q is odd, so it
                // becomes 8. For h 5, q is 12 and even, so the half is dropped.
                const int rounded = twiceRest > d || (twiceRest == d && q % 2 == 1) ? q + 1 : q;
                expected = -rounded;
            }
            ASSERT_EQ(heightScale[d][h], expected) << "d " << d << " h " << h;
        }
}

// A full turn is 1800 angles, five to a degree, so 450 is 90 degrees. The peak of 1310 is 65536 /
// 10 cut to 6553, then divided by 5 and cut again.
TEST_F(LookupTables, StepTablesHoldOneTenthOfATurnScaledAndTruncated) {
    struct Case {
        int angle, sin, cos;
    };
    const Case cases[] = {
        {0, 0, 1310},       {1, 4, 1310},       {100, 448, 1231},   {137, 603, 1163},  {225, 926, 926},
        {450, 1310, 0},     {600, 1135, -655},  {900, 0, -1310},    {1000, -448, -1231},
        {1200, -1135, -655}, {1350, -1310, 0},  {1650, -655, 1135}, {1799, -4, 1310},
    };
    // Negative steps truncate toward zero: -2241 \ 5 is -448, not -449.
    for (const Case& c : cases) {
        EXPECT_EQ(sinStep(c.angle), c.sin) << "angle " << c.angle;
        EXPECT_EQ(cosStep(c.angle), c.cos) << "angle " << c.angle;
    }
    for (int a = angleFirst + 1; a <= angleLast; ++a) {
        EXPECT_GE(sinStep(a), -1310);
        EXPECT_LE(sinStep(a), 1310);
        EXPECT_GE(cosStep(a), -1310);
        EXPECT_LE(cosStep(a), 1310);
    }
}

// heading 0..1800 plus the renderer's -139..+140 column offsets indexes -191..1992.
TEST_F(LookupTables, StepTablesRepeatEveryFullTurnBeyondZeroTo1799) {
    EXPECT_EQ(sinStep(-139), sinStep(1661));
    EXPECT_EQ(cosStep(1939), cosStep(139));
    for (int a = -191; a <= 1992; ++a) {
        // % keeps the sign of its left operand, so one remainder would leave -191 negative; adding
        // 1800 and reducing again gives 1609.
        const int base = ((a % 1800) + 1800) % 1800;
        ASSERT_EQ(sinStep(a), sinStep(base)) << "angle " << a;
        ASSERT_EQ(cosStep(a), cosStep(base)) << "angle " << a;
        ASSERT_EQ(sinTable(a), sinTable(base)) << "angle " << a;
        ASSERT_EQ(cosTable(a), cosTable(base)) << "angle " << a;
    }
    // Index -192 lies just below the repeating range and stays zero; a repeat of 1608 would be
    // nonzero in all four tables.
    EXPECT_EQ(sinStep(-192), 0);
    EXPECT_EQ(cosStep(-192), 0);
    EXPECT_EQ(sinTable(-192), 0.0);
    EXPECT_EQ(cosTable(-192), 0.0);
}

TEST_F(LookupTables, TrigTablesHoldATenthOfSineAndCosine) {
    // 0.1 is the single-precision value.
    EXPECT_EQ(sinTable(450), static_cast<double>(0.1f));
    EXPECT_EQ(cosTable(0), static_cast<double>(0.1f));
    EXPECT_NEAR(sinTable(150), 0.5 * static_cast<double>(0.1f), 1e-15);  // 30 degrees
    EXPECT_NEAR(cosTable(1200), -0.5 * static_cast<double>(0.1f), 1e-15);  // 240 degrees
}

TEST_F(LookupTables, ViewBottomFollowsTheMarkerCircleAndThePanelBox) {
    EXPECT_EQ(viewBottom[0], 179);  // the circle does not reach column 0
    EXPECT_EQ(viewBottom[319], 179);
    for (int c = 270; c <= 318; ++c) EXPECT_EQ(viewBottom[c], 129) << "column " << c;
    for (int c = 50; c <= 269; ++c) EXPECT_EQ(viewBottom[c], 179) << "column " << c;

    // Columns 1..49 end at the top arc of the same circle drawn on its own.
    clearScreen();
    drawCircle(25, 155, 24, 1);
    for (int c = 1; c <= 49; ++c) {
        // 179 doubles as the mark for no pixel found. The scan starts above the circle's top row
        // and ends at its centre row, so the first hit is on the upper arc.
        int firstRow = 179;
        for (int y = 120; y <= 155; ++y)
            if (getPixel(c, y) == 1) {
                firstRow = y;
                break;
            }
        EXPECT_LT(firstRow, 179) << "the circle misses column " << c;
        EXPECT_EQ(viewBottom[c], firstRow) << "column " << c;
    }
    clearScreen();
    // The top of the circle: vertical radius (24 * 213 + 128) \ 256 = 20.
    EXPECT_EQ(viewBottom[25], 135);
}

TEST_F(LookupTables, ScreenTablesLeaveTheScreenCleared) {
    clearScreen();
    // The screen is cleared first, so a nonzero byte afterwards can only have been left by this
    // call.
    buildScreenTables();
    for (int i = 0; i < screenBytes; ++i) ASSERT_EQ(frameBuffer[i], 0) << "offset " << i;
    EXPECT_EQ(viewBottom[25], 135);
}

}  // namespace
