// The window at --view-scale 3 on SDL's dummy display: F12 saves what is shown (960 x 600),
// and the recorded session replays headless at scale 1 to the same state.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../support/png_reader.h"
#include "../support/program_run.h"

namespace {

using testrun::Outcome;
using testrun::readFile;

// The state dump without the lines that follow the real clock.
std::string withoutClock(const std::string& json) {
    std::istringstream in(json);
    std::string line, out;
    // A line holding either key is dropped whole, and each line kept ends in a newline, so a
    // missing final newline in one dump cannot make two dumps differ.
    while (std::getline(in, line))
        if (line.find("\"framesPerSecond\"") == std::string::npos && line.find("\"fpsClock\"") == std::string::npos)
            out += line + "\n";
    return out;
}

class WindowViewScale : public testrun::ProgramTest {
protected:
    WindowViewScale() : ProgramTest("window-view-scale") { how.timeLimit = 120; }
};

TEST_F(WindowViewScale, TheSharpViewChangesNothingInTheRun) {
    // A run of zero frames is enough to find out whether the build has a window, as the answer is
    // read from the error text and not from the exit status.
    const Outcome probe = run({"--frames", "0"}, {{"SDL_VIDEODRIVER", "dummy"}});
    if (probe.err.find("no window frontend") != std::string::npos) GTEST_SKIP() << "this build has no window frontend";
    // The stream is a temporary, destroyed at the end of this statement, so the events are flushed
    // and closed before the next run reads them.
    std::ofstream(dir / "events.txt") << "at 0 focus\nat 0 motion 40 -200\nat 20 key space\nat 30 key F12\n"
                                         "at 40 motion -40 200\nat 50 key Escape\n";
    const Outcome live = run({"--seed", "5", "--fps", "0", "--scale", "1", "--view-scale", "3", "--record", "rec.txt",
                              "--dump-state", "live.json", "--view-screenshot", "view.png"},
                             {{"SDL_VIDEODRIVER", "dummy"},
                              {"SDL_RENDER_DRIVER", "software"},
                              {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()}});
    ASSERT_EQ(live.status, 0) << live.err;
    for (const char* shot : {"caveflyer-0001.png", "view.png"}) {
        // Both pictures must be 320 x 200 enlarged by the view scale of 3, though --scale is 1.
        const testpng::Image img = testpng::read(readFile(dir / shot));
        EXPECT_EQ(img.width, 960u) << shot;
        EXPECT_EQ(img.height, 600u) << shot;
    }
    // Needs rec.txt from the live run; no seed is passed here, so equal states also depend on the
    // recording.
    const Outcome replay = run({"--headless", "--script", "rec.txt", "--dump-state", "replay.json"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const std::string a = withoutClock(readFile(dir / "live.json")), b = withoutClock(readFile(dir / "replay.json"));
    // Equality alone would also pass if both runs had ended in the same wrong way, so the exit
    // through Escape is checked separately.
    EXPECT_NE(a.find("\"exit\": \"esc\""), std::string::npos) << a;
    EXPECT_EQ(a, b);
}

}  // namespace
