// The high-res view: at scale 1 it is the exact renderer, pixel for pixel, over many
// views of seeded worlds; at every scale it writes no game variable, its threads change
// nothing, and its finer tables keep their stated relation to the exact ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "game/altitude.h"
#include "game/controls.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "render/render_high_res.h"
#include "render/worker_pool.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/oriented_maps.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"
#include "../support/game_fixture.h"
#include "../support/reference_high_res_renderer.h"

namespace {

struct Place {
    int32_t x, y;
};

struct ViewSetting {
    int eye, ceiling;
    int eyeAfter = 0, ceilingAfter = 0;  // set after the tables, as terrain following does
};

const ViewSetting viewSettings[] = {{-7, -7}, {-127, 113}, {187, -201}, {-41, 27, 74, -37}, {-7, -7, 254, -127}};

void setView(const ViewSetting& v) {
    eyeHeight = static_cast<int16_t>(v.eye);
    ceilingOffset = static_cast<int16_t>(v.ceiling);
    updateViewOffsets();
    if (v.eyeAfter != 0) {
        eyeHeight = static_cast<int16_t>(v.eyeAfter);
        ceilingOffset = static_cast<int16_t>(v.ceilingAfter);
    }
}

// Renders the high-res view at scale 1 and then the exact one from the same frame buffer and
// sample; the two pictures must be the same bytes.
int compareScaleOne(HighResRender& fine, std::mt19937& random) {
    std::vector<uint8_t> before(screenBytes);
    for (auto& b : before) b = static_cast<uint8_t>(random());
    lastSample = TerrainSample{static_cast<int16_t>(random() % 128), static_cast<int16_t>(random() % 256),
                               static_cast<int16_t>(random() % 128), static_cast<int16_t>(random() % 256)};
    std::memcpy(fine.pixels, before.data(), screenBytes);
    std::memcpy(frameBuffer, before.data(), screenBytes);
    renderHighResView(fine);
    renderView();
    int differing = 0;
    for (int i = 0; i < screenBytes; ++i) differing += fine.pixels[i] != frameBuffer[i];
    return differing;
}

void compareOnWorld(double seed) {
    TestHost h;
    h.seed = seed;
    ASSERT_TRUE(startGame(h));
    std::vector<Place> places = {{327000, 327000}, {flightMin + 1, flightMin + 1}, {flightMax - 1, flightMin + 1},
                                 {flightMin + 1, flightMax - 1}, {flightMax - 1, flightMax - 1},
                                 {12 * 65536 + 65535, 12 * 65536}};
    for (int t = 0; t <= targetCount; ++t)
        places.push_back({std::clamp(targets[t].x + 12 * sinStep(300), flightMin + 1, flightMax - 1),
                          std::clamp(targets[t].y + 12 * cosStep(300), flightMin + 1, flightMax - 1)});
    const int headings[] = {0, 1799, 1800, 300, 450, 900, 1111};
    auto fine = makeHighResRender(1);
    std::mt19937 random(static_cast<unsigned>(seed));
    int n = 0, bad = 0;
    for (const Place& p : places)
        for (int hd : headings)
            for (int step : {1, 2, 4}) {
                posX = p.x;
                posY = p.y;
                heading = static_cast<int16_t>(hd);
                detailStep = static_cast<int16_t>(step);
                setView(viewSettings[n++ % std::size(viewSettings)]);
                const int differing = compareScaleOne(*fine, random);
                EXPECT_EQ(differing, 0) << "pos (" << p.x << ", " << p.y << ") heading " << hd << " step " << step
                                        << " eye " << eyeHeight;
                if (differing && ++bad > 3) FAIL() << "stopping after repeated mismatches";
            }
    setHost(nullptr);
}

TEST(HighResRender, ScaleOneIsTheExactRendererOnASeededWorld) { compareOnWorld(1.0); }

TEST(HighResRender, ScaleOneIsTheExactRendererOnAnotherSeed) { compareOnWorld(777.25); }

// Floor and ceiling without a surface in a band of tiles next to the craft: columns reuse
// what the column before them sampled, so the order of columns matters.
void carveSurfaceless() {
    for (int r = 1; r <= 24; ++r)
        for (int c = 10; c <= 11; ++c) floorTiles[r][c] = ceilingTiles[r][c] = 0;
    for (int c = 1; c <= 24; ++c) ceilingTiles[14][c] = 0;
}

TEST(HighResRender, ScaleOneFollowsTheSampleCarriedBetweenColumns) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    carveSurfaceless();
    std::mt19937 random(3);
    auto fine = makeHighResRender(1);
    for (int hd : {450, 1350, 0, 900, 200})
        for (int step : {1, 2}) {
            posX = 12 * 65536 + 3000;
            posY = 14 * 65536 + 20000;
            heading = static_cast<int16_t>(hd);
            detailStep = static_cast<int16_t>(step);
            setView({-7, -7});
            EXPECT_EQ(compareScaleOne(*fine, random), 0) << "heading " << hd << " step " << step;
        }
    setHost(nullptr);
}

