// --view-scale and --view-screenshot in the real program, run headless: every K gives the
// same run, and the view screenshot is the player's picture at that K.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/png_reader.h"
#include "../support/program_run.h"

namespace {

using testrun::Outcome;
using testrun::readFile;
using testrun::writeFile;

class ViewScaleCli : public testrun::ProgramTest {
protected:
    ViewScaleCli() : ProgramTest("view-scale") {}
};

// Turning, a shot, the descent into the ground that crashes (seed 4), the end-of-game
// screen and a few frames of the next game: the dumps and the exact screenshot must not
// depend on K, the view screenshot must be 320K x 200K.
TEST_F(ViewScaleCli, EveryScaleGivesTheSameRunAndDumps) {
    std::string script = "seed 4\nat 0 mouse 300 100\nat 5 key space\nat 8 mouse 320 100\n";
    for (int f = 10; f < 80; ++f) script += "at " + std::to_string(f) + " key +\n";
    script += "at 80 key n\nat 85 key 2\n";
    writeFile(dir / "play.txt", script);
    std::string state, world, screen;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("K = " + std::to_string(k));
        const std::string n = std::to_string(k);
        const Outcome r = run({"--headless", "--script", "play.txt", "--frames", "100", "--view-scale", n,
                               "--dump-state", "s" + n + ".json", "--dump-world", "w" + n + ".json", "--screenshot",
                               "e" + n + ".png", "--view-screenshot", "v" + n + ".png"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string s = readFile(dir / ("s" + n + ".json"));
        ASSERT_NE(s.find("\"endLine1\": \" Engine destroyed\""), std::string::npos) << "no crash in this run";
        if (k == 1) {
            state = s;
            world = readFile(dir / "w1.json");
            screen = readFile(dir / "e1.png");
            // At K = 1 the player sees the frame buffer itself.
            EXPECT_EQ(readFile(dir / "v1.png"), screen);
        } else {
            EXPECT_EQ(s, state);
            EXPECT_EQ(readFile(dir / ("w" + n + ".json")), world);
            EXPECT_EQ(readFile(dir / ("e" + n + ".png")), screen);
        }
        const testpng::Image exact = testpng::read(screen);
        const testpng::Image view = testpng::read(readFile(dir / ("v" + n + ".png")));
        ASSERT_EQ(view.width, 320u * k);
        ASSERT_EQ(view.height, 200u * k);
        EXPECT_EQ(view.palette, exact.palette);
        // The panel below the view is the exact picture, each pixel k x k times.
        int differing = 0;
        for (uint32_t y = 180; y < 200; ++y)
            for (uint32_t x = 0; x < 320; ++x)
                for (int d = 0; d < k * k; ++d)
                    differing += view.pixels[(y * k + d / k) * 320 * k + x * k + d % k] != exact.pixels[y * 320 + x];
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(ViewScaleCli, ScalesOutsideOneToFourAreRefused) {
    for (const char* bad : {"0", "5", "-1", "2.5", "x"}) {
        const Outcome r = run({"--headless", "--view-scale", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--view-scale"), std::string::npos) << r.err;
    }
}

TEST_F(ViewScaleCli, TheViewScreenshotCannotShareAFileWithAnotherOutput) {
    const Outcome r = run({"--headless", "--view-scale", "2", "--screenshot", "a.png", "--view-screenshot", "a.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--view-screenshot"), std::string::npos) << r.err;
}

}  // namespace
