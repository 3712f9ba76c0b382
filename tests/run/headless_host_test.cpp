// The headless host's input timing, driven directly, without the game.
#include "run/headless_host.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/pointer.h"

namespace {

// A parse error is reported without stopping the test, so the host then runs on whatever script
// the parser returned.
Script scriptOf(const char* text) {
    ParsedScript p = parseScript(text, "t");
    EXPECT_EQ(p.error, "");
    return p.script;
}

// How `step` ended the program, or nullopt when it returned normally.
template <typename F>
std::optional<ExitKind> endingOf(F step) {
    // Only ProgramEnded counts as an ending; another exception passes through and fails the test.
    try {
        step();
    } catch (const ProgramEnded& ended) {
        return ended.kind;
    }
    return std::nullopt;
}

// Reading removes the keys, so a later keyboardHasKey sees only what was typed after this call.
std::vector<std::string> drainKeys() {
    std::vector<std::string> keys;
    while (keyboardHasKey()) keys.push_back(readKey());
    return keys;
}

// Pointer, keyboard and current host are global state shared by the tests, so each test starts
// from the same reset.
class HeadlessHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is driven by hand here; the platform's observers go to no frontend.
        setHost(nullptr);
        pointerInstall(true);
        mouseReset();
        // Both ends belong to the range: x can reach 630 and y 199, which the clamping test relies
        // on.
        mouseSetRange(0, 0, 630, 199);
        keyboardClear();
    }
    // A test may end with keys unread, as the one that queues an "a" for frame 1 does.
    void TearDown() override { keyboardClear(); }
};

TEST_F(HeadlessHostTest, MouseAndButtonsActAtTheStartOfTheirFrame) {
    // The arguments after the script are the frame limit, the seed and whether a mouse is present.
    HeadlessHost h(scriptOf("at 3 mouse 100 50\nat 3 buttons both\nat 4 buttons right\nat 9 key a"), std::nullopt,
                   std::nullopt, true);
    // Until frame 3 the pointer keeps its position from the reset, 320, 100.
    for (int frame = 0; frame < 3; ++frame) {
        h.frameStart(frame);
        const MouseState s = mouseStatus();
        EXPECT_EQ(s.x, 320);
        EXPECT_EQ(s.y, 100);
        EXPECT_EQ(s.left, 0);
        EXPECT_EQ(s.right, 0);
    }
    h.frameStart(3);
    MouseState s = mouseStatus();
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(s.y, 50);
    EXPECT_EQ(s.left, -1);
    EXPECT_EQ(s.right, -1);
    h.frameStart(4);
    s = mouseStatus();
    // A buttons event sets both buttons at once: "right" after "both" also releases the left.
    // Pressed reads as -1, released as 0.
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.right, -1);
    EXPECT_FALSE(keyboardHasKey());
}

TEST_F(HeadlessHostTest, EventsQueuedFrameByFrameActAsAScriptsWouldAndTheLimitStillEnds) {
    // A frontend that hands input over a frame at a time (the Python module) queues each
    // frame's events at its start: they act then, and the frame limit ends the run as --frames.
    HeadlessHost h(Script{}, 3, std::nullopt, true);
    // With a limit of 3 an empty script does not end the run here; without a limit it would end at
    // frame 0.
    h.endIfDue(0);
    ScriptEvent move;
    move.frame = 0;
    move.kind = ScriptEvent::Kind::mouse;
    move.x = 100;
    move.y = 50;
    h.queue(move);
    h.deliverDue(0);
    EXPECT_EQ(mouseStatus().x, 100);
    ScriptEvent keys;
    keys.frame = 1;
    keys.kind = ScriptEvent::Kind::keys;
    keys.keys = {"a"};
    h.queue(keys);
    h.deliverDue(0);  // not yet: it is frame 1's
    EXPECT_FALSE(keyboardHasKey());
    h.frameStart(1);
    EXPECT_TRUE(keyboardHasKey());
    h.frameStart(2);
    try {
        // A limit of 3 lets frames 0, 1 and 2 run; the start of frame 3 throws.
        h.frameStart(3);
        ADD_FAILURE() << "the frame limit did not end the run";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.kind, ExitKind::frames);
    }
}

TEST_F(HeadlessHostTest, MousePositionStaysInsideTheDriverRanges) {
    // The values are the 16-bit extremes, so each axis is pushed past both of its ends.
    HeadlessHost h(scriptOf("at 0 mouse 32767 -32768\nat 1 mouse -5 32767"), std::nullopt, std::nullopt, true);
    h.frameStart(0);
    EXPECT_EQ(pointerDriver.x, 630);
    EXPECT_EQ(pointerDriver.y, 0);
    h.frameStart(1);
    EXPECT_EQ(pointerDriver.x, 0);
    EXPECT_EQ(pointerDriver.y, 199);
}

TEST_F(HeadlessHostTest, KeysAreTypedAtTheirFrameInFileOrder) {
    HeadlessHost h(scriptOf("at 1 key a\nat 1 line hi\nat 2 key up\nat 2 key esc"), std::nullopt, std::nullopt, true);
    h.frameStart(0);
    EXPECT_FALSE(keyboardHasKey());
    h.frameStart(1);
    // A line is typed one character at a time and closed with a carriage return.
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{"a", "h", "i", "\r"}));
    h.frameStart(2);
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{scanCodeKey(72), "\x1b"}));
}

