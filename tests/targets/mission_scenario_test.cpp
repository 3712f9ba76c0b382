// A whole mission played in the real, seeded world: find each target, shoot it down with
// the space bar, see "Mission complete", start the next game and keep flying.
#include <gtest/gtest.h>

#include <cstdint>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/variables.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "../support/game_fixture.h"
#include "../support/play_helpers.h"
#include "../support/screen_cells.h"

namespace {
bool inStartArea(const Target& t) {
    // Placed in 90000..600000, then moved by one frame at most 200 per axis.
    return t.x >= 89800 && t.x <= 600200 && t.y >= 89800 && t.y <= 600200;
}
}  // namespace

TEST(MissionScenario, ThreeHitsEndTheMissionAndANewGameStarts) {
    WatchingHost h;
    h.seed = 3.0;
    ASSERT_TRUE(startGame(h));
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(playFrame());
    heading = 1200;  // where this seed's world shows the floor at the sight line

    int64_t rendersAtWait = -1, framesAtWait = -1;
    h.onWait = [&] {
        rendersAtWait = rendersDone;
        framesAtWait = framesStarted;
    };
    h.waitAnswers = {"n"};

    for (int shot = 0; shot < 3; ++shot) {
        SCOPED_TRACE("shot " + std::to_string(shot));
        const int slot = shot == 1 ? targetCount : 0;  // a low slot and the highest one
        ASSERT_TRUE(aimAt(slot));
        // A real frame shows it at the centre; the next one's space bar shoots it.
        bool ended = endsProgram([] { ASSERT_FALSE(playFrame()); });
        ASSERT_FALSE(ended);
        ASSERT_EQ(getPixel(160, 100), 255);
        ASSERT_EQ(hitTarget, slot);
        const int countBefore = targetCount;
        const int64_t framesBefore = framesStarted;
        keyboardPush(" ");
        ended = endsProgram([] { ASSERT_FALSE(playFrame()); });
        ASSERT_FALSE(ended);
        if (shot < 2) {
            EXPECT_EQ(targetCount, countBefore - 1);
            EXPECT_EQ(messageText, "Target terminated");
            EXPECT_EQ(messageTimer, 9);
            EXPECT_EQ(h.waits, 0);
            ASSERT_FALSE(playFrame());  // lets the gun cool down
        } else {
            EXPECT_EQ(h.waits, 1);
            EXPECT_EQ(framesAtWait, framesBefore + 1);
            EXPECT_EQ(rendersDone, rendersAtWait + 1);
            // From eyeHeight -7 the sweep ends with one refused descend at -127: its
            // warning replaces the DONE! banner on the message line.
            EXPECT_EQ(messageText, "Warning: Ground Contact");
            EXPECT_EQ(messageTimer, 9);
            EXPECT_TRUE(cellsShow(24, 2, "Warning: Ground Contact", 255));
        }
    }

    EXPECT_EQ(endLine1, " Mission complete");
    EXPECT_EQ(targetCount, 2);
    for (int i = 0; i <= 2; ++i) EXPECT_TRUE(inStartArea(targets[i])) << "slot " << i;
    EXPECT_EQ(posX, 150000);
    EXPECT_EQ(posY, 150000);
    EXPECT_EQ(heading, 850);
    EXPECT_EQ(eyeHeight, -7);

    // The new game runs on: frames at rest, a little flight, and a shot that hits again.
    h.onWait = nullptr;
    for (int i = 0; i < 30; ++i) ASSERT_FALSE(endsProgram([] { playFrame(); }));
    pointerMoveTo(320, 80);
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(endsProgram([] { playFrame(); }));
    pointerMoveTo(320, 100);
    EXPECT_NE(posY, 150000);
    heading = 1060;  // where this seed's world shows the floor at the sight line
    ASSERT_TRUE(aimAt(2));
    ASSERT_FALSE(endsProgram([] { playFrame(); }));
    keyboardPush(" ");
    ASSERT_FALSE(endsProgram([] { playFrame(); }));
    EXPECT_EQ(targetCount, 1);
    EXPECT_EQ(h.waits, 1);
}
