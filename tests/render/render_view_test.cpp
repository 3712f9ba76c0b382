// The renderer on small hand-made worlds, each built to show one rule of the march.
//
// The base world: every floor tile is kind 3 and every ceiling tile kind 4, both over maps
// of height 0, so floor and ceiling are flat at height 0; kinds 1..8 take colour 10
// (bumpMap), kind 9 colour 30 (blockMap). The craft sits in the middle of tile (12, 12)
// looking along heading 0, where column 160's ray moves 1310 units towards -Y per step and
// keeps its X. With the start-up view values (eye height and ceiling offset -7) a height-0
// floor at step s lies on row 3552 \ s + 97 and a height-0 ceiling on row 117 - 3552 \ s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/altitude.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/oriented_maps.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"
#include "../support/game_fixture.h"
#include "../support/render_compare.h"

namespace {

constexpr int32_t tile = 65536;
constexpr int32_t midTile12 = 12 * tile + tile / 2;
constexpr uint8_t untouched = 250;  // never produced by these worlds
constexpr int baseColour = 10;
constexpr int blockColour = 30;

void fillMap(int16_t (&map)[128][128], int value) {
    for (auto& row : map) std::fill(std::begin(row), std::end(row), static_cast<int16_t>(value));
}

class RenderViewTest : public ::testing::Test {
protected:
    TestHost testHost;

    void SetUp() override {
        setHost(&testHost);
        resetGameState();
        setGraphicsMode(ScreenMode::graphics);
        clearScreen();
        buildScreenTables();
        buildProjectionTables();
        buildTrigTables();
        for (auto& row : floorTiles) std::fill(std::begin(row), std::end(row), int16_t{3});
        for (auto& row : ceilingTiles) std::fill(std::begin(row), std::end(row), int16_t{4});
        fillMap(hillMap, 0);
        fillMap(ridgeMap, 0);
        fillMap(ridgeEndMap, 0);
        fillMap(bumpMap, baseColour);
        fillMap(blockMap, blockColour);
        mapsChanged();
        posX = posY = midTile12;
        heading = 0;
        detailStep = 1;
        setView(-7, -7);
        // One target in play, parked where no ray goes.
        targetCount = 0;
        targets[0] = Target{0, 0, 0, 0};
        std::memset(frameBuffer, untouched, sizeof frameBuffer);
    }
    void TearDown() override { setHost(nullptr); }

