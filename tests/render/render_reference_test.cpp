// renderView against the plain reference march on real seeded worlds: frame buffer, shared
// sample, hitTarget and target squares must agree exactly, wherever the craft can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/altitude.h"
#include "game/controls.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "../support/game_fixture.h"
#include "../support/reference_renderer.h"
#include "../support/render_compare.h"

namespace {
using render_compare::compareView;
using render_compare::Totals;

struct ViewSetting {
    int eye, ceiling;   // passed to updateViewOffsets
    int eyeAfter = 0;   // when nonzero, eye height set afterwards, as terrain following does
    int ceilingAfter = 0;
};

const ViewSetting viewSettings[] = {
    {-7, -7}, {-127, 113}, {187, -201}, {-128, 114}, {188, -202}, {-41, 27, 74, -37}, {-7, -7, 254, -127},
};

void setView(const ViewSetting& v) {
    eyeHeight = static_cast<int16_t>(v.eye);
    ceilingOffset = static_cast<int16_t>(v.ceiling);
    updateViewOffsets();
    if (v.eyeAfter != 0) {
        eyeHeight = static_cast<int16_t>(v.eyeAfter);
        ceilingOffset = static_cast<int16_t>(v.ceilingAfter);
    }
}

struct Place {
    int32_t x, y;
};

int32_t insideBounds(int32_t v) { return std::clamp(v, flightMin + 1, flightMax - 1); }

void compareOnWorld(double seed) {
    TestHost h;
    h.seed = seed;
    ASSERT_TRUE(startGame(h));

    std::vector<Place> places = {
        {327000, 327000},                           // start position
        {flightMin + 1, flightMin + 1},             // the four corners of the flight bounds
        {flightMin + 1, flightMax - 1},
        {flightMax - 1, flightMin + 1},
        {flightMax - 1, flightMax - 1},
        {12 * 65536 + 65535, 12 * 65536},           // on tile boundaries
        {flightMin + 1, 800000},
    };
    // A little behind each target, so that rays cross its square.
    for (int t = 0; t <= targetCount; ++t)
        places.push_back({insideBounds(targets[t].x + 12 * sinStep(300)), insideBounds(targets[t].y + 12 * cosStep(300))});
    const int headings[] = {0, 1799, 1800, 300, 450, 900, 1350, 1111};
    const int steps[] = {1, 2, 4};

    std::mt19937 random(static_cast<unsigned>(seed));
    Totals totals;
    int n = 0;
    for (const Place& p : places)
        for (int hd : headings)
            for (int step : steps) {
                const ViewSetting& v = viewSettings[n++ % std::size(viewSettings)];
                posX = p.x;
                posY = p.y;
                heading = static_cast<int16_t>(hd);
                detailStep = static_cast<int16_t>(step);
                setView(v);
                SCOPED_TRACE(::testing::Message() << "pos (" << p.x << ", " << p.y << ") heading " << hd << " step "
                                                  << step << " eye " << eyeHeight << " ceiling " << ceilingOffset);
                compareView(random, totals);
                if (totals.mismatches > 5) FAIL() << "stopping after repeated mismatches";
            }
    EXPECT_GT(totals.targetViews, 0) << "no view crossed a target square";
    setHost(nullptr);
}

TEST(RenderReference, MatchesThePlainMarchOnASeededWorld) { compareOnWorld(1.0); }

TEST(RenderReference, MatchesThePlainMarchOnAnotherSeed) { compareOnWorld(43210.5); }

// The two squares of a pair of targets overlap under the same rays.
TEST(RenderReference, MatchesWithOverlappingTargets) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    posX = 700000;
    posY = 700000;
    heading = 0;
    detailStep = 1;
    setView({-7, -7});
    targets[0] = Target{700000, 700000 - 60 * 1310, 0, 0};
    targets[1] = Target{700000 + 500, 700000 - 60 * 1310 + 400, 0, 0};
    targets[2] = Target{700000 - 3000, 700000 - 50 * 1310, 0, 0};
    std::mt19937 random(5);
    Totals totals;
    compareView(random, totals);
    EXPECT_EQ(totals.targetViews, 1);
    setHost(nullptr);
}

}  // namespace