TEST_F(HeadlessHostTest, AWaitTakesTheNextKeyAtOnceAndLeavesMouseEventsQueued) {
    HeadlessHost h(scriptOf("at 5 mouse 10 20\nat 9 key x\nat 12 mouse 30 40\nat 12 line ok\nat 20 key z"), 100,
                   std::nullopt, true);
    h.frameStart(0);
    // At frame 0 the wait takes the key meant for frame 9, since no frame passes while the program
    // waits.
    EXPECT_FALSE(endingOf([&] { h.waitInput(); }));
    EXPECT_EQ(drainKeys(), std::vector<std::string>{"x"});
    EXPECT_EQ(pointerDriver.x, 320);  // the mouse event before the key waits for frame 5

    EXPECT_FALSE(endingOf([&] { h.waitInput(); }));
    // One wait delivers the whole line event, not just its first character, and leaves z for the
    // next wait.
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{"o", "k", "\r"}));

    // Taken keys are gone from the script; the mouse events still come on time.
    for (int frame = 1; frame <= 12; ++frame) {
        h.frameStart(frame);
        EXPECT_FALSE(keyboardHasKey()) << frame;
        if (frame == 5) {
            EXPECT_EQ(pointerDriver.x, 10);
        }
    }
    EXPECT_EQ(pointerDriver.x, 30);
    EXPECT_EQ(pointerDriver.y, 40);

    EXPECT_FALSE(endingOf([&] { h.waitInput(); }));
    EXPECT_EQ(drainKeys(), std::vector<std::string>{"z"});
    // No key is left to answer this wait, so the run ends as scriptEnd although the limit of 100
    // is far off.
    EXPECT_EQ(endingOf([&] { h.waitInput(); }), ExitKind::scriptEnd);
    // Frame 20 was z's, but the earlier wait already took it, so it must not be typed twice.
    h.frameStart(20);
    EXPECT_FALSE(keyboardHasKey());
}

TEST_F(HeadlessHostTest, AWaitWithoutAScriptEndsTheRun) {
    HeadlessHost h(Script{}, 50, std::nullopt, false);
    // The ending is scriptEnd, not frames: the wait could never be answered, whatever remains of
    // the limit.
    EXPECT_EQ(endingOf([&] { h.waitInput(); }), ExitKind::scriptEnd);
}

TEST_F(HeadlessHostTest, FrameLimitEndsTheRunAtItsFrame) {
    HeadlessHost h(scriptOf("at 40 key a"), 10, std::nullopt, true);
    for (int frame = 0; frame < 10; ++frame) EXPECT_FALSE(endingOf([&] { h.frameStart(frame); })) << frame;
    // The limit wins over events still pending: the key for frame 40 is never typed.
    EXPECT_EQ(endingOf([&] { h.frameStart(10); }), ExitKind::frames);
    EXPECT_FALSE(keyboardHasKey());
}

TEST_F(HeadlessHostTest, WithoutALimitTheRunEndsAfterTheLastEventsFrame) {
    HeadlessHost h(scriptOf("at 2 mouse 1 1\nat 4 key a\nat 4 key b"), std::nullopt, std::nullopt, true);
    for (int frame = 0; frame <= 4; ++frame) EXPECT_FALSE(endingOf([&] { h.frameStart(frame); })) << frame;
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{"a", "b"}));
    // The last events belong to frame 4, which still runs in full; the end comes at the start of
    // frame 5.
    EXPECT_EQ(endingOf([&] { h.frameStart(5); }), ExitKind::scriptEnd);

    HeadlessHost empty(Script{}, std::nullopt, std::nullopt, true);
    EXPECT_EQ(endingOf([&] { empty.frameStart(0); }), ExitKind::scriptEnd);
}

TEST_F(HeadlessHostTest, ClockStartsAtZeroAndAdvancesAThirtiethPerRender) {
    HeadlessHost h(Script{}, 1, std::nullopt, true);
    setHost(&h);
    rendersDone = 0;  // as a run starts
    EXPECT_EQ(h.clockSeconds(), 0.0f);
    h.frameStart(0);  // frames alone do not move the clock
    EXPECT_EQ(h.clockSeconds(), 0.0f);
    for (int i = 0; i < 30; ++i) frameBoundary();
    EXPECT_EQ(h.clockSeconds(), 1.0f);
    for (int i = 0; i < 15; ++i) frameBoundary();
    EXPECT_EQ(h.clockSeconds(), 1.5f);
    frameBoundary();
    // 30 + 15 + 1 renders make 46. The division is done in double and then narrowed, and the
    // comparison is exact.
    EXPECT_EQ(h.clockSeconds(), static_cast<float>(46.0 / 30.0));
    // The count is the game's: a save state's restored count brings its clock back.
    rendersDone = 30 * 86400 + 3;
    // The clock wraps after a day: 2592003 renders are 86400.1 seconds, read as 0.1. Wrapping
    // after narrowing to float would lose the exact 0.1, as floats near 86400 are 1/128 apart.
    EXPECT_EQ(h.clockSeconds(), 0.1f);
    // The host is a local of this test, so the global pointer is cleared before it goes out of
    // scope.
    setHost(nullptr);
}

TEST_F(HeadlessHostTest, SeedComesFromTheOptionThenTheScriptThenTheClock) {
    // The option's 7.5 beats the script's 5; the argument, 0.25, is returned only when neither
    // gives a seed.
    EXPECT_EQ(HeadlessHost(scriptOf("seed 5\nat 0 key a"), 1, 7.5, true).seedValue(0.25), 7.5);
    EXPECT_EQ(HeadlessHost(scriptOf("seed 5\nat 0 key a"), 1, std::nullopt, true).seedValue(0.25), 5.0);
    EXPECT_EQ(HeadlessHost(Script{}, 1, std::nullopt, true).seedValue(0.25), 0.25);
}

TEST_F(HeadlessHostTest, MousePresenceFollowsTheOption) {
    EXPECT_TRUE(HeadlessHost(Script{}, 1, std::nullopt, true).mousePresent());
    EXPECT_FALSE(HeadlessHost(Script{}, 1, std::nullopt, false).mousePresent());
}

}  // namespace
