// The real window program end to end, on SDL's dummy video driver: window-system
// events pushed through SDL's own queue by the test hook, a recorded session, and its
// headless replay ending in the same state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/json_reader.h"
#include "../support/png_reader.h"
#include "../support/program_run.h"

namespace fs = std::filesystem;

namespace {

using testrun::Outcome;
using testrun::readFile;

bool sameJson(const testjson::Value& a, const testjson::Value& b, const std::string& where, std::string& diff) {
    if (a.type != b.type || a.flag != b.flag || a.number != b.number || a.text != b.text || a.names != b.names ||
        a.items.size() != b.items.size()) {
        diff = where;
        return false;
    }
    for (size_t i = 0; i < a.items.size(); ++i) {
        const std::string at = where + "/" + (i < a.names.size() ? a.names[i] : std::to_string(i));
        if (!sameJson(a.items[i], b.items[i], at, diff)) return false;
    }
    return true;
}

// The state without what follows the real clock.
testjson::Value withoutClock(testjson::Value v) {
    for (size_t i = v.names.size(); i-- > 0;)
        if (v.names[i] == "framesPerSecond" || v.names[i] == "fpsClock") {
            v.names.erase(v.names.begin() + static_cast<long>(i));
            v.items.erase(v.items.begin() + static_cast<long>(i));
        }
    return v;
}

// A run that waits for input nobody gives must not hang the suite.
class WindowProgram : public testrun::ProgramTest {
protected:
    WindowProgram() : ProgramTest("window") { how.timeLimit = 120; }

    // The window on SDL's dummy display (it draws into memory only), with the hook's
    // events from `events`.
    Outcome runWindow(const std::vector<std::string>& args, const std::string& events) {
        std::ofstream(dir / "events.txt") << events;
        return run(args, {{"SDL_VIDEODRIVER", "dummy"},
                          {"SDL_RENDER_DRIVER", "software"},
                          {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()}});
    }

    bool hasWindow() {
        const Outcome r = run({"--frames", "0"}, {{"SDL_VIDEODRIVER", "dummy"}});
        return r.err.find("no window frontend") == std::string::npos;
    }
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
    EXPECT_EQ(live.err, "");
    EXPECT_NE(live.out.find("caveflyer: screenshot saved to " + (dir / "caveflyer-0001.png").string() + "\n"),
              std::string::npos)
        << live.out;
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
