// The five procedural maps of a tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include "platform/screen.h"
#include "world/height_maps.h"
#include "../support/world_maps.h"

namespace {

// Ring colours of the ridge map and of the ridge-end map, for i = 63 down to 0.
const int ridgeRingColour[64] = {1,  1,  1,  1,  2,  2,  2,  3,  3,  4,  4,  5,  6,  6,  7,  8,
                                 9,  10, 11, 12, 13, 14, 15, 17, 18, 20, 22, 24, 26, 28, 31, 33,
                                 36, 39, 42, 46, 49, 50, 51, 52, 54, 55, 56, 57, 59, 60, 61, 62,
                                 64, 65, 66, 67, 69, 70, 71, 72, 74, 75, 76, 77, 79, 80, 81, 82};
const int ridgeEndRingColour[64] = {0,  1,  1,  1,  1,  2,  2,  3,  3,  3,  4,  5,  5,  6,  7,  7,
                                    8,  9,  10, 11, 12, 14, 15, 16, 18, 19, 21, 23, 25, 27, 30, 32,
                                    35, 38, 41, 45, 47, 49, 50, 51, 52, 54, 55, 56, 57, 59, 60, 61,
                                    62, 64, 65, 66, 67, 69, 70, 71, 72, 74, 75, 76, 77, 79, 80, 81};
int ridgeColour(int i) { return ridgeRingColour[63 - i]; }
int ridgeEndColour(int i) { return ridgeEndRingColour[63 - i]; }
// 13 for rings 0..3, then one less every five rings.
int hillColour(int i) { return i <= 3 ? 13 : 12 - (i - 4) / 5; }

constexpr double worldSeed = 1.0;

class HeightMaps : public testing::Test {
protected:
    static void SetUpTestSuite() { buildWorld(worldSeed); }
};

TEST_F(HeightMaps, ValuesStayInTheirRanges) {
    struct Range {
        const char* name;
        const int16_t (*map)[128];
        std::set<int> allowed;
    };
    auto span = [](int lo, int hi) {
        std::set<int> s;
        for (int v = lo; v <= hi; ++v) s.insert(v);
        return s;
    };
    auto with = [](std::set<int> s, std::set<int> more) {
        s.insert(more.begin(), more.end());
        return s;
    };
    const Range ranges[] = {
        {"hillMap", hillMap, with(span(1, 13), {66})},
        {"ridgeMap", ridgeMap, span(1, 82)},
        {"ridgeEndMap", ridgeEndMap, span(0, 81)},
        {"bumpMap", bumpMap, span(4, 14)},
        {"blockMap", blockMap, with(with(span(4, 14), {128}), span(138, 149))},
    };
    for (const Range& r : ranges)
        for (int v = 0; v < 128; ++v)
            for (int u = 0; u < 128; ++u)
                ASSERT_TRUE(r.allowed.count(r.map[v][u])) << r.name << "(" << u << ", " << v << ") = " << r.map[v][u];
}

TEST_F(HeightMaps, CornersAndPeaks) {
    for (auto [u, v] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}}) EXPECT_EQ(mapAt(hillMap, u, v), 1);
    EXPECT_EQ(mapAt(hillMap, 64, 64), 13);
    EXPECT_EQ(mapAt(ridgeMap, 64, 0), 82);
    EXPECT_EQ(mapAt(ridgeMap, 64, 127), 81);  // the lower copy's rings are centred below the map
    EXPECT_EQ(mapAt(ridgeEndMap, 64, 0), 81);
    EXPECT_EQ(mapAt(ridgeEndMap, 0, 127), 1);  // no ellipse reaches the bottom corners
    EXPECT_EQ(mapAt(ridgeEndMap, 127, 127), 1);
    // The ridge leaves low ground along the left and right edges.
    for (int v = 0; v < 128; ++v) {
        EXPECT_EQ(mapAt(ridgeMap, 0, v), 1) << "v " << v;
        EXPECT_EQ(mapAt(ridgeMap, 127, v), 1) << "v " << v;
    }
}

// Each ring's outermost pixel on its centre row keeps the ring's colour: later rings
// (smaller ones for the ridges, larger ones for the hill) never reach it.
TEST_F(HeightMaps, RingColoursFollowTheDivisorRule) {
    for (int i = 0; i <= 63; ++i) {
        EXPECT_EQ(mapAt(ridgeMap, 64 - i, 0), ridgeColour(i)) << "ridge ring " << i;
        EXPECT_EQ(mapAt(ridgeEndMap, 64 - i, 0), ridgeEndColour(i)) << "ridge-end ring " << i;
        EXPECT_EQ(mapAt(hillMap, 64 + i, 64), hillColour(i)) << "hill ring " << i;
    }
    // The ridge end falls over the whole tile height: its outermost ellipse (vertical
    // semi-axis 126, colour 0) reaches the bottom rows in the middle.
    EXPECT_EQ(mapAt(ridgeEndMap, 64, 126), 0);
    EXPECT_EQ(mapAt(ridgeEndMap, 64, 127), 0);
}