    static void mapsChanged() { orientHeightMaps(); }
    static void setView(int eye, int ceiling) {
        eyeHeight = static_cast<int16_t>(eye);
        ceilingOffset = static_cast<int16_t>(ceiling);
        updateViewOffsets();
    }
    static int pixel(int x, int y) { return frameBuffer[y * screenWidth + x]; }
    static int count(int colour) {
        return static_cast<int>(std::count(frameBuffer, frameBuffer + screenBytes, static_cast<uint8_t>(colour)));
    }
    // Where column x's ray is after `step` steps.
    static Target rayPoint(int x, int step) {
        const int angle = heading + 160 - x;
        return Target{posX - step * sinStep(angle), posY - step * cosStep(angle), 0, 0};
    }
    static void expectColumn(int x, int firstRow, int lastRow, int colour) {
        for (int y = firstRow; y <= lastRow; ++y) EXPECT_EQ(pixel(x, y), colour) << "column " << x << " row " << y;
    }
};

struct ProjectionCase {
    int floorHeight, ceilingHeight;
    int lastCeilingRow, lastCeilingColour;  // the ceiling's lowest row, painted at its step
    int firstFloorRow, firstFloorColour;    // the floor's highest row
};

class RenderViewProjection : public RenderViewTest, public ::testing::WithParamInterface<ProjectionCase> {};

// Rows between the two surfaces stay for the colour-85 fill; the far rows carry the shade of
// the step that reached them first (step 127 for rows 90 and 124 of the height-0 world).
TEST_P(RenderViewProjection, FlatWorldMeetsTheProjectedRows) {
    const ProjectionCase& c = GetParam();
    fillMap(ridgeMap, c.floorHeight);
    fillMap(ridgeEndMap, c.ceilingHeight);
    mapsChanged();
    renderView();
    for (int x : {20, 100, 160, 299}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(pixel(x, c.lastCeilingRow), c.lastCeilingColour);
        expectColumn(x, c.lastCeilingRow + 1, c.firstFloorRow - 1, 85);
        EXPECT_EQ(pixel(x, c.firstFloorRow), c.firstFloorColour);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, RenderViewProjection,
                         ::testing::Values(ProjectionCase{0, 0, 90, 77, 124, 77}, ProjectionCase{1, 0, 90, 77, 123, 77},
                                           ProjectionCase{20, 20, 103, 77, 111, 77},
                                           ProjectionCase{0, 30, 109, 73, 124, 77}));

TEST_F(RenderViewTest, DrawsOnlyTheViewAreaOfColumns20To299AndClearsRowZero) {
    renderView();
    for (int x = 0; x < screenWidth; ++x) {
        const bool drawn = x >= 20 && x <= 299;
        for (int y = 0; y < screenHeight; ++y) {
            const int p = pixel(x, y);
            if (!drawn || y > viewBottom[x])
                ASSERT_EQ(p, untouched) << "column " << x << " row " << y;
            else if (y == 0)
                ASSERT_EQ(p, 0) << "column " << x;  // the ceiling reaches row 0 from step 31 on
            else
                ASSERT_NE(p, untouched) << "column " << x << " row " << y;
        }
    }
    // Column 160 in full: ceiling from step 31 down, the fill, the floor from step 44 up.
    expectColumn(160, 1, 3, baseColour);
    expectColumn(160, 91, 123, 85);
    expectColumn(160, 156, 179, baseColour);
    // Above the right-hand panel box the view ends on row 129. Steps 108..111 put the floor
    // exactly on that row, which opens no span; step 112 (row 128) paints rows 128..129.
    ASSERT_EQ(viewBottom[280], 129);
    expectColumn(280, 128, 129, baseColour + 52);
}

struct ShadingCase {
    int eye, ceiling, row, colour;
};

class RenderViewShading : public RenderViewTest, public ::testing::WithParamInterface<ShadingCase> {};

// Steps 1..60 keep the base colour, step 61 adds 1, step 131 adds 71. From eye height 187
// (ceiling out of sight) the floor rises to row 25 at step 130 and row 24 at step 131.
TEST_P(RenderViewShading, FloorRowCarriesTheShadeOfItsStep) {
    const ShadingCase& c = GetParam();
    setView(c.eye, c.ceiling);
    renderView();
    EXPECT_EQ(pixel(160, c.row), c.colour) << "row " << c.row;
}

INSTANTIATE_TEST_SUITE_P(Steps, RenderViewShading,
                         ::testing::Values(ShadingCase{-7, -7, 157, 10},   // step 59
                                           ShadingCase{-7, -7, 156, 10},   // step 60
                                           ShadingCase{-7, -7, 155, 11},   // step 61
                                           ShadingCase{187, -7, 26, 79},   // step 129
                                           ShadingCase{187, -7, 25, 80},   // step 130
                                           ShadingCase{187, -7, 24, 81},   // step 131
                                           ShadingCase{187, -7, 23, 85},   // above the last step
                                           ShadingCase{187, -7, 1, 85}));

struct RemainderCase {
    int eye, ceiling;
    int firstRow, lastRow;  // rows the march leaves unpainted in column 160
    bool filled;
};

class RenderViewRemainder : public RenderViewTest, public ::testing::WithParamInterface<RemainderCase> {};

TEST_P(RenderViewRemainder, GapBetweenTheSurfacesIsFilledUnlessOneRow) {
    const RemainderCase& c = GetParam();
    setView(c.eye, c.ceiling);
    renderView();
    EXPECT_NE(pixel(160, c.firstRow - 1), 85);
    EXPECT_NE(pixel(160, c.firstRow - 1), untouched);
    expectColumn(160, c.firstRow, c.lastRow, c.filled ? 85 : untouched);
    EXPECT_NE(pixel(160, c.lastRow + 1), 85);
    EXPECT_NE(pixel(160, c.lastRow + 1), untouched);
}

INSTANTIATE_TEST_SUITE_P(Gaps, RenderViewRemainder,
                         ::testing::Values(RemainderCase{-7, -7, 91, 123, true},
                                           RemainderCase{-39, -37, 138, 139, true},
                                           RemainderCase{-39, -39, 139, 139, false}));

// Target 1 sits where column 160's ray is at step 44, the step whose floor span covers
// rows 177..179.
TEST_F(RenderViewTest, TargetSquareTurnsTheWholeFloorSpanRed) {
    targetCount = 2;
    targets[1] = rayPoint(160, 44);
    targets[2] = Target{5 * tile, 5 * tile, 0, 0};
    hitTarget = 0;
    renderView();
    expectColumn(160, 177, 179, 255);
    EXPECT_EQ(pixel(160, 176), baseColour);
    EXPECT_EQ(hitTarget, 1);
    for (int x = 20; x <= 299; ++x)
        for (int y = 0; y < 177; ++y) ASSERT_NE(pixel(x, y), 255) << "column " << x << " row " << y;
}

// The squares of targets 1 and 2 cover the same columns (same X) and both hold the step-44
// points, so every target span, the last one included, lies in both.
TEST_F(RenderViewTest, OverlappingSquaresRecordTheHigherIndex) {
    targetCount = 2;
    const Target at = rayPoint(160, 44);
    targets[0] = Target{5 * tile, 5 * tile, 0, 0};
    targets[1] = Target{at.x, at.y - 300, 0, 0};
    targets[2] = at;
    hitTarget = 0;
    renderView();
    EXPECT_EQ(pixel(160, 179), 255);
    EXPECT_EQ(hitTarget, 2);
}

struct OrderCase {
    int column0, column2;  // columns whose step-44 points hold targets 0 and 2
    int expected;
};

class RenderViewTargetOrder : public RenderViewTest, public ::testing::WithParamInterface<OrderCase> {};

// Columns are painted left to right, so the rightmost target span of the frame decides.
TEST_P(RenderViewTargetOrder, RightmostTargetSpanDecides) {
    const OrderCase& c = GetParam();
    targetCount = 2;
    targets[0] = rayPoint(c.column0, 44);
    targets[1] = Target{5 * tile, 5 * tile, 0, 0};
    targets[2] = rayPoint(c.column2, 44);
    hitTarget = 1;
    renderView();
    EXPECT_EQ(pixel(c.column0, 179), 255);
    EXPECT_EQ(pixel(c.column2, 179), 255);
    EXPECT_EQ(hitTarget, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Columns, RenderViewTargetOrder,
                         ::testing::Values(OrderCase{120, 200, 2}, OrderCase{200, 120, 0}));

// At step 31 column 160 paints only ceiling (rows 0..3); a target there is not drawn, nor is
// one beyond targetCount, and hitTarget keeps its old value.
TEST_F(RenderViewTest, NoTargetSpanLeavesHitTargetAlone) {
    targetCount = 2;
    targets[0] = rayPoint(160, 31);
    targets[1] = Target{5 * tile, 5 * tile, 0, 0};
    targets[2] = Target{5 * tile, 5 * tile, 0, 0};
    targets[3] = rayPoint(160, 44);  // not in play
    hitTarget = 7;
    renderView();
    EXPECT_EQ(count(255), 0);
    EXPECT_EQ(hitTarget, 7);
    expectColumn(160, 1, 3, baseColour);
}

class RenderViewDetail : public RenderViewTest, public ::testing::WithParamInterface<int> {};

// Only columns 20 + k * step are drawn, each exactly as at full detail; the rest keep
// whatever was there.
TEST_P(RenderViewDetail, ColumnsBetweenTheRaysAreLeftUntouched) {
    const int step = GetParam();
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) bumpMap[v][u] = static_cast<int16_t>(2 + u / 3);
    ridgeMap[40][70] = 60;
    mapsChanged();
    heading = 37;
    renderView();
    const std::vector<uint8_t> full(frameBuffer, frameBuffer + screenBytes);

    std::memset(frameBuffer, untouched, sizeof frameBuffer);
    detailStep = static_cast<int16_t>(step);
    renderView();
    int drawnColumns = 0;
    for (int x = 0; x < screenWidth; ++x) {
        const bool drawn = x >= 20 && x <= 299 && (x - 20) % step == 0;
        drawnColumns += drawn;
        for (int y = 0; y < screenHeight; ++y) {
            const int expected = drawn ? full[y * screenWidth + x] : untouched;
            ASSERT_EQ(pixel(x, y), expected) << "column " << x << " row " << y;
        }
    }
    EXPECT_EQ(drawnColumns, 280 / step);
}

INSTANTIATE_TEST_SUITE_P(Steps, RenderViewDetail, ::testing::Values(2, 4));

struct LeavingCase {
    int32_t x, y;
    int heading;
    int firstBorderRow, lastBorderRow;  // floor rows painted over the kind-9 border tile
};

class RenderViewLeaving : public RenderViewTest, public ::testing::WithParamInterface<LeavingCase> {};

// Column 160's ray reaches a kind-9 border tile (height 1, colour 30) at the end of its march.
// In most cases step 49 is the last inside the area and step 50 the first outside: step 50
// is still painted (rows 166..168 of floor, row 46 of ceiling), step 51 is not, and rows
// 47..165 are the fill. A step landing exactly on 65535 or 1572000 is still inside.
TEST_P(RenderViewLeaving, StepThatLeavesTheAreaIsStillPainted) {
    const LeavingCase& c = GetParam();
    for (int i = 0; i < 26; ++i) floorTiles[0][i] = floorTiles[24][i] = floorTiles[i][0] = floorTiles[i][24] = 9;
    posX = c.x;
    posY = c.y;
    heading = static_cast<int16_t>(c.heading);
    renderView();
    EXPECT_EQ(pixel(160, 46), baseColour);
    expectColumn(160, 47, c.firstBorderRow - 1, 85);
    expectColumn(160, c.firstBorderRow, c.lastBorderRow, blockColour);
    EXPECT_EQ(pixel(160, c.lastBorderRow + 1), baseColour);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, RenderViewLeaving,
    ::testing::Values(LeavingCase{midTile12, 130000, 0, 166, 168},      // step 50 below 65535, in tile 0
                      LeavingCase{midTile12, 1507500, 900, 166, 168},   // step 50 above 1572000, in tile 24
                      LeavingCase{130000, midTile12, 450, 166, 168},    // the same along X
                      LeavingCase{1507500, midTile12, 1350, 166, 168},
                      LeavingCase{midTile12, 129725, 0, 166, 170},      // step 49 on 65535, in tile 0
                      LeavingCase{129725, midTile12, 450, 166, 170},
                      LeavingCase{midTile12, 1507810, 900, 166, 168},   // step 49 on 1572000, in tile 23
                      LeavingCase{1507810, midTile12, 1350, 166, 168}));

// Tile (11, 12), which column 160 crosses in steps 26..75, has kind 0 in both layers. The
// floor row stays below the view there, so the first floor span comes at step 76 and covers
// rows 143..179 in one shade. The ceiling keeps being drawn with the last ceiling height
// found (8, in tile 12): row 70 at step 62, row 79 at step 75; row 80 waits for step 94.
TEST_F(RenderViewTest, KindZeroStepKeepsTheFloorRowAndTheLastCeilingHeight) {
    floorTiles[11][12] = 0;
    ceilingTiles[11][12] = 0;
    ceilingTiles[12][12] = 1;
    fillMap(hillMap, 8);
    mapsChanged();
    renderView();
    expectColumn(160, 143, 179, baseColour + 16);
    EXPECT_EQ(pixel(160, 142), baseColour + 18);
    EXPECT_EQ(pixel(160, 70), baseColour + 2);
    EXPECT_EQ(pixel(160, 79), baseColour + 15);
    EXPECT_EQ(pixel(160, 80), baseColour + 34);
}

// Step 1 lands on a floor of height 127 in tile 12, far above the screen, while the ceiling
// (height 43) is on row 5: the ceiling span is clipped to the floor row and paints nothing,
// the floor span paints the whole column, and topRow ends up above the screen. The march
// goes on; at step 2 (tile 11, floor 0) the ceiling paints rows 0..61 over that floor, and
// then the column is full. Nothing is filled, nothing is painted outside the column.
TEST_F(RenderViewTest, FloorFarAboveTheCeilingRowIsPaintedOverByLaterCeiling) {
    posY = 12 * tile + 1310 + 500;
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) bumpMap[v][u] = static_cast<int16_t>(v < 64 ? 10 : 40);
    floorTiles[12][12] = 1;
    fillMap(hillMap, 127);
    fillMap(ridgeEndMap, 43);
    mapsChanged();
    renderView();
    EXPECT_EQ(pixel(160, 0), 0);
    expectColumn(160, 1, 61, 40);
    expectColumn(160, 62, 179, 10);
    for (int y = 180; y < screenHeight; ++y) EXPECT_EQ(pixel(160, y), untouched);
}

// The same high floor everywhere, and the ray leaves the area at step 50 with that floor still
// above the screen: every step's ceiling span sets topRow above the screen, the floor span of
// step 1 has painted the whole column, and bottomRow ends at -1. That is no gap to fill, even
// though topRow < bottomRow.
TEST_F(RenderViewTest, RayEndingWithTheFloorAboveTheScreenLeavesNoFill) {
    posY = 130000;
    for (auto& row : floorTiles) std::fill(std::begin(row), std::end(row), int16_t{1});
    fillMap(hillMap, 127);
    fillMap(ridgeEndMap, 43);
    mapsChanged();
    renderView();
    EXPECT_EQ(pixel(160, 0), 0);
    expectColumn(160, 1, 179, baseColour);
    EXPECT_EQ(count(85), 0);
}

// Steps 31..39 paint ceiling rows 0..26; at step 40 a wall of height 80 in tile 11 puts the
// floor on row 25, above that step's ceiling row 29. The ceiling span is clipped to row 25,
// topRow moves up to 26, and the floor span paints rows 25..179 over the ceiling's 25..26.
TEST_F(RenderViewTest, CeilingSpanIsClippedToAFloorAboveIt) {
    posY = 12 * tile + 39 * 1310 + 500;
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) bumpMap[v][u] = static_cast<int16_t>(v < 120 ? 10 : 40);
    floorTiles[11][12] = 1;
    fillMap(hillMap, 80);
    mapsChanged();
    renderView();
    EXPECT_EQ(pixel(160, 0), 0);
    expectColumn(160, 1, 24, 10);
    expectColumn(160, 25, 179, 40);
}

}  // namespace

