// The real window program end to end, on SDL's dummy video driver: window-system
// events pushed through SDL's own queue by the test hook, a recorded session, and its
// headless replay ending in the same state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../support/json_reader.h"
#include "../support/png_reader.h"
#include "../support/program_run.h"
#include "../support/state_compare.h"

namespace fs = std::filesystem;

namespace {

using testrun::Outcome;
using testrun::readFile;

using testjson::sameJson;
using testjson::withoutClock;

// A run that waits for input nobody gives must not hang the suite.
class WindowProgram : public testrun::ProgramTest {
protected:
    WindowProgram() : ProgramTest("window") { how.timeLimit = 120; }
};

TEST_F(WindowProgram, ARecordedSessionReplaysHeadlessToTheSameState) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const Outcome live = runWindow(
        {"--seed", "7", "--fps", "0", "--scale", "1", "--mouse-sensitivity", "0.5", "--record", "rec.txt", "--dump-state",
         "live.json", "--screenshot", "end.png"},
        "at 0 focus\n"
        "at 0 motion 0 -300\n"  // full speed ahead
        "at 12 text l\n"
        "at 20 text m\n"
        "at 20 key F1\n"
        "at 30 press right\n"
        "at 33 release right\n"
        "at 35 key F12\n"
        "at 40 key F10 ctrl\n"  // the pointer goes free: the next motion moves nothing
        "at 40 motion 80 0\n"
        "at 45 press left\n"  // recaptures, and is no press
        "at 47 release left\n"
        "at 47 motion 3 0\n"
        "at 48 motion 3 0\n"
        "at 48 motion 1 0\n"
        "at 200 text x\n"  // answers the wait of the crash (before frame 200)
        "at 201 text s\n"
        "at 201 motion -61 0\n"
        "at 210 key Up\n"
        "at 210 key Keypad_6\n"
        "at 214 key Keypad_Enter alt\n"  // full screen, late: it is slow to draw here
        "at 215 key Escape\n");
    ASSERT_EQ(live.status, 0) << live.err;
    EXPECT_EQ(live.err, "caveflyer: screenshot saved to " + (dir / "caveflyer-0001.png").string() + "\n");
    EXPECT_NE(live.out.find("caveflyer - thanks for flying. Land safely.\n"), std::string::npos) << live.out;
    for (const char* shot : {"caveflyer-0001.png", "end.png"}) {
        const testpng::Image img = testpng::read(readFile(dir / shot));
        EXPECT_EQ(img.width, 320u) << shot;
        EXPECT_EQ(img.height, 200u) << shot;
    }

    const std::string rec = readFile(dir / "rec.txt");
    EXPECT_EQ(rec.rfind("seed 7\n", 0), 0u) << rec;
    for (const char* line : {"at 0 mouse 320 0\n", "at 12 key l\n", "at 21 key f1\n", "at 30 buttons right\n",
                             "at 48 mouse 323 0\n", "at 211 key 6\n", "at 215 key esc\n"})
        EXPECT_NE(rec.find(line), std::string::npos) << line << "in\n" << rec;
    EXPECT_EQ(rec.find("buttons left"), std::string::npos) << rec;
    EXPECT_EQ(rec.find("f12"), std::string::npos) << rec;
    const size_t answer = rec.find(" key x\n");
    ASSERT_NE(answer, std::string::npos) << rec;
    const size_t lineStart = rec.rfind('\n', answer) + 1;
    EXPECT_LT(std::stoi(rec.substr(lineStart + 3)), 200) << "the crash's key wait was not answered:\n" << rec;

