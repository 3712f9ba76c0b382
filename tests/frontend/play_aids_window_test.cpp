// The aids in the real window program (SDL's dummy display, the test hook): the overlay is
// drawn over the window's picture and never into the game's frame buffer, so screenshots,
// dumps and recordings are the same with every aid on as with all of them off.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../support/json_reader.h"
#include "../support/program_run.h"
#include "../support/state_compare.h"

#ifdef CAVEFLYER_TEST_X11
#include "../support/xvfb.h"
#endif

namespace {

using testrun::Outcome;
using testrun::readFile;

class PlayAidsWindow : public testrun::ProgramTest {
protected:
    PlayAidsWindow() : ProgramTest("play-aids") { how.timeLimit = 120; }

    Outcome session(const std::string& tag, const std::vector<std::string>& aids) {
        std::vector<std::string> args = {"--seed", "3", "--fps", "0", "--scale", "2", "--no-settings",
                                         "--screenshot", tag + ".png", "--dump-state", tag + ".json",
                                         "--record", tag + ".txt", "--frames", "70"};
        args.insert(args.end(), aids.begin(), aids.end());
        testrun::writeFile(dir / "events.txt",
                           "at 0 focus\nat 0 motion 40 -60\nat 20 key F5\nat 30 key F9\nat 40 key p\n"
                           "at 41 motion 100 0\nat 42 key p\nat 60 key h\n");
        return run(args, {{"SDL_VIDEODRIVER", "dummy"},
                          {"SDL_RENDER_DRIVER", "software"},
                          {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()},
                          {"CAVEFLYER_TEST_OUTPUT_SHOT", (dir / (tag + ".ppm")).string()}});
    }
};

TEST_F(PlayAidsWindow, TheOverlayShowsInTheWindowButNeverInTheFrameBuffer) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const Outcome on = session("on", {"--first-run-card", "on"});
    ASSERT_EQ(on.status, 0) << on.err;
    const Outcome off = session("off", {"--copilot", "off", "--first-run-card", "off"});
    ASSERT_EQ(off.status, 0) << off.err;
    for (const char* ext : {".png", ".txt"})
        EXPECT_EQ(readFile(dir / (std::string("on") + ext)), readFile(dir / (std::string("off") + ext))) << ext;
    // The dumps alike but for the real clock's readings.
    std::string diff;
    EXPECT_TRUE(testjson::sameJson(testjson::withoutClock(testjson::parse(readFile(dir / "on.json"))),
                                   testjson::withoutClock(testjson::parse(readFile(dir / "off.json"))), "", diff))
        << "first difference at " << diff;
    // The window itself showed more: the card (H brought it back at the end) and the co-pilot.
    const std::string a = readFile(dir / "on.ppm"), b = readFile(dir / "off.ppm");
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    EXPECT_GT(differing, a.size() / 50) << "the overlay did not show in the window";
}

TEST_F(PlayAidsWindow, APausedWindowRunsNoFrameUntilPOrAClick) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    // The pause takes the hook's later events at once: the frames after it still come.
    testrun::writeFile(dir / "events.txt", "at 0 focus\nat 0 motion 25 -30\nat 10 key Pause\nat 11 text m\n"
                                           "at 12 press left\nat 13 release left\nat 30 key Escape\n");
    const Outcome o = run({"--seed", "5", "--fps", "0", "--scale", "1", "--no-settings", "--record", "rec.txt",
                           "--dump-state", "live.json"},
                          {{"SDL_VIDEODRIVER", "dummy"},
                           {"SDL_RENDER_DRIVER", "software"},
                           {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()}});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string rec = readFile(dir / "rec.txt");
    EXPECT_EQ(rec.find("key m"), std::string::npos) << "a key typed in the pause reached the game\n" << rec;
    EXPECT_EQ(rec.find("buttons left"), std::string::npos) << "the click that went on was a press\n" << rec;
    EXPECT_NE(rec.find("at 30 key esc"), std::string::npos) << rec;
    const Outcome replay = run({"--headless", "--script", "rec.txt", "--dump-state", "replay.json"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    std::string diff;
    EXPECT_TRUE(testjson::sameJson(testjson::withoutClock(testjson::parse(readFile(dir / "live.json"))),
                                   testjson::withoutClock(testjson::parse(readFile(dir / "replay.json"))), "", diff))
        << "first difference at " << diff;
}

#ifdef CAVEFLYER_TEST_X11
// The window's last picture (the test hook's PPM): how many pixels of the columns
// [x0, x1) and rows [y0, y1) are not black.
size_t litPixels(const std::string& ppm, int x0, int x1, int y0, int y1, int& width, int& height) {
    std::istringstream in(ppm);
    std::string magic;
    int depth = 0;
    in >> magic >> width >> height >> depth;
    const size_t start = static_cast<size_t>(in.tellg()) + 1;
    size_t lit = 0;
    for (int y = y0; y < y1 && y < height; ++y)
        for (int x = x0; x < x1 && x < width; ++x) {
            const size_t at = start + (static_cast<size_t>(y) * width + x) * 3;
            if (at + 2 < ppm.size() && (ppm[at] | ppm[at + 1] | ppm[at + 2])) ++lit;
        }
    return lit;
}

TEST_F(PlayAidsWindow, OnAWideScreenUnderXTheCopilotUsesTheBarsAndTheFrameBufferStaysTheSame) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    testrun::Xvfb x;
    x.screen = "1280x720x24";
    ASSERT_TRUE(x.start());
    testrun::writeFile(dir / "events.txt", "at 0 focus\nat 0 motion 40 -60\nat 60 key F5\nat 70 quit\n");
    auto session = [&](const std::string& tag, const std::string& copilot) {
        return run({"--seed", "3", "--fps", "0", "--fullscreen", "--no-settings", "--first-run-card", "off",
                    "--copilot", copilot, "--screenshot", tag + ".png", "--record", tag + ".txt"},
                   {{"DISPLAY", x.display},
                    {"ASAN_OPTIONS", "detect_leaks=0"},  // the window system's libraries keep memory to the end
                    {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()},
                    {"CAVEFLYER_TEST_OUTPUT_SHOT", (dir / (tag + ".ppm")).string()}});
    };
    const Outcome on = session("on", "on"), off = session("off", "off");
    ASSERT_EQ(on.status, 0) << on.err;
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(readFile(dir / "on.png"), readFile(dir / "off.png"));
    EXPECT_EQ(readFile(dir / "on.txt"), readFile(dir / "off.txt"));
    // The picture is 960 x 720 in the middle: the left bar is 160 wide, black but for the
    // radar at its top; the right bar has the side arrows, if a target is out of sight.
    int w = 0, h = 0;
    const size_t radar = litPixels(readFile(dir / "on.ppm"), 0, 150, 0, 200, w, h);
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    EXPECT_GT(radar, 200u) << "no radar in the left bar";
    EXPECT_EQ(litPixels(readFile(dir / "off.ppm"), 0, 150, 0, 200, w, h), 0u);
}
#endif

}  // namespace
