// The key table: every key of the table, and the keys it must ignore.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/keys.h"
#include "game/variables.h"
#include "palette/palette.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "../support/game_fixture.h"
#include "../support/play_helpers.h"

namespace {

// Everything a key can change.
struct GameState {
    int32_t posX, posY;
    int heading, detailLevel, detailStep, autoAltitude, paletteChoice, radarOn, fireCooldown;
    int eyeHeight, ceilingOffset, targetCount, messageTimer, missionComplete;
    std::string messageText;
    Target targets[3];
    int16_t floorBias1;
    std::vector<uint8_t> screen, colours;

    // The :: picks the globals, since the members hide them by name. The values follow declaration
    // order, so a new field needs its place here and a comparison in operator== as well.
    static GameState take() {
        GameState s{::posX, ::posY, ::heading, ::detailLevel, ::detailStep, ::autoAltitude, ::paletteChoice,
                    ::radarOn, ::fireCooldown, ::eyeHeight, ::ceilingOffset, ::targetCount, ::messageTimer,
                    ::missionComplete, ::messageText, {::targets[0], ::targets[1], ::targets[2]}, ::floorBias[1],
                    std::vector<uint8_t>(frameBuffer, frameBuffer + screenBytes),
                    std::vector<uint8_t>(&colourTable[0][0], &colourTable[0][0] + sizeof colourTable)};
        return s;
    }
    // Comparing the whole screen and colour table means that a key which only drew something, or
    // only changed a colour, also counts as a difference.
    bool operator==(const GameState& o) const {
        return posX == o.posX && posY == o.posY && heading == o.heading && detailLevel == o.detailLevel &&
               detailStep == o.detailStep && autoAltitude == o.autoAltitude && paletteChoice == o.paletteChoice &&
               radarOn == o.radarOn && fireCooldown == o.fireCooldown && eyeHeight == o.eyeHeight &&
               ceilingOffset == o.ceilingOffset && targetCount == o.targetCount && messageTimer == o.messageTimer &&
               missionComplete == o.missionComplete && messageText == o.messageText &&
               std::memcmp(targets, o.targets, sizeof targets) == 0 && floorBias1 == o.floorBias1 &&
               screen == o.screen && colours == o.colours;
    }
};

std::vector<uint8_t> coloursNow() {
    return std::vector<uint8_t>(&colourTable[0][0], &colourTable[0][0] + sizeof colourTable);
}

bool screenAll(int colour) {
    for (int i = 0; i < screenBytes; ++i)
        if (frameBuffer[i] != colour) return false;
    return true;
}

class Keys : public ::testing::Test {
protected:
    // Forward motion subtracts sinStep and cosStep, so adding 40 steps puts the targets behind. At
    // heading 850 the steps are 227 and -1290, which places all three at 336080, 275400.
    void SetUp() override {
        ASSERT_TRUE(startGame(h));
        // Targets far behind the craft, so the gun always misses here.
        for (int i = 0; i <= 2; ++i) {
            targets[i].x = posX + 40 * sinStep(heading);
            targets[i].y = posY + 40 * cosStep(heading);
        }
    }
    TestHost h;
};

}  // namespace

// Each key is tried from level 3 and step 2, so the checks show that the level is set outright,
// not counted up, and that the step is left alone. The fill of 77 makes a pixel that was not
// cleared stand out.
TEST_F(Keys, DetailKeysSetTheLevelOnlyAndClearTheWholeScreen) {
    const std::pair<const char*, int> cases[] = {{"x", 1}, {"y", 2}, {"c", 3}, {"v", 4},
                                                 {"X", 5}, {"Y", 6}, {"C", 7}, {"V", 8}};
    for (const auto& [key, level] : cases) {
        SCOPED_TRACE(std::string("key ") + key);
        detailLevel = 3;
        detailStep = 2;
        std::memset(frameBuffer, 77, screenBytes);
        handleKey(key);
        EXPECT_EQ(detailLevel, level);
        EXPECT_EQ(detailStep, 2);
        EXPECT_TRUE(screenAll(0));  // the panel goes too
    }
}

// Level and step move together, from 1 and 1 at the start to 2 and 2, then 3 and 4, then back to 1
// and 1. viewBottom[x] is the last row to be blanked in a column; the row after it must still hold
// 77.
TEST_F(Keys, SCyclesTheDetailStepThroughTwoFourOneAndBlanksOnlyTheView) {
    const int steps[] = {2, 4, 1, 2, 4};
    const int levels[] = {2, 3, 1, 2, 3};
    for (int press = 0; press < 5; ++press) {
        SCOPED_TRACE("press " + std::to_string(press + 1));
        std::memset(frameBuffer, 77, screenBytes);
        handleKey("s");
        EXPECT_EQ(detailStep, steps[press]);
        EXPECT_EQ(detailLevel, levels[press]);
        for (int x = 0; x < screenWidth; ++x) {
            for (int y = 0; y <= viewBottom[x]; ++y) ASSERT_EQ(getPixel(x, y), 0) << x << ", " << y;
            ASSERT_EQ(getPixel(x, viewBottom[x] + 1), 77) << "below the view in column " << x;
        }
    }
}

