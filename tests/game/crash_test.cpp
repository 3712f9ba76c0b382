// The terrain test one step ahead, its crash limits, and the crash sequence with the
// restart it ends in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "../support/game_fixture.h"
#include "../support/play_helpers.h"
#include "../support/screen_cells.h"

namespace {

const std::string crashBanner = "                CRASH!          ";

// Keeps eyeHeight and ceilingOffset at their start-up sum of -14, so an eye of -5 gives an offset
// of -9. updateViewOffsets comes last because it rebuilds the bias tables from both values.
void setEye(int eye) {
    eyeHeight = static_cast<int16_t>(eye);
    ceilingOffset = static_cast<int16_t>(-14 - eye);
    updateViewOffsets();
}

// Starts a game and notes which tile the terrain test looks at from the start position, so a test
// can raise a wall exactly there. A later startGame puts the craft back in the same place, so the
// tile stays valid inside loops.
class Crash : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startGame(h));
        ahead = tileAhead(posX, posY, heading);
    }
    WatchingHost h;
    TileIndex ahead{};
};

}  // namespace

// Calls checkTerrain directly and reads the outcome from h.waits: a crash leads to the end screen,
// which waits for one key, and a passed test waits for none.
TEST_F(Crash, TheFloorAndCeilingLimitsOfTheTerrainTest) {
    struct Case {
        const char* name;
        int eye, bias;  // bias: floorBias(1) forced, 0 to keep the one eyeHeight gives
        int floorH, ceilingH;
        int floorRow, alt;
        bool crashes;
    };
    // One unit of height counts 80 in row 1 of the tables, one unit of eyeHeight 64. Floor 43
    // gives 3642 - 43 * 80 = 202, under the limit of 215, while floor 42 gives 282. Ceiling 48
    // gives 3642 + 48 * 80 = 7482, and 49 gives 7562, past 7499. Two units higher the bias is
    // 3770, and floor 43 leaves 330.
    const Case cases[] = {
        {"floor row 215", -7, 215, 0, 0, 215, 215, false},
        {"floor row 214", -7, 214, 0, 0, 214, 214, true},
        {"altitude 7499", -7, 7499, 0, 0, 7499, 7499, false},
        {"altitude 7500", -7, 7500, 0, 0, 7500, 7500, true},
        {"start-up, floor 42 ahead", -7, 0, 42, 0, 282, 3642, false},
        {"start-up, floor 43 ahead", -7, 0, 43, 0, 202, 3642, true},
        {"start-up, ceiling 48 ahead", -7, 0, 0, 48, 3642, 7482, false},
        {"start-up, ceiling 49 ahead", -7, 0, 0, 49, 3642, 7562, true},
        {"one climb clears floor 43", -5, 0, 43, 0, 330, 3770, false},
        {"eyeHeight alone does not count", 60, 215, 0, 0, 215, 215, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(startGame(h));
        FixtureTerrain world(c.floorH, c.ceilingH);
        setEye(c.eye);
        // Must follow setEye, which recomputes floorBias and would overwrite the forced value.
        // With both heights 0, the bias itself becomes floorRowAhead and altitude.
        if (c.bias != 0) floorBias[1] = static_cast<int16_t>(c.bias);
        h.waits = 0;
        h.waitAnswers = {"n"};
        checkTerrain();
        EXPECT_EQ(floorRowAhead, c.floorRow);
        EXPECT_EQ(altitude, c.alt);
        EXPECT_EQ(h.waits, c.crashes ? 1 : 0);
    }
}

// Following raises eyeHeight to 84 over floor 42, but the terrain test still works with
// floorBias[1] at 3642. The margins are therefore the same as without it: 282 passes and 202
// crashes.
TEST_F(Crash, TerrainFollowingDoesNotChangeTheOutcome) {
    for (int floorH : {42, 43}) {
        SCOPED_TRACE("floor " + std::to_string(floorH));
        ASSERT_TRUE(startGame(h));
        FixtureTerrain world(floorH, 0);
        autoAltitude = 1;
        h.waits = 0;
        h.waitAnswers = {"n"};
        checkTerrain();
        EXPECT_EQ(h.waits, floorH == 43 ? 1 : 0);
        if (floorH == 42) {
            EXPECT_EQ(eyeHeight, 84);
            EXPECT_EQ(ceilingOffset, -42);
            EXPECT_EQ(floorBias[1], 3642);  // the tables do not follow
        }
    }
}

// Without following, the crash lowers the view one step, to -9 and -5, and rebuilds the tables.
// The restart puts eyeHeight back to -7 but leaves ceilingOffset and the tables, hence 3642 - 2 *
// 64 = 3514 and 3442 + 2 * 64 = 3570.
TEST_F(Crash, RestartStateWithAndWithoutTerrainFollowing) {
    for (int follow : {0, 1}) {
        SCOPED_TRACE("autoAltitude " + std::to_string(follow));
        ASSERT_TRUE(startGame(h));
        FixtureTerrain world(43, 0);
        autoAltitude = static_cast<int16_t>(follow);
        // These differ from the restart values, so the checks below can tell a reset from a value
        // that was left alone.
        turnStep = 5;
        heading = 300;
        pointerMoveTo(500, 20);
        h.waits = 0;
        h.waitAnswers = {"n"};
        checkTerrain();
        ASSERT_EQ(h.waits, 1);
        EXPECT_EQ(posX, 137000);
        EXPECT_EQ(posY, 137000);
        EXPECT_EQ(heading, 850);
        EXPECT_EQ(turnStep, 30);
        EXPECT_EQ(eyeHeight, -7);
        EXPECT_EQ(targetCount, 2);
        EXPECT_EQ(pointerDriver.x, 320);
        EXPECT_EQ(pointerDriver.y, 100);
        EXPECT_EQ(endLine1, " Engine destroyed");
        EXPECT_EQ(endLine2, "  Press any  Key");
        EXPECT_EQ(endLine3, "to start  new Game");
        if (follow == 0) {
            EXPECT_EQ(ceilingOffset, -5);
            EXPECT_EQ(floorBias[1], 3514);      // computed for eyeHeight -9
            EXPECT_EQ(ceilingBias[1], 3570);    // and ceilingOffset -5
            EXPECT_EQ(ceilingBias[131], -82);
            EXPECT_EQ(messageText, std::string(30, ' '));
            EXPECT_EQ(messageTimer, 1);
        } else {
            EXPECT_EQ(ceilingOffset, -7);
            EXPECT_EQ(floorBias[1], 3642);      // the start-up tables, untouched
            EXPECT_EQ(ceilingBias[1], 3442);
            EXPECT_EQ(messageText, "Warning: Ground Contact");
            EXPECT_EQ(messageTimer, 10);
        }
    }
}

// A second random stream with the same seed predicts the draws. They must be taken in the order
// the crash takes them: nineteen headings, then x, y, dx and dy for slot 0.
TEST_F(Crash, TheSpinRendersNineteenRandomHeadingsThenTheLoweredView) {
    FixtureTerrain world(43, 0);
    // Two targets shot since the restart: only slot 0 is placed afresh.
    targetCount = 0;
    const Target kept1{444444, 555555, -77, 88}, kept2{666666, 777777, 99, -111};
    targets[1] = kept1;
    targets[2] = kept2;
    struct Seen {
        int heading, eye;
        std::string message;
        int timer;
        int32_t target1x;
    };
    std::vector<Seen> seen;
    // Copies the state during the render, because the restart has overwritten it by the time
    // checkTerrain returns.
    h.onRender = [&] { seen.push_back({heading, eyeHeight, messageText, messageTimer, targets[1].x}); };
    Target atWait{};
    bool bannerAtWait = false;
    h.onWait = [&] {
        atWait = targets[0];
        bannerAtWait = cellsShow(24, 2, crashBanner, 255);
    };
    h.waitAnswers = {"n"};
    h.seed = 13;
    seedRandom(0.0);
    RandomStream s;
    randomStreamSeed(s, 13);

    checkTerrain();

    ASSERT_EQ(seen.size(), 20u);
    for (int i = 0; i < 19; ++i) {
        SCOPED_TRACE("spin render " + std::to_string(i));
        const int want = static_cast<int>(std::nearbyint(randomStreamUnit(s) * 1800));
        EXPECT_EQ(seen[i].heading, want);
        EXPECT_EQ(seen[i].eye, -7);
        EXPECT_EQ(seen[i].message, std::string(30, ' '));
        EXPECT_EQ(seen[i].timer, 1);
        EXPECT_EQ(seen[i].target1x, kept1.x);  // no target motion in the spin
    }
    // The twentieth render draws no new heading; it shows the last one from one step lower, -7 - 2
    // = -9.
    EXPECT_EQ(seen[19].heading, seen[18].heading);
    EXPECT_EQ(seen[19].eye, -9);
    EXPECT_TRUE(bannerAtWait);

    // Placed with the crash's targetCount, before the end screen.
    Target fresh{};
    fresh.x = static_cast<int32_t>(std::nearbyint(randomStreamUnit(s) * 510000 + 90000));
    fresh.y = static_cast<int32_t>(std::nearbyint(randomStreamUnit(s) * 510000 + 90000));
    fresh.dx = static_cast<int32_t>(std::nearbyint(200 - randomStreamUnit(s) * 400));
    fresh.dy = static_cast<int32_t>(std::nearbyint(200 - randomStreamUnit(s) * 400));
    // A component strictly between -50 and 50 becomes +50 whatever its sign: a draw of 0.55 gives
    // 200 - 220 = -20 and then 50, while -50 itself stays.
    if (fresh.dx > -50 && fresh.dx < 50) fresh.dx = 50;
    if (fresh.dy > -50 && fresh.dy < 50) fresh.dy = 50;
    EXPECT_EQ(atWait.x, fresh.x);
    EXPECT_EQ(atWait.y, fresh.y);
    EXPECT_EQ(targets[0].dx, fresh.dx);
    EXPECT_EQ(targets[0].dy, fresh.dy);
    EXPECT_EQ(targetCount, 2);
    EXPECT_EQ(targets[1].x, kept1.x);
    EXPECT_EQ(targets[1].y, kept1.y);
    EXPECT_EQ(targets[1].dx, kept1.dx);
    EXPECT_EQ(targets[1].dy, kept1.dy);
    EXPECT_EQ(targets[2].x, kept2.x);
    EXPECT_EQ(targets[2].dy, kept2.dy);
}

// The floor is flat except for a wall on the tile ahead of the start position. If the restart
// position faced that tile too, the twenty frames at the end would crash again; the row check
// rules that out.
TEST_F(Crash, ACrashFrameRunsTheWholeSequenceAndTheGameGoesOn) {
    FixtureTerrain world(0, 0);
    world.wall(ahead.row, ahead.column, 43);
    ASSERT_NE(tileAhead(137000, 137000, 850).row, ahead.row);
    bool bannerAtWait = false;
    h.onWait = [&] { bannerAtWait = cellsShow(24, 2, crashBanner, 255); };
    // The key that answers the end screen is used up there: m would switch the radar off.
    h.waitAnswers = {"m"};
    const int16_t fpsBefore = fpsFrameCount;

    ASSERT_FALSE(playFrame());

    EXPECT_EQ(h.waits, 1);
    EXPECT_TRUE(bannerAtWait);
    EXPECT_EQ(fpsFrameCount - fpsBefore, 21);  // the frame's render, 19 spins, one more
    EXPECT_EQ(posX, 137000);
    EXPECT_EQ(posY, 137000);
    // The same frame's message step took the banner off again.
    EXPECT_EQ(messageTimer, 0);
    EXPECT_TRUE(cellsSolid(24, 2, 36, 0));
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(playFrame());
    EXPECT_EQ(h.waits, 1);
    EXPECT_EQ(radarOn, 1);
    EXPECT_EQ(posX, 137000);
}

// The crash sets messageTimer to 10 and the message step of the same frame takes it to 9, so step
// 1 is checked before another frame is played. The text stays for 9 down to 1 and is wiped at 0.
TEST_F(Crash, WithTerrainFollowingTheWarningShowsForNineMessageSteps) {
    FixtureTerrain world(0, 0);
    world.wall(ahead.row, ahead.column, 43);
    autoAltitude = 1;
    h.waitAnswers = {"n"};
    ASSERT_FALSE(playFrame());
    ASSERT_EQ(h.waits, 1);
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE("message step " + std::to_string(step));
        EXPECT_EQ(messageTimer, 10 - step);
        if (step < 10) {
            EXPECT_TRUE(cellsShow(24, 2, "Warning: Ground Contact", 255));
        } else {
            EXPECT_TRUE(cellsSolid(24, 2, 36, 0));
        }
        if (step < 10) {
            ASSERT_FALSE(playFrame());
        }
    }
    EXPECT_EQ(h.waits, 1);
}

