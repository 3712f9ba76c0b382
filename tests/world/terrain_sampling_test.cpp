// Floor and ceiling at a world position.
#include <gtest/gtest.h>

#include <cstring>

#include "world/height_maps.h"
#include "world/terrain.h"
#include "world/tile_map.h"
#include "../support/world_maps.h"

namespace {

// World units per tile. In the positions below, 256 * b sets byte b, the one rayCell turns into a
// texel, and anything under 256 goes in the low byte.
constexpr int32_t tile = 65536;

// buildWorld runs once for the whole suite, so tests that overwrite the height maps or tile layers
// hold a SavedMaps or SavedLayers to put them back for the tests after them.
class TerrainSampling : public testing::Test {
protected:
    static void SetUpTestSuite() { buildWorld(1.0); }
};

// The expected values run column, row, u, v, whereas MapCell is initialised with its row first.
void expectCell(const MapCell& cell, int column, int row, int u, int v) {
    EXPECT_EQ(cell.tileColumn, column);
    EXPECT_EQ(cell.tileRow, row);
    EXPECT_EQ(cell.texelU, u);
    EXPECT_EQ(cell.texelV, v);
}

TEST_F(TerrainSampling, RayCellTakesTheTileByteAndTheTexelTable) {
    struct Case {
        int32_t x, y;
        int column, row, u, v;
    };
    // x gives the column and u, y the row and v. For x = tile * 3 + 256 * 203 + 17 the quotient by
    // 65536 is 3, the byte is 203 and the texel table gives 101.
    const Case cases[] = {
        {tile * 5 + 256 * 255, tile * 7, 5, 7, 127, 0},
        {tile * 7, tile * 5 + 256 * 255 + 255, 7, 5, 0, 127},  // the low byte plays no part
        {tile * 3 + 256 * 202, tile * 9 + 256 * 200, 3, 9, 100, 100},  // texel 100 covers three bytes
        {tile * 3 + 256 * 203 + 17, tile * 9 + 256 * 202, 3, 9, 101, 100},
        {tile * 3 + 256 * 199, tile * 9 + 256 * 201, 3, 9, 99, 100},
        {tile * 25 + tile - 1, tile * 24 + 256 * 2, 25, 24, 127, 1},
        {255, 256, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        expectCell(rayCell(c.x, c.y), c.column, c.row, c.u, c.v);
    }
}

// craftCell divides by 65535, so the last k + 1 units of tile k already count as tile
// k + 1 at texel 0; texels are 513 units wide.
TEST_F(TerrainSampling, CraftCellDividesBy65535And513) {
    struct Case {
        int32_t x, y;
        int column, row, u, v;
    };
    // The tile comes from dividing by 65535, but the expected texel is measured from the tile's
    // start in 65536-unit tiles. x = tile * 5 + 65530 is 393210, exactly 6 * 65535, so the column
    // is 6; 393210 - 6 * 65536 is -6, which truncates to texel 0 when divided by 513. One unit
    // less stays in column 5, where 65529 / 513 gives texel 127.
    const Case cases[] = {
        {tile * 5 + 65530, tile * 2 + 100, 6, 2, 0, 0},        // 65530 >= 65535 - 5
        {tile * 5 + 65529, tile * 2 + 513, 5, 2, 127, 1},
        {tile * 5 + 512, tile * 5 + 65530, 5, 6, 0, 0},
        {tile * 5 + 513, tile * 5 + 65529, 5, 5, 1, 127},
        {65535, 65534, 1, 0, 0, 127},                           // -1 \ 513 truncates to 0
        {tile * 20 + 65515, tile * 20 + 65514, 21, 20, 0, 127},  // 65515 >= 65535 - 20
        {tile * 11 + 513 * 100 + 512, tile * 3 + 513 * 64, 11, 3, 100, 64},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        expectCell(craftCell(c.x, c.y), c.column, c.row, c.u, c.v);
    }
}

// Fixture maps whose values name the map and the (u, v) they were read at.
int hillCode(int u, int v) { return u * 128 + v; }
// The three codes never overlap and all fit int16_t: hill fills 0..16383, ridge 16384..32767 and
// ridge end -16384..-1, so a value read from the wrong map cannot pass for the right one.
int ridgeCode(int u, int v) { return 16384 + u * 128 + v; }
int ridgeEndCode(int u, int v) { return -1 - (u * 128 + v); }

// Copies the three height maps when constructed and writes them back when destroyed, so they are
// restored even when a failed ASSERT returns from the test early.
struct SavedMaps {
    int16_t hill[128][128], ridge[128][128], ridgeEnd[128][128];
    SavedMaps() {
        std::memcpy(hill, hillMap, sizeof hill);
        std::memcpy(ridge, ridgeMap, sizeof ridge);
        std::memcpy(ridgeEnd, ridgeEndMap, sizeof ridgeEnd);
    }
    ~SavedMaps() {
        std::memcpy(hillMap, hill, sizeof hill);
        std::memcpy(ridgeMap, ridge, sizeof ridge);
        std::memcpy(ridgeEndMap, ridgeEnd, sizeof ridgeEnd);
    }
};

TEST_F(TerrainSampling, KindHeightReadsEachKindsMapInItsOrientation) {
    // Must come before the maps are overwritten, or it would save the fixture codes instead of the
    // real heights that the next test checks.
    const SavedMaps saved;
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) {
            hillMap[v][u] = static_cast<int16_t>(hillCode(u, v));
            ridgeMap[v][u] = static_cast<int16_t>(ridgeCode(u, v));
            ridgeEndMap[v][u] = static_cast<int16_t>(ridgeEndCode(u, v));
        }
    // The u and v lists mix edges with off-centre texels, so a swapped axis or a missed mirror
    // changes the code read.
    for (int u : {0, 1, 37, 64, 100, 126, 127})
        for (int v : {0, 2, 41, 64, 99, 125, 127}) {
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            EXPECT_EQ(kindHeight(1, u, v), hillCode(u, v));
            EXPECT_EQ(kindHeight(2, u, v), hillCode(u, v));
            EXPECT_EQ(kindHeight(3, u, v), ridgeCode(u, v));
            EXPECT_EQ(kindHeight(4, u, v), ridgeEndCode(u, v));
            EXPECT_EQ(kindHeight(5, u, v), ridgeEndCode(u, 127 - v));
            EXPECT_EQ(kindHeight(6, u, v), ridgeCode(v, u));
            EXPECT_EQ(kindHeight(7, u, v), ridgeEndCode(v, u));
            // Kind 8 swaps the axes and mirrors one of them: at u 37, v 2 it reads
            // ridgeEndMap[90][2], whose code is -1 - (2 * 128 + 90) = -347.
            EXPECT_EQ(kindHeight(8, u, v), ridgeEndCode(v, 127 - u));
            EXPECT_EQ(kindHeight(9, u, v), 1);
        }
}

// On the real maps each kind's high edge faces the neighbour its ridge joins.
TEST_F(TerrainSampling, KindHeightHighEdgesFaceTheirNeighbours) {
    struct Case {
        int kind, u, v, height;
    };
    const Case cases[] = {
        {3, 64, 0, 82},  {3, 64, 127, 81}, {3, 0, 64, 1},   // ridge along v
        {6, 0, 64, 82},  {6, 127, 64, 81}, {6, 64, 0, 1},   // ridge along u
        {4, 64, 0, 81},  {4, 0, 127, 1},                    // toward row - 1
        {5, 64, 127, 81}, {5, 0, 0, 1},                     // toward row + 1
        {7, 0, 64, 81},  {7, 127, 0, 1},                    // toward column - 1
        {8, 127, 64, 81}, {8, 0, 127, 1},                   // toward column + 1
        {1, 64, 64, 13}, {2, 64, 64, 13}, {1, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kindHeight(c.kind, c.u, c.v), c.height) << "kind " << c.kind << " at " << c.u << "," << c.v;
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) ASSERT_EQ(kindHeight(1, u, v), kindHeight(2, u, v)) << u << "," << v;
}

struct SavedLayers {
    int16_t floor[26][26], ceiling[26][26];
    SavedLayers() {
        std::memcpy(floor, floorTiles, sizeof floor);
        std::memcpy(ceiling, ceilingTiles, sizeof ceiling);
    }
    ~SavedLayers() {
        std::memcpy(floorTiles, floor, sizeof floor);
        std::memcpy(ceilingTiles, ceiling, sizeof ceiling);
    }
};

// Four different values, so a field that a sampler must leave alone can be told from one it wrote,
// and from another field's value.
const TerrainSample sentinel{-11, -22, -33, -44};

void expectSample(int floorHeight, int floorColour, int ceilingHeight, int ceilingColour) {
    EXPECT_EQ(lastSample.floorHeight, floorHeight);
    EXPECT_EQ(lastSample.floorColour, floorColour);
    EXPECT_EQ(lastSample.ceilingHeight, ceilingHeight);
    EXPECT_EQ(lastSample.ceilingColour, ceilingColour);
}

TEST_F(TerrainSampling, SamplesEveryKindOnFloorAndCeiling) {
    const SavedLayers saved;
    // A texel where the two colour maps differ, so the floor's colour source shows.
    int u = -1, v = -1;
    // Both loops stop once u is set, leaving the first differing texel. If the maps were equal
    // everywhere u would stay -1, and the ASSERT below ends the test before it serves as an index.
    for (int tv = 0; tv < 128 && u < 0; ++tv)
        for (int tu = 0; tu < 128 && u < 0; ++tu)
            if (mapAt(blockMap, tu, tv) != mapAt(bumpMap, tu, tv)) u = tu, v = tv;
    ASSERT_GE(u, 0);
    const int row = 10, column = 13;
    const MapCell cell{row, column, static_cast<int16_t>(u), static_cast<int16_t>(v)};
    const int bump = mapAt(bumpMap, u, v), block = mapAt(blockMap, u, v);

    for (int kind = -1; kind <= 10; ++kind) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        floorTiles[row][column] = static_cast<int16_t>(kind);
        ceilingTiles[row][column] = static_cast<int16_t>(kind);
        const bool known = kind >= 1 && kind <= 9;

        lastSample = sentinel;
        EXPECT_EQ(sampleFloor(cell), known);
        // Kind 9 is the one floor kind coloured from blockMap, with height 1; the other known
        // kinds take their colour from bumpMap.
        if (kind == 9)
            expectSample(1, block, sentinel.ceilingHeight, sentinel.ceilingColour);
        else if (known)
            expectSample(kindHeight(kind, u, v), bump, sentinel.ceilingHeight, sentinel.ceilingColour);
        else
            expectSample(sentinel.floorHeight, sentinel.floorColour, sentinel.ceilingHeight, sentinel.ceilingColour);

        // The ceiling takes the bump colour whatever its kind, even when it finds none.
        lastSample = sentinel;
        EXPECT_EQ(sampleCeiling(cell), known);
        expectSample(sentinel.floorHeight, sentinel.floorColour, known ? kindHeight(kind, u, v) : sentinel.ceilingHeight,
                     bump);
    }
    // The layers are read separately, each at [row][column].
    floorTiles[row][column] = 9;
    ceilingTiles[row][column] = 0;
    // The transposed tile holds the opposite kind in each layer, so a sampler that swapped its
    // indices would return the opposite result.
    floorTiles[column][row] = 0;
    ceilingTiles[column][row] = 9;
    lastSample = sentinel;
    EXPECT_TRUE(sampleFloor(cell));
    EXPECT_FALSE(sampleCeiling(cell));
    expectSample(1, block, sentinel.ceilingHeight, bump);
}