// s adds one to the level and falls back to 1 once the result passes 3: level 2 becomes 3, while
// 3, 4 and 8 become 1. The step then follows from the new level: 1, 2 or 4.
TEST_F(Keys, SContinuesFromTheLevelADetailKeySet) {
    const std::pair<const char*, int> cases[] = {{"x", 2}, {"y", 3}, {"c", 1}, {"v", 1},
                                                 {"X", 1}, {"Y", 1}, {"C", 1}, {"V", 1}};
    for (const auto& [key, next] : cases) {
        SCOPED_TRACE(std::string("key ") + key);
        handleKey(key);
        handleKey("s");
        EXPECT_EQ(detailLevel, next);
        EXPECT_EQ(detailStep, next == 1 ? 1 : next == 2 ? 2 : 4);
    }
}

TEST_F(Keys, ATogglesTerrainFollowing) {
    handleKey("a");
    EXPECT_EQ(autoAltitude, 1);
    handleKey("a");
    EXPECT_EQ(autoAltitude, 0);
}

// paletteChoice starts at 0 while palette 1 already shows, so the first press moves the choice to
// 1 without a visible change. After 3 the choice goes back to 1, not 0.
TEST_F(Keys, LCyclesThePalettesStartingWithPaletteOneAgain) {
    const std::vector<uint8_t> atStart = coloursNow();
    std::vector<uint8_t> palette[4];
    // Palette 1 is loaded last so that it is the one left showing, as at start-up, before the
    // first press.
    for (int n : {2, 3, 1}) {
        loadPalette(n);
        palette[n] = coloursNow();
    }
    const int choices[] = {1, 2, 3, 1, 2};
    for (int press = 0; press < 5; ++press) {
        SCOPED_TRACE("press " + std::to_string(press + 1));
        handleKey("l");
        if (press == 0) {
            EXPECT_TRUE(coloursNow() == atStart) << "the first press changed the colours";
        }
        EXPECT_EQ(paletteChoice, choices[press]);
        EXPECT_TRUE(coloursNow() == palette[choices[press]]);
    }
}

// The box runs from 273, 133 to 317, 177 and is filled with the new radarOn value itself, 0 or 1.
// The pixels set to 99 lie just outside it and catch a fill that is one pixel too wide.
TEST_F(Keys, MSwitchesTheRadarAndFillsItsBox) {
    setPixel(272, 133, 99);
    setPixel(318, 177, 99);
    setPixel(273, 178, 99);
    for (int want : {0, 1, 0}) {
        SCOPED_TRACE("radarOn " + std::to_string(want));
        // A colour that is neither 0 nor 1, so both fills have to repaint the whole box to pass.
        fillBox(273, 133, 317, 177, 200);
        handleKey("m");
        EXPECT_EQ(radarOn, want);
        for (int y = 133; y <= 177; ++y)
            for (int x = 273; x <= 317; ++x) ASSERT_EQ(getPixel(x, y), want) << x << ", " << y;
        EXPECT_EQ(getPixel(272, 133), 99);
        EXPECT_EQ(getPixel(318, 177), 99);
        EXPECT_EQ(getPixel(273, 178), 99);
    }
}

TEST_F(Keys, SpaceFiresOnlyWhenTheGunIsReady) {
    setPixel(160, 100, 0);
    fireCooldown = 1;
    // The snapshot holds fireCooldown as well, so a refused shot must not restart or shorten the
    // wait either.
    const GameState before = GameState::take();
    handleKey(" ");
    EXPECT_TRUE(GameState::take() == before) << "a space with the cooldown running did something";

    fireCooldown = 0;
    handleKey(" ");
    EXPECT_EQ(fireCooldown, 2);
    EXPECT_EQ(getPixel(50, 155), 254);
    EXPECT_EQ(getPixel(269, 155), 254);
}

// A press moves eyeHeight by 2 and ceilingOffset by 2 the other way, keeping their sum at -14.
// floorBias[1] changes by 64 a unit, so 128 a press. The two climbs go from -9 through -7 to -5.
TEST_F(Keys, PlusDescendsAndMinusClimbs) {
    handleKey("+");
    EXPECT_EQ(eyeHeight, -9);
    EXPECT_EQ(ceilingOffset, -5);
    EXPECT_EQ(floorBias[1], 3642 - 128);
    handleKey("-");
    handleKey("-");
    EXPECT_EQ(eyeHeight, -5);
    EXPECT_EQ(ceilingOffset, -9);
    EXPECT_EQ(floorBias[1], 3642 + 128);
}

