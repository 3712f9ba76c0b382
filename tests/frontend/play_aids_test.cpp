// The live frontends' aids around the exact game: pause, the end screen's guard, F9 and
// rewind at once there, the rewind's hold. Each keeps the game and its recording exact:
// what the live session kept replays headless to the very state it ended in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/fake_display.h"
#include "frontend/live/overlay.h"
#include "world/tables.h"

namespace {

using namespace fakewindow;

InputEvent focusLost() { return event(InputEvent::Kind::focusLost); }
InputEvent repeated(int32_t code) {
    InputEvent e = key(code);
    e.repeat = true;
    return e;
}

// The fake display with events due at set times on its clock from the first wait for a
// key on, as a person's presses come: through poll once the clock has passed them, and
// through a wait as it reaches them. What each picture showed is kept.
struct TimedDisplay : FakeDisplay {
    std::vector<std::pair<int64_t, InputEvent>> afterWait;  // ns after the first wait starts
    std::optional<int64_t> waitStart;
    size_t nextTimed = 0;
    int showsWithMarkers = 0, endScreenShows = 0, endScreenShowsWithMarkers = 0, pausedShows = 0;
    std::vector<std::string> notices;

    void show(const Picture& p) override {
        FakeDisplay::show(p);
        if (p.markers) ++showsWithMarkers;
        if (p.overlay) {
            if (!p.overlay->endOffers.empty()) {
                ++endScreenShows;
                if (p.markers || p.overlay->copilot) ++endScreenShowsWithMarkers;
            }
            if (p.overlay->bannerTitle == "Paused") ++pausedShows;
            for (const std::string& n : p.overlay->notices)
                if (std::find(notices.begin(), notices.end(), n) == notices.end()) notices.push_back(n);
        }
    }
    bool dueEvent(InputEvent& e, int64_t until) {
        if (!waitStart || nextTimed >= afterWait.size() || *waitStart + afterWait[nextTimed].first > until) return false;
        clock = std::max(clock, *waitStart + afterWait[nextTimed].first);
        e = afterWait[nextTimed++].second;
        return true;
    }
    bool poll(InputEvent& e) override { return FakeDisplay::poll(e) || dueEvent(e, clock); }
    bool wait(InputEvent& e, int timeoutMs) override {
        if (!waitStart) waitStart = clock;
        if (poll(e)) return true;
        if (dueEvent(e, clock + int64_t{timeoutMs} * 1000000)) return true;
        return FakeDisplay::wait(e, timeoutMs);
    }
};

Outcome quietly(FakeDisplay& display, const Options& options, std::string* out = nullptr) {
    // The window's notices go to standard error, the game's text display to output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o = runWindowed(display, options);
    const std::string notices = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    if (out) *out = notices;
    return o;
}

void expectReplaysTo(const Outcome& live) {
    const Outcome replay = runHeadless(live.recording);
    EXPECT_EQ(comparable(replay.state, false), comparable(live.state, false)) << live.recording;
}

Options paced(int64_t frames) {
    Options options;
    options.fps = 30;
    options.frames = frames;
    options.firstRunCard = false;
    return options;
}

TEST(Pause, NoFrameRunsWhilePausedAndTheRecordingIsTheSameAsWithoutThePause) {
    auto flight = [] {
        TimedDisplay d;
        d.atFrame[0] = {focus(), motion(25, -30)};
        d.atFrame[30] = {text("m")};
        return d;
    };
    TimedDisplay plain = flight();
    const Outcome without = quietly(plain, paced(60));

    // By P (its text typed too, as the system sends it), and by the window losing focus;
    // going on with the Pause key or a click. What the player does meanwhile reaches
    // nothing (a quick save is no input).
    for (const bool byFocus : {false, true}) {
        SCOPED_TRACE(byFocus ? "focus" : "P");
        TimedDisplay d = flight();
        if (byFocus) d.atFrame[20] = {focusLost()};
        else d.atFrame[20] = {key('p'), text("p")};
        d.atFrame[21] = {focus(), motion(200, 0), text("l"), key(keycode::up)};
        d.atFrame[22] = {key(keycode::f1 + 4), key(keycode::home)};
        d.atFrame[23] = {button(false, 2)};
        if (byFocus) d.atFrame[24] = {button(true, 1), button(false, 1)};
        else d.atFrame[24] = {key(keycode::pause)};
        const Outcome with = quietly(d, paced(60));
        EXPECT_EQ(framesStarted, 60);
        EXPECT_GT(d.pausedShows, 0) << "nobody was told of the pause";
        EXPECT_EQ(with.recording, without.recording) << (byFocus ? "focus" : "P");
        EXPECT_EQ(comparable(with.state), comparable(without.state)) << (byFocus ? "focus" : "P");
    }
}

TEST(Pause, EscWhilePausedQuitsThroughTheGame) {
    TimedDisplay d;
    d.atFrame[0] = {focus(), motion(25, -30)};
    d.atFrame[20] = {key('p')};
    d.atFrame[21] = {key(keycode::escape)};
    const Outcome o = quietly(d, paced(200));
    EXPECT_EQ(o.kind, ExitKind::esc);
    expectReplaysTo(o);
}

// Full speed ahead: the crash comes before frame 200 and its end screen waits for a key.
TimedDisplay crashing() {
    TimedDisplay d;
    d.atFrame[0] = {focus(), motion(0, -300)};
    return d;
}

TEST(EndScreenAnswer, KeysFromBeforeItOrHeldSinceDoNotAnswerIt) {
    TimedDisplay d = crashing();
    d.afterWait = {
        {50'000'000, text("x")},                         // pressed with the crash
        {150'000'000, key(keycode::up)},                 // a scan key, early
        {250'000'000, repeated('x')},                    // held: the system repeats it
        {250'000'000, text("x")},
        {450'000'000, repeated(keycode::up)},            // still held past the guard
        {450'000'000, repeated('x')},
        {450'000'000, text("x")},
        {500'000'000, text("s")},                        // a new press: this one answers
    };
    const Outcome o = quietly(d, paced(260));
    EXPECT_EQ(o.kind, ExitKind::frames);
    EXPECT_EQ(d.nextTimed, d.afterWait.size()) << "the end screen was answered early";
    const std::string& rec = o.recording;
    EXPECT_EQ(rec.find("key x"), std::string::npos) << rec;
    EXPECT_EQ(rec.find("key up"), std::string::npos) << rec;
    EXPECT_NE(rec.find("key s"), std::string::npos) << rec;
    EXPECT_GT(d.endScreenShows, 0);
    EXPECT_EQ(d.endScreenShowsWithMarkers, 0) << "markers or the co-pilot over the end screen";
    expectReplaysTo(o);
}

TEST(EndScreenAnswer, F9LoadsAtOnceAndTheKeptSessionReplays) {
    TimedDisplay d = crashing();
    d.atFrame[10] = {key(keycode::f1 + 4)};  // F5
    d.afterWait = {
        {100'000'000, key(keycode::f1 + 8)},  // F9, inside the guard even
        {400'000'000, motion(0, 300)},        // back to rest after the load: no second crash
    };
    std::string out;
    const Outcome o = quietly(d, paced(150), &out);
    EXPECT_EQ(o.kind, ExitKind::frames);
    EXPECT_NE(out.find("caveflyer: quick load of frame 10\n"), std::string::npos) << out;
    EXPECT_EQ(o.recording.find("f9"), std::string::npos) << o.recording;
    EXPECT_EQ(d.nextTimed, d.afterWait.size());
    expectReplaysTo(o);
}

TEST(Rewind, HoldingBackspaceStepsBackAndTheKeptSessionReplays) {
    TimedDisplay d;
    d.atFrame[0] = {focus(), motion(25, -30)};
    d.atFrame[40] = {text("m")};
    d.atFrame[100] = {key(keycode::backspace)};
    // Under the test hook each frame's events come a step of the hold apart.
    d.atFrame[101] = {motion(300, 0), text("l")};  // held: reaches nothing
    d.atFrame[102] = {keyUp(keycode::backspace)};
    d.atFrame[130] = {motion(-40, 0)};
    std::string out;
    const Outcome o = quietly(d, paced(200), &out);
    EXPECT_EQ(o.kind, ExitKind::frames);
    // Two steps of ten frames from frame 100.
    EXPECT_NE(out.find("caveflyer: rewound to frame 80\n"), std::string::npos) << out;
    EXPECT_EQ(o.recording.find("backspace"), std::string::npos) << o.recording;
    EXPECT_EQ(o.recording.find("key l"), std::string::npos) << o.recording;
    expectReplaysTo(o);
}

TEST(Rewind, OnTheEndScreenBackspaceGoesBackBeforeTheCrash) {
    TimedDisplay d = crashing();
    d.afterWait = {
        {400'000'000, key(keycode::backspace)},
        {800'000'000, keyUp(keycode::backspace)},
        {820'000'000, motion(0, 300)},  // stop before the wall comes again
    };
    std::string out;
    const Outcome o = quietly(d, paced(260), &out);
    EXPECT_EQ(o.kind, ExitKind::frames);
    EXPECT_NE(out.find("caveflyer: rewound to frame "), std::string::npos) << out;
    EXPECT_EQ(d.nextTimed, d.afterWait.size());
    expectReplaysTo(o);
}

TEST(Notices, QuickSaveLoadAndAMissingSaveAreShownOverThePicture) {
    TimedDisplay d;
    d.atFrame[0] = {focus()};
    d.atFrame[5] = {key(keycode::f1 + 8)};  // F9 before any F5
    d.atFrame[10] = {key(keycode::f1 + 4)};
    d.atFrame[20] = {key(keycode::f1 + 8)};
    quietly(d, paced(40));
    EXPECT_EQ(d.notices, (std::vector<std::string>{"no quick save to load yet: F5 saves", "quick save at frame 10",
                                                  "quick load of frame 10"}));
}

TEST(Copilot, TargetsAreFoundAheadAndAcrossByTheGamesSteps) {
    // Heading 0 looks along -Y (the forward step is (-sinStep, -cosStep)); angles grow to
    // the left, so a quarter turn left looks along -X, and +X lies to the right.
    struct Case {
        int heading;
        int32_t dx, dy;
        double right, ahead;
    } cases[] = {
        {0, 0, -65536 * 2, 0, 2},
        {0, 0, 65536, 0, -1},
        {900, 0, 65536 * 3, 0, 3},
        {450, -65536, 0, 0, 1},
        {0, 65536, 0, 1, 0},
        {450, 0, -65536, 1, 0},
    };
    buildTrigTables();
    for (const Case& c : cases) {
        const CopilotTarget t = targetFromCraft(327000, 327000, c.heading, 327000 + c.dx, 327000 + c.dy);
        EXPECT_NEAR(t.ahead, c.ahead, 0.01) << c.heading << " " << c.dx << " " << c.dy;
        EXPECT_NEAR(t.right, c.right, 0.01) << c.heading << " " << c.dx << " " << c.dy;
    }
}

TEST(Copilot, TheWarningComesBeforeTheGamesCrashLimits) {
    // The game crashes at floorRowAhead < 215 or altitude > 7499.
    EXPECT_EQ(floorMarginOf(214), 0);
    EXPECT_LT(floorMarginOf(215 + 80 * 3), warnBelow);
    EXPECT_GE(floorMarginOf(3642), warnBelow);  // the start-up reading over a flat floor
    EXPECT_EQ(ceilingMarginOf(7500), 0);
    EXPECT_LT(ceilingMarginOf(7499 - 80 * 3), warnBelow);
    EXPECT_GE(ceilingMarginOf(3642), warnBelow);
}

}  // namespace
