// Targets: placement, motion and the bounce, the gun and the removal of a hit target,
// the gun cooldown, and the mission-complete sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/keys.h"
#include "game/variables.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "../support/game_fixture.h"
#include "../support/play_helpers.h"
#include "../support/screen_cells.h"

namespace {

// Tests targets, gun and mission end by setting the game's globals directly, running one game
// function or frame, and comparing globals and pixels with figures worked out here. Random results
// are predicted by a second RandomStream given the same seed as the game's generator, so the tests
// must take their draws in the game's order. Rounding goes to the nearest whole number with halves
// to even in the default mode, so 2.5 gives 2. Slots 0..targetCount are in play, which makes
// targetCount the highest slot and not the number of targets. The host's onRender and onWait hooks
// let a test look at the state in the middle of the mission sequence.
int32_t roundEven(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

// What placeTargets should make of the next four draws of `s`, and the velocity as drawn.
struct Placed {
    Target record;
    // Kept apart because the record can't show them afterwards: a drawn -49 and a drawn 50 both
    // end up as 50.
    int32_t rawDx, rawDy;
};
// Takes exactly four draws in the order x, y, dx, dy and leaves the stream at the next slot's
// first draw. Calling it once per slot, from slot 0 up, therefore follows a whole placement.
Placed placeFrom(RandomStream& s) {
    Placed p{};
    p.record.x = roundEven(randomStreamUnit(s) * 510000 + 90000);
    p.record.y = roundEven(randomStreamUnit(s) * 510000 + 90000);
    // A draw of 0 gives 200, and one close to 1 gives nearly -200. A draw of 0.4 gives 40, which
    // is too slow and becomes 50 below.
    p.rawDx = roundEven(200 - randomStreamUnit(s) * 400);
    p.rawDy = roundEven(200 - randomStreamUnit(s) * 400);
    // The replacement is always positive, so a slow negative speed changes direction too: -49
    // becomes 50, while -50 stays.
    p.record.dx = (p.rawDx > -50 && p.rawDx < 50) ? 50 : p.rawDx;
    p.record.dy = (p.rawDy > -50 && p.rawDy < 50) ? 50 : p.rawDy;
    return p;
}

// Seeds the game's generator with `seed` (the test host hands it over).
void seedGame(TestHost& h, double seed) {
    // Has to be set before seedRandom, which is when the host's seed is taken up.
    h.seed = seed;
    seedRandom(0.0);
}

bool sameRecord(const Target& a, const Target& b) {
    return a.x == b.x && a.y == b.y && a.dx == b.dx && a.dy == b.dy;
}

std::string show(const Target& t) {
    std::ostringstream out;
    out << '{' << t.x << ", " << t.y << ", " << t.dx << ", " << t.dy << '}';
    return out.str();
}

// Both tracer lines, checked at their four end points (drawLine includes both ends).
bool tracersIn(int colour) {
    // The inner ends stop at columns 158 and 162, so the tracers leave the aiming pixel (160, 100)
    // between them alone.
    return getPixel(50, 155) == colour && getPixel(158, 100) == colour && getPixel(269, 155) == colour &&
           getPixel(162, 100) == colour;
}

class Targets : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a game that did not
    // start.
    void SetUp() override { ASSERT_TRUE(startGame(h)); }
    // Hooks set on this host often capture a test's locals by reference, so they must not be
    // called once those locals are gone.
    WatchingHost h;
};

}  // namespace

