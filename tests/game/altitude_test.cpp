// Altitude steps, their limits and warnings, terrain following, and the view-offset tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/frame_loop.h"
#include "game/variables.h"
#include "platform/pointer.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "../support/game_fixture.h"

namespace {

const std::string groundWarning = "Warning: Ground Contact";
const std::string radarWarning = "Warning: Radar Detection";

struct Tables {
    std::vector<int16_t> floor, ceiling;
    bool operator==(const Tables&) const = default;
};

Tables tables() {
    return Tables{std::vector<int16_t>(std::begin(floorBias) + 1, std::end(floorBias)),
                  std::vector<int16_t>(std::begin(ceilingBias) + 1, std::end(ceilingBias))};
}

// The altitude code on its own, with the start-up view values.
class AltitudeTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameState();
        eyeHeight = -7;
        ceilingOffset = -7;
        updateViewOffsets();
    }
    static void set(int eye, int ceiling) {
        eyeHeight = static_cast<int16_t>(eye);
        ceilingOffset = static_cast<int16_t>(ceiling);
    }
};

struct OffsetCase {
    int eye, ceiling, index, floor, ceilingExpected;
};

class AltitudeOffsets : public AltitudeTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(AltitudeOffsets, TablesFollowTheFormulas) {
    const OffsetCase& c = GetParam();
    set(c.eye, c.ceiling);
    updateViewOffsets();
    EXPECT_EQ(floorBias[c.index], c.floor);
    EXPECT_EQ(ceilingBias[c.index], c.ceilingExpected);
}

// Negative numerators show that the division truncates toward zero: -4128 \ 5 = -825,
// -4128 \ 210 = -19, -8864 \ 131 = -67.
INSTANTIATE_TEST_SUITE_P(Values, AltitudeOffsets,
                         ::testing::Values(OffsetCase{-7, -7, 131, 117, -83}, OffsetCase{-7, -7, 210, 106, -94},
                                           OffsetCase{-127, -5, 131, 59, -82}, OffsetCase{-127, -5, 210, 71, -93},
                                           OffsetCase{187, -7, 131, 211, -83}, OffsetCase{187, -7, 210, 166, -94},
                                           OffsetCase{-127, -7, 5, -735, 600}, OffsetCase{-7, -7, 1, 3642, 3442},
                                           OffsetCase{187, -201, 131, 211, -177}));

// From start-up, every descend moves both parameters by 2 in opposite directions and
// recomputes the tables; the 61st is refused.
TEST(Altitude, SixtyStepsDownFromStartUpThenGroundWarning) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    ASSERT_EQ(eyeHeight, -7);
    ASSERT_EQ(ceilingOffset, -7);
    for (int i = 1; i <= 60; ++i) {
        descend();
        ASSERT_EQ(eyeHeight, -7 - 2 * i);
        ASSERT_EQ(ceilingOffset + eyeHeight, -14);
        ASSERT_EQ(messageTimer, 0) << "step " << i;
    }
    EXPECT_EQ(eyeHeight, -127);
    EXPECT_EQ(floorBias[131], 59);
    EXPECT_EQ(floorBias[5], -735);
    const Tables atLimit = tables();
    descend();
    EXPECT_EQ(eyeHeight, -127);
    EXPECT_EQ(ceilingOffset, 113);
    EXPECT_EQ(messageText, groundWarning);
    EXPECT_EQ(messageTimer, 10);
    EXPECT_TRUE(tables() == atLimit);
    setHost(nullptr);
}

TEST(Altitude, NinetySevenStepsUpFromStartUpThenRadarWarning) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    for (int i = 1; i <= 97; ++i) {
        climb();
        ASSERT_EQ(eyeHeight, -7 + 2 * i);
        ASSERT_EQ(ceilingOffset + eyeHeight, -14);
        ASSERT_EQ(messageTimer, 0) << "step " << i;
    }
    EXPECT_EQ(eyeHeight, 187);
    EXPECT_EQ(floorBias[131], 211);
    EXPECT_EQ(floorBias[210], 166);
    const Tables atLimit = tables();
    climb();
    EXPECT_EQ(eyeHeight, 187);
    EXPECT_EQ(ceilingOffset, -201);
    EXPECT_EQ(messageText, radarWarning);
    EXPECT_EQ(messageTimer, 10);
    EXPECT_TRUE(tables() == atLimit);
    setHost(nullptr);
}

struct LimitCase {
    int eye;
    bool down;
    int expectedEye;  // equal to eye when the step is refused
};

