// The window's input without a window: key translation, typed text, motion scaling, and
// the capture and button rules of the live input.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/live/live_input.h"
#include "frontend/live/test_events.h"
#include "run/options.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"

namespace {

using Kind = KeyAction::Kind;

TEST(WindowKeys, KeysWithoutACharacterBecomeTheGameKeys) {
    const struct {
        int32_t code;
        uint16_t mods;
        std::string key;
    } cases[] = {
        {keycode::escape, 0, "\x1b"},
        {keycode::enter, 0, "\r"},
        {keycode::keypadEnter, keymod::numLock, "\r"},
        {keycode::enter, keymod::shift, "\r"},
        {keycode::up, 0, scanCodeKey(72)},
        {keycode::down, 0, scanCodeKey(80)},
        {keycode::left, 0, scanCodeKey(75)},
        {keycode::right, 0, scanCodeKey(77)},
        {keycode::end, 0, scanCodeKey(79)},
        {keycode::pageUp, 0, scanCodeKey(73)},
        {keycode::pageDown, 0, scanCodeKey(81)},
        {keycode::insert, 0, scanCodeKey(82)},
        {keycode::del, 0, scanCodeKey(83)},
        {keycode::f1, 0, scanCodeKey(59)},
        {keycode::fromScancode(63), 0, scanCodeKey(64)},  // F6
        {keycode::f10, 0, scanCodeKey(68)},
        {keycode::f10, keymod::shift | keymod::alt, scanCodeKey(68)},
        {keycode::f11, 0, scanCodeKey(133)},
        // Keypad digits are digits, arrows or not; with Num Lock on the text event brings them.
        {keycode::keypad1, 0, "1"},
        {keycode::keypad1 + 3, 0, "4"},
        {keycode::keypad9, 0, "9"},
        {keycode::keypad0, 0, "0"},
    };
    for (const auto& c : cases) {
        const KeyAction a = translateKey(c.code, c.mods);
        EXPECT_EQ(a.kind, Kind::gameKey) << c.code;
        EXPECT_EQ(a.key, c.key) << c.code;
    }
}

TEST(WindowKeys, CharactersAndTheFrontendsKeysDoNotBecomeGameKeys) {
    const struct {
        int32_t code;
        uint16_t mods;
        Kind kind;
    } cases[] = {
        // Characters come from text input, in the layout's case.
        {'a', 0, Kind::none},
        {'a', keymod::shift, Kind::none},
        {keycode::space, 0, Kind::none},
        {'4', 0, Kind::none},
        {keycode::keypad1 + 7, keymod::numLock, Kind::none},
        {keycode::keypad0, keymod::numLock, Kind::none},
        // The frontend's own keys never reach the game.
        {keycode::enter, keymod::leftAlt, Kind::toggleFullscreen},
        {keycode::keypadEnter, 0x0200 /* right Alt */, Kind::toggleFullscreen},
        {keycode::f10, keymod::leftCtrl, Kind::releasePointer},
        {keycode::f10, 0x0080 /* right Ctrl */, Kind::releasePointer},
        {keycode::f12, 0, Kind::screenshot},
        {keycode::f12, keymod::shift, Kind::screenshot},
        // Keys the game has no use for: the marker, the stick's recentre, quick save and load.
        {keycode::tab, 0, Kind::toggleMarker},
        {keycode::home, 0, Kind::recentre},
        {keycode::fromScancode(62), 0, Kind::quickSave},  // F5
        {keycode::fromScancode(66), 0, Kind::quickLoad},  // F9
        // ...pause, rewind (held) and the card, Backspace the game's only in a typed line.
        {'p', 0, Kind::pause},
        {keycode::pause, 0, Kind::pause},
        {keycode::backspace, 0, Kind::rewind},
        {'h', 0, Kind::help},
    };
    for (const auto& c : cases) EXPECT_EQ(translateKey(c.code, c.mods).kind, c.kind) << c.code << " " << c.mods;
}

TEST(WindowKeys, TextGivesPrintableAsciiOnlyOneKeyPerCharacter) {
    EXPECT_EQ(keysForText("aB +"), (std::vector<std::string>{"a", "B", " ", "+"}));
    EXPECT_EQ(keysForText("\xc3\xa9x\xe2\x82\xac~"), (std::vector<std::string>{"x", "~"}));  // é, €
    EXPECT_EQ(keysForText(std::string("\x7f\x01", 2)), std::vector<std::string>{});
}

TEST(WindowMotion, FractionsAreKeptAcrossMoves) {
    MotionScaler s({0.75, 0.75});
    int x = 0;
    for (int i = 0; i < 4; ++i) x += s.move(3, 0).dx;  // 2.25 each
    EXPECT_EQ(x, 9);

    // A tenth of a unit per pixel still moves one unit per ten pixels, both ways.
    MotionScaler tenth({0.1, 0.1});
    int y = 0;
    for (int i = 0; i < 10; ++i) y += tenth.move(0, 1).dy;
    EXPECT_EQ(y, 1);
    for (int i = 0; i < 10; ++i) y += tenth.move(0, -1).dy;
    EXPECT_EQ(y, 0);

    // Jitter back and forth below a unit never drifts.
    MotionScaler half({0.5, 0.5});
    int z = 0;
    for (int i = 0; i < 100; ++i) z += half.move(1, 0).dx + half.move(-1, 0).dx;
    EXPECT_EQ(z, 0);
    EXPECT_EQ(MotionScaler({2.5, 2.5}).move(-3, 7).dx, -7);
    // Each axis by its own factor.
    const MotionScaler::Step both = MotionScaler({1.0, 0.3125}).move(320, 320);
    EXPECT_EQ(both.dx, 320);
    EXPECT_EQ(both.dy, 100);
}

// The least sensitivity the options take still moves the pointer, and the next double
// below it never would: the options refuse exactly the values that move nothing.
TEST(WindowMotion, TheLeastSensitivityTheOptionsTakeMovesThePointer) {
    auto unitsAfter = [](double sensitivity) {
        MotionScaler s({sensitivity, sensitivity});
        int x = 0;
        for (int i = 0; i < 30; ++i) x += s.move(100000, 0).dx;  // three million pixels
        return x;
    };
    EXPECT_GE(unitsAfter(leastMouseSensitivity), 1);
    EXPECT_EQ(unitsAfter(std::nextafter(leastMouseSensitivity, 0.0)), 0);
    EXPECT_EQ(parseOptions({"--mouse-sensitivity", "4.76837158203125e-7"}).error, "");
    EXPECT_NE(parseOptions({"--mouse-sensitivity", "4.768e-7"}).error, "");
    EXPECT_EQ(MotionScaler({mostMouseSensitivity, 1.0}).move(1, 0).dx, 1000);
}

class LiveInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        setHost(nullptr);
        pointerInstall(true);
        mouseReset();
        keyboardClear();
    }
    void TearDown() override { keyboardClear(); }

    // The defaults with these bindings, each of which must be good.
    static KeyBindings bound(std::initializer_list<std::pair<const char*, const char*>> lines) {
        KeyBindings b;
        for (const auto& [action, keys] : lines) EXPECT_EQ(applyBinding(b, action, keys), "") << action;
        return b;
    }

    std::vector<std::string> keys() {
        std::vector<std::string> out;
        while (keyboardHasKey()) out.push_back(readKey());
        return out;
    }
};