// A flat world (floor and ceiling at height 0) where the view heights below leave a gap of
// one row between the surfaces in every column: that row keeps what the picture had.
TEST(HighResRender, ScaleOneLeavesTheOneRowGapAsItWas) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    for (auto& row : floorTiles) std::fill(std::begin(row), std::end(row), int16_t{3});
    for (auto& row : ceilingTiles) std::fill(std::begin(row), std::end(row), int16_t{4});
    for (auto* map : {&ridgeMap, &ridgeEndMap})
        for (auto& row : *map) std::fill(std::begin(row), std::end(row), int16_t{0});
    orientHeightMaps();
    posX = posY = 12 * 65536 + 32768;
    heading = 0;
    std::mt19937 random(11);
    auto fine = makeHighResRender(1);
    for (const ViewSetting& v : {ViewSetting{-39, -39}, ViewSetting{-39, -37}, ViewSetting{-7, -7}})
        for (int step : {1, 2, 4}) {
            detailStep = static_cast<int16_t>(step);
            setView(v);
            EXPECT_EQ(compareScaleOne(*fine, random), 0) << "eye " << v.eye << " step " << step;
        }
    setHost(nullptr);
}

// At every scale the picture is the plain fine march's, over places and views of a seeded
// world (targets' squares, the area's corners, tile boundaries, surfaceless bands) and with
// the columns shared among threads or not. Rows no span reached keep what the picture had.
void compareWithPlainMarch(bool surfaceless) {
    TestHost h;
    h.seed = 1.0;
    ASSERT_TRUE(startGame(h));
    if (surfaceless) carveSurfaceless();
    std::vector<Place> places = {{327000, 327000}, {flightMax - 1, flightMin + 1}, {12 * 65536 + 3000, 14 * 65536 + 20000},
                                 {12 * 65536 + 65535, 12 * 65536}};
    for (int t = 0; t <= std::min<int>(targetCount, 1); ++t)
        places.push_back({std::clamp(targets[t].x + 12 * sinStep(300), flightMin + 1, flightMax - 1),
                          std::clamp(targets[t].y + 12 * cosStep(300), flightMin + 1, flightMax - 1)});
    WorkerPool pool(3);
    std::mt19937 random(5);
    int n = 0;
    for (int k = 2; k <= maxViewScale; ++k) {
        auto fine = makeHighResRender(k), plain = makeHighResRender(k);
        const size_t bytes = static_cast<size_t>(fine->width) * fine->height;
        for (const Place& p : places)
            for (int hd : {0, 300, 1111, 1800}) {
                posX = p.x;
                posY = p.y;
                heading = static_cast<int16_t>(hd);
                detailStep = static_cast<int16_t>(n % 5 == 4 ? 2 : n % 5 == 3 ? 4 : 1);
                setView(viewSettings[n % std::size(viewSettings)]);
                lastSample = TerrainSample{static_cast<int16_t>(random() % 128), static_cast<int16_t>(random() % 256),
                                           static_cast<int16_t>(random() % 128), static_cast<int16_t>(random() % 256)};
                for (size_t i = 0; i < bytes; ++i) fine->pixels[i] = plain->pixels[i] = static_cast<uint8_t>(random());
                renderHighResView(*fine, n % 2 ? &pool : nullptr);
                referenceRenderHighResView(*plain);
                size_t differing = 0, first = bytes;
                for (size_t i = 0; i < bytes; ++i)
                    if (fine->pixels[i] != plain->pixels[i] && differing++ == 0) first = i;
                ASSERT_EQ(differing, 0u) << "scale " << k << " pos (" << p.x << ", " << p.y << ") heading " << hd
                                         << " step " << detailStep << " eye " << eyeHeight << ": first at column "
                                         << first % fine->width << " row " << first / fine->width;
                ++n;
            }
    }
    setHost(nullptr);
}