namespace {

// The worlds above that show the rules' corner cases, each at every detail step and looking
// straight and aslant, against the reference march: every pixel, the shared sample,
// hitTarget and the painted runs.
class RenderViewCornerCases : public RenderViewTest, public ::testing::WithParamInterface<std::tuple<int, int, int>> {
protected:
    // Colours that change from step to step along the rays, so that a span painted by the
    // wrong step shows.
    static void stripeColours() {
        for (int v = 0; v < 128; ++v)
            for (int u = 0; u < 128; ++u) bumpMap[v][u] = static_cast<int16_t>(10 + (u + 3 * v) % 23);
    }

    void buildWorld(int which) {
        switch (which) {
        case 0: break;  // flat floor and ceiling, the gap filled
        case 1:         // kind-0 tile: floor row kept, ceiling from the last height
            floorTiles[11][12] = 0;
            ceilingTiles[11][12] = 0;
            ceilingTiles[12][12] = 1;
            fillMap(hillMap, 8);
            break;
        case 2:  // floor far above the ceiling row: topRow above the screen, ceiling repaints
            posY = 12 * tile + 1310 + 500;
            floorTiles[12][12] = 1;
            fillMap(hillMap, 127);
            fillMap(ridgeEndMap, 43);
            break;
        case 3:  // the floor above the screen to the end of the area: no fill
            posY = 130000;
            for (auto& row : floorTiles) std::fill(std::begin(row), std::end(row), int16_t{1});
            fillMap(hillMap, 127);
            fillMap(ridgeEndMap, 43);
            break;
        case 4:  // a wall: the ceiling span clipped to the floor, topRow moving back up
            posY = 12 * tile + 39 * 1310 + 500;
            floorTiles[11][12] = 1;
            fillMap(hillMap, 80);
            break;
        case 5:  // kind-9 border reached: rays leave the area
            for (int i = 0; i < 26; ++i) floorTiles[0][i] = floorTiles[24][i] = floorTiles[i][0] = floorTiles[i][24] = 9;
            posY = 130000;
            break;
        case 6:  // one row left between the limits, never filled
            setView(-39, -39);
            break;
        case 8:  // the floor first reaches above the view's last row at step 17, on row 178
            stripeColours();
            setView(-53, 39);
            break;
        case 9:  // the ceiling first reaches the screen at step 35, on row 1
            stripeColours();
            setView(-25, 11);
            break;
        case 10:  // lone tall texels in floor and ceiling, each met by only a few rays
            stripeColours();
            for (auto& row : floorTiles) std::fill(std::begin(row), std::end(row), int16_t{1});
            for (int v = 0; v < 128; ++v)
                for (int u = 0; u < 128; ++u) {
                    hillMap[v][u] = static_cast<int16_t>(u % 9 == 4 && v % 9 == 4 ? 40 : 0);
                    ridgeEndMap[v][u] = static_cast<int16_t>(u % 11 == 7 && v % 11 == 2 ? 50 : 0);
                }
            break;
        case 11:  // the craft by a tile corner: the first steps split over several tiles,
                  // then reach one without floor or ceiling, which keeps the heights and
                  // colour of the last step before it; lone tall texels
            stripeColours();
            posX = 12 * tile + 300;
            posY = 12 * tile + 10 * 1310 + 100;
            floorTiles[12][11] = 1;
            ceilingTiles[12][12] = 1;
            floorTiles[11][12] = 0;
            ceilingTiles[11][12] = 0;
            for (int v = 0; v < 128; ++v)
                for (int u = 0; u < 128; ++u) {
                    hillMap[v][u] = static_cast<int16_t>(u % 32 == 20 && v % 32 == 10 ? 60 : 2);
                    ridgeMap[v][u] = static_cast<int16_t>(u % 13 == 12 && v % 16 == 5 ? 45 : 0);
                }
            break;
        case 12:  // the craft near a tile's corner, a wall of height 60 along the near edges of
                  // the tiles beside it: first steps that reach it while others do not yet
            stripeColours();
            posX = 12 * tile + 300;
            posY = 12 * tile + 25000;
            floorTiles[12][11] = floorTiles[11][12] = floorTiles[11][11] = 1;
            for (int v = 0; v < 128; ++v)
                for (int u = 0; u < 128; ++u) hillMap[v][u] = static_cast<int16_t>(u >= 126 || v >= 126 ? 60 : 0);
            break;
        case 7:  // bumpy terrain with two overlapping targets under the floor spans
            for (int v = 0; v < 128; ++v)
                for (int u = 0; u < 128; ++u) {
                    hillMap[v][u] = static_cast<int16_t>((u * 7 + v * 3) % 40);
                    ridgeEndMap[v][u] = static_cast<int16_t>((u + 2 * v) % 25);
                    bumpMap[v][u] = static_cast<int16_t>(2 + (u ^ v) % 50);
                }
            for (int r = 0; r < 25; ++r)
                for (int col = 0; col < 25; ++col) {
                    floorTiles[r][col] = static_cast<int16_t>(1 + (r + col) % 9);
                    ceilingTiles[r][col] = static_cast<int16_t>((r * col) % 10);
                }
            targetCount = 2;
            targets[1] = rayPoint(150, 44);
            targets[2] = Target{targets[1].x + 300, targets[1].y - 200, 0, 0};
            break;
        case 13:  // the craft over kind 0, kind 9 ahead: a ray starts with no floor (nothing
                  // on the view's last row) and the kept colour differs from the first floor's
            floorTiles[12][12] = 0;
            for (int i = 0; i < 25; ++i) floorTiles[11][i] = 9;
            ceilingTiles[12][12] = 1;
            fillMap(hillMap, 44);
            break;
        }
        mapsChanged();
    }
};

TEST_P(RenderViewCornerCases, AgreesWithTheReferenceMarch) {
    const auto [which, step, aslant] = GetParam();
    if (aslant) heading = 37;
    buildWorld(which);
    detailStep = static_cast<int16_t>(step);
    std::mt19937 random(static_cast<unsigned>(which * 10 + step));
    render_compare::Totals totals;
    render_compare::compareView(random, totals);
    EXPECT_EQ(totals.mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(WorldsAndSteps, RenderViewCornerCases,
                         ::testing::Combine(::testing::Range(0, 14), ::testing::Values(1, 2, 4), ::testing::Values(0, 1)));

}  // namespace

namespace {

// The first steps of a group of columns are skipped when the highest floor and ceiling
// around them keep their rows off the screen; that rests on a floor row never falling as
// its height grows and a ceiling row never rising, whatever the distance and the view
// offsets (these add the same to every height's row).
TEST(RenderViewRows, HigherGroundNeverMovesARowAwayFromTheMiddle) {
    for (int d = 1; d <= 131; ++d)
        for (int h = 1; h < 128; ++h) {
            ASSERT_LE(heightScale[d][h], heightScale[d][h - 1]) << "distance " << d << " height " << h;
        }
}

struct FirstPaintCase {
    int eye, ceiling;
    int step, row;  // the first step that paints in the flat world of height 0, and its row
    bool floor;     // that step's floor, or else its ceiling
};

class RenderViewFirstPaint : public RenderViewTest, public ::testing::WithParamInterface<FirstPaintCase> {};

// The corner-case worlds 8 and 9 above rest on these: up to the step, the floor stays below
// the view's last row (179) and the ceiling above row 0; at the step one of them paints a
// single row besides the row at the edge. The silent first steps must end exactly there.
TEST_P(RenderViewFirstPaint, FlatWorldFirstPaintsOneRowInFromTheEdge) {
    const FirstPaintCase& c = GetParam();
    setView(c.eye, c.ceiling);
    for (int s = 1; s <= c.step; ++s) {
        const int floorRow = floorBias[s] - eyeHeight, ceilingRow = -eyeHeight - ceilingBias[s];
        const bool painting = s == c.step;
        EXPECT_EQ(floorRow > 179, !(painting && c.floor)) << "step " << s << " floor row " << floorRow;
        EXPECT_EQ(ceilingRow < 0, !(painting && !c.floor)) << "step " << s << " ceiling row " << ceilingRow;
        if (painting) {
            EXPECT_EQ(c.floor ? floorRow : ceilingRow, c.row);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, RenderViewFirstPaint,
                         ::testing::Values(FirstPaintCase{-53, 39, 17, 178, true}, FirstPaintCase{-25, 11, 35, 1, false}));

}  // namespace
