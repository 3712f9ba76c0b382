/*
 * Feeds made-up pointer and key events into the platform layer and checks what the game-side calls
 * read back, then checks the random generator. Pointer position, ranges and buttons are global, as
 * is the key queue, so tests reset or clear them before relying on them. Where a key must be
 * waited for, a TestHost supplies scripted answers.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../support/game_fixture.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/text.h"

TEST(Pointer, ResetReportsPresenceAndRestsAtTheCentre) {
    pointerInstall(true);
    pointerMoveTo(5, 5);
    EXPECT_EQ(mouseReset(), -1);
    const MouseState s = mouseStatus();
    // The pointer was moved to (5, 5) beforehand, so these values can only come from the reset.
    EXPECT_EQ(s.x, 320);
    EXPECT_EQ(s.y, 100);
    pointerInstall(false);
    EXPECT_EQ(mouseReset(), 0);
    // Puts the pointer back, since its presence is global and would carry over to later tests.
    pointerInstall(true);
}

TEST(Pointer, PositionStaysInsideTheRanges) {
    pointerInstall(true);
    mouseReset();
    mouseSetRange(0, 0, 630, 199);
    struct Case {
        int x, y, wantX, wantY;
    };
    // Beyond both maxima, below both minima, one past the x limit, exactly on the limits, and
    // inside them.
    for (const Case c : {Case{700, 300, 630, 199}, Case{-5, -5, 0, 0}, Case{631, 100, 630, 100}, Case{630, 199, 630, 199},
                         Case{315, 50, 315, 50}}) {
        mouseSetPosition(c.x, c.y);
        const MouseState s = mouseStatus();
        EXPECT_EQ(s.x, c.wantX);
        EXPECT_EQ(s.y, c.wantY);
    }
    pointerMoveTo(10, 10);
    pointerMoveBy(-100000000, 100000000);  // a wild delta saturates, never wraps
    EXPECT_EQ(mouseStatus().x, 0);
    EXPECT_EQ(mouseStatus().y, 199);
    // Narrowing a range pulls the position inside at once.
    mouseSetRange(0, 0, 100, 50);
    EXPECT_EQ(mouseStatus().x, 0);
    EXPECT_EQ(mouseStatus().y, 50);
}

TEST(Pointer, ButtonsReportMinusOneWhenDown) {
    pointerInstall(true);
    mouseReset();
    // Bit 0 is the left button and bit 1 the right, so 0 to 3 covers each combination; call 3
    // returns the same bits unchanged in bx.
    for (int bits = 0; bits < 4; ++bits) {
        pointerSetButtons(bits);
        const MouseState s = mouseStatus();
        EXPECT_EQ(s.left, (bits & 1) ? -1 : 0);
        EXPECT_EQ(s.right, (bits & 2) ? -1 : 0);
        EXPECT_EQ(mouseCall(3, 0, 0, 0).bx, bits);
    }
    pointerSetButtons(0);
}

TEST(Keyboard, KeysComeOutOldestFirstOnePerRead) {
    keyboardClear();
    keyboardPush("a");
    keyboardPush("\x1b");
    keyboardPush(scanCodeKey(72));
    EXPECT_EQ(readKey(), "a");
    EXPECT_EQ(readKey(), std::string("\x1b"));
    const std::string up = readKey();
    // A scan-code key is two characters, a zero and then the code, so it must be compared by size
    // and element and not as a C string.
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0], '\0');
    EXPECT_EQ(up[1], 72);
    // Reading an empty queue returns an empty string and does not wait.
    EXPECT_EQ(readKey(), "");
}

TEST(Keyboard, FlushDropsWaitingKeysAndWaitTakesTheNextOne) {
    TestHost h;
    setHost(&h);
    keyboardClear();
    keyboardPush("q");
    keyboardPush("\x1b");
    flushKeys();
    EXPECT_FALSE(keyboardHasKey());
    // The queue is empty after the flush, so waitKey has to ask the host, and exactly once.
    h.waitAnswers = {"z"};
    EXPECT_EQ(waitKey(), "z");
    EXPECT_EQ(h.waits, 1);
    ExitKind kind{};
    EXPECT_TRUE(endsProgram([] { waitKey(); }, &kind));  // nothing left to answer
    EXPECT_EQ(kind, ExitKind::scriptEnd);
}

TEST(Keyboard, ReadLineShowsItsPromptAndEchoes) {
    TestHost h;
    setHost(&h);
    setGraphicsMode(ScreenMode::graphics);
    keyboardClear();
    // The backspace removes the x, leaving "ok"; "\r" ends the line.
    for (const char* k : {"o", "x", "\b", "k", "\r"}) h.waitAnswers.push_back(k);
    moveTextCursor(2, 1);
    EXPECT_EQ(readLine(), "ok");
    EXPECT_EQ(textRow, 3);
    EXPECT_EQ(textColumn, 1);
    // "? " then the echo: something is drawn in the prompt's cell and in the echo cells.
    bool promptInk = false, echoInk = false;
    // Text row 2 covers pixel rows 8 to 15. The prompt takes columns 1 and 2, so the first echoed
    // character is in column 3, at x 16 to 23.
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            promptInk |= getPixel(x, y) != 0;
            echoInk |= getPixel(16 + x, y) != 0;
        }
    EXPECT_TRUE(promptInk);
    EXPECT_TRUE(echoInk);
}

TEST(Random, UnitValuesAreInRangeAndRepeatForASeed) {
    seedRandom(12345.5);
    double first[100];
    // low and high start at the opposite ends of the range, so the first value drawn replaces
    // them.
    double low = 1, high = 0, sum = 0;
    for (double& v : first) {
        v = randomUnit();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
    }
    EXPECT_LT(low, 0.1);
    EXPECT_GT(high, 0.9);
    EXPECT_NEAR(sum / 100, 0.5, 0.1);
    seedRandom(12345.5);
    // The doubles are compared exactly, because the same seed must repeat the sequence bit for
    // bit.
    for (double v : first) EXPECT_EQ(randomUnit(), v);
    seedRandom(12345.25);
    EXPECT_NE(randomUnit(), first[0]);
}

TEST(Random, TheSequenceIsOurOwnAndFixed) {
    // Pinned values: the same on every compiler and standard library.
    RandomStream s;
    randomStreamSeed(s, 1.0);
    EXPECT_EQ(randomStreamNext(s), 0xC47C4EDF1F47AE90ull);
    EXPECT_EQ(randomStreamNext(s), 0x1FDA07CEE35CF90Bull);
    EXPECT_EQ(randomStreamUnit(s), 0.54978385346005276);
    RandomStream z1, z2;
    randomStreamSeed(z1, 0.0);
    // 0.0 and -0.0 compare equal but differ in their sign bit, so seeding must not let that bit
    // through.
    randomStreamSeed(z2, -0.0);
    EXPECT_EQ(randomStreamNext(z1), randomStreamNext(z2));
}