TEST(HighResRender, EveryScaleIsThePlainFineMarch) { compareWithPlainMarch(false); }

TEST(HighResRender, EveryScaleIsThePlainFineMarchOverSurfacelessTiles) { compareWithPlainMarch(true); }

struct GameSnapshot {
    TerrainSample sample;
    int16_t hit;
    int32_t boxes[4][11];
    int16_t fpsCount;
    double fps, fpsAt;
    std::vector<uint8_t> frame;
};

GameSnapshot snapshot() {
    GameSnapshot s{lastSample, hitTarget, {}, fpsFrameCount, framesPerSecond, fpsClock,
                   std::vector<uint8_t>(frameBuffer, frameBuffer + screenBytes)};
    std::memcpy(s.boxes[0], boxMinX, sizeof boxMinX);
    std::memcpy(s.boxes[1], boxMaxX, sizeof boxMaxX);
    std::memcpy(s.boxes[2], boxMinY, sizeof boxMinY);
    std::memcpy(s.boxes[3], boxMaxY, sizeof boxMaxY);
    return s;
}

bool operator==(const GameSnapshot& a, const GameSnapshot& b) {
    return std::memcmp(&a.sample, &b.sample, sizeof a.sample) == 0 && a.hit == b.hit &&
           std::memcmp(a.boxes, b.boxes, sizeof a.boxes) == 0 && a.fpsCount == b.fpsCount && a.fps == b.fps &&
           a.fpsAt == b.fpsAt && a.frame == b.frame;
}

TEST(HighResRender, WritesNoGameVariableAtAnyScale) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    // A target straight ahead, so the view paints target spans.
    posX = 700000;
    posY = 700000;
    heading = 0;
    detailStep = 1;
    setView({-7, -7});
    targets[0] = Target{700000, 700000 - 60 * 1310, 0, 0};
    hitTarget = 7;
    WorkerPool pool(3);
    for (int k = 1; k <= maxViewScale; ++k) {
        auto fine = makeHighResRender(k);
        const GameSnapshot before = snapshot();
        renderHighResView(*fine, &pool);
        EXPECT_TRUE(snapshot() == before) << "scale " << k;
        const int targetPixels = static_cast<int>(
            std::count(fine->pixels, fine->pixels + static_cast<size_t>(fine->width) * fine->height, 255));
        EXPECT_GT(targetPixels, 0) << "scale " << k << ": the target is not in the picture";
    }
    setHost(nullptr);
}

