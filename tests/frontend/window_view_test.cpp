// The window's arithmetic: where the picture goes, how it is enlarged, the default window
// size, and the frame pacing, all without a window or a clock.
#include <gtest/gtest.h>

#include "frontend/live/frame_pacer.h"
#include "frontend/live/view_fit.h"

namespace {

TEST(WindowView, LetterboxKeepsFourToThreeCentred) {
    const struct {
        int w, h;
        ViewRect expected;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},       // exact
        {1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
        {800, 1000, {0, 200, 800, 600}},     // bars above and below
        {1001, 700, {34, 0, 933, 700}},      // 933.33 rounds down
        {1000, 751, {0, 0, 1000, 750}},      // 750 exactly
        {1000, 749, {0, 0, 999, 749}},       // 998.67 rounds up
        {1, 1, {0, 0, 1, 1}},
        {0, 600, {}},
        {800, 0, {}},
    };
    for (const auto& c : cases) {
        const ViewRect r = letterbox(c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.expected.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.expected.h) << c.w << "x" << c.h;
        EXPECT_LE(r.x + r.w, c.w);
        EXPECT_LE(r.y + r.h, c.h);
    }
}

TEST(WindowView, SharpStepUsesTheLargestWholeFactorsThatFit) {
    const struct {
        int w, h, maxW, maxH, kx, ky;
    } cases[] = {
        {960, 720, 0, 0, 3, 3},     // then 600 -> 720 rows by linear filtering
        {1440, 1080, 0, 0, 4, 5},
        {320, 240, 0, 0, 1, 1},
        {319, 239, 0, 0, 1, 1},     // smaller than the picture: never below 1
        {100, 75, 0, 0, 1, 1},
        {5120, 3840, 4096, 4096, 12, 19},  // kept within the largest texture
        {5120, 3840, 100, 100, 1, 1},
    };
    for (const auto& c : cases) {
        const Prescale p = prescaleFor(ViewRect{0, 0, c.w, c.h}, c.maxW, c.maxH);
        EXPECT_EQ(p.kx, c.kx) << c.w << "x" << c.h;
        EXPECT_EQ(p.ky, c.ky) << c.w << "x" << c.h;
    }
}

TEST(WindowView, DefaultScaleIsTheLargestMultipleWithinNinetyPercent) {
    const struct {
        int w, h, scale;
    } cases[] = {
        {1920, 1050, 3},  // 960 x 720; 4 would need 1067 rows
        {1920, 1080, 4},  // 0.9 * 1080 = 972 >= 960 rows
        {2560, 1400, 5},
        {3840, 2110, 7},
        {1366, 738, 2},
        {1280, 800, 3},   // 720 <= 720 rows exactly
        {1280, 799, 2},
        {640, 480, 1},
        {200, 100, 1},    // never below 1
    };
    for (const auto& c : cases) EXPECT_EQ(defaultScale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

TEST(WindowView, AnAskedScaleIsKeptWhereItFitsAndCutToTheDesktopWhereNot) {
    const struct {
        int asked, w, h, scale;
    } cases[] = {
        {5, 1280, 1024, 4},  // 1600 x 1200 is off the screen; 1280 x 960 fits
        {4, 1280, 1024, 4},
        {5, 1280, 984, 4},   // a task bar's rows taken
        {4, 1280, 959, 3},
        {3, 1920, 1080, 3},  // smaller than the default is the player's to ask
        {2, 800, 600, 2},
        {5, 800, 600, 2},
        {3, 200, 100, 1},    // never below 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittingScale(c.asked, c.w, c.h), c.scale) << c.asked << " on " << c.w << "x" << c.h;
}

constexpr int64_t ms = 1000000;

TEST(WindowPacing, FramesFollowTheDeadlinesWithoutDrift) {
    FramePacer p(30);
    EXPECT_EQ(p.wakeTime(0), 0) << "the first frame anchors and goes at once";
    int64_t now = 5 * ms;
    for (int64_t k = 1; k <= 90; ++k) {
        const int64_t wake = p.wakeTime(now);
        // k/30 s after the anchor, in whole nanoseconds: 3 s after 90 frames exactly.
        EXPECT_EQ(wake, k * 1000000000 / 30) << k;
        now = wake + 5 * ms;  // the frame takes 5 ms of work
    }
}

TEST(WindowPacing, ASlightlyLateFrameCatchesUpALateOneReanchors) {
    FramePacer p(50);  // 20 ms
    p.wakeTime(0);
    EXPECT_EQ(p.wakeTime(25 * ms), 25 * ms) << "5 ms late: at once";
    EXPECT_EQ(p.wakeTime(26 * ms), 40 * ms) << "and the next deadline is unchanged";
    EXPECT_EQ(p.wakeTime(101 * ms), 101 * ms) << "more than a frame late (due at 60): at once";
    EXPECT_EQ(p.wakeTime(102 * ms), 121 * ms) << "re-anchored: no burst of the missed frames";
    EXPECT_EQ(p.wakeTime(130 * ms), 141 * ms);
    EXPECT_EQ(p.wakeTime(181 * ms), 181 * ms) << "exactly one period late (due at 161) still catches up";
    EXPECT_EQ(p.wakeTime(185 * ms), 185 * ms);
    EXPECT_EQ(p.wakeTime(190 * ms), 201 * ms);
}

TEST(WindowPacing, UncappedNeverWaitsAndResetAnchorsAgain) {
    FramePacer uncapped(0);
    for (int64_t t : {0LL, 1LL, 1LL, 50LL}) EXPECT_EQ(uncapped.wakeTime(t), t);

    FramePacer p(10);
    p.wakeTime(0);
    EXPECT_EQ(p.wakeTime(1 * ms), 100 * ms);
    p.reset();
    EXPECT_EQ(p.wakeTime(150 * ms), 150 * ms);
    EXPECT_EQ(p.wakeTime(151 * ms), 250 * ms);
}

}  // namespace
