// The aim marker: it says "a shot now would hit" exactly when the game's gun would hit,
// and its cross sits on the centre pixel as the scaler shows it, never covering it.
#include "frontend/live/aim_marker.h"

#include <gtest/gtest.h>

#include "game/keys.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "../support/game_fixture.h"
#include "../support/play_helpers.h"

namespace {

bool overlaps(const MarkerBox& a, const MarkerBox& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}

MarkerBox grown(const MarkerBox& b, int by) { return {b.x - by, b.y - by, b.w + 2 * by, b.h + 2 * by}; }

// The game's own space key decides: the marker promised a hit exactly when one came.
TEST(AimMarker, PromisesAHitExactlyWhenTheGunHits) {
    struct Case {
        uint8_t centre;
        int16_t cooldown;
        Aim aim;
    };
    const Case cases[] = {
        {255, 0, Aim::onTarget}, {255, 1, Aim::reloading}, {255, 2, Aim::reloading},
        {254, 0, Aim::clear},    {0, 0, Aim::clear},       {254, 1, Aim::clear},
    };
    for (const Case& c : cases) {
        TestHost host;
        ASSERT_TRUE(startGame(host));
        frameBuffer[aimY * screenWidth + aimX] = c.centre;
        fireCooldown = c.cooldown;
        EXPECT_EQ(AimPredictor().aim(), c.aim) << int(c.centre) << " " << c.cooldown;
        EXPECT_EQ(aimFor(c.centre, c.cooldown), c.aim);
        const int16_t before = targetCount;
        handleKey(" ");
        EXPECT_EQ(targetCount != before, c.aim == Aim::onTarget) << int(c.centre) << " " << c.cooldown;
    }
}

// The picture is shown as a render starts, so the frame buffer then holds the render
// before; the next key is tested against the render being drawn. The predictor's pixel,
// taken as each render starts, is the one that render paints, frame after frame, with the
// craft turning and stepping, the detail changing, the screen cleared and shots fired,
// and with a target drifting through the centre.
TEST(AimPredictor, KnowsThePixelTheNextShotTests) {
    struct PredictingHost : WatchingHost {
        AimPredictor predictor;
        int frames = 0, agreed = 0, onTarget = 0, lagging = 0;  // renders
        uint8_t shownCentre = 0;
        void viewRenderStarts() override {
            predictor.renderStarts();
            shownCentre = frameBuffer[aimY * screenWidth + aimX];
        }
        void viewRendered() override {
            const uint8_t painted = frameBuffer[aimY * screenWidth + aimX];
            ++frames;
            agreed += predictor.centre() == painted;
            onTarget += painted == targetColour;
            lagging += shownCentre != painted;
        }
    } host;
    ASSERT_TRUE(startGame(host));
    ASSERT_TRUE(aimAt(0));
    const char* keys[] = {"4", "6", "8", "2", "s", "x", "c", " ", "+", "-", "m", "l", "a"};
    uint32_t r = 12345;
    for (int frame = 0; frame < 3000; ++frame) {
        r = r * 1103515245u + 12345u;
        // Mostly hold still near the target, now and then a key or a nudge of the stick.
        if (r % 7 == 0) keyboardPush(keys[(r >> 8) % std::size(keys)]);
        if (r % 11 == 0) pointerMoveTo(320 + static_cast<int>((r >> 12) % 41) - 20, 100 + static_cast<int>((r >> 20) % 15) - 7);
        if (frame % 500 == 0) {
            pointerMoveTo(320, 100);
            ASSERT_TRUE(aimAt(0));
        }
        if (playFrame()) break;
        if (host.waits) break;  // a crash: the end screen
    }
    EXPECT_GT(host.frames, 100);
    EXPECT_EQ(host.agreed, host.frames);
    EXPECT_GT(host.onTarget, 0) << "no frame showed a target at the centre";
    EXPECT_GT(host.lagging, 0) << "the frame buffer never lagged: nothing was tested";
}

// The pixel box is what the nearest-neighbour scaler shows as picture pixel (160, 100),
// and nothing the marker draws covers it, at the sizes players use and at awkward ones.
TEST(AimMarker, FramesTheCentrePixelWithoutCoveringIt) {
    const ViewRect views[] = {{0, 0, 320, 200}, {0, 0, 320, 240}, {160, 0, 960, 720},
                              {0, 32, 1280, 960}, {7, 3, 333, 250}, {0, 0, 3840, 2880}};
    for (const ViewRect& v : views)
        for (Aim aim : {Aim::clear, Aim::onTarget, Aim::reloading}) {
            const AimMarkerShape m = aimMarker(aim, v);
            const MarkerBox& p = m.pixel;
            for (int ox = 0; ox < v.w; ++ox)
                EXPECT_EQ(ox * screenWidth / v.w == aimX, v.x + ox >= p.x && v.x + ox < p.x + p.w) << v.w << " " << ox;
            for (int oy = 0; oy < v.h; ++oy)
                EXPECT_EQ(oy * screenHeight / v.h == aimY, v.y + oy >= p.y && v.y + oy < p.y + p.h) << v.h << " " << oy;
            ASSERT_GT(m.lineWidth, 0);
            for (const MarkerBox& arm : m.arms) {
                EXPECT_FALSE(overlaps(grown(arm, m.lineWidth), p)) << v.w;
                EXPECT_GE(arm.x - m.lineWidth, v.x);
                EXPECT_LE(arm.x + arm.w + m.lineWidth, v.x + v.w);
            }
            EXPECT_EQ(m.frame.w > 0, aim != Aim::clear);
            if (m.frame.w > 0) {
                // The outline's inside edge keeps off the pixel, and the arms start outside it.
                EXPECT_LT(m.frame.x + m.lineWidth, p.x);
                EXPECT_GT(m.frame.x + m.frame.w - m.lineWidth, p.x + p.w);
                EXPECT_LT(m.frame.y + m.lineWidth, p.y);
                EXPECT_GT(m.frame.y + m.frame.h - m.lineWidth, p.y + p.h);
                EXPECT_FALSE(overlaps(m.arms[1], m.frame));
                EXPECT_FALSE(overlaps(m.arms[3], m.frame));
            }
        }
}

// On target the marker changes in more than colour: bigger, opaque, framed.
TEST(AimMarker, OnTargetShowsPlainly) {
    const ViewRect v{0, 0, 960, 720};
    const AimMarkerShape idle = aimMarker(Aim::clear, v), hit = aimMarker(Aim::onTarget, v),
                         wait = aimMarker(Aim::reloading, v);
    EXPECT_GT(hit.arms[0].w, idle.arms[0].w);
    EXPECT_GT(hit.lineWidth, idle.lineWidth);
    EXPECT_EQ(hit.colour.a, 255);
    EXPECT_LT(idle.colour.a, 255);
    EXPECT_TRUE(hit.colour.r != wait.colour.r || hit.colour.g != wait.colour.g || hit.colour.b != wait.colour.b);
    EXPECT_EQ(aimMarker(Aim::onTarget, ViewRect{}).lineWidth, 0);
}

}  // namespace