    const Outcome replay = run({"--headless", "--script", "rec.txt", "--dump-state", "replay.json"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const testjson::Value a = withoutClock(testjson::parse(readFile(dir / "live.json")));
    const testjson::Value b = withoutClock(testjson::parse(readFile(dir / "replay.json")));
    EXPECT_EQ(a["exit"].text, "esc");
    std::string diff;
    EXPECT_TRUE(sameJson(a, b, "", diff)) << "first difference at " << diff << "\n" << rec;
}

TEST_F(WindowProgram, ClosingTheWindowEndsTheRunWithTheCreditLine) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const Outcome r = runWindow({"--fps", "0", "--dump-state", "s.json"}, "at 0 focus\nat 0 motion 0 -50\nat 9 quit\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "caveflyer - thanks for flying. Land safely.\n");
    const testjson::Value s = testjson::parse(readFile(dir / "s.json"));
    EXPECT_EQ(s["exit"].text, "window-closed");
    EXPECT_EQ(s["frames"].number, 9);
    EXPECT_EQ(s["mouseY"].number, 85);  // 50 pixels up at 0.3125 units a pixel
}

TEST_F(WindowProgram, WithoutADisplayItSuggestsHeadless) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    // No display at all (SDL would fall back to drawing nowhere), and a driver that fails.
    for (const std::string driver : {"", "no-such-driver"}) {
        const Outcome r = run({"--frames", "10"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", driver}});
        EXPECT_EQ(r.status, 1) << driver;
        EXPECT_EQ(r.out, "") << driver;
        // Its own message is one line (a system library may print before it).
        const size_t at = r.err.find("caveflyer: cannot open a window");
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string message = r.err.substr(at);
        EXPECT_NE(message.find("--headless"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    }
}

// A replay takes no keys from the player, but Esc still ends it, at the next frame, with
// its outputs written; other keys leave it running.
TEST_F(WindowProgram, EscEndsAReplay) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    std::ofstream(dir / "long.txt") << "seed 5\nat 0 mouse 320 60\nat 100000 key m\n";
    const Outcome r = runWindow({"--replay", "long.txt", "--fps", "0", "--scale", "1", "--dump-state", "s.json"},
                                "at 0 focus\nat 3 text x\nat 4 key Space\nat 6 key Escape\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const testjson::Value state = testjson::parse(readFile(dir / "s.json"));
    EXPECT_EQ(state["exit"].text, "window-closed");
    EXPECT_EQ(state["frames"].number, 6);
    EXPECT_EQ(state["detailLevel"].number, 1) << "the player's x reached the replayed game";
}

TEST_F(WindowProgram, BadTestEventsAndBadReplaysStopBeforeAWindowOpens) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const Outcome events = runWindow({"--frames", "1"}, "at 0 wobble\n");
    EXPECT_EQ(events.status, 2);
    EXPECT_NE(events.err.find("line 1:"), std::string::npos) << events.err;

    std::ofstream(dir / "bad.txt") << "at 5 key nosuchkey\n";
    const Outcome replay = runWindow({"--replay", "bad.txt"}, "");
    EXPECT_EQ(replay.status, 2);
    EXPECT_NE(replay.err.find("bad.txt:1:"), std::string::npos) << replay.err;
}

}  // namespace

namespace {

// A session flown with a virtual game controller (SDL's own, under the dummy driver):
// plugged in late, pulled out and plugged in again; its stick, triggers and buttons.
const char* const padSession =
    "at 0 focus\n"
    "at 2 pad attach\n"
    "at 4 pad axis leftx 3000\n"  // inside the dead zone: the stick stays centred
    "at 5 pad axis leftx 32767\n"
    "at 8 pad axis lefty -32768\n"
    "at 10 pad axis leftx 0\n"
    "at 12 pad axis lefttrigger 32767\n"
    "at 15 pad axis lefttrigger 0\n"
    "at 16 pad press x\n"
    "at 17 pad release x\n"
    "at 20 pad axis lefty 0\n"
    "at 21 motion 30 0\n"  // the mouse works beside it
    "at 22 pad press rightshoulder\n"
    "at 24 pad release rightshoulder\n"
    "at 25 pad axis leftx -20000\n"
    "at 26 press middle\n"  // the mouse's middle button recentres
    "at 26 release middle\n"
    "at 27 pad axis leftx -30000\n"
    "at 28 pad detach\n"  // the stick was held left: it goes back to centre
    "at 30 pad attach\n"
    "at 32 pad axis lefty 20000\n"
    "at 34 pad axis lefty 0\n"
    "at 35 key F12\n"
    "at 36 pad press start\n";

TEST_F(WindowProgram, APadSessionRecordsAndReplaysHeadlessToTheSameState) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const Outcome live = runWindow({"--seed", "3", "--fps", "0", "--scale", "1", "--record", "rec.txt",
                                    "--dump-state", "live.json"},
                                   padSession);
    ASSERT_EQ(live.status, 0) << live.err;
    const std::string rec = readFile(dir / "rec.txt");
    const std::string expected =
        "seed 3\n"
        "at 5 mouse 630 100\n"
        "at 8 mouse 630 0\n"
        "at 10 mouse 320 0\n"
        "at 12 buttons left\n"
        "at 15 buttons none\n"
        "at 16 key m\n"
        "at 20 mouse 320 100\n"
        "at 21 mouse 350 100\n"
        "at 22 buttons right\n"
        "at 24 buttons none\n"
        "at 25 mouse 142 100\n"
        "at 26 mouse 320 100\n"
        "at 27 mouse 31 100\n"
        "at 28 mouse 320 100\n"
        "at 32 mouse 320 155\n"
        "at 34 mouse 320 100\n"
        "at 36 key esc\n";
    EXPECT_EQ(rec, expected);

    const Outcome replay = run({"--headless", "--script", "rec.txt", "--dump-state", "replay.json"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const testjson::Value a = withoutClock(testjson::parse(readFile(dir / "live.json")));
    const testjson::Value b = withoutClock(testjson::parse(readFile(dir / "replay.json")));
    EXPECT_EQ(a["exit"].text, "esc");
    std::string diff;
    EXPECT_TRUE(sameJson(a, b, "", diff)) << "first difference at " << diff << "\n" << rec;

    // Switched off, the pad does nothing at all; the mouse still does.
    const Outcome off = runWindow({"--seed", "3", "--fps", "0", "--scale", "1", "--gamepad", "off", "--frames", "40",
                                   "--record", "off.txt"},
                                  padSession);
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(readFile(dir / "off.txt"), "seed 3\nat 21 mouse 350 100\nat 26 mouse 320 100\nat 39 buttons none\n");
}

// The PPM the test hook writes: width, height and the RGB bytes.
struct Output {
    int w = 0, h = 0;
    std::string rgb;
    bool read(const std::string& bytes) {
        std::istringstream in(bytes);
        std::string magic;
        int max = 0;
        if (!(in >> magic >> w >> h >> max) || magic != "P6") return false;
        in.get();
        rgb.assign(std::istreambuf_iterator<char>(in), {});
        return rgb.size() == static_cast<size_t>(w) * h * 3;
    }
    // How many pixels of the rectangle differ from `other`'s.
    int differences(const Output& other, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += rgb.compare(static_cast<size_t>(y * w + x) * 3, 3, other.rgb, static_cast<size_t>(y * other.w + x) * 3, 3) != 0;
        return n;
    }
};

// The aim marker in the window, over a real flight: the corpus's mission-complete
// session fires its first shot in frame 538, and hits. Ended (by Esc) just before that
// frame, the window's last picture has the marker green: the shot about to be read would
// hit, though the picture shown, the render before, has the target beside the centre.
// Earlier it is pale, and just after the hit too: the target is gone.
TEST_F(WindowProgram, TheAimMarkerTurnsGreenWhenAShotWouldHit) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const std::string recording = std::string(CAVEFLYER_SOURCE_DIR) + "/tests/replays/mission-complete.rec";
    const struct {
        int endFrame;
        int green, amber;  // whether the marker's colours show
    } cases[] = {{530, 0, 0}, {538, 1, 0}, {539, 0, 0}};
    for (const auto& c : cases) {
        std::ofstream(dir / "events.txt") << "at 0 focus\nat " << c.endFrame << " key Escape\n";
        const Outcome r = run({"--replay", recording, "--fps", "0", "--scale", "3", "--dump-state", "s.json"},
                              {{"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_RENDER_DRIVER", "software"},
                               {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()},
                               {"CAVEFLYER_TEST_OUTPUT_SHOT", (dir / "out.ppm").string()}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testjson::parse(readFile(dir / "s.json"))["targetCount"].number, c.endFrame <= 538 ? 2 : 1);
        Output out;
        ASSERT_TRUE(out.read(readFile(dir / "out.ppm")));
        ASSERT_EQ(out.w, 960);
        int green = 0, amber = 0;
        for (int y = 300; y < 430; ++y)
            for (int x = 400; x < 560; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(out.rgb.data()) + (static_cast<size_t>(y) * out.w + x) * 3;
                green += p[0] == 64 && p[1] == 255 && p[2] == 96;
                amber += p[0] == 255 && p[1] == 176 && p[2] == 32;
            }
        EXPECT_EQ(green > 50, c.green == 1) << "frame " << c.endFrame << ": " << green << " green pixels";
        EXPECT_EQ(amber > 50, c.amber == 1) << "frame " << c.endFrame << ": " << amber << " amber pixels";
    }
}

// Each marker is drawn over the picture and never into it: the same session with the
// marker on, off, and switched off and on again by its key leaves the same state,
// screenshots and recording, and the window differs only where the marker is.
TEST_F(WindowProgram, TheMarkersAreDrawnOverThePictureAndNeverIntoIt) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const std::string events = std::string(padSession).substr(0, std::string(padSession).find("at 36"));
    struct Marker {
        const char* option;
        const char* toggle;  // its key, twice
        int x0, y0, x1, y1;  // where it is drawn in a 640 x 480 window
    } markers[] = {{"--stick-marker", "at 36 key Tab\nat 37 key Tab\n", 0, 0, 100, 100},
                   {"--aim-marker", "at 36 key Tab shift\nat 37 key Tab shift\n", 280, 200, 360, 280}};
    for (const Marker& marker : markers) {
        struct Run {
            std::vector<std::string> args;
            std::string extra;
        } runs[] = {{{marker.option, "on"}, ""}, {{marker.option, "off"}, ""}, {{}, marker.toggle}};
        testjson::Value state[3];
        std::string shot[3], f12[3], recording[3];
        Output output[3];
        for (int i = 0; i < 3; ++i) {
            std::vector<std::string> args = {"--seed", "3", "--fps", "0", "--scale", "2", "--frames", "40",
                                             "--dump-state", "s.json", "--screenshot", "end.png", "--record", "r.txt"};
            args.insert(args.end(), runs[i].args.begin(), runs[i].args.end());
            std::ofstream(dir / "events.txt") << events << runs[i].extra;
            const Outcome r = run(args, {{"SDL_VIDEODRIVER", "dummy"},
                                         {"SDL_RENDER_DRIVER", "software"},
                                         {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()},
                                         {"CAVEFLYER_TEST_OUTPUT_SHOT", (dir / "out.ppm").string()}});
            ASSERT_EQ(r.status, 0) << r.err;
            state[i] = withoutClock(testjson::parse(readFile(dir / "s.json")));
            shot[i] = readFile(dir / "end.png");
            f12[i] = readFile(dir / "caveflyer-0001.png");
            recording[i] = readFile(dir / "r.txt");
            ASSERT_TRUE(output[i].read(readFile(dir / "out.ppm"))) << i;
            for (const char* name : {"s.json", "end.png", "caveflyer-0001.png", "out.ppm", "r.txt"}) fs::remove(dir / name);
        }
        for (int i = 1; i < 3; ++i) {
            std::string diff;
            EXPECT_TRUE(sameJson(state[i], state[0], "", diff)) << marker.option << " run " << i << " differs at " << diff;
            EXPECT_EQ(shot[i], shot[0]) << "the screenshot holds the marker: " << marker.option << " run " << i;
            EXPECT_EQ(f12[i], f12[0]) << "F12's screenshot holds the marker: " << marker.option << " run " << i;
            EXPECT_EQ(recording[i], recording[0]) << marker.option << " run " << i;
        }
        ASSERT_EQ(output[0].w, 640);
        ASSERT_EQ(output[0].h, 480);
        const int inside = output[0].differences(output[1], marker.x0, marker.y0, marker.x1, marker.y1);
        EXPECT_GT(inside, 40) << marker.option;
        EXPECT_EQ(output[0].differences(output[1], 0, 0, 640, 480), inside) << marker.option << " outside its place";
        EXPECT_EQ(output[2].differences(output[0], 0, 0, 640, 480), 0) << marker.option << ": its key twice is on again";
    }
}

}  // namespace

namespace {

// A session flown with rebound keys records the characters the game read, and so replays
// headless, where no bindings exist, to the same state; the rebound frontend keys work
// and reach neither the game nor the recording.
TEST_F(WindowProgram, ReboundKeysRecordAndReplayHeadlessToTheSameState) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const fs::path file = dir / "cfg" / "caveflyer" / "settings";
    fs::create_directories(file.parent_path());
    testrun::writeFile(file, "bind.radar = r, pad-a\nbind.palette = keypad-7\nbind.screenshot = p\n"
                             "bind.descend = shift+d\nbind.fire = nonsense\n");
    std::ofstream(dir / "events.txt") << "at 0 focus\nat 0 motion 0 -120\n"
                                         "at 5 key R\nat 5 text r\n"          // radar off
                                         "at 8 key Keypad_7\nat 8 text 7\n"   // palette, with Num Lock's echo
                                         "at 12 key D shift\nat 12 text D\n"  // descend
                                         "at 14 key P\nat 14 text p\n"        // a screenshot
                                         "at 16 key F12\n"                     // no longer one
                                         "at 18 pad attach\nat 20 pad press a\nat 21 pad release a\n"
                                         "at 30 key Escape\n";
    const Outcome live = run({"--seed", "11", "--fps", "0", "--scale", "1", "--record", "rec.txt", "--dump-state", "live.json"},
                             {{"SDL_VIDEODRIVER", "dummy"},
                              {"SDL_RENDER_DRIVER", "software"},
                              {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()},
                              {"XDG_CONFIG_HOME", (dir / "cfg").string()},
                              {"APPDATA", (dir / "cfg").string()}});
    ASSERT_EQ(live.status, 0) << live.err;
    EXPECT_EQ(live.err, "caveflyer: " + file.string() + ":5: bind.fire: unknown key 'nonsense'; using the default\n" +
                            "caveflyer: screenshot saved to " + (dir / "caveflyer-0001.png").string() + "\n");
    EXPECT_TRUE(fs::exists(dir / "caveflyer-0001.png"));
    EXPECT_FALSE(fs::exists(dir / "caveflyer-0002.png")) << "F12 still took a screenshot";
    const std::string rec = readFile(dir / "rec.txt");
    for (const char* line : {"at 5 key m\n", "at 8 key l\n", "at 12 key +\n", "at 20 key m\n"})
        EXPECT_NE(rec.find(line), std::string::npos) << line << " in\n" << rec;
    for (const char* typed : {"key r\n", "key 7\n", "key D\n", "key p\n"})
        EXPECT_EQ(rec.find(typed), std::string::npos) << typed << " in\n" << rec;

    const Outcome replay = run({"--headless", "--script", "rec.txt", "--dump-state", "replay.json"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const testjson::Value a = withoutClock(testjson::parse(readFile(dir / "live.json")));
    const testjson::Value b = withoutClock(testjson::parse(readFile(dir / "replay.json")));
    EXPECT_EQ(a["radarOn"].number, 1) << "radar off at 5, on again by the pad at 20";
    EXPECT_EQ(a["paletteChoice"].number, 1);
    std::string diff;
    EXPECT_TRUE(sameJson(a, b, "", diff)) << "first difference at " << diff << "\n" << rec;
}

TEST_F(WindowProgram, SettingsAreReadUnderTheCommandLineAndThePlayersChangesSaved) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const fs::path file = dir / "cfg" / "caveflyer" / "settings";
    fs::create_directories(file.parent_path());
    testrun::writeFile(file, "# mine\nstick-marker = off\nfps = fast\nscale = 1\n");
    const std::map<std::string, std::string> env = {{"SDL_VIDEODRIVER", "dummy"},
                                                    {"SDL_RENDER_DRIVER", "software"},
                                                    {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()},
                                                    {"XDG_CONFIG_HOME", (dir / "cfg").string()},
                                                    {"APPDATA", (dir / "cfg").string()}};
    std::ofstream(dir / "events.txt") << "at 0 focus\nat 2 key Tab\nat 3 key Return alt\nat 4 key Tab shift\nat 5 key Escape\n";

    // The marker starts off (the file's), Tab turns it on, Alt+Enter goes full screen,
    // Shift+Tab hides the aim marker; the first key put the first-run card away for good.
    const Outcome first = run({"--fps", "0"}, env);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "caveflyer: " + file.string() +
                             ":3: fps: expected a whole number from 0 to 1000, got 'fast'; using the default\n");
    EXPECT_EQ(readFile(file), "# mine\nstick-marker = on\nfps = fast\nscale = 1\nfullscreen = on\naim-marker = off\n"
                              "first-run-card = off\n");

    // Now full screen from the file; --windowed wins for this run, and the toggle is saved
    // as the change from there.
    testrun::writeFile(file, "fullscreen = on\nstick-marker = on\n");
    const Outcome second = run({"--fps", "0", "--windowed"}, env);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readFile(file), "fullscreen = on\nstick-marker = off\naim-marker = off\nfirst-run-card = off\n");

    // --no-settings neither reads nor writes; the headless runner never looks.
    testrun::writeFile(file, "fps = bad\n");
    const Outcome ignored = run({"--fps", "0", "--no-settings"}, env);
    ASSERT_EQ(ignored.status, 0) << ignored.err;
    EXPECT_EQ(ignored.err, "");
    const Outcome headless = run({"--headless", "--frames", "3"}, env);
    ASSERT_EQ(headless.status, 0) << headless.err;
    EXPECT_EQ(headless.err, "");
    EXPECT_EQ(readFile(file), "fps = bad\n");
}

}  // namespace

namespace {

TEST_F(WindowProgram, AnyPadButtonAnswersTheEndOfGameScreen) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    // The left trigger held descends into the floor; the right shoulder, which types
    // nothing in play, answers the end-of-game screen and the game starts again.
    const Outcome live = runWindow({"--seed", "7", "--fps", "0", "--scale", "1", "--record", "rec.txt",
                                    "--dump-state", "live.json"},
                                   "at 0 focus\nat 0 pad attach\nat 1 pad axis lefttrigger 32767\n"
                                   "at 60 pad axis lefttrigger 0\nat 100 pad press rightshoulder\n"
                                   "at 100 pad release rightshoulder\nat 110 pad press start\n");
    ASSERT_EQ(live.status, 0) << live.err;
    const std::string rec = readFile(dir / "rec.txt");
    const size_t answer = rec.find(" key enter\n");
    ASSERT_NE(answer, std::string::npos) << rec;
    EXPECT_LT(std::stoi(rec.substr(rec.rfind('\n', answer) + 4)), 60) << "the crash came late:\n" << rec;
    EXPECT_NE(rec.find("at 110 key esc\n"), std::string::npos) << rec;

    const Outcome replay = run({"--headless", "--script", "rec.txt", "--dump-state", "replay.json"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const testjson::Value a = withoutClock(testjson::parse(readFile(dir / "live.json")));
    const testjson::Value b = withoutClock(testjson::parse(readFile(dir / "replay.json")));
    EXPECT_EQ(a["exit"].text, "esc");
    std::string diff;
    EXPECT_TRUE(sameJson(a, b, "", diff)) << "first difference at " << diff << "\n" << rec;
}

}  // namespace
