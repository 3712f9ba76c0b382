// renderView against the reference march from the same starting state: frame buffer,
// shared sample, hitTarget, target squares and the painted runs must all agree.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "reference_renderer.h"

namespace render_compare {
// Renders one view twice from the same starting state, first with renderView and then with the
// reference march, and reports each kind of difference through gtest expectations. Both renderers
// write the same global frame buffer, lastSample and hitTarget, so compareView loads the starting
// values before each run and copies the results out right after it. The painted runs and target
// squares need no such copy, because the reference keeps its own in the ReferenceRender it
// returns. Totals is passed in by the caller and adds up over many views.
struct Snapshot {
    std::vector<uint8_t> frame;
    TerrainSample sample;
    int16_t hit;
};

// Copies the globals, so it has to run after the render it is meant to record and before they are
// loaded again.
inline Snapshot take() {
    return Snapshot{std::vector<uint8_t>(frameBuffer, frameBuffer + screenBytes), lastSample, hitTarget};
}

inline bool sameSample(const TerrainSample& a, const TerrainSample& b) {
    return a.floorHeight == b.floorHeight && a.floorColour == b.floorColour && a.ceilingHeight == b.ceilingHeight &&
           a.ceilingColour == b.ceilingColour;
}

inline std::string describeSample(const TerrainSample& s) {
    std::ostringstream o;
    o << "{" << s.floorHeight << ", " << s.floorColour << ", " << s.ceilingHeight << ", " << s.ceilingColour << "}";
    return o.str();
}

// The painted runs renderView reported against the reference's per-pixel trace of what this
// render wrote: in a drawn column exactly the rows of the two runs, elsewhere nothing and the
// entries left alone. Empty when they agree.
inline std::string paintedRunsMismatch(const ReferenceRender& ref, int16_t untouchedEntry) {
    std::ostringstream o;
    // An empty stream doubles as the flag for no mismatch yet, so the scan stops after the first
    // bad column.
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
        // A bottom of viewBottom[x] + 1 is an empty floor run: with viewBottom 150 and no floor
        // painted, the run 151..150 holds no row. The top run has at least row 0, which the
        // reference writes in each drawn column.
        if (top < 0 || top > viewBottom[x] || bottom < 0 || bottom > viewBottom[x] + 1)
            o << "column " << x << ": runs 0.." << top << " and " << bottom << ".. leave the view";
        for (int y = 0; y < screenHeight && o.tellp() == 0; ++y) {
            // Where the gap was filled, top equals viewBottom[x], so the first half alone covers
            // the whole column.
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
inline void compareView(std::mt19937& random, Totals& totals) {
    std::vector<uint8_t> before(screenBytes);
    // Noise rather than one flat colour makes a pixel that only one renderer writes show up as a
    // difference, unless the noise happens to match.
    for (auto& b : before) b = static_cast<uint8_t>(random());
    const TerrainSample sampleBefore{static_cast<int16_t>(random() % 128), static_cast<int16_t>(random() % 256),
                                     static_cast<int16_t>(random() % 128), static_cast<int16_t>(random() % 256)};
    // Means no target seen: the reference stores only slots 0..targetCount, so 9 is unambiguous
    // while targetCount is below 9.
    const int16_t hitBefore = 9;

    std::memcpy(frameBuffer, before.data(), screenBytes);
    lastSample = sampleBefore;
    hitTarget = hitBefore;
    // Lies in -1999..-1000, which is no valid row, so an entry that renderView wrote cannot pass
    // for an untouched one.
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
    // Goes through the whole buffer, so pixels outside the view must be left alike too.
    for (int i = 0; i < screenBytes; ++i)
        if (real.frame[i] != expected.frame[i]) {
            if (firstAt < 0) firstAt = i;
            ++differing;
        }
    const bool boxesAgree = [&] {
        // The reference fills only the slots in play, 0..targetCount, so later slots are not
        // compared.
        for (int t = 0; t <= targetCount; ++t)
            if (boxMinX[t] != ref.boxMinX[t] || boxMaxX[t] != ref.boxMaxX[t] || boxMinY[t] != ref.boxMinY[t] ||
                boxMaxY[t] != ref.boxMaxY[t])
                return false;
        return true;
    }();
    // A view counts once here, however many of these checks disagree.
    if (differing > 0 || !sameSample(real.sample, expected.sample) || real.hit != expected.hit || !boxesAgree ||
        !runs.empty())
        ++totals.mismatches;
    // Turns the flat index back into a position: on a screen 320 wide, index 6420 is column 20 of
    // row 20.
    EXPECT_EQ(differing, 0) << "first at column " << firstAt % screenWidth << " row " << firstAt / screenWidth
                            << ": " << int(real.frame[std::max(firstAt, 0)]) << " instead of "
                            << int(expected.frame[std::max(firstAt, 0)]);
    EXPECT_TRUE(sameSample(real.sample, expected.sample))
        << describeSample(real.sample) << " instead of " << describeSample(expected.sample);
    EXPECT_EQ(real.hit, expected.hit);
    EXPECT_TRUE(boxesAgree);
    EXPECT_EQ(runs, "");
}

}  // namespace render_compare
