// Start-up, the main loop's frame and its counters, the frame-rate measurement, the exit
// through Esc and the path without a mouse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "palette/palette.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "../support/game_fixture.h"
#include "../support/play_helpers.h"
#include "../support/screen_cells.h"

namespace {

// A clock that moves on by `tick` at every reading, and notes what the seed was made from.
struct ClockHost : TestHost {
    float tick = 0.0f;
    int reads = 0;
    double seedReading = -1.0;
    float clockSeconds() override {
        ++reads;
        // Returns the time before the step, so with clock 3000 and tick 0.25 the first two
        // readings are 3000.0 and 3000.25. Quarter and half seconds are exact in a float, which
        // lets the tests compare with EXPECT_EQ.
        const float now = clock;
        clock += tick;
        return now;
    }
    double seedValue(double clockReading) override {
        seedReading = clockReading;
        return seed;
    }
    void present() override {}
};

}  // namespace

TEST(StartUp, LeavesTheGameReadyAtItsStartValues) {
    ClockHost h;
    h.clock = 3000.0f;
    h.tick = 0.25f;
    // The count may already be above 0 from earlier tests in the same process, so it is compared
    // with its value before start-up.
    const int64_t rendersBefore = rendersDone;
    ASSERT_TRUE(startGame(h));

    // The seed is the first clock reading, fpsClock the second and last one.
    EXPECT_EQ(h.reads, 2);
    EXPECT_EQ(h.seedReading, 3000.0);
    EXPECT_EQ(fpsClock, 3000.25);
    EXPECT_EQ(rendersDone, rendersBefore);

    EXPECT_EQ(posX, 327000);
    EXPECT_EQ(posY, 327000);
    EXPECT_EQ(heading, 850);
    EXPECT_EQ(turnStep, 30);
    EXPECT_EQ(eyeHeight, -7);
    EXPECT_EQ(ceilingOffset, -7);
    EXPECT_EQ(detailLevel, 1);
    EXPECT_EQ(detailStep, 1);
    EXPECT_EQ(radarOn, 1);
    EXPECT_EQ(autoAltitude, 0);
    EXPECT_EQ(paletteChoice, 0);
    EXPECT_EQ(targetCount, 2);
    EXPECT_EQ(fireCooldown, 0);
    EXPECT_EQ(missionComplete, 0);
    EXPECT_EQ(messageTimer, 0);
    EXPECT_EQ(altitude, 0);
    EXPECT_EQ(statusCounter, 0);
    EXPECT_EQ(fpsFrameCount, 0);
    EXPECT_EQ(framesPerSecond, 0.0);
    EXPECT_EQ(floorBias[1], 3642);
    EXPECT_EQ(floorBias[131], 117);
    EXPECT_EQ(ceilingBias[131], -83);
    for (int i = 0; i <= 2; ++i) {
        EXPECT_TRUE(targets[i].x >= 90000 && targets[i].x <= 600000) << "slot " << i;
        EXPECT_TRUE(targets[i].y >= 90000 && targets[i].y <= 600000) << "slot " << i;
    }
    // The radar's box, 45 by 45 pixels, holds colour 1, the same value as radarOn.
    for (int y = 133; y <= 177; ++y)
        for (int x = 273; x <= 317; ++x) ASSERT_EQ(getPixel(x, y), 1) << x << ", " << y;

    // The pointer: hidden, ranged, and left where the reset put it.
    EXPECT_GT(pointerDriver.hideCount, 0);
    EXPECT_EQ(pointerDriver.xMin, 0);
    EXPECT_EQ(pointerDriver.xMax, 630);
    EXPECT_EQ(pointerDriver.yMin, 0);
    EXPECT_EQ(pointerDriver.yMax, 199);
    EXPECT_EQ(pointerDriver.x, 320);
    EXPECT_EQ(pointerDriver.y, 100);

    // Palette 1 shows.
    const std::vector<uint8_t> shown(&colourTable[0][0], &colourTable[0][0] + sizeof colourTable);
    loadPalette(1);
    EXPECT_TRUE(shown == std::vector<uint8_t>(&colourTable[0][0], &colourTable[0][0] + sizeof colourTable));
}