TEST_F(Targets, SlowVelocityComponentsBecomePlusFiftyAndTheLimitsStayAsDrawn) {
    // Find seeds whose draws give exactly the interesting raw velocities, then let the game
    // place its targets from them.
    struct Case {
        int32_t drawn, placed;
    };
    const Case cases[] = {{30, 50}, {-49, 50}, {49, 50}, {0, 50}, {-50, -50}, {50, 50}, {-51, -51}};
    for (const bool inDy : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(inDy ? "dy" : "dx") + " drawn as " + std::to_string(c.drawn));
            int seed = 0, slot = -1;
            // Tries seeds in turn and stops at the first slot that draws the wanted value.
            for (int n = 1; n < 200000 && slot < 0; ++n) {
                RandomStream s;
                randomStreamSeed(s, n);
                for (int i = 0; i <= 2 && slot < 0; ++i) {
                    // Must run for each slot passed over as well, since the next slot's draws
                    // start only after these four.
                    const Placed p = placeFrom(s);
                    if ((inDy ? p.rawDy : p.rawDx) == c.drawn) {
                        seed = n;
                        slot = i;
                    }
                }
            }
            // Also keeps slot -1 from being used as an index below.
            ASSERT_GE(slot, 0) << "no seed draws this velocity";
            // Puts slots 0..2 in play, the same three the search looked at.
            targetCount = 2;
            seedGame(h, seed);
            placeTargets();
            EXPECT_EQ(inDy ? targets[slot].dy : targets[slot].dx, c.placed) << "seed " << seed << " slot " << slot;
        }
}

TEST_F(Targets, PlacementTakesFourDrawsPerTargetInSlotOrder) {
    for (int seed = 1; seed <= 150; ++seed) {
        RandomStream s;
        randomStreamSeed(s, seed);
        targetCount = 2;
        seedGame(h, seed);
        placeTargets();
        for (int i = 0; i <= 2; ++i) {
            // The stream runs on from slot to slot, so one extra, missing or swapped draw would
            // upset this slot or the ones after it.
            const Target want = placeFrom(s).record;
            ASSERT_TRUE(sameRecord(targets[i], want))
                << "seed " << seed << " slot " << i << ": " << show(targets[i]) << " instead of " << show(want);
            ASSERT_TRUE(targets[i].x >= 90000 && targets[i].x <= 600000 && targets[i].y >= 90000 &&
                        targets[i].y <= 600000);
            // The smallest size is 50 because slower speeds are replaced, and the largest is 200,
            // the end of the drawn range.
            ASSERT_TRUE(std::abs(targets[i].dx) >= 50 && std::abs(targets[i].dx) <= 200);
            ASSERT_TRUE(std::abs(targets[i].dy) >= 50 && std::abs(targets[i].dy) <= 200);
        }
    }
}

TEST_F(Targets, PlacementCoversOnlySlotsInPlayAndClearsTheRadarBoxEvenWithTheRadarOff) {
    // Positions this small lie below the 90000 that placement starts from, so an overwritten slot
    // can't look untouched.
    const Target kept1{1, 2, 3, 4}, kept2{5, 6, 7, 8};
    targets[1] = kept1;
    targets[2] = kept2;
    // Leaves one slot in play, slot 0.
    targetCount = 0;
    radarOn = 0;
    fillBox(273, 133, 317, 177, 200);
    // These two pixels touch the box on its left and right sides and show whether clearing spills
    // over.
    setPixel(272, 133, 99);
    setPixel(318, 177, 99);
    seedGame(h, 11);
    RandomStream s;
    // Seeded separately from the game's generator, so drawing from it does not advance the game's
    // own sequence.
    randomStreamSeed(s, 11);
    placeTargets();
    EXPECT_TRUE(sameRecord(targets[0], placeFrom(s).record));
    EXPECT_TRUE(sameRecord(targets[1], kept1));
    EXPECT_TRUE(sameRecord(targets[2], kept2));
    for (int y = 133; y <= 177; ++y)
        for (int x = 273; x <= 317; ++x) ASSERT_EQ(getPixel(x, y), 1) << x << ", " << y;
    EXPECT_EQ(getPixel(272, 133), 99);
    EXPECT_EQ(getPixel(318, 177), 99);
}