TEST_F(TerrainSampling, OuterBorderKeepsTheLastValuesButUpdatesTheCeilingColour) {
    struct Case {
        int32_t x, y;
    };
    // Row 0, row 25, column 0 and column 25 in the loaded map.
    for (Case c : {Case{tile * 4 + 256 * 30, 256 * 90}, Case{tile * 12 + 256 * 7, tile * 25 + 256 * 200},
                   Case{256 * 250, tile * 6 + 256 * 3}, Case{tile * 25 + 256 * 128, tile * 24 + 256 * 64}}) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        const MapCell cell = rayCell(c.x, c.y);
        // Both samplers write to the one lastSample, so it is reset once and then shows what the
        // pair left: floor fields and ceiling height untouched, ceiling colour new.
        lastSample = sentinel;
        EXPECT_FALSE(sampleFloor(cell));
        EXPECT_FALSE(sampleCeiling(cell));
        expectSample(sentinel.floorHeight, sentinel.floorColour, sentinel.ceilingHeight,
                     mapAt(bumpMap, cell.texelU, cell.texelV));
    }
}

TEST_F(TerrainSampling, CraftAtTheStartPositionStandsOverFlatGround) {
    // (327000, 327000) is tile row 4, column 4: a kind-9 floor under a kind-2 ceiling.
    const MapCell cell = craftCell(327000, 327000);
    // On both axes 327000 / 65535 gives tile 4, and (327000 - 4 * 65536) / 513 = 64856 / 513 gives
    // texel 126.
    expectCell(cell, 4, 4, 126, 126);
    lastSample = sentinel;
    EXPECT_TRUE(sampleFloor(cell));
    EXPECT_TRUE(sampleCeiling(cell));
    expectSample(1, mapAt(blockMap, 126, 126), mapAt(hillMap, 126, 126), mapAt(bumpMap, 126, 126));
}

}  // namespace
