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

namespace {

struct ViewSetting {
    int eye, ceiling;   // passed to updateViewOffsets
    int eyeAfter = 0;   // when nonzero, eye height set afterwards, as terrain following does
    int ceilingAfter = 0;
};

const ViewSetting viewSettings[] = {
    {-7, -7}, {-127, 113}, {187, -201}, {-128, 114}, {188, -202}, {-41, 27, 74, -37}, {-7, -7, 254, -127},
};

struct Snapshot {
    std::vector<uint8_t> frame;
    TerrainSample sample;
    int16_t hit;
};

Snapshot take() {
    return Snapshot{std::vector<uint8_t>(frameBuffer, frameBuffer + screenBytes), lastSample, hitTarget};
}

bool sameSample(const TerrainSample& a, const TerrainSample& b) {
    return a.floorHeight == b.floorHeight && a.floorColour == b.floorColour && a.ceilingHeight == b.ceilingHeight &&
           a.ceilingColour == b.ceilingColour;
}

std::string describeSample(const TerrainSample& s) {
    std::ostringstream o;
    o << "{" << s.floorHeight << ", " << s.floorColour << ", " << s.ceilingHeight << ", " << s.ceilingColour << "}";
    return o.str();
}

// The painted runs renderView reported against the reference's per-pixel trace of what this
// render wrote: in a drawn column exactly the rows of the two runs, elsewhere nothing and the
// entries left alone. Empty when they agree.
std::string paintedRunsMismatch(const ReferenceRender& ref, int16_t untouchedEntry) {
    std::ostringstream o;
    for (int x = 0; x < screenWidth && o.tellp() == 0; ++x) {
        const int top = viewPaintedTop[x], bottom = viewPaintedBottom[x];
        if (ref.paintedTop[x] == ReferenceRender::notDrawn) {
            if (top != untouchedEntry || bottom != untouchedEntry) o << "column " << x << " not drawn but changed";
            for (int y = 0; y < screenHeight && o.tellp() == 0; ++y)
                if (ref.written[y * screenWidth + x]) o << "column " << x << " not drawn but row " << y << " written";
            continue;
        }
        if (top != ref.paintedTop[x] || bottom != ref.paintedBottom[x])
            o << "column " << x << ": runs 0.." << top << " and " << bottom << ".. instead of 0.." << ref.paintedTop[x]
              << " and " << ref.paintedBottom[x] << "..";
        if (top < 0 || top > viewBottom[x] || bottom < 0 || bottom > viewBottom[x] + 1)
            o << "column " << x << ": runs 0.." << top << " and " << bottom << ".. leave the view";
        for (int y = 0; y < screenHeight && o.tellp() == 0; ++y) {
            const bool inRuns = y <= top || (y >= bottom && y <= viewBottom[x]);
            if (inRuns != static_cast<bool>(ref.written[y * screenWidth + x]))
                o << "column " << x << " row " << y << (inRuns ? " in a run but not written" : " written outside the runs");
        }
    }
    return o.str();
}

struct Totals {
    int views = 0, targetViews = 0, mismatches = 0;
};

// Renders the current state both ways from the same starting frame buffer, sample and
// hitTarget, and compares everything the renderer writes.
void compareView(std::mt19937& random, Totals& totals) {
    std::vector<uint8_t> before(screenBytes);
    for (auto& b : before) b = static_cast<uint8_t>(random());
    const TerrainSample sampleBefore{static_cast<int16_t>(random() % 128), static_cast<int16_t>(random() % 256),
                                     static_cast<int16_t>(random() % 128), static_cast<int16_t>(random() % 256)};
    const int16_t hitBefore = 9;

    std::memcpy(frameBuffer, before.data(), screenBytes);
    lastSample = sampleBefore;
    hitTarget = hitBefore;
    const int16_t untouchedEntry = static_cast<int16_t>(-1000 - random() % 1000);
    std::fill(std::begin(viewPaintedTop), std::end(viewPaintedTop), untouchedEntry);
    std::fill(std::begin(viewPaintedBottom), std::end(viewPaintedBottom), untouchedEntry);
    renderView();
    const Snapshot real = take();

    std::memcpy(frameBuffer, before.data(), screenBytes);
    lastSample = sampleBefore;
    hitTarget = hitBefore;
    const ReferenceRender ref = referenceRenderView();
    const Snapshot expected = take();

    ++totals.views;
    if (expected.hit != hitBefore) ++totals.targetViews;
    EXPECT_EQ(ref.rowsOutsideView, 0);
    const std::string runs = paintedRunsMismatch(ref, untouchedEntry);

    int differing = 0, firstAt = -1;
    for (int i = 0; i < screenBytes; ++i)
        if (real.frame[i] != expected.frame[i]) {
            if (firstAt < 0) firstAt = i;
            ++differing;
        }
    const bool boxesAgree = [&] {
        for (int t = 0; t <= targetCount; ++t)
            if (boxMinX[t] != ref.boxMinX[t] || boxMaxX[t] != ref.boxMaxX[t] || boxMinY[t] != ref.boxMinY[t] ||
                boxMaxY[t] != ref.boxMaxY[t])
                return false;
        return true;
    }();
    if (differing > 0 || !sameSample(real.sample, expected.sample) || real.hit != expected.hit || !boxesAgree ||
        !runs.empty())
        ++totals.mismatches;
    EXPECT_EQ(differing, 0) << "first at column " << firstAt % screenWidth << " row " << firstAt / screenWidth
                            << ": " << int(real.frame[std::max(firstAt, 0)]) << " instead of "
                            << int(expected.frame[std::max(firstAt, 0)]);
    EXPECT_TRUE(sameSample(real.sample, expected.sample))
        << describeSample(real.sample) << " instead of " << describeSample(expected.sample);
    EXPECT_EQ(real.hit, expected.hit);
    EXPECT_TRUE(boxesAgree);
    EXPECT_EQ(runs, "");
}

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