// The pool hands out chunks in any order; the picture must not depend on it, even where
// columns take over what the one before them sampled.
TEST(HighResRender, ThreadsGiveTheSamePictureAsOne) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    carveSurfaceless();
    WorkerPool pool(4);
    for (int k = 2; k <= maxViewScale; ++k)
        for (int hd : {450, 1350, 100}) {
            posX = 12 * 65536 + 3000;
            posY = 14 * 65536 + 20000;
            heading = static_cast<int16_t>(hd);
            detailStep = 1;
            setView({-7, -7});
            lastSample = TerrainSample{40, 20, 90, 30};
            auto alone = makeHighResRender(k), shared = makeHighResRender(k);
            renderHighResView(*alone);
            renderHighResView(*shared, &pool);
            const size_t bytes = static_cast<size_t>(alone->width) * alone->height;
            EXPECT_EQ(std::memcmp(alone->pixels, shared->pixels, bytes), 0) << "scale " << k << " heading " << hd;
        }
    setHost(nullptr);
}

// Columns the detail step skips are left as they were, as whole blocks, and the top
// screen row of every drawn column is black over its whole block.
TEST(HighResRender, DetailStepGapsAndTheTopRowAtScaleThree) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    posX = 327000;
    posY = 327000;
    heading = 850;
    setView({-7, -7});
    constexpr int k = 3;
    for (int step : {2, 4}) {
        detailStep = static_cast<int16_t>(step);
        auto fine = makeHighResRender(k);
        std::memset(fine->pixels, 250, static_cast<size_t>(fine->width) * fine->height);
        renderHighResView(*fine);
        for (int x = 0; x < fine->width; ++x) {
            const int screenX = x / k;
            const bool drawn = screenX >= 20 && screenX <= 299 && (screenX - 20) % step == 0;
            int untouched = 0, topBlack = 0;
            for (int y = 0; y < fine->height; ++y) untouched += fine->pixels[y * fine->width + x] == 250;
            for (int y = 0; y < k; ++y) topBlack += fine->pixels[y * fine->width + x] == 0;
            if (drawn) {
                EXPECT_EQ(topBlack, k) << "column " << x;
                // Nothing below the block of screen row viewBottom, and the view mostly painted.
                int below = 0;
                for (int y = (viewBottom[screenX] + 1) * k; y < fine->height; ++y)
                    below += fine->pixels[y * fine->width + x] == 250;
                EXPECT_EQ(below, fine->height - (viewBottom[screenX] + 1) * k) << "column " << x;
                EXPECT_LT(untouched - below, 4) << "column " << x;
            } else {
                ASSERT_EQ(untouched, fine->height) << "step " << step << " column " << x;
            }
        }
    }
    setHost(nullptr);
}

// Scale 1 is the exact tables; at scale K the step at angle K a is the exact step \ K.
TEST(HighResRender, FinerTablesKeepTheirRelationToTheExactOnes) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    auto one = makeHighResRender(1);
    for (int a = angleFirst + 1; a <= angleLast; ++a) {
        ASSERT_EQ(one->sinSteps[a - angleFirst], sinStep(a)) << a;
        ASSERT_EQ(one->cosSteps[a - angleFirst], cosStep(a)) << a;
    }
    for (int d = 0; d <= 131; ++d)
        for (int hgt = 0; hgt <= 127; ++hgt) ASSERT_EQ(one->heightScale[d * 128 + hgt], heightScale[d][hgt]);
    for (int k = 2; k <= maxViewScale; ++k) {
        auto fine = makeHighResRender(k);
        for (int a = angleFirst + 1; a <= angleLast; ++a) {
            ASSERT_EQ(fine->sinSteps[k * a - k * angleFirst], sinStep(a) / k) << "scale " << k << " angle " << a;
            ASSERT_EQ(fine->cosSteps[k * a - k * angleFirst], cosStep(a) / k) << "scale " << k << " angle " << a;
        }
        // Shading by the true distance: none up to step 60, 71 at the far end.
        EXPECT_EQ(fine->shade[60 * k], 0);
        EXPECT_EQ(fine->shade[61 * k], 1);
        EXPECT_EQ(fine->shade[131 * k], 71);
    }
    setHost(nullptr);
}

}  // namespace