// Start-up leaves the pointer at 320, 100, inside the dead zones for turning and for moving, so
// frames without pointer input change neither heading nor position.
TEST(FrameLoop, TheCraftRestsUntilTheMouseMoves) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(playFrame());
    EXPECT_EQ(posX, 327000);
    EXPECT_EQ(posY, 327000);
    EXPECT_EQ(heading, 850);
}

// statusCounter goes up by one a frame and returns to 0 in the fiftieth, the frame that prints.
// Until then the cells are still blank.
TEST(FrameLoop, TheStatusLineIsFirstPrintedInTheFiftiethFrame) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    for (int i = 0; i < 49; ++i) ASSERT_FALSE(playFrame());
    EXPECT_EQ(statusCounter, 49);
    EXPECT_TRUE(cellsSolid(24, 2, 5, 0));
    ASSERT_FALSE(playFrame());
    EXPECT_EQ(statusCounter, 0);
    EXPECT_TRUE(cellsShow(24, 2, "ALT:", 15));
}

// The measurement runs once the count passes 100. It divides 102 by the seconds since fpsClock,
// here 102 / (12 - 10) = 51, then sets the count back to 0 and fpsClock to the current time.
TEST(FrameLoop, FramesPerSecondIsFirstMeasuredOnTheHundredAndFirstRender) {
    ClockHost h;
    h.clock = 10.0f;
    ASSERT_TRUE(startGame(h));
    ASSERT_EQ(fpsClock, 10.0);
    h.clock = 12.0f;
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(playFrame());
    EXPECT_EQ(framesPerSecond, 0.0);
    EXPECT_EQ(fpsFrameCount, 100);
    ASSERT_FALSE(playFrame());
    EXPECT_EQ(framesPerSecond, 51.0);  // 102 renders' worth over 2 seconds
    EXPECT_EQ(fpsFrameCount, 0);
    EXPECT_EQ(fpsClock, 12.0);
}

TEST(FrameLoop, TheMeasurementTakesAFreshSecondReadingAsItsNewStart) {
    ClockHost h;
    h.clock = 100.0f;
    ASSERT_TRUE(startGame(h));
    // Set after start-up, so fpsClock is exactly 100.0. The 101st call reads 104.0 for the elapsed
    // time and 104.5 for the new start. The hundred calls before it read no clock, or their ticks
    // would show in both results.
    h.tick = 0.5f;
    ASSERT_EQ(fpsClock, 100.0);
    h.clock = 104.0f;
    for (int i = 0; i < 101; ++i) measureFrameRate();
    EXPECT_EQ(framesPerSecond, 102.0 / 4.0);
    EXPECT_EQ(fpsClock, 104.5);
}

// The first rate is 102 / 3 = 34. With the clock still at 53 the elapsed time is 0, so the old
// rate stays. After midnight it is 1 - 53 = -52; the count and fpsClock are renewed all the same,
// which makes the next interval 3 - 1 = 2 seconds.
TEST(FrameLoop, AZeroOrNegativeElapsedTimeKeepsTheProgramRunning) {
    ClockHost h;
    h.clock = 50.0f;
    ASSERT_TRUE(startGame(h));
    h.clock = 53.0f;
    for (int i = 0; i < 101; ++i) measureFrameRate();
    ASSERT_EQ(framesPerSecond, 34.0);

    // More than 100 renders within one clock tick: the last value stays.
    for (int i = 0; i < 101; ++i) measureFrameRate();
    EXPECT_EQ(framesPerSecond, 34.0);
    EXPECT_EQ(fpsFrameCount, 0);

    // Midnight: the clock starts again from 0. The frames go on and the next
    // measurement is a normal one again.
    h.clock = 1.0f;
    for (int i = 0; i < 101; ++i) ASSERT_FALSE(endsProgram([] { measureFrameRate(); }));
    EXPECT_EQ(fpsFrameCount, 0);
    EXPECT_EQ(fpsClock, 1.0);
    h.clock = 3.0f;
    for (int i = 0; i < 101; ++i) measureFrameRate();
    EXPECT_EQ(framesPerSecond, 51.0);
}