// The Esc is taken as the frame's own key, and the crash still waits for a separate answer. After
// n the game restarts, the frame finishes and the Esc then shuts down into text mode. An Esc at
// the end screen ends the program there, in graphics mode and with no output.
TEST_F(Crash, EscInACrashFrameStillRunsTheSequenceAndTheEndScreenTakesTheNextKey) {
    struct Case {
        const char* answer;
        ExitKind kind;
    };
    const Case cases[] = {{"n", ExitKind::esc}, {"\x1b", ExitKind::endScreenEsc}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind == ExitKind::esc ? "new game, then the frame's Esc" : "Esc at the end screen");
        ASSERT_TRUE(startGame(h));
        FixtureTerrain world(0, 0);
        world.wall(ahead.row, ahead.column, 43);
        h.waits = 0;
        h.waitAnswers = {c.answer};
        keyboardPush("\x1b");
        const int64_t framesBefore = framesStarted;
        ExitKind kind = ExitKind::frames;
        testing::internal::CaptureStdout();
        const bool ended = endsProgram([] { mainLoop(); }, &kind);
        // Collected before the assertions, since a failing ASSERT returns from the test and would
        // leave stdout captured.
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(h.waits, 1);
        EXPECT_EQ(framesStarted, framesBefore + 1);
        if (c.kind == ExitKind::esc) {
            EXPECT_EQ(posX, 137000);
            EXPECT_EQ(screenMode, ScreenMode::text);
            EXPECT_FALSE(out.empty());
        } else {
            EXPECT_EQ(screenMode, ScreenMode::graphics);
            EXPECT_EQ(out, "");
        }
    }
}

