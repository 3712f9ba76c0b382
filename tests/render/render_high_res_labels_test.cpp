// The labelled high-res render: its picture is still the exact one, and its labels and
// depths tell what the exact render painted, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "game/altitude.h"
#include "game/controls.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "render/render_high_res.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "../support/game_fixture.h"

namespace {

struct View {
    int32_t x, y;
    int heading;
    int detail = 1;
};

// The render benchmark's views, and views flying at each target.
std::vector<View> viewsToCheck() {
    std::vector<View> views = {{327000, 327000, 850}, {800000, 1400000, 0}, {1200000, 1200000, 1350},
                               {327000, 327000, 850, 2}};
    for (int t = 0; t <= targetCount; ++t)
        for (int hd : {300, 310})
            for (int away : {30, 60})
            views.push_back({std::clamp(targets[t].x + away * sinStep(hd), flightMin + 1, flightMax - 1),
                             std::clamp(targets[t].y + away * cosStep(hd), flightMin + 1, flightMax - 1), hd});
    return views;
}

void setView(const View& v) {
    posX = v.x;
    posY = v.y;
    heading = static_cast<int16_t>(v.heading);
    detailStep = static_cast<int16_t>(v.detail);
    eyeHeight = -7;
    ceilingOffset = -7;
    updateViewOffsets();
}

// The exact render over a background; returns the frame buffer it left.
std::vector<uint8_t> exactOver(const std::vector<uint8_t>& background, const TerrainSample& sample) {
    std::memcpy(frameBuffer, background.data(), screenBytes);
    lastSample = sample;
    renderView();
    return std::vector<uint8_t>(frameBuffer, frameBuffer + screenBytes);
}

TEST(HighResLabels, AgreeWithTheExactRenderOnTheBenchmarkViews) {
    TestHost h;
    h.seed = 1.0;
    ASSERT_TRUE(startGame(h));
    auto fine = makeHighResRender(1);
    std::vector<uint8_t> labels(screenBytes);
    std::vector<uint16_t> depths(screenBytes);
    std::mt19937 random(9);
    int targetPixels = 0;
    for (const View& v : viewsToCheck()) {
        setView(v);
        const TerrainSample sample = lastSample;
        // Two backgrounds: a pixel the render painted is the same over both.
        std::vector<uint8_t> one(screenBytes), two(screenBytes);
        for (int i = 0; i < screenBytes; ++i) {
            one[i] = static_cast<uint8_t>(random());
            two[i] = static_cast<uint8_t>(one[i] + 1);
        }
        std::memcpy(fine->pixels, one.data(), screenBytes);
        const ViewSideBuffers sides{labels.data(), depths.data()};
        lastSample = sample;
        renderHighResView(*fine, nullptr, &sides);
        const std::vector<uint8_t> exact = exactOver(one, sample), other = exactOver(two, sample);
        ASSERT_EQ(std::memcmp(fine->pixels, exact.data(), screenBytes), 0) << "heading " << v.heading;

        const int angleIndex = (heading + 160) - angleFirst;
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x) {
                const int i = y * screenWidth + x, label = labels[i], depth = depths[i];
                const bool painted = exact[i] == other[i];
                SCOPED_TRACE(testing::Message() << "heading " << v.heading << " column " << x << " row " << y);
                // None where the render left the pixel as it was, and on the black top row.
                ASSERT_EQ(label == viewLabelNone, !painted || (y == 0 && exact[i] == 0));
                ASSERT_EQ(depth == 0, label == viewLabelNone || label == viewLabelNothing);
                if (label == viewLabelNothing) ASSERT_EQ(exact[i], 85);
                if (label == viewLabelFloor || label == viewLabelCeiling || label >= viewLabelTarget)
                    ASSERT_TRUE(depth >= 1 && depth <= 131);
                if (label >= viewLabelTarget) {
                    // The ray's position at that step lies in that target's square.
                    const int t = label - viewLabelTarget;
                    ASSERT_LE(t, targetCount);
                    ASSERT_EQ(exact[i], 255);
                    const int32_t rayX = posX - depth * fine->sinSteps[angleIndex - x];
                    const int32_t rayY = posY - depth * fine->cosSteps[angleIndex - x];
                    ASSERT_LT(std::abs(rayX - targets[t].x), 900);
                    ASSERT_LT(std::abs(rayY - targets[t].y), 900);
                    ++targetPixels;
                }
            }
        // Down a column the ceiling comes nearer from the top, the floor from the bottom.
        for (int x = 20; x < 300; ++x)
            for (int y = 1; y < screenHeight; ++y) {
                const int i = y * screenWidth + x, above = i - screenWidth;
                if (labels[i] == viewLabelCeiling && labels[above] == viewLabelCeiling)
                    ASSERT_GE(depths[i], depths[above]) << "column " << x << " row " << y;
                const bool floorHere = labels[i] == viewLabelFloor || labels[i] >= viewLabelTarget;
                const bool floorAbove = labels[above] == viewLabelFloor || labels[above] >= viewLabelTarget;
                if (floorHere && floorAbove) ASSERT_LE(depths[i], depths[above]) << "column " << x << " row " << y;
                // No ceiling below a floor in one column.
                if (labels[i] == viewLabelCeiling) ASSERT_FALSE(floorAbove) << "column " << x << " row " << y;
            }
    }
    EXPECT_GT(targetPixels, 0);
    setHost(nullptr);
}

// At scale 2 the labels describe the render's own picture: 85 where nothing was painted,
// 255 inside a target, and nothing at all outside the view's columns and rows.
TEST(HighResLabels, DescribeTheFinePictureAtScaleTwo) {
    TestHost h;
    h.seed = 1.0;
    ASSERT_TRUE(startGame(h));
    auto fine = makeHighResRender(2);
    const size_t n = static_cast<size_t>(fine->width) * fine->height;
    std::vector<uint8_t> labels(n);
    std::vector<uint16_t> depths(n);
    for (const View& v : viewsToCheck()) {
        setView(v);
        std::memset(fine->pixels, 7, n);
        const ViewSideBuffers sides{labels.data(), depths.data()};
        renderHighResView(*fine, nullptr, &sides);
        for (size_t i = 0; i < n; ++i) {
            const int x = static_cast<int>(i % fine->width) / 2, y = static_cast<int>(i / fine->width) / 2;
            if (x < 20 || x >= 300 || y > viewBottom[x]) ASSERT_EQ(labels[i], viewLabelNone) << i;
            if (labels[i] == viewLabelNothing) ASSERT_EQ(fine->pixels[i], 85) << i;
            if (labels[i] >= viewLabelTarget) ASSERT_EQ(fine->pixels[i], 255) << i;
            if (labels[i] == viewLabelFloor || labels[i] == viewLabelCeiling) ASSERT_TRUE(depths[i] >= 1 && depths[i] <= 262);
        }
    }
    setHost(nullptr);
}

}  // namespace