// playFrame reports Esc through its return value, after the render, the target motion, the terrain
// test and the status step have run. It does not shut down itself, so the screen is still in
// graphics mode.
TEST(FrameLoop, TheFrameOfEscIsCompletedInFull) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    ASSERT_FALSE(playFrame());
    const Target before[3] = {targets[0], targets[1], targets[2]};
    const int64_t renders = rendersDone;
    const int status = statusCounter;
    // A marker value: the terrain test of the Esc frame has to replace it with one worked out from
    // the tables.
    altitude = -1;
    keyboardPush("\x1b");
    EXPECT_TRUE(playFrame());
    EXPECT_EQ(rendersDone, renders + 1);
    for (int i = 0; i <= 2; ++i) {
        EXPECT_EQ(targets[i].x, before[i].x + before[i].dx) << "slot " << i;
        EXPECT_EQ(targets[i].y, before[i].y + before[i].dy) << "slot " << i;
    }
    EXPECT_EQ(altitude, floorBias[1] - heightScale[1][lastSample.ceilingHeight]);
    EXPECT_EQ(statusCounter, status + 1);
    EXPECT_EQ(screenMode, ScreenMode::graphics);
}

// A frame takes one key, so three frames use up y, 4 and Esc. Had the 6 been read as well, heading
// would be back at 850 instead of 880.
TEST(FrameLoop, TheMainLoopRunsFramesUntilEscAndThenShutsDown) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    keyboardPush("y");
    keyboardPush("4");
    keyboardPush("\x1b");
    keyboardPush("6");  // never read
    const int64_t frames = framesStarted;
    ExitKind kind = ExitKind::frames;
    testing::internal::CaptureStdout();
    const bool ended = endsProgram([] { mainLoop(); }, &kind);
    const std::string out = testing::internal::GetCapturedStdout();
    // Checked before the clear, which keeps the leftover 6 from reaching the next test.
    EXPECT_TRUE(keyboardHasKey());
    keyboardClear();
    ASSERT_TRUE(ended);
    EXPECT_EQ(kind, ExitKind::esc);
    EXPECT_EQ(framesStarted, frames + 3);
    EXPECT_EQ(detailLevel, 2);
    EXPECT_EQ(heading, 880);
    EXPECT_EQ(screenMode, ScreenMode::text);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
}

TEST(ShutDown, PrintsOneCreditLineOnTheTextDisplayAndEnds) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    ExitKind kind = ExitKind::frames;
    testing::internal::CaptureStdout();
    const bool ended = endsProgram([] { shutDown(); }, &kind);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_EQ(kind, ExitKind::esc);
    EXPECT_EQ(screenMode, ScreenMode::text);
    EXPECT_EQ(textColour, 7);
    ASSERT_GE(out.size(), 2u);
    // find gives the first newline; when that is also the last character, the output is exactly
    // one line.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "not exactly one line: " << out;
}

// Sets up host, keyboard and pointer by hand and runs startUp inside endsProgram, because this
// path ends the program. The typed line takes three waits, o, k and Enter, and is echoed after the
// question mark. Graphics mode and the empty output show that shutDown did not run.
TEST(NoMouse, SaysSoReadsALineAndEndsWithoutShutDown) {
    TestHost h;
    h.mouse = false;
    h.waitAnswers = {"o", "k", "\r"};
    setHost(&h);
    keyboardClear();
    pointerInstall(false);
    const int64_t frames = framesStarted;
    ExitKind kind = ExitKind::frames;
    testing::internal::CaptureStdout();
    const bool ended = endsProgram([] { startUp(); }, &kind);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_EQ(kind, ExitKind::noMouse);
    EXPECT_EQ(h.waits, 3);  // the whole line, up to Enter
    EXPECT_EQ(framesStarted, frames);
    EXPECT_EQ(screenMode, ScreenMode::graphics);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(cellsShow(1, 1, "Mouse not found", 15));
    EXPECT_TRUE(cellsShow(2, 1, "? ok", 15));
}