TEST_F(Keys, FourAndSixTurnByTheTurnStepAndWrap) {
    struct Case {
        const char* key;
        int before, step, after;
    };
    // A full turn is 1800: 1790 + 30 = 1820 becomes 20, 1770 + 30 becomes 0, and 3 - 7 = -4
    // becomes 1796.
    const Case cases[] = {
        {"6", 0, 30, 1770}, {"4", 1790, 30, 20}, {"4", 1770, 30, 0}, {"6", 30, 30, 0},
        {"4", 850, 30, 880}, {"6", 850, 30, 820}, {"4", 850, 7, 857}, {"6", 3, 7, 1796},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key + " from " + std::to_string(c.before));
        heading = static_cast<int16_t>(c.before);
        turnStep = static_cast<int16_t>(c.step);
        const int32_t x = posX, y = posY;
        handleKey(c.key);
        EXPECT_EQ(heading, c.after);
        EXPECT_EQ(posX, x);
        EXPECT_EQ(posY, y);
    }
}

TEST_F(Keys, EightAndTwoStepOneRayStepThroughTheBoundsCheck) {
    const int h45 = 225;  // both step components positive: forward lowers x and y
    // The bound cases start one step away from a bound, and that point lies inside the bounds only
    // if both steps are positive.
    ASSERT_GT(sinStep(h45), 0);
    ASSERT_GT(cosStep(h45), 0);
    const int32_t sx = sinStep(h45), sy = cosStep(h45);
    struct Case {
        const char* name;
        const char* key;
        int32_t x, y;
        bool moves;
    };
    // From 131000 + sx, forward subtracts sx and meets 131000, which is refused, while a landing
    // on 131001 is allowed. At the upper end 1507000 is refused and 1506999 is the last value
    // allowed.
    const Case cases[] = {
        {"forward inside", "8", 700000, 800000, true},
        {"backward inside", "2", 700000, 800000, true},
        {"forward onto x = 131000", "8", 131000 + sx, 800000, false},
        {"forward onto x = 131001", "8", 131001 + sx, 800000, true},
        {"forward onto y = 131000", "8", 700000, 131000 + sy, false},
        {"backward onto y = 1507000", "2", 700000, 1507000 - sy, false},
        {"backward onto y = 1506999", "2", 700000, 1506999 - sy, true},
        {"backward onto x = 1507000", "2", 1507000 - sx, 800000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heading = static_cast<int16_t>(h45);
        posX = c.x;
        posY = c.y;
        handleKey(c.key);
        const int32_t sign = std::string(c.key) == "8" ? -1 : 1;
        if (c.moves) {
            EXPECT_EQ(posX, c.x + sign * sx);
            EXPECT_EQ(posY, c.y + sign * sy);
        } else {
            // All or nothing: the axis inside the bounds does not move either.
            EXPECT_EQ(posX, c.x);
            EXPECT_EQ(posY, c.y);
        }
        EXPECT_EQ(heading, h45);
    }
}

TEST_F(Keys, KeysOutsideTheTableChangeNothing) {
    // A key string can be longer than one character and still end in a character of the table, as
    // "\0 " ends in a space, so the whole string has to match. That string needs its explicit
    // length of 2, because a plain literal would end at the zero. Case matters too: capital A, S,
    // L and M do nothing, though capital X, Y, C and V have levels of their own.
    const std::string cases[] = {
        scanCodeKey(72), scanCodeKey(75), scanCodeKey(77), scanCodeKey(80), scanCodeKey(59),
        scanCodeKey('4'), scanCodeKey('8'), scanCodeKey('s'), std::string("\0 ", 2), std::string("xx"),
        "A", "S", "L", "M", "q", "z", "5", "1", "=", "_", "\x1b", "\r",
    };
    // With the gun ready, a string mistaken for a space would fire and change the state.
    fireCooldown = 0;
    setPixel(160, 100, 0);
    for (const std::string& key : cases) {
        SCOPED_TRACE("key of " + std::to_string(key.size()) + " characters, last code " +
                     std::to_string(static_cast<unsigned char>(key.back())));
        const GameState before = GameState::take();
        handleKey(key);
        EXPECT_TRUE(GameState::take() == before);
    }
}

// Goes through the keyboard queue and a whole frame instead of calling handleKey. The pointer is
// still centred, so the mouse adds no turn and the 4 takes heading from 850 to exactly 880.
TEST_F(Keys, AKeyTakenByTheFrameReachesTheTable) {
    keyboardPush("Y");
    ASSERT_FALSE(playFrame());
    EXPECT_EQ(keyPressed, "Y");
    EXPECT_EQ(detailLevel, 6);
    keyboardPush("4");
    ASSERT_FALSE(playFrame());
    EXPECT_EQ(heading, 880);
}