// Plays whole frames without a fixture terrain. A press of + takes 128 off floorBias[1], so even
// over floor height 0 the 27th gives 3642 - 3456 = 186, below 215. The bound of 70 keeps the loop
// finite if no crash comes.
TEST(CrashScenario, DescendingIntoTheGroundCrashesAndTheGameRestartsThere) {
    WatchingHost h;
    h.seed = 4.0;
    ASSERT_TRUE(startGame(h));
    h.waitAnswers = {"n"};
    int frames = 0;
    while (h.waits == 0 && frames < 70) {
        keyboardPush("+");
        ASSERT_FALSE(endsProgram([] { ASSERT_FALSE(playFrame()); }));
        ++frames;
    }
    ASSERT_EQ(h.waits, 1) << "no crash after " << frames << " presses of +";
    EXPECT_GT(frames, 5);
    EXPECT_EQ(posX, 137000);
    EXPECT_EQ(posY, 137000);
    EXPECT_EQ(heading, 850);
    EXPECT_EQ(eyeHeight, -7);
    EXPECT_EQ(ceilingOffset, -5);
    EXPECT_EQ(targetCount, 2);

    // Normal flight again: rest, then forward with the mouse, then a turn with a key.
    for (int i = 0; i < 30; ++i) ASSERT_FALSE(endsProgram([] { playFrame(); }));
    EXPECT_EQ(posX, 137000);
    // Twenty rows above the centre means forward at speed 0.5, which changes y by 645 a frame at
    // heading 850.
    pointerMoveTo(320, 80);
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(endsProgram([] { playFrame(); }));
    pointerMoveTo(320, 100);
    EXPECT_NE(posY, 137000);
    keyboardPush("4");
    ASSERT_FALSE(endsProgram([] { playFrame(); }));
    EXPECT_EQ(heading, 880);
    EXPECT_EQ(h.waits, 1);
}
