// The pad as the game's pointer: the stick's dead zone and its reach to the driver's
// limits, the buttons' actions, and the pad beside the mouse in the live input.
#include "frontend/live/gamepad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontend/live/live_input.h"
#include "game/controls.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"

namespace {

TEST(GamepadStick, RestsAtCentreReachesTheLimitsAndGrowsFromTheDeadZone) {
    const PadChoices choices;  // dead zone 0.12
    const int edge = 3932;     // 0.12 of the travel, rounded down: still inside
    const struct {
        int rawX, rawY;
        int x, y;
    } cases[] = {
        {0, 0, 320, 100},
        {edge, -edge, 320, 100},          // dead zone on both axes
        {-32768, 0, 0, 100},               // full left: the range's left edge
        {32767, 0, 630, 100},              // full right
        {0, -32768, 320, 0},               // stick up: full speed forward
        {0, 32767, 320, 199},              // stick down: full speed back
        {32767, -32768, 630, 0},           // a corner is full on both
        {16384, 0, 320 + 134, 100},        // (16384 / 32767 - 0.12) / 0.88 of 310 is 133.9
        {0, 16384, 320, 100 + 43},         // ... of 99 is 42.75
    };
    for (const auto& c : cases) {
        const StickPosition p = stickPosition(c.rawX, c.rawY, choices);
        EXPECT_EQ(p.x, c.x) << c.rawX << "," << c.rawY;
        EXPECT_EQ(p.y, c.y) << c.rawX << "," << c.rawY;
    }
    // Just past the dead zone the stick moves the position by a step, not a jump.
    EXPECT_EQ(stickPosition(4200, 0, choices).x, 323);
    // The driver's own ranges bound it, whatever they are.
    const StickPosition narrow = stickPosition(-32768, 32767, choices, DriverRange{100, 500, 50, 150});
    EXPECT_EQ(narrow.x, 100);
    EXPECT_EQ(narrow.y, 150);
}

TEST(GamepadStick, DeflectionIsMonotonicAndSymmetric) {
    for (const double dz : {0.0, 0.12, 0.5, 0.9}) {
        double last = -2.0;
        for (int raw = -32768; raw <= 32767; raw += 97) {
            const double d = axisDeflection(raw, dz);
            EXPECT_GE(d, last) << raw << " dz " << dz;
            EXPECT_LE(std::abs(d), 1.0);
            EXPECT_EQ(d, -axisDeflection(-raw, dz)) << raw;
            last = d;
        }
        EXPECT_EQ(axisDeflection(32767, dz), 1.0) << dz;
        EXPECT_EQ(axisDeflection(-32768, dz), -1.0) << dz;
    }
    // Out of range choices are held to 0 .. 0.9.
    EXPECT_EQ(axisDeflection(32767, 5.0), 1.0);
    EXPECT_EQ(axisDeflection(29000, 5.0), 0.0);
}

// The quadratic curve: the same dead zone and the same full travel, half the push past the
// dead zone a quarter of the deflection, and the sign kept.
TEST(GamepadStick, TheQuadraticCurveIsGentlerNearTheCentre) {
    const double dz = 0.2;
    const int half = static_cast<int>(32767 * (dz + (1 - dz) / 2));
    EXPECT_NEAR(axisDeflection(half, dz, true), 0.25, 1e-4);
    EXPECT_NEAR(axisDeflection(-half, dz, true), -0.25, 1e-4);
    EXPECT_NEAR(axisDeflection(half, dz, false), 0.5, 1e-4);
    EXPECT_EQ(axisDeflection(32767, dz, true), 1.0);
    EXPECT_EQ(axisDeflection(-32768, dz, true), -1.0);
    EXPECT_EQ(axisDeflection(6000, dz, true), 0.0);
    const PadChoices quadratic{true, dz, true}, linear{true, dz, false};
    const StickPosition q = stickPosition(half, 0, quadratic), l = stickPosition(half, 0, linear);
    EXPECT_LT(q.x - stickCentreX, l.x - stickCentreX);
    EXPECT_GT(q.x, stickCentreX);
    EXPECT_EQ(stickPosition(32767, 32767, quadratic).x, stickPosition(32767, 32767, linear).x);
}

TEST(GamepadButtons, TriggersAndShouldersHoldTheButtonsTheOthersTypeKeys) {
    const struct {
        PadButton button;
        int pointerButton;
        std::string key;
    } cases[] = {
        {PadButton::leftTrigger, 1, ""},  {PadButton::leftShoulder, 1, ""}, {PadButton::rightTrigger, 2, ""},
        {PadButton::rightShoulder, 2, ""}, {PadButton::a, 0, " "},          {PadButton::b, 0, "a"},
        {PadButton::x, 0, "m"},           {PadButton::y, 0, "l"},           {PadButton::back, 0, "s"},
        {PadButton::start, 0, "\x1b"},    {PadButton::dpadLeft, 0, "4"},    {PadButton::dpadRight, 0, "6"},
        {PadButton::dpadUp, 0, "8"},      {PadButton::dpadDown, 0, "2"},    {PadButton::guide, 0, ""},
        {PadButton::leftStick, 0, ""},
    };
    for (const auto& c : cases) {
        const PadPress a = padPress(c.button, KeyBindings{});
        EXPECT_EQ(a.pointerButton, c.pointerButton) << static_cast<int>(c.button);
        EXPECT_EQ(a.key, c.key) << static_cast<int>(c.button);
    }
    EXPECT_FALSE(triggerPressed(16382));
    EXPECT_TRUE(triggerPressed(16383));
}

TEST(GamepadButtons, TheBrowsersStandardLayoutMapsByPosition) {
    EXPECT_EQ(axisFromUnit(1.0), 32767);
    EXPECT_EQ(axisFromUnit(-1.0), -32767);
    EXPECT_EQ(axisFromUnit(-7.0), -32767);
    EXPECT_EQ(axisFromUnit(0.5), 16384);  // 16383.5, halves to even
    EXPECT_EQ(axisFromUnit(std::nan("")), 0);
    EXPECT_EQ(padButtonFromStandardIndex(0), PadButton::a);
    EXPECT_EQ(padButtonFromStandardIndex(6), PadButton::leftTrigger);
    EXPECT_EQ(padButtonFromStandardIndex(7), PadButton::rightTrigger);
    EXPECT_EQ(padButtonFromStandardIndex(9), PadButton::start);
    EXPECT_EQ(padButtonFromStandardIndex(15), PadButton::dpadRight);
    EXPECT_EQ(padButtonFromStandardIndex(16), PadButton::guide);
    EXPECT_EQ(padButtonFromStandardIndex(17), std::nullopt);
    EXPECT_EQ(padButtonFromStandardIndex(-1), std::nullopt);
}

class PadBesideMouse : public ::testing::Test {
protected:
    void SetUp() override {
        setHost(nullptr);
        pointerInstall(true);
        mouseReset();
        mouseSetRange(0, 0, 630, 199);  // as the game sets them
        keyboardClear();
    }
    void TearDown() override { keyboardClear(); }