TEST_F(HeightMaps, CentreBoxShowsOnlyInsideItself) {
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u)
            if (mapAt(hillMap, u, v) == 66) {
                EXPECT_TRUE(u >= 60 && u <= 70 && v >= 60 && v <= 70) << u << "," << v;
            }
}

// Every bump is a cone drawn at its place and at its copies one tile away, so the values
// round a bump continue across the tile edges: the map tiles seamlessly.
TEST_F(HeightMaps, BumpMapWrapsAcrossBothTileEdges) {
    const HeightMapDraws draws = replayHeightMapDraws(worldSeed);
    auto at = [](int u, int v) { return mapAt(bumpMap, (u + 128) % 128, (v + 128) % 128); };
    int nearEdge = 0;
    for (const DrawnBump& b : draws.bumps) {
        SCOPED_TRACE(testing::Message() << "bump at " << b.x << "," << b.y << " top " << b.top);
        nearEdge += b.x <= 1 || b.x >= 126 || b.y <= 1 || b.y >= 126;
        // The radius-0 ring at the top level sits at (x, y) and (x + 1, y) ...
        EXPECT_GE(at(b.x, b.y), b.top);
        EXPECT_GE(at(b.x + 1, b.y), b.top);
        // ... and the radius-1 ring one level lower round both.
        for (auto [du, dv] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 1}, {1, -1}, {1, 1}})
            EXPECT_GE(at(b.x + du, b.y + dv), b.top - 1) << "offset " << du << "," << dv;
    }
    EXPECT_GT(nearEdge, 0) << "choose a seed with bumps at the edges";

    // No ring reaches further than its radius along either axis, so a pixel D pixels
    // (the larger of the two axis distances, across tile edges) from a bump's centres
    // lies at most at level top - D.
    int bound[128][128];
    for (auto& row : bound) std::fill(std::begin(row), std::end(row), 4);
    for (const DrawnBump& b : draws.bumps)
        for (int dv = -b.top; dv <= b.top; ++dv)
            for (int du = -b.top; du <= b.top + 1; ++du) {
                const int across = du < 0 ? -du : du > 1 ? du - 1 : 0;
                const int level = b.top - std::max(across, std::abs(dv));
                int& cell = bound[(b.y + dv + 256) % 128][(b.x + du + 256) % 128];
                cell = std::max(cell, level);
            }
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) ASSERT_LE(mapAt(bumpMap, u, v), bound[v][u]) << "bumpMap(" << u << ", " << v << ")";
}

TEST_F(HeightMaps, BumpMapIsTheBackgroundOfTheBlockMap) {
    const HeightMapDraws draws = replayHeightMapDraws(worldSeed);
    // Where the last box covering a pixel is drawn, the pixel shows its rim or its core;
    // boxes running past u or v = 127 are cut off and do not come back on the other side.
    int boxAt[128][128];
    for (auto& row : boxAt) std::fill(std::begin(row), std::end(row), -1);
    bool cutOff = false;
    for (int k = 0; k < static_cast<int>(draws.boxes.size()); ++k) {
        const DrawnBox& b = draws.boxes[k];
        cutOff = cutOff || b.x + b.w > 127 || b.y + b.h > 127;
        for (int v = b.y; v <= std::min(b.y + b.h, 127); ++v)
            for (int u = b.x; u <= std::min(b.x + b.w, 127); ++u) boxAt[v][u] = k;
    }
    ASSERT_TRUE(cutOff) << "choose a seed with a box at the map's edge";
    // A disc's rings round (cx, cy), (cx + 1, cy) and (cx + 1, cy + 1) reach r to the left
    // and r + 1 to the right, ry = (r * 213 + 128) / 256 up and ry + 1 down.
    auto discHeight = [](const DrawnDisc& d) { return (d.r * 213 + 128) / 256; };
    auto nearDisc = [&](int u, int v) {
        for (const DrawnDisc& d : draws.discs)
            if (u >= d.cx - d.r && u <= d.cx + d.r + 1 && v >= d.cy - discHeight(d) && v <= d.cy + discHeight(d) + 1)
                return true;
        return false;
    };
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) {
            SCOPED_TRACE(testing::Message() << "blockMap(" << u << ", " << v << ")");
            const int value = mapAt(blockMap, u, v);
            if (boxAt[v][u] >= 0) {
                const DrawnBox& b = draws.boxes[boxAt[v][u]];
                const bool rim = u == b.x || u == b.x + b.w || v == b.y || v == b.y + b.h;
                EXPECT_EQ(value, rim ? b.c : b.c + 1);
            } else if (nearDisc(u, v)) {
                EXPECT_TRUE(value == 128 || value == mapAt(bumpMap, u, v)) << value;
            } else {
                EXPECT_EQ(value, mapAt(bumpMap, u, v));
            }
        }
    // A disc covers its centres and the ends of its outermost rings' axes.
    for (const DrawnDisc& d : draws.discs) {
        const int ry = discHeight(d);
        for (auto [u, v] : {std::pair{d.cx, d.cy}, {d.cx + 1, d.cy}, {d.cx + 1, d.cy + 1}, {d.cx - d.r, d.cy},
                            {d.cx + 1 + d.r, d.cy}, {d.cx, d.cy - ry}, {d.cx + 1, d.cy + 1 + ry}})
            if (u <= 127 && v <= 127 && boxAt[v][u] < 0) {
                EXPECT_EQ(mapAt(blockMap, u, v), 128) << "disc at " << d.cx << "," << d.cy << " r " << d.r << ": " << u
                                                      << "," << v;
            }
    }
}