TEST_F(Targets, TurnsOnlyPastALimitWithAFreshSpeedAndNeverClamps) {
    struct Case {
        const char* name;
        Target before;
        bool turnX, turnY;
    };
    // The limits apply to the position after the move: 1375900 + 100 is exactly 1376000 and does
    // not turn, while 1375901 + 100 does. At the low end 131100 - 100 = 131000 stays and 130999
    // turns.
    const Case cases[] = {
        {"ends exactly on the high x limit", {1375900, 500000, 100, 60}, false, false},
        {"ends one past the high x limit", {1375901, 500000, 100, 60}, true, false},
        {"ends exactly on the low x limit", {131100, 500000, -100, 60}, false, false},
        {"ends one past the low x limit", {131099, 500000, -100, 60}, true, false},
        {"ends exactly on the high y limit", {500000, 1375800, 60, 200}, false, false},
        {"ends one past the high y limit", {500000, 1375801, 60, 200}, false, true},
        {"ends exactly on the low y limit", {500000, 131050, 60, -50}, false, false},
        {"ends one past the low y limit", {500000, 131049, 60, -50}, false, true},
        {"still beyond after a turn draws again", {1376300, 500000, -150, 60}, true, false},
        {"past both limits turns both, x first", {1375901, 131049, 100, -50}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        targetCount = 0;
        radarOn = 0;
        targets[0] = c.before;
        seedGame(h, 5);
        RandomStream s;
        randomStreamSeed(s, 5);
        moveTargets();
        Target want = c.before;
        // The move uses the old velocity, and the position keeps its overshoot: 1375901 becomes
        // 1376001 and is not pulled back to the limit.
        want.x += want.dx;
        want.y += want.dy;
        // The sign depends on the side that was passed, not on the old direction, so a target
        // still beyond the high limit gets a negative speed again. The size runs from 150 to 400.
        // The x draw has to come before the y draw.
        if (c.turnX) want.dx = (want.x > 1376000 ? -1 : 1) * roundEven(randomStreamUnit(s) * 250 + 150);
        if (c.turnY) want.dy = (want.y > 1376000 ? -1 : 1) * roundEven(randomStreamUnit(s) * 250 + 150);
        EXPECT_TRUE(sameRecord(targets[0], want)) << show(targets[0]) << " instead of " << show(want);
        if (c.turnX) {
            EXPECT_TRUE(std::abs(targets[0].dx) >= 150 && std::abs(targets[0].dx) <= 400);
        }
        // Nothing else was drawn: the next draw is still the stream's next one.
        EXPECT_EQ(randomUnit(), randomStreamUnit(s));
    }
}

TEST_F(Targets, EachTargetMovesAndTurnsBeforeTheNext) {
    targetCount = 2;
    radarOn = 0;
    // Slot 0 passes the low y limit at 130999 and takes the first draw, slot 1 takes none, and
    // slot 2 passes the high x limit at 1376001 and takes the second.
    targets[0] = {500000, 131049, 60, -50};   // turns in y
    targets[1] = {500000, 500000, 60, 70};    // plain move
    targets[2] = {1375901, 500000, 100, 60};  // turns in x
    seedGame(h, 9);
    RandomStream s;
    randomStreamSeed(s, 9);
    moveTargets();
    // Positive because slot 0 turned at the low limit; slot 2 turned at the high one, hence the
    // minus sign on the next line.
    const int32_t dy0 = roundEven(randomStreamUnit(s) * 250 + 150);
    const int32_t dx2 = -roundEven(randomStreamUnit(s) * 250 + 150);
    EXPECT_TRUE(sameRecord(targets[0], Target{500060, 130999, 60, dy0})) << show(targets[0]);
    EXPECT_TRUE(sameRecord(targets[1], Target{500060, 500070, 60, 70})) << show(targets[1]);
    EXPECT_TRUE(sameRecord(targets[2], Target{1376001, 500060, dx2, 60})) << show(targets[2]);
}

TEST_F(Targets, AHitRemovesTheTargetByMovingPositionsDownWhileVelocitiesStay) {
    const Target t0{200000, 210000, 11, 12}, t1{300000, 310000, 21, 22}, t2{400000, 410000, 31, 32};
    // Builds an expected record from one target's position and another's velocity, since only
    // positions move down.
    auto at = [](const Target& pos, const Target& vel) { return Target{pos.x, pos.y, vel.dx, vel.dy}; };
    struct Case {
        int count, hit;
        Target after[3];
        int countAfter, complete;
    };
    // Slot 2 keeps its position in each case, as nothing is moved into it. In the case {1, 1} slot
    // 1 takes over slot 2's position although slot 2 is not in play. With only slot 0 left,
    // targetCount stays 0 and missionComplete is set instead.
    const Case cases[] = {
        {2, 0, {at(t1, t0), at(t2, t1), t2}, 1, 0},
        {2, 1, {t0, at(t2, t1), t2}, 1, 0},
        {2, 2, {t0, t1, t2}, 1, 0},
        {1, 1, {t0, at(t2, t1), t2}, 0, 0},
        {0, 0, {at(t1, t0), at(t2, t1), t2}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("targetCount " + std::to_string(c.count) + ", hit on slot " + std::to_string(c.hit));
        targets[0] = t0;
        targets[1] = t1;
        targets[2] = t2;
        targetCount = static_cast<int16_t>(c.count);
        missionComplete = 0;
        messageText.clear();
        messageTimer = 0;
        fireCooldown = 0;
        radarOn = 0;  // the dot is erased all the same
        // Copied before the shot, because the shift may overwrite this slot and the dot's place
        // depends on the old position.
        const Target hitRecord = targets[c.hit];
        const ScreenPoint dot = radarPoint(hitRecord.x, hitRecord.y);
        setPixel(dot.x, dot.y, 255);
        // Colour 255 at the centre is what makes the shot a hit; hitTarget then says which slot it
        // struck.
        setPixel(160, 100, 255);
        hitTarget = static_cast<int16_t>(c.hit);

        // Calls the key handler without a frame, so the message timer and the cooldown are seen at
        // their starting values, 10 and 2, before any countdown.
        handleKey(" ");

        for (int i = 0; i <= 2; ++i)
            EXPECT_TRUE(sameRecord(targets[i], c.after[i]))
                << "slot " << i << ": " << show(targets[i]) << " instead of " << show(c.after[i]);
        EXPECT_EQ(targetCount, c.countAfter);
        EXPECT_EQ(missionComplete, c.complete);
        EXPECT_EQ(messageText, "Target terminated");
        EXPECT_EQ(messageTimer, 10);
        EXPECT_EQ(getPixel(dot.x, dot.y), 1);
        EXPECT_EQ(fireCooldown, 2);
        EXPECT_TRUE(tracersIn(254));
    }
}

TEST_F(Targets, AMissDrawsTheTracersAndStartsTheCooldownOnly) {
    const Target t0{200000, 210000, 11, 12}, t1{300000, 310000, 21, 22}, t2{400000, 410000, 31, 32};
    targets[0] = t0;
    targets[1] = t1;
    targets[2] = t2;
    targetCount = 2;
    // Names a valid slot on purpose: without colour 255 at the centre, it must not lead to a
    // removal.
    hitTarget = 1;
    const ScreenPoint dot = radarPoint(t1.x, t1.y);
    setPixel(dot.x, dot.y, 255);
    setPixel(160, 100, 254);  // close to a target's colour, but not it
    messageTimer = 0;
    fireCooldown = 0;

    handleKey(" ");

    EXPECT_TRUE(sameRecord(targets[0], t0));
    EXPECT_TRUE(sameRecord(targets[1], t1));
    EXPECT_TRUE(sameRecord(targets[2], t2));
    EXPECT_EQ(targetCount, 2);
    EXPECT_EQ(missionComplete, 0);
    EXPECT_EQ(messageTimer, 0);
    EXPECT_EQ(getPixel(dot.x, dot.y), 255);
    EXPECT_EQ(fireCooldown, 2);
    EXPECT_TRUE(tracersIn(254));
}

TEST_F(Targets, TheGunFiresAgainTwoFramesAfterAShotButNotOneFrameAfter) {
    // Targets well behind the craft: every shot misses.
    for (int i = 0; i <= targetCount; ++i) {
        // View rays advance by subtracting sinStep and cosStep, as in the reference march, so
        // adding 40 steps lands behind the craft.
        targets[i].x = posX + 40 * sinStep(heading);
        targets[i].y = posY + 40 * cosStep(heading);
    }
    // The first shot sets the cooldown to 2 and the same frame lowers it to 1. The second frame
    // refuses the key and reaches 0, and the third fires again and ends at 1.
    const int cooldownAfterFrame[] = {1, 0, 1};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        keyboardPush(" ");
        ASSERT_FALSE(playFrame());
        // The key is taken from the queue even in the frame that refuses to fire, so it can't
        // cause a late shot.
        EXPECT_FALSE(keyboardHasKey());
        EXPECT_EQ(fireCooldown, cooldownAfterFrame[frame]);
    }
}

TEST_F(Targets, TheCooldownErasesTheTracersWhenItReachesZeroOnlyAboveDetailLevelOne) {
    // Level 1 is the last one that keeps the tracers, and 2 the first that erases them.
    for (int level : {1, 2, 8}) {
        SCOPED_TRACE("detailLevel " + std::to_string(level));
        detailLevel = static_cast<int16_t>(level);
        fireCooldown = 0;
        // Makes the shot a miss, so only the tracers and the cooldown change.
        setPixel(160, 100, 0);
        fireGun();
        gunCooldown();
        EXPECT_EQ(fireCooldown, 1);
        EXPECT_TRUE(tracersIn(254));
        // The second call takes the cooldown from 1 to 0, the only step at which the lines are
        // erased.
        gunCooldown();
        EXPECT_EQ(fireCooldown, 0);
        EXPECT_TRUE(tracersIn(level > 1 ? 0 : 254));
        // A cooldown already at zero draws nothing.
        drawLine(50, 155, 158, 100, 254);
        drawLine(269, 155, 162, 100, 254);
        gunCooldown();
        EXPECT_EQ(fireCooldown, 0);
        EXPECT_TRUE(tracersIn(254));
    }
}

TEST_F(Targets, TheMissionSweepDirectionIsDecidedByTheEyeHeightAtTheEnd) {
    struct Case {
        int eye, autoAlt;
        int first, step, passes;  // eyeHeight seen by the sweep's renders
        int ceilingChange;        // by the sweep and the final descend together
        const char* message;
    };
    // From -51 the sweep renders at -51, -48 and so on to -9, which is 15 passes; from -50 it runs
    // the other way to -125 in 26. Each step of 3 contains an altitude change of 2, which also
    // shifts the ceiling by 2 the opposite way, so the first case gives -30 and the final descend
    // adds 2. With that change refused, 121 passes of 1 run from -7 to -127.
    const Case cases[] = {
        {-51, 0, -51, 3, 15, -15 * 2 + 2, ""},
        {-50, 0, -50, -3, 26, 26 * 2 + 2, ""},
        // Terrain following refuses every step: the sweep moves by 1 and warns.
        {-7, 1, -7, -1, 121, 0, "Warning: Ground Contact"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("eyeHeight " + std::to_string(c.eye) + ", autoAltitude " + std::to_string(c.autoAlt));
        eyeHeight = static_cast<int16_t>(c.eye);
        // Keeps the two offsets adding up to -14: an eye height of -51 goes with a ceiling offset
        // of 37.
        ceilingOffset = static_cast<int16_t>(-14 - c.eye);
        const int ceilingBefore = ceilingOffset;
        autoAltitude = static_cast<int16_t>(c.autoAlt);
        updateViewOffsets();
        std::vector<int> seen;
        h.onRender = [&] { seen.push_back(eyeHeight); };
        bool bannerShown = false;
        // The banner has to be read during the wait, because the message line no longer holds it
        // when the sequence returns.
        h.onWait = [&] { bannerShown = cellsShow(24, 2, "                DONE!          ", 254); };
        h.waitAnswers = {"n"};
        // The host is shared by all cases of this test, so its count starts again for each one.
        h.waits = 0;

        missionCompleteSequence();
        // Both hooks refer to locals of this loop pass and must be gone before it ends.
        h.onRender = nullptr;
        h.onWait = nullptr;

        std::vector<int> want;
        for (int k = 0; k < c.passes; ++k) want.push_back(c.first + k * c.step);
        // The last render follows eyeHeight = -7 and one descend.
        want.push_back(c.autoAlt ? -7 : -9);
        EXPECT_EQ(seen, want);
        EXPECT_EQ(h.waits, 1);
        EXPECT_TRUE(bannerShown);
        EXPECT_EQ(ceilingOffset, ceilingBefore + c.ceilingChange);
        EXPECT_EQ(eyeHeight, -7);
        // A refused final descend leaves its warning as the last message; otherwise 30 blanks have
        // replaced the banner.
        if (c.autoAlt) {
            EXPECT_EQ(messageText, c.message);
            EXPECT_EQ(messageTimer, 10);
        } else {
            EXPECT_EQ(messageText, std::string(30, ' '));
            EXPECT_EQ(messageTimer, 1);
        }
        autoAltitude = 0;
    }
}

TEST_F(Targets, MissionCompletePlacesThreeFreshTargetsAfterTheEndScreen) {
    targetCount = 0;
    // Beyond the placement range of 90000..600000, so these positions can't be mistaken for fresh
    // ones during the wait.
    targets[1] = {1000000, 1000000, 7, 7};
    targets[2] = {1100000, 1100000, 7, 7};
    Target atWait[3]{};
    h.onWait = [&] {
        for (int i = 0; i < 3; ++i) atWait[i] = targets[i];
    };
    h.waitAnswers = {"n"};
    seedGame(h, 21);
    RandomStream s;
    randomStreamSeed(s, 21);

    missionCompleteSequence();

    EXPECT_EQ(endLine1, " Mission complete");
    EXPECT_EQ(endLine2, "  Press any  Key");
    EXPECT_EQ(endLine3, "to start  new Game");
    EXPECT_EQ(targetCount, 2);
    // Not yet placed while the end screen waits.
    EXPECT_EQ(atWait[1].x, 1000000);
    EXPECT_EQ(atWait[2].x, 1100000);
    for (int i = 0; i <= 2; ++i) {
        // Matches from the first draw after seeding, which also shows that the sequence takes no
        // random draws before it places the targets.
        const Target want = placeFrom(s).record;
        EXPECT_TRUE(sameRecord(targets[i], want)) << "slot " << i << ": " << show(targets[i]);
    }
    EXPECT_EQ(posX, 150000);
    EXPECT_EQ(posY, 150000);
}

TEST_F(Targets, TheLastHitRunsTheMissionSequenceInItsFrameBeforeThatFramesRender) {
    ASSERT_FALSE(playFrame());
    targetCount = 0;
    // Set after the first frame, whose render could paint over it; the next frame handles the key
    // before it renders.
    setPixel(160, 100, 255);
    hitTarget = 0;
    int64_t rendersAtWait = -1, framesAtWait = -1;
    h.onWait = [&] {
        rendersAtWait = rendersDone;
        framesAtWait = framesStarted;
    };
    h.waitAnswers = {"n"};
    const int64_t rendersBefore = rendersDone, framesBefore = framesStarted;
    keyboardPush(" ");

    ASSERT_FALSE(playFrame());

    EXPECT_EQ(h.waits, 1);
    // The frame is already counted when the wait begins, and the next check shows that the
    // sequence starts no further one.
    EXPECT_EQ(framesAtWait, framesBefore + 1);
    EXPECT_EQ(framesStarted, framesBefore + 1);
    // The sweep's renders come before the wait; the frame's own render only after it.
    EXPECT_GT(rendersAtWait, rendersBefore + 1);
    EXPECT_EQ(rendersDone, rendersAtWait + 1);
    // Back at 0, so the following frame does not run the sequence again.
    EXPECT_EQ(missionComplete, 0);
    EXPECT_EQ(targetCount, 2);
    EXPECT_EQ(endLine1, " Mission complete");
}