    std::vector<std::string> keys() {
        std::vector<std::string> out;
        while (keyboardHasKey()) out.push_back(readKey());
        return out;
    }
    LiveInput in{{1.0, 1.0}, true};
};

TEST_F(PadBesideMouse, TheStickPlacesThePointerAndTheMouseMovesOnFromThere) {
    in.focusGained();
    in.padAxis(PadAxis::leftX, -32768);
    EXPECT_EQ(pointerDriver.x, 0);
    in.padAxis(PadAxis::leftX, 0);
    EXPECT_EQ(pointerDriver.x, 320);
    in.motion(40, -20);
    EXPECT_EQ(pointerDriver.x, 360);
    EXPECT_EQ(pointerDriver.y, 80);
    // A stick trembling inside its dead zone leaves the mouse's position alone.
    in.padAxis(PadAxis::leftX, 900);
    in.padAxis(PadAxis::leftY, -1500);
    EXPECT_EQ(pointerDriver.x, 360);
    EXPECT_EQ(pointerDriver.y, 80);
    // The pad works without the pointer captured (no mouse needed).
    in.focusLost();
    in.padAxis(PadAxis::leftY, -32768);
    EXPECT_EQ(pointerDriver.y, 0);
}

TEST_F(PadBesideMouse, PadAndMouseButtonsHoldTogether) {
    in.focusGained();
    in.padAxis(PadAxis::leftTrigger, 30000);
    EXPECT_EQ(pointerDriver.buttons, 1);
    in.buttonDown(2);
    EXPECT_EQ(pointerDriver.buttons, 3);
    in.padButton(PadButton::leftShoulder, true);  // the same button twice over
    in.padAxis(PadAxis::leftTrigger, 100);
    EXPECT_EQ(pointerDriver.buttons, 3) << "the shoulder still holds it";
    in.padButton(PadButton::leftShoulder, false);
    EXPECT_EQ(pointerDriver.buttons, 2);
    in.buttonUp(2);
    in.padButton(PadButton::rightShoulder, true);
    EXPECT_EQ(pointerDriver.buttons, 2);
    in.focusLost();  // the pad's release would not come either
    EXPECT_EQ(pointerDriver.buttons, 0);
    EXPECT_TRUE(keys().empty()) << "buttons that hold type nothing outside a wait";
}

TEST_F(PadBesideMouse, ButtonsTypeTheirKeysOncePerPressAndAnyAnswersAWait) {
    in.padButton(PadButton::a, true);
    in.padButton(PadButton::a, true);  // no second press without a release
    in.padButton(PadButton::a, false);
    in.padButton(PadButton::start, true);
    EXPECT_EQ(keys(), (std::vector<std::string>{" ", "\x1b"}));
    in.setWaiting(true);
    in.padButton(PadButton::rightTrigger, true);
    in.padButton(PadButton::guide, true);
    in.padButton(PadButton::b, true);  // its own key, not two
    in.setWaiting(false);
    in.padButton(PadButton::leftStick, true);  // outside a wait: nothing
    EXPECT_EQ(keys(), (std::vector<std::string>{"\r", "\r", "a"}));
}

TEST_F(PadBesideMouse, ARemovedPadLetsGoAndTakesItsStickBackToCentre) {
    in.padButton(PadButton::rightShoulder, true);
    in.padAxis(PadAxis::leftX, 32767);
    in.padAxis(PadAxis::leftY, -32768);
    in.padRemoved();
    EXPECT_EQ(pointerDriver.buttons, 0);
    EXPECT_EQ(pointerDriver.x, 320);
    EXPECT_EQ(pointerDriver.y, 100);
    // Where the mouse moved the pointer since, the pointer stays.
    in.focusGained();
    in.padAxis(PadAxis::leftX, 32767);
    in.motion(-10, 0);
    in.padRemoved();
    EXPECT_EQ(pointerDriver.x, 620);
}

TEST_F(PadBesideMouse, ADisabledPadOrAReplayMovesNothing) {
    LiveInput off({1.0, 1.0}, true, PadChoices{false, 0.12});
    off.padAxis(PadAxis::leftX, 32767);
    off.padButton(PadButton::a, true);
    LiveInput replay({1.0, 1.0}, false);
    replay.padAxis(PadAxis::leftY, 32767);
    replay.padButton(PadButton::leftShoulder, true);
    replay.padButton(PadButton::b, true);
    EXPECT_EQ(pointerDriver.x, 320);
    EXPECT_EQ(pointerDriver.y, 100);
    EXPECT_EQ(pointerDriver.buttons, 0);
    EXPECT_TRUE(keys().empty());
}

TEST_F(PadBesideMouse, MiddleButtonAndHomeRecentreAsMotionWould) {
    in.focusGained();
    in.motion(200, -70);
    in.buttonDown(4);
    EXPECT_EQ(pointerDriver.x, 320);
    EXPECT_EQ(pointerDriver.y, 100);
    EXPECT_EQ(pointerDriver.buttons, 0) << "the middle button is no game button";
    in.buttonUp(4);
    in.motion(-500, 0);
    in.motion(500, 0);  // the driver clamps: this leaves the stick far right of centre
    EXPECT_EQ(pointerDriver.x, 500);
    EXPECT_EQ(in.keyDown(keycode::home, 0, false), KeyAction::Kind::none);
    EXPECT_EQ(pointerDriver.x, 320);
    EXPECT_TRUE(keys().empty()) << "Home is not typed to the game";
    // A middle click on a free pointer only captures it.
    in.focusLost();
    in.motion(0, 0);
    pointerMoveTo(400, 100);
    in.buttonDown(4);
    EXPECT_TRUE(in.captured());
    EXPECT_EQ(pointerDriver.x, 400);
}

TEST_F(PadBesideMouse, TheRecentreReachesTheGamesSteering) {
    // Through the game's own read: after the recentre the craft neither turns nor moves.
    in.focusGained();
    in.motion(300, 40);
    in.keyDown(keycode::home, 0, false);
    const MouseState s = mouseStatus();
    EXPECT_EQ(s.x, 320);
    EXPECT_EQ(s.y, 100);
}

}  // namespace