TEST_F(LiveInputTest, MotionMovesThePointerOnlyWhileCaptured) {
    LiveInput in({1.0, 1.0}, true);
    in.motion(10, 10);
    EXPECT_EQ(pointerDriver.x, 320);
    in.focusGained();
    ASSERT_TRUE(in.captured());
    in.motion(-25, 7);
    EXPECT_EQ(pointerDriver.x, 295);
    EXPECT_EQ(pointerDriver.y, 107);
    in.focusLost();
    EXPECT_FALSE(in.captured());
    in.motion(100, 0);
    EXPECT_EQ(pointerDriver.x, 295);
}

TEST_F(LiveInputTest, CtrlF10ReleasesAndTheClickThatRecapturesIsNotAPress) {
    LiveInput in({1.0, 1.0}, true);
    in.focusGained();
    in.buttonDown(1);
    EXPECT_EQ(pointerDriver.buttons, 1);
    EXPECT_EQ(in.keyDown(keycode::f10, keymod::leftCtrl, false), Kind::none);
    EXPECT_FALSE(in.captured());
    EXPECT_EQ(pointerDriver.buttons, 0) << "a released pointer lets go of its buttons";
    EXPECT_TRUE(keys().empty()) << "Ctrl+F10 is not a game key";

    // Regaining focus does not take the pointer back after the player let it go.
    in.focusLost();
    in.focusGained();
    EXPECT_FALSE(in.captured());

    in.buttonDown(2);
    EXPECT_TRUE(in.captured());
    EXPECT_EQ(pointerDriver.buttons, 0);
    in.buttonDown(1);  // a real press while the recapturing one is still held
    EXPECT_EQ(pointerDriver.buttons, 1);
    in.buttonUp(2);
    EXPECT_EQ(pointerDriver.buttons, 1);
    in.buttonUp(1);
    EXPECT_EQ(pointerDriver.buttons, 0);
    in.buttonDown(2);
    EXPECT_EQ(pointerDriver.buttons, 2) << "after the recapture, right presses count again";
}

