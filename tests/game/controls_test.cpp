// Mouse flight: turning from the horizontal offset, moving from the vertical one, and the
// all-or-nothing flight bounds.
#include "game/controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "game/frame_loop.h"
#include "game/variables.h"
#include "platform/pointer.h"
#include "world/tables.h"
#include "../support/game_fixture.h"

namespace {

class Steering : public ::testing::Test {
protected:
    TestHost host;
    void SetUp() override { ASSERT_TRUE(startGame(host)); }

    void steer(int x, int y) {
        pointerMoveTo(x, y);
        steerWithMouse();
    }
    void place(int32_t x, int32_t y, int h) {
        posX = x;
        posY = y;
        heading = static_cast<int16_t>(h);
    }
};

// pos + sign * step * speed rounded to the nearest integer, halves to even, worked out in
// integers: the float speed is an exact binary fraction mant / 2^k.
int32_t exactCandidate(int32_t pos, int sign, int step, float speed) {
    int exponent = 0;
    const double fraction = std::frexp(static_cast<double>(speed), &exponent);
    const int64_t mant = static_cast<int64_t>(std::ldexp(fraction, 24));
    const int shift = 24 - exponent;
    const int64_t den = int64_t{1} << shift;
    const int64_t num = static_cast<int64_t>(pos) * den + sign * static_cast<int64_t>(step) * mant;
    int64_t q = num / den, r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
    return static_cast<int32_t>(q);
}

bool inBounds(int64_t v) { return v > 131000 && v < 1507000; }

struct TurnCase {
    int heading, mouseX, turnRate, newHeading;
};

TEST_F(Steering, TurnRateRoundsHalvesToEvenAndHasADeadZone) {
    const TurnCase cases[] = {
        {850, 0, -16, 866},   {850, 250, -4, 854},  {850, 270, -2, 852},  {850, 290, -2, 852},
        {850, 291, -1, 850},  {850, 309, -1, 850},  {850, 310, 0, 850},   {850, 330, 0, 850},
        {850, 349, 1, 850},   {850, 350, 2, 848},   {850, 370, 2, 848},   {850, 390, 4, 846},
        {850, 630, 16, 834},
        // Past the range set at start-up the pointer stops at 630: never more than 16 a frame.
        {850, 639, 16, 834},
        // Wrapping through 0 both ways.
        {1799, 290, -2, 1},   {1784, 0, -16, 0},    {0, 630, 16, 1784},   {1, 350, 2, 1799},
    };
    for (const TurnCase& c : cases) {
        place(327000, 327000, c.heading);
        steer(c.mouseX, 100);
        EXPECT_EQ(turnRate, c.turnRate) << "mouseX " << c.mouseX;
        EXPECT_EQ(heading, c.newHeading) << "heading " << c.heading << ", mouseX " << c.mouseX;
        EXPECT_EQ(posX, 327000);
        EXPECT_EQ(posY, 327000);
    }
}

TEST_F(Steering, EveryPointerRowGivesTheRoundedQuotientSpeed) {
    for (int y = 0; y <= 199; ++y) {
        place(327001, 326999, 850);
        steer(320, y);
        const int input = y - 100;
        EXPECT_EQ(speedInput, input);
        if (input >= -5 && input <= 5) {  // dead zone 95..105
            EXPECT_EQ(posX, 327001) << "mouseY " << y;
            EXPECT_EQ(posY, 326999) << "mouseY " << y;
            continue;
        }
        // |input| / 40 correctly rounded to single precision.
        const float s = static_cast<float>(std::abs(input)) / 40.0f;
        const int sign = input < 0 ? -1 : 1;
        EXPECT_EQ(speed, s) << "mouseY " << y;
        EXPECT_EQ(posX, exactCandidate(327001, sign, sinStep(850), s)) << "mouseY " << y;
        EXPECT_EQ(posY, exactCandidate(326999, sign, cosStep(850), s)) << "mouseY " << y;
    }
}

struct MoveCase {
    int32_t x, y;
    int heading, mouseX, mouseY;
    int newHeading;  // after this frame's turn: the movement uses it
};

TEST_F(Steering, MovesByTheExactlyRoundedStepOfTheTurnedHeading) {
    const MoveCase cases[] = {
        {327000, 327000, 850, 320, 94, 850},   // slowest forward, 0.15
        {327000, 327000, 850, 320, 106, 850},  // slowest backward, 0.15
        {327001, 327000, 850, 320, 80, 850},   // 0.5: x lands on a half, odd position
        {327000, 327000, 850, 320, 80, 850},   // same half, even position
        {327000, 327001, 850, 320, 90, 850},   // 0.25: y lands on a half
        {327000, 327000, 850, 320, 0, 850},    // fastest forward, 2.5
        {327000, 327000, 850, 320, 199, 850},  // fastest backward, 2.475
        {327000, 327000, 850, 0, 94, 866},     // turn left 16, then move
        {327000, 327000, 850, 630, 0, 834},    // turn right 16, then move
        {500001, 499999, 13, 320, 120, 13},    // both steps odd at 0.5: halves on both axes
        {500000, 500000, 0, 320, 60, 0},       // straight along -y
        {500000, 500000, 450, 320, 140, 450},  // straight along +x backward
    };
    for (const MoveCase& c : cases) {
        place(c.x, c.y, c.heading);
        steer(c.mouseX, c.mouseY);
        ASSERT_EQ(heading, c.newHeading);
        const int input = c.mouseY - 100;
        const float expectSpeed = static_cast<float>(std::abs(input)) / 40.0f;
        const int sign = input < 0 ? -1 : 1;
        const int32_t ex = exactCandidate(c.x, sign, sinStep(c.newHeading), expectSpeed);
        const int32_t ey = exactCandidate(c.y, sign, cosStep(c.newHeading), expectSpeed);
        EXPECT_EQ(speed, expectSpeed) << "mouseY " << c.mouseY;
        EXPECT_EQ(candidateX, ex) << "case heading " << c.heading << " mouse " << c.mouseX << "," << c.mouseY;
        EXPECT_EQ(candidateY, ey) << "case heading " << c.heading << " mouse " << c.mouseX << "," << c.mouseY;
        EXPECT_EQ(posX, ex);
        EXPECT_EQ(posY, ey);
    }
    // The extremes the controls can reach.
    place(327000, 327000, 850);
    steer(320, 94);
    EXPECT_EQ(speed, 0.15f);
    steer(320, 0);
    EXPECT_EQ(speed, 2.5f);
    steer(320, 199);
    EXPECT_EQ(speed, 2.475f);
}

// A hand-checked case, so the exact helper above is not the only witness.
TEST_F(Steering, HalfUnitStepsRoundToTheEvenNeighbour) {
    // heading 850: sinStep 227, cosStep -1290 (checked first, the rest depends on it).
    ASSERT_EQ(sinStep(850), 227);
    ASSERT_EQ(cosStep(850), -1290);
    place(327001, 327001, 850);
    steer(320, 80);  // speed 0.5: x 327001 - 113.5, y 327001 + 645
    EXPECT_EQ(posX, 326888);
    EXPECT_EQ(posY, 327646);
    place(327000, 327001, 850);
    steer(320, 90);  // speed 0.25: x 327000 - 56.75, y 327001 + 322.5
    EXPECT_EQ(posX, 326943);
    EXPECT_EQ(posY, 327324);
}

TEST_F(Steering, BoundsAreStrictAndAllOrNothing) {
    // Each start lies where this frame's candidate meets or crosses a bound on one axis only.
    const MoveCase cases[] = {
        {131114, 500000, 850, 320, 80, 850},    // x 131000.5 rounds to 131000: refused
        {131115, 500000, 850, 320, 80, 850},    // x 131001.5 rounds to 131002: allowed
        {131500, 500000, 850, 320, 0, 850},     // x below, y fine: neither moves
        {500000, 1503775, 850, 320, 0, 850},    // y lands on 1507000: refused
        {500000, 1503774, 850, 320, 0, 850},    // y 1506999: allowed
        {1506000, 500000, 450, 320, 199, 450},  // backward past the upper x bound
        {500000, 131100, 0, 320, 0, 0},         // forward along -y past the lower bound
    };
    for (const MoveCase& c : cases) {
        place(c.x, c.y, c.heading);
        steer(c.mouseX, c.mouseY);
        const int input = c.mouseY - 100;
        const float s = static_cast<float>(std::abs(input)) / 40.0f;
        const int sign = input < 0 ? -1 : 1;
        const int32_t ex = exactCandidate(c.x, sign, sinStep(c.newHeading), s);
        const int32_t ey = exactCandidate(c.y, sign, cosStep(c.newHeading), s);
        const bool allowed = inBounds(ex) && inBounds(ey);
        EXPECT_EQ(posX, allowed ? ex : c.x) << "start " << c.x << ", " << c.y;
        EXPECT_EQ(posY, allowed ? ey : c.y) << "start " << c.x << ", " << c.y;
    }
    // The two that hinge on rounding, spelled out.
    place(131114, 500000, 850);
    steer(320, 80);
    EXPECT_EQ(candidateX, 131000);
    EXPECT_EQ(posX, 131114);
    EXPECT_EQ(posY, 500000);
    place(131115, 500000, 850);
    steer(320, 80);
    EXPECT_EQ(posX, 131002);
    EXPECT_EQ(posY, 500645);
}

TEST_F(Steering, TryMoveRefusesTheBoundsThemselves) {
    struct Case {
        int32_t x, y;
        bool allowed;
    };
    const Case cases[] = {
        {131000, 500000, false},  {131001, 500000, true},   {1507000, 500000, false}, {1506999, 500000, true},
        {500000, 131000, false},  {500000, 131001, true},   {500000, 1507000, false}, {500000, 1506999, true},
        {-500000, 500000, false}, {500000, 2000000, false}, {131001, 1506999, true},  {131000, 1507000, false},
    };
    for (const Case& c : cases) {
        posX = 400000;
        posY = 400000;
        tryMove(c.x, c.y);
        EXPECT_EQ(posX, c.allowed ? c.x : 400000) << c.x << ", " << c.y;
        EXPECT_EQ(posY, c.allowed ? c.y : 400000) << c.x << ", " << c.y;
    }
}

TEST_F(Steering, ButtonsBecomeFlags) {
    struct Case {
        int bits;
        int16_t left, right;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, -1, 0}, Case{2, 0, -1}, Case{3, -1, -1}}) {
        pointerSetButtons(c.bits);
        steer(320, 100);
        EXPECT_EQ(leftButton, c.left) << "buttons " << c.bits;
        EXPECT_EQ(rightButton, c.right) << "buttons " << c.bits;
        EXPECT_EQ(mouseX, 320);
        EXPECT_EQ(mouseY, 100);
    }
}

TEST_F(Steering, FramesRestAtStartThenFollowThePointer) {
    for (int i = 0; i < 3; ++i) {
        beginFrame();
        ASSERT_FALSE(runFrame());
    }
    EXPECT_EQ(posX, 327000);
    EXPECT_EQ(posY, 327000);
    EXPECT_EQ(heading, 850);

    pointerMoveTo(290, 94);  // turn left 2, then forward at 0.15 along heading 852
    beginFrame();
    ASSERT_FALSE(runFrame());
    EXPECT_EQ(heading, 852);
    EXPECT_EQ(posX, exactCandidate(327000, -1, sinStep(852), 0.15f));
    EXPECT_EQ(posY, exactCandidate(327000, -1, cosStep(852), 0.15f));
}

}  // namespace