class AltitudeLimits : public AltitudeTest, public ::testing::WithParamInterface<LimitCase> {};

// Both limits are tested before the step: odd heights stop at -127 and 187, even ones
// (left by terrain following) at -128 and 188.
TEST_P(AltitudeLimits, StepIsTakenOnlyInsideTheLimits) {
    const LimitCase& c = GetParam();
    set(c.eye, -14 - c.eye);
    updateViewOffsets();
    const Tables before = tables();
    if (c.down)
        descend();
    else
        climb();
    EXPECT_EQ(eyeHeight, c.expectedEye);
    EXPECT_EQ(ceilingOffset, -14 - c.expectedEye);
    const bool refused = c.expectedEye == c.eye;
    if (refused) {
        EXPECT_EQ(messageText, c.down ? groundWarning : radarWarning);
        EXPECT_EQ(messageTimer, 10);
        EXPECT_TRUE(tables() == before);
    } else {
        EXPECT_EQ(messageTimer, 0);
        EXPECT_EQ(floorBias[1], (64 * c.expectedEye + 4000) + 90);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, AltitudeLimits,
                         ::testing::Values(LimitCase{-125, true, -127}, LimitCase{-127, true, -127},
                                           LimitCase{-126, true, -128}, LimitCase{-128, true, -128},
                                           LimitCase{185, false, 187}, LimitCase{187, false, 187},
                                           LimitCase{186, false, 188}, LimitCase{188, false, 188},
                                           LimitCase{254, false, 254}, LimitCase{254, true, 252},
                                           LimitCase{-127, false, -125}, LimitCase{187, true, 185}));

// Both buttons in one frame run descend, then climb, each with its own test.
TEST_F(AltitudeTest, DescendThenClimbAtTheLowerLimit) {
    set(-127, 113);
    descend();
    climb();
    EXPECT_EQ(eyeHeight, -125);
    EXPECT_EQ(messageText, groundWarning);
}

TEST(Altitude, BothButtonsInOneFrameKeepTheHeight) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    const Tables before = tables();
    pointerSetButtons(3);
    beginFrame();
    runFrame();
    pointerSetButtons(0);
    EXPECT_EQ(leftButton, -1);
    EXPECT_EQ(rightButton, -1);
    EXPECT_EQ(eyeHeight, -7);
    EXPECT_EQ(ceilingOffset, -7);
    EXPECT_TRUE(messageText.empty());
    EXPECT_TRUE(tables() == before);
    setHost(nullptr);
}

TEST_F(AltitudeTest, TerrainFollowingMovesTheViewValuesButNotTheTables) {
    const Tables before = tables();
    followTerrain(30);  // switched off: nothing happens
    EXPECT_EQ(eyeHeight, -7);
    EXPECT_EQ(ceilingOffset, -7);

    autoAltitude = 1;
    followTerrain(30);
    EXPECT_EQ(eyeHeight, 60);
    EXPECT_EQ(ceilingOffset, -30);
    EXPECT_TRUE(tables() == before);

    // Every step is refused while following, whatever the height.
    descend();
    EXPECT_EQ(messageText, groundWarning);
    messageText.clear();
    messageTimer = 0;
    climb();
    EXPECT_EQ(messageText, radarWarning);
    EXPECT_EQ(messageTimer, 10);
    EXPECT_EQ(eyeHeight, 60);
    EXPECT_EQ(ceilingOffset, -30);
    EXPECT_TRUE(tables() == before);

    // Switched off again, the next step starts from what following left.
    autoAltitude = 0;
    descend();
    EXPECT_EQ(eyeHeight, 58);
    EXPECT_EQ(ceilingOffset, -28);
    EXPECT_EQ(floorBias[1], 64 * 58 + 4000 + 90);
    EXPECT_EQ(ceilingBias[1], 64 * -28 + 4000 - 110);
}

// In the game, terrain following runs in the frame's terrain test with the floor height
// sampled ahead of the craft, and leaves the tables of the last altitude step.
TEST(Altitude, TerrainFollowingInAFrame) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    autoAltitude = 1;
    const Tables before = tables();
    beginFrame();
    runFrame();
    const int floorAhead = lastSample.floorHeight;
    EXPECT_EQ(eyeHeight, 2 * floorAhead);
    EXPECT_EQ(ceilingOffset, -floorAhead);
    EXPECT_TRUE(tables() == before);
    setHost(nullptr);
}

}  // namespace