TEST_F(LiveInputTest, LosingFocusReleasesButtonsAndCapture) {
    LiveInput in({1.0, 1.0}, true);
    in.focusGained();
    in.buttonDown(1);
    in.buttonDown(2);
    EXPECT_EQ(pointerDriver.buttons, 3);
    in.focusLost();
    EXPECT_EQ(pointerDriver.buttons, 0);
    in.buttonUp(1);
    EXPECT_EQ(pointerDriver.buttons, 0);
    in.focusGained();
    EXPECT_TRUE(in.captured());
}

TEST_F(LiveInputTest, KeysAndTextGoToTheKeyBufferInOrder) {
    LiveInput in({1.0, 1.0}, true);
    in.text("l");
    EXPECT_EQ(in.keyDown('l', 0, false), Kind::none);  // its press brings nothing of its own
    EXPECT_EQ(in.keyDown(keycode::up, 0, false), Kind::none);
    EXPECT_EQ(in.keyDown(keycode::up, 0, true), Kind::none);  // the system's repeat
    in.text("X");
    EXPECT_EQ(in.keyDown(keycode::escape, 0, false), Kind::none);
    EXPECT_EQ(keys(), (std::vector<std::string>{"l", scanCodeKey(72), scanCodeKey(72), "X", "\x1b"}));

    EXPECT_EQ(in.keyDown(keycode::f12, 0, false), Kind::screenshot);
    EXPECT_EQ(in.keyDown(keycode::f12, 0, true), Kind::none) << "one screenshot per press";
    EXPECT_EQ(in.keyDown(keycode::enter, keymod::leftAlt, false), Kind::toggleFullscreen);
    EXPECT_EQ(in.keyDown(keycode::enter, keymod::leftAlt, true), Kind::none);
    EXPECT_TRUE(keys().empty());
}

TEST_F(LiveInputTest, AKeypadDigitCountsOnceWhateverTheSystemSends) {
    LiveInput in({1.0, 1.0}, true);
    const int32_t kp4 = keycode::keypad1 + 3;
    in.keyDown(kp4, keymod::numLock, false);  // Num Lock on: the digit comes as text
    in.text("4");
    in.keyDown(kp4, 0, false);  // off: from the press alone
    in.keyDown(kp4, keymod::shift, false);  // off with Shift: from the press, and an echo
    in.text("4");
    in.keyDown(kp4, 0, false);  // a main-row 4 after a keypad one is no echo
    in.keyDown('4', 0, false);
    in.text("4");
    in.keyDown(kp4, 0, false);  // nor is other text
    in.text("5");
    EXPECT_EQ(keys(), (std::vector<std::string>{"4", "4", "4", "4", "4", "4", "5"}));
}

// Rebound keys type the character the game already reads, once: the text the press makes
// too is not typed again. Keys left unbound type their own characters as ever.
TEST_F(LiveInputTest, ReboundKeysTypeTheGamesCharacterOnce) {
    LiveInput in({1.0, 1.0}, true, {},
                 bound({{"fire", "f, keypad-0"}, {"descend", "shift+d"}, {"screenshot", "p"}, {"radar", "r"}}));
    const struct {
        int32_t code;
        uint16_t mods;
        bool repeat;
        const char* text;  // what the system types with the press; "" for nothing
        Kind kind;
    } presses[] = {
        {'f', 0, false, "f", Kind::none},
        {'f', 0, true, "f", Kind::none},  // held: it repeats, as typing does
        {keycode::keypad0, keymod::numLock, false, "0", Kind::none},
        {'d', keymod::leftShift, false, "D", Kind::none},
        {' ', 0, false, " ", Kind::none},  // space still types its own character
        {'p', 0, false, "p", Kind::screenshot},
        {keycode::f12, 0, false, "", Kind::none},  // F12 gave its place to p
        {'r', 0, false, "r", Kind::none},  // the radar's now: it types m
        {'m', 0, false, "m", Kind::none},  // and m, the game's own key, still types m
        {'a', keymod::leftShift, false, "A", Kind::none},  // Shift+a is not a: it types A
    };
    for (const auto& p : presses) {
        EXPECT_EQ(in.keyDown(p.code, p.mods, p.repeat), p.kind) << p.code;
        if (*p.text) in.text(p.text);
    }
    EXPECT_EQ(keys(), (std::vector<std::string>{" ", " ", " ", "+", " ", "m", "m", "A"}));
}

