// Recording a window session and playing it back: the real game runs in-process under the
// window frontend's host on a fake display (scripted window-system events, a virtual
// clock), and the recording, replayed by the headless runner, must end in the same state.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "game/startup.h"
#include "formats/dumps.h"
#include "frontend/live/aim_marker.h"
#include "frontend/live/frontend_host.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "run/headless_host.h"
#include "formats/script.h"
#include "run/session_recorder.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "../support/program_run.h"
#include "../support/fake_display.h"

namespace {

namespace fs = std::filesystem;
using namespace fakewindow;

// A session with everything the live input does: flying, a key typed in the middle of a
// frame, two keys in one frame, the buttons, a released and recaptured pointer with the
// recapturing click swallowed, fractional motion, the frontend's own keys, a crash whose
// end-of-game screen waits for a key, a restart, and Esc.
FakeDisplay busySession() {
    FakeDisplay d;
    d.atFrame[0] = {focus(), motion(0, -300)};  // full speed ahead: 0.5 units per pixel
    d.atShow[12] = {text("l")};
    d.atFrame[20] = {text("m"), key(keycode::f1)};
    d.atFrame[30] = {button(true, 2)};
    d.atFrame[33] = {button(false, 2), key(keycode::f12 - 100)};  // a key nobody knows
    d.atFrame[40] = {key(keycode::f10, keymod::leftCtrl), motion(80, 0)};
    d.atFrame[45] = {button(true, 1)};
    d.atFrame[47] = {button(false, 1), motion(3, 0), key(keycode::enter, keymod::leftAlt)};
    d.atFrame[48] = {motion(3, 0), motion(1, 0)};
    // The crash comes before frame 200 (the test checks): this answers its key wait.
    d.atFrame[200] = {text("x")};
    d.atFrame[201] = {text("s"), motion(-61, 0)};
    d.atFrame[210] = {key(keycode::up), key(keycode::keypad1 + 5)};
    d.atFrame[215] = {key(keycode::escape)};
    return d;
}

TEST(WindowRecord, ARecordedSessionReplaysHeadlessToTheSameState) {
    FakeDisplay live = busySession();
    Options options;
    options.mouseSensitivityX = options.mouseSensitivityY = 0.5;
    options.fps = 30;
    const Outcome session = runWindowed(live, options);

    ASSERT_EQ(session.kind, ExitKind::esc);
    EXPECT_GE(live.injections, 1) << "the crash did not come before frame 200";
    EXPECT_EQ(live.fullscreenToggles, 1);
    EXPECT_EQ(live.captures, (std::vector<bool>{true, false, true}));
    // Every render waited for its deadline on the virtual clock: none came early or late.
    // The end screen's guard held the clock too, and the pace starts anew after it (a
    // render at once, the next a frame's time later).
    EXPECT_EQ(live.clock - live.waited, (rendersDone - 2) * 1000000000 / 30);

    const std::string& rec = session.recording;
    EXPECT_EQ(rec.rfind("seed 7\n", 0), 0u) << rec;
    EXPECT_NE(rec.find(" mouse 320 0\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find(" buttons right\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find(" key f1\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find(" key 6\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("at 215 key esc\n"), std::string::npos) << rec;
    EXPECT_EQ(rec.find("buttons left"), std::string::npos) << "the recapturing click is no press:\n" << rec;
    EXPECT_EQ(rec.find("f12"), std::string::npos) << rec;
    // Released, the 80 pixels moved nothing; then 3.5 units: 320 + 3 (the half is kept).
    EXPECT_NE(rec.find(" mouse 323 0\n"), std::string::npos) << rec;

    const Outcome replay = runHeadless(rec);
    EXPECT_EQ(replay.kind, ExitKind::esc);
    EXPECT_EQ(comparable(replay.state), comparable(session.state)) << rec;
}

TEST(WindowRecord, TheWindowReplaysARecordingIgnoringLiveInput) {
    FakeDisplay live = busySession();
    Options options;
    options.fps = 0;
    const Outcome session = runWindowed(live, options);
    ASSERT_EQ(session.kind, ExitKind::esc);

    // The replaying window gets other input of its own, all of which is dropped.
    FakeDisplay other;
    other.atFrame[0] = {focus(), motion(200, 40), text("aa")};
    other.atFrame[10] = {button(true, 3), key(keycode::f1 + 1)};
    const Outcome replay = runWindowed(other, options, parsed(session.recording));
    EXPECT_EQ(replay.kind, ExitKind::esc);
    EXPECT_TRUE(other.captures.empty());
    EXPECT_EQ(comparable(replay.state), comparable(session.state));
    EXPECT_EQ(replay.recording, session.recording) << "recording a replay gives the script back";
}

TEST(WindowRecord, AClosedOrCutShortSessionReplaysUpToItsLastFrame) {
    for (const bool closed : {true, false}) {
        FakeDisplay live;
        live.atFrame[0] = {focus(), motion(25, -30)};
        live.atFrame[12] = {text("m")};
        Options options;
        options.fps = 0;
        if (closed) live.atFrame[57] = {quit()};
        else options.frames = 57;

        testing::internal::CaptureStdout();
        const Outcome session = runWindowed(live, options);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(session.kind, closed ? ExitKind::windowClosed : ExitKind::frames);
        EXPECT_EQ(out, closed ? "caveflyer - thanks for flying. Land safely.\n" : "") << closed;
        EXPECT_EQ(framesStarted, 57);

        const std::string& rec = session.recording;
        EXPECT_NE(rec.find("at 56 buttons none\n"), std::string::npos) << rec;
        const Outcome replay = runHeadless(rec);
        EXPECT_EQ(replay.kind, ExitKind::scriptEnd);
        EXPECT_EQ(comparable(replay.state, false), comparable(session.state, false)) << rec;
    }
}

TEST(WindowRecord, AQuitWhileAFrameIsDrawnEndsBeforeTheNextFrameAsTheReplayDoes) {
    // The quit comes with the picture of a render, in the middle of a main-loop frame (the
    // crash's own renders too): the live session must finish that frame, as its replay does.
    for (const bool altF4 : {false, true})
        for (const int64_t atPicture : {1, 9, 40, 150, 400}) {
            FakeDisplay live;
            live.atFrame[0] = {focus(), motion(0, -300)};  // crashes before frame 200
            live.atFrame[500] = {text("x")};              // what the end screen would get
            live.atShow[atPicture] = {altF4 ? key(keycode::f1 + 3, keymod::leftAlt) : quit()};
            Options options;
            options.fps = 0;
            testing::internal::CaptureStdout();
            const Outcome session = runWindowed(live, options);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(session.kind, ExitKind::windowClosed) << atPicture;
            EXPECT_EQ(session.recording.find("f4"), std::string::npos) << "Alt+F4 is no game key";

            const Outcome replay = runHeadless(session.recording);
            EXPECT_EQ(comparable(replay.state, false), comparable(session.state, false))
                << (altF4 ? "Alt+F4" : "close") << " with picture " << atPicture << "\n" << session.recording;
        }
}

TEST(WindowRecord, WithoutAMouseTheTypedLineIsRecordedAsWaitAnswers) {
    FakeDisplay live;
    live.atFrame[0] = {text("o"), key(keycode::backspace), key('p'), text("p"), key('h'), text("h"), text("k"),
                       key(keycode::keypadEnter)};
    Options options;
    options.noMouse = true;
    const Outcome session = runWindowed(live, options);
    ASSERT_EQ(session.kind, ExitKind::noMouse);
    EXPECT_EQ(session.recording,
              "# recorded without a mouse: replay with --no-mouse\n"
              "at 0 key o\nat 0 key backspace\nat 0 key p\nat 0 key h\nat 0 key k\nat 0 key enter\n");
    const Outcome replay = runHeadless(session.recording, false);
    EXPECT_EQ(replay.kind, ExitKind::noMouse);
    EXPECT_EQ(comparable(replay.state), comparable(session.state));
}

TEST(WindowRecord, EveryGameKeyHasAScriptNameThatReadsBack) {
    std::vector<std::string> keys = {" ", "\x1b", "\r", "\b", "\t"};
    for (char c = 33; c < 127; ++c) keys.emplace_back(1, c);
    for (int code : {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134, 72, 80, 75, 77, 71, 79, 73, 81, 82, 83})
        keys.push_back(scanCodeKey(code));
    for (const std::string& k : keys) {
        const std::optional<std::string> name = scriptKeyName(k);
        ASSERT_TRUE(name) << static_cast<int>(k.back());
        EXPECT_EQ(keyForName(*name), k) << *name;
    }
    EXPECT_FALSE(scriptKeyName(std::string(1, '\x7f')));
    EXPECT_FALSE(scriptKeyName(scanCodeKey(1)));
    EXPECT_FALSE(scriptKeyName("ab"));
}

TEST(WindowRecord, TheRecorderWritesChangesAgainstWhatTheReplayWillHave) {
    SessionRecorder r;
    r.seedUsed(0.1);
    r.mouseRead(0, MouseState{0, 0, 320, 100});      // at rest: nothing
    r.mouseRead(1, MouseState{-1, 0, 330, 100});     // moved and pressed
    r.mouseRead(2, MouseState{-1, 0, 330, 100});     // unchanged
    r.positionSet(320, 100);                          // the game recentres it
    r.mouseRead(3, MouseState{-1, -1, 320, 100});    // where the game put it: only the button
    r.keyTaken(3, "a", KeyUse::frame);
    r.keyTaken(3, " ", KeyUse::answeredWait);         // typed in the replay's wait: next key event
    r.keyTaken(4, "\x1b", KeyUse::frame);
    r.keyTaken(4, "\x7f", KeyUse::frame);             // no name: left out
    r.finish(5, ExitKind::esc);
    EXPECT_EQ(r.text(),
              "seed 0.10000000000000001\n"
              "at 1 mouse 330 100\nat 1 buttons left\n"
              "at 3 buttons both\nat 3 key a\nat 4 key space\nat 4 key esc\n");
    const ParsedScript p = parseScript(r.text(), "r");
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(*p.script.seed, 0.1);
}

TEST(WindowRecord, TheStreamHoldsEachFinishedFrameAndWaitAnswersWaitForTheirFrame) {
    const fs::path folder = testrun::makeTemporaryFolder("stream"), path = folder / "stream.txt";
    {
        SessionRecorder r(false);
        ASSERT_EQ(r.streamTo(path.string()), "");
        r.seedUsed(2.5);
        EXPECT_EQ(r.frameFinished(-1), "");
        const std::string header = "seed 2.5\n# recorded without a mouse: replay with --no-mouse\n";
        EXPECT_EQ(testrun::readFile(path), header);
        r.keyTaken(0, "a", KeyUse::frame);
        r.frameFinished(0);
        r.frameFinished(1);  // nothing happened: a no-op keeps the frame in the replay
        r.keyTaken(2, "b", KeyUse::answeredWait);
        r.frameFinished(2);  // the answer belongs to frame 3 and waits for it
        EXPECT_EQ(testrun::readFile(path), header + "at 0 key a\nat 1 buttons none\nat 2 buttons none\n");
        r.mouseRead(3, MouseState{-1, 0, 300, 100});
        r.frameFinished(3);
        EXPECT_EQ(testrun::readFile(path), header +
                                      "at 0 key a\nat 1 buttons none\nat 2 buttons none\n"
                                      "at 3 key b\nat 3 mouse 300 100\nat 3 buttons left\n");
        r.frameFinished(4);
        EXPECT_EQ(testrun::readFile(path).substr(testrun::readFile(path).size() - 18), "at 4 buttons left\n");
        // The tidy recording has no no-ops.
        EXPECT_EQ(r.text(), header + "at 0 key a\nat 3 key b\nat 3 mouse 300 100\nat 3 buttons left\n");
    }
    fs::remove_all(folder);
}

TEST(WindowRecord, TheStreamedRecordingReplaysLikeTheTidyOne) {
    const fs::path folder = testrun::makeTemporaryFolder("stream"), path = folder / "stream.txt";
    FakeDisplay live = busySession();
    Options options;
    options.mouseSensitivityX = options.mouseSensitivityY = 0.5;
    const Outcome session = runWindowed(live, options, std::nullopt, path.string());
    ASSERT_EQ(session.kind, ExitKind::esc);
    const std::string streamed = testrun::readFile(path);
    fs::remove_all(folder);
    // Esc in frame 215 ends that frame: the last line streamed is frame 214's.
    EXPECT_NE(streamed.find("\nat 214 "), std::string::npos) << streamed;
    EXPECT_EQ(streamed.find("at 215 "), std::string::npos) << streamed;
    const Outcome upTo214 = runHeadless(streamed);
    FakeDisplay again = busySession();
    options.frames = 215;
    const Outcome cut = runWindowed(again, options);
    EXPECT_EQ(comparable(upTo214.state, false), comparable(cut.state, false));
}

// A player looks at a picture through the pace's wait, and a key pressed then is read at
// the next frame's start. The aim marker seen through each wait must say what that key
// would do: the same as the centre pixel and the gun's cooldown when the key is read.
// Played on the corpus's mission, whose shots hit.
TEST(WindowRecord, TheAimSeenThroughEachWaitIsTheAimOfTheNextKey) {
    struct AimWatch : FakeDisplay {
        Aim shown = Aim::clear, seenInWait = Aim::clear;
        bool waited = false;
        int frames = 0, agreed = 0, onTarget = 0;
        void show(const Picture& picture) override {
            FakeDisplay::show(picture);
            shown = picture.aim;
        }
        void sleepUntil(int64_t when) override {
            FakeDisplay::sleepUntil(when);
            seenInWait = shown;
            waited = true;
        }
        void frameStarting(int64_t frame) override {
            FakeDisplay::frameStarting(frame);
            if (!waited) return;
            const Aim next = aimFor(frameBuffer[aimY * screenWidth + aimX], fireCooldown);
            ++frames;
            agreed += seenInWait == next;
            onTarget += next == Aim::onTarget;
            waited = false;
        }
    } display;
    std::ifstream in(std::string(CAVEFLYER_SOURCE_DIR) + "/tests/replays/mission-complete.rec");
    const std::string recording((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(recording.empty());
    Options options;
    options.fps = 30;
    options.aimMarker = true;
    runWindowed(display, options, parsed(recording));
    EXPECT_GT(display.frames, 1000);
    EXPECT_EQ(display.agreed, display.frames);
    EXPECT_GT(display.onTarget, 0) << "no shot would have hit: nothing was tested";
}

TEST(WindowScreenshots, TheFirstFreeNumberIsTaken) {
    const fs::path dir = testrun::makeTemporaryFolder("shots");
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(firstFreeScreenshot(dir), dir / "caveflyer-0001.png");
    std::ofstream(dir / "caveflyer-0001.png") << "x";
    std::ofstream(dir / "caveflyer-0003.png") << "x";
    EXPECT_EQ(firstFreeScreenshot(dir), dir / "caveflyer-0002.png");
    std::ofstream(dir / "caveflyer-0002.png") << "x";
    EXPECT_EQ(firstFreeScreenshot(dir), dir / "caveflyer-0004.png");
    fs::remove_all(dir);
}

}  // namespace
