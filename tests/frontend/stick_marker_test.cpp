// The stick marker's geometry: its bands are the game's own dead zones, the dot follows the
// stick inside the frame, and the marker scales with the view.
#include "frontend/live/stick_marker.h"

#include <gtest/gtest.h>

#include "game/controls.h"
#include "game/variables.h"
#include "platform/pointer.h"
#include "../support/game_fixture.h"

namespace {

// The bands agree with what the game does with the position, tried on every position.
TEST(StickMarker, TheBandsAreWhereTheGameNeitherTurnsNorMoves) {
    TestHost host;
    ASSERT_TRUE(startGame(host));
    for (int x = 0; x <= 630; ++x) {
        posX = posY = 800000;
        heading = 900;
        pointerMoveTo(x, 100);
        steerWithMouse();
        EXPECT_EQ(heading != 900, stickTurns(x)) << x;
        EXPECT_EQ(x >= turnRestMinX && x <= turnRestMaxX, !stickTurns(x)) << x;
    }
    for (int y = 0; y <= 199; ++y) {
        posX = posY = 800000;
        heading = 900;
        pointerMoveTo(320, y);
        steerWithMouse();
        EXPECT_EQ(posX != 800000 || posY != 800000, stickMoves(y)) << y;
        EXPECT_EQ(y >= speedRestMinY && y <= speedRestMaxY, !stickMoves(y)) << y;
    }
}

TEST(StickMarker, SitsInTheViewsCornerAndScalesWithIt) {
    const ViewRect view{40, 0, 960, 720};
    const StickMarkerShape m = stickMarker(320, 100, view);
    EXPECT_EQ(m.frame.x, 40 + 12);
    EXPECT_EQ(m.frame.y, 12);
    EXPECT_EQ(m.frame.w, 120);
    EXPECT_EQ(m.frame.h, 120);
    // The rest position is the middle of the bands, and the dot sits on it.
    EXPECT_GE(m.centreX, m.turnRest.x);
    EXPECT_LT(m.centreX, m.turnRest.x + m.turnRest.w);
    EXPECT_GE(m.centreY, m.speedRest.y);
    EXPECT_LT(m.centreY, m.speedRest.y + m.speedRest.h);
    EXPECT_EQ(m.stick.x + m.stick.w / 2, m.centreX);
    EXPECT_EQ(m.stick.y + m.stick.h / 2, m.centreY);
    EXPECT_FALSE(m.turning);
    EXPECT_FALSE(m.moving);
    // The turn band is 59 of 631 positions wide, the speed band 11 of 200.
    EXPECT_NEAR(m.turnRest.w, 120.0 * 59 / 631, 1.5);
    EXPECT_NEAR(m.speedRest.h, 120.0 * 11 / 200, 1.5);

    // A small window still gets a marker of 24 pixels; one too small for it gets none.
    EXPECT_EQ(stickMarker(320, 100, ViewRect{0, 0, 160, 120}).frame.w, 24);
    EXPECT_EQ(stickMarker(320, 100, ViewRect{0, 0, 20, 15}).frame.w, 0);
    EXPECT_EQ(stickMarker(320, 100, ViewRect{}).frame.w, 0);
}

TEST(StickMarker, TheDotFollowsTheStickAndStaysInsideTheFrame) {
    const ViewRect view{0, 0, 640, 480};
    const struct {
        int x, y;
        bool turning, moving;
    } cases[] = {{0, 0, true, true},     {630, 199, true, true}, {291, 95, false, false},
                 {290, 105, true, false}, {350, 94, true, true}, {349, 106, false, true}};
    for (const auto& c : cases) {
        const StickMarkerShape m = stickMarker(c.x, c.y, view);
        EXPECT_EQ(m.turning, c.turning) << c.x << "," << c.y;
        EXPECT_EQ(m.moving, c.moving) << c.x << "," << c.y;
        EXPECT_GE(m.stick.x, m.frame.x);
        EXPECT_GE(m.stick.y, m.frame.y);
        EXPECT_LE(m.stick.x + m.stick.w, m.frame.x + m.frame.w);
        EXPECT_LE(m.stick.y + m.stick.h, m.frame.y + m.frame.h);
    }
    // Left of centre is left in the marker, forward (small y) is up.
    const StickMarkerShape left = stickMarker(100, 30, view), right = stickMarker(500, 170, view);
    EXPECT_LT(left.stick.x, right.stick.x);
    EXPECT_LT(left.stick.y, right.stick.y);
    // Positions past the ranges (a driver set wider) stay on the frame's edge.
    EXPECT_EQ(stickMarker(-50, 100, view).stick.x, stickMarker(0, 100, view).stick.x);
}

}  // namespace