// Pad buttons bind as keys do: to the game's characters, to the pointer buttons that
// descend and climb, and to the frontend's actions.
TEST_F(LiveInputTest, PadButtonsFollowTheirBindings) {
    LiveInput in({1.0, 1.0}, true, {},
                 bound({{"descend", "pad-a"}, {"fire", "pad-right-shoulder"}, {"screenshot", "pad-guide"}}));
    in.focusGained();
    in.padButton(PadButton::a, true);
    EXPECT_EQ(pointerDriver.buttons, 1);
    in.padButton(PadButton::a, false);
    EXPECT_EQ(pointerDriver.buttons, 0);
    in.padButton(PadButton::rightShoulder, true);
    EXPECT_EQ(pointerDriver.buttons, 0) << "the shoulder fires now, and no longer climbs";
    EXPECT_EQ(in.padButton(PadButton::guide, true), Kind::screenshot);
    EXPECT_EQ(keys(), (std::vector<std::string>{" "}));
}

TEST_F(LiveInputTest, DuringAReplayNothingReachesTheGame) {
    LiveInput in({1.0, 1.0}, false);
    in.focusGained();
    EXPECT_FALSE(in.captured());
    in.buttonDown(1);
    EXPECT_FALSE(in.captured());
    in.motion(50, 50);
    in.text("a");
    in.keyDown(keycode::escape, 0, false);
    EXPECT_EQ(pointerDriver.x, 320);
    EXPECT_EQ(pointerDriver.buttons, 0);
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(in.keyDown(keycode::f12, 0, false), Kind::screenshot);
}

TEST(WindowTestEvents, ParsesEveryEventKind) {
    const ParsedTestEvents p = parseTestEvents(
        "# a comment\n"
        "at 0 focus\n"
        "at 1 motion -3 40\r\n"
        "\n"
        "at 1 press right\n"
        "at 2 release left\n"
        "at 5 key Keypad_8 num\n"
        "at 5 key F10 ctrl alt shift\n"
        "at 6 text hello  world\n"
        "at 7 blur\n"
        "at 9 quit\n");
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.events.size(), 9u);
    EXPECT_EQ(p.events[1].kind, TestEvent::Kind::motion);
    EXPECT_EQ(p.events[1].dx, -3);
    EXPECT_EQ(p.events[1].dy, 40);
    EXPECT_EQ(p.events[2].button, 2);
    EXPECT_EQ(p.events[3].kind, TestEvent::Kind::release);
    EXPECT_EQ(p.events[4].name, "Keypad 8");
    EXPECT_EQ(p.events[4].modifiers, keymod::numLock);
    EXPECT_EQ(p.events[5].modifiers, keymod::leftCtrl | keymod::leftAlt | keymod::leftShift);
    EXPECT_EQ(p.events[6].text, "hello  world");
    EXPECT_EQ(p.events[8].frame, 9);

    const ParsedTestEvents pad = parseTestEvents(
        "at 0 press middle\nat 1 pad attach\nat 1 pad axis lefty -32768\nat 1 pad axis righttrigger 32767\n"
        "at 2 pad press dpright\nat 2 pad release leftshoulder\nat 3 pad detach\n");
    ASSERT_EQ(pad.error, "");
    ASSERT_EQ(pad.events.size(), 7u);
    EXPECT_EQ(pad.events[0].button, 4);
    EXPECT_EQ(pad.events[1].kind, TestEvent::Kind::padAttach);
    EXPECT_EQ(pad.events[2].axis, PadAxis::leftY);
    EXPECT_EQ(pad.events[2].value, -32768);
    EXPECT_EQ(pad.events[3].axis, PadAxis::rightTrigger);
    EXPECT_EQ(pad.events[4].kind, TestEvent::Kind::padPress);
    EXPECT_EQ(pad.events[4].padButton, PadButton::dpadRight);
    EXPECT_EQ(pad.events[5].padButton, PadButton::leftShoulder);
    EXPECT_EQ(pad.events[6].kind, TestEvent::Kind::padDetach);
}

TEST(WindowTestEvents, RejectsBadLinesNamingThem) {
    const char* bad[] = {"at x focus", "at 1 wobble", "at 1 motion 3", "at 1 press wheel", "at 1 key",
                         "at 1 pad", "at 1 pad axis rightx 0", "at 1 pad axis leftx 40000",
                         "at 1 pad axis lefttrigger -1", "at 1 pad press select", "at 1 pad attach now",
                         "at 1 key a hyper", "at 1 text", "focus", "at 3 focus\nat 2 quit"};
    for (const char* text : bad) {
        const ParsedTestEvents p = parseTestEvents(text);
        EXPECT_NE(p.error, "") << text;
        EXPECT_TRUE(p.events.empty()) << text;
    }
    EXPECT_EQ(parseTestEvents("at 3 focus\nat 2 quit").error.rfind("line 2:", 0), 0u);
}

}  // namespace
