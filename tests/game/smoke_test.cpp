/*
 * Starts a game without input and expects 200 frames to leave a picture.
 */
#include <gtest/gtest.h>

#include "game/frame_loop.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "../support/game_fixture.h"

TEST(Smoke, StartsAndRunsFrames) {
    TestHost h;
    ASSERT_TRUE(startGame(h));
    EXPECT_EQ(posX, 327000);
    for (int i = 0; i < 200; ++i) {
        beginFrame();
        ASSERT_FALSE(runFrame());
    }
    // Row 100, column 160 in rows of 320: index 32160.
    EXPECT_NE(frameBuffer[100 * 320 + 160], 0);
}