TEST(HeightMapDrawing, LeavesTheScreenClearedAndTheColourTableAlone) {
    buildWorld(worldSeed);
    for (int i = 0; i < 256; ++i) setPaletteEntry(i, i % 64, (i / 4) % 64, 63 - i % 64);
    uint8_t before[256][3];
    std::memcpy(before, colourTable, sizeof before);
    fillBox(0, 0, 319, 199, 77);
    buildHeightMaps();
    for (int i = 0; i < screenBytes; ++i) ASSERT_EQ(frameBuffer[i], 0) << "offset " << i;
    EXPECT_EQ(std::memcmp(before, colourTable, sizeof before), 0);
}

// The two inner peaks of the ridge map: the upper one at (r2 + 54, 40) drawn down to ring
// i = 2 whatever r2 is, the lower one at (r1 + 54, 84) made smaller by r2 and drawn only
// while round(0.8 i - r2) > 1.
struct PeakCase {
    int r1, r2;
    int lowestLowerRing;  // the last ring i that still draws the lower peak
};

void PrintTo(const PeakCase& c, std::ostream* out) { *out << "r1 " << c.r1 << ", r2 " << c.r2; }

class RidgePeaks : public testing::TestWithParam<PeakCase> {};

// The highest value near (cx, cy) and where it lies.
struct Peak {
    int value;
    int left, right, top, bottom;
};
Peak peakNear(int cx, int cy) {
    Peak p{-1, 999, -999, 999, -999};
    for (int v = cy - 12; v <= cy + 12; ++v)
        for (int u = cx - 12; u <= cx + 12; ++u) {
            const int value = mapAt(ridgeMap, u, v);
            if (value > p.value) p = Peak{value, u, u, v, v};
            if (value == p.value) {
                p.left = std::min(p.left, u);
                p.right = std::max(p.right, u);
                p.top = std::min(p.top, v);
                p.bottom = std::max(p.bottom, v);
            }
        }
    return p;
}

TEST_P(RidgePeaks, InnerPeaksSitWhereR1AndR2PlaceThem) {
    const PeakCase c = GetParam();
    const double seed = seedForRidge(c.r1, c.r2);
    ASSERT_NE(seed, 0.0);
    buildWorld(seed);

    // The smallest ring drawn is a triple circle of radius 2 round (x, y), (x, y + 1) and
    // (x + 1, y + 1), so the peak's highest pixels lie in x - 2..x + 3, y - 2..y + 3.
    const Peak upper = peakNear(c.r2 + 54, 40);
    EXPECT_EQ(upper.value, ridgeColour(2));
    EXPECT_GE(upper.left, c.r2 + 52);
    EXPECT_LE(upper.right, c.r2 + 57);
    EXPECT_GE(upper.top, 38);
    EXPECT_LE(upper.bottom, 43);

    const Peak lower = peakNear(c.r1 + 54, 84);
    EXPECT_EQ(lower.value, ridgeColour(c.lowestLowerRing));
    EXPECT_GE(lower.left, c.r1 + 52);
    EXPECT_LE(lower.right, c.r1 + 57);
    EXPECT_GE(lower.top, 82);
    EXPECT_LE(lower.bottom, 87);

    if (c.r2 == 0) {
        // b = a: above ring colour 60 both peaks are the same rings, 44 rows apart.
        for (int dv = -8; dv <= 8; ++dv)
            for (int du = -8; du <= 8; ++du) {
                const int a = mapAt(ridgeMap, 54 + du, 40 + dv), b = mapAt(ridgeMap, c.r1 + 54 + du, 84 + dv);
                if (a >= 60 || b >= 60) {
                    EXPECT_EQ(a, b) << "offset " << du << "," << dv;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(ChosenDraws, RidgePeaks,
                         testing::Values(PeakCase{0, 0, 2},     // both peaks alike, at u = 54..55
                                         PeakCase{3, 15, 21},   // round(16.8 - 15) = 2, round(16 - 15) = 1
                                         PeakCase{12, 20, 27},  // b = 30 down to 2 for i = 63..27
                                         PeakCase{20, 1, 4}),   // round(3.2 - 1) = 2, round(2.4 - 1) = 1
                         [](const testing::TestParamInfo<PeakCase>& info) {
                             return "r1_" + std::to_string(info.param.r1) + "_r2_" + std::to_string(info.param.r2);
                         });

}  // namespace
