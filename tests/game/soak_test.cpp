// Long random play: tens of thousands of main-loop frames per case driven by random mouse,
// buttons and keys, with the game's invariants checked after every frame and at every
// render. The input is biased so that games really end: the left button held to dive
// into the floor, the gun fired often, and now and then the craft put right behind a
// target so that hits and whole missions happen too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/frame_loop.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"
#include "../support/game_fixture.h"

namespace {

// Dice from the game's own generator: a seed gives the same run on every compiler.
class Dice {
public:
    explicit Dice(double seed) { randomStreamSeed(stream_, seed); }
    double unit() { return randomStreamUnit(stream_); }
    int below(int n) { return static_cast<int>(unit() * n); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(double p) { return unit() < p; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<size_t>(below(static_cast<int>(items.size())))];
    }

private:
    RandomStream stream_;
};

bool insideFlight(int64_t p) { return p > flightMin && p < flightMax; }

// What an end-of-game screen was ending, noted when it waits.
enum class GameEnd { crash, mission };

// A host that answers every end-of-game screen with a random key other than Esc, notes
// how each game ended, and checks the state at every render (inside the crash spin and
// the mission sweep too, where a frame's own checks cannot look).
struct SoakHost : TestHost {
    explicit SoakHost(Dice& d) : dice(d) {}

    Dice& dice;
    std::vector<std::string> answers;
    std::vector<GameEnd> ends;  // this frame's, in order
    int64_t renders = 0;
    std::string renderFault;
    bool probing = false;  // the test's own look-ahead renders

    void present() override {
        if (probing) return;
        TestHost::present();
        ++renders;
        if (!renderFault.empty()) return;
        // The crash spin draws 0..1800; a heading is never more.
        if (heading < 0 || heading > 1800) renderFault = "heading " + std::to_string(heading);
        else if (eyeHeight < -128 || eyeHeight > 188) renderFault = "eyeHeight " + std::to_string(eyeHeight);
        else if (!insideFlight(posX) || !insideFlight(posY))
            renderFault = "position " + std::to_string(posX) + ", " + std::to_string(posY);
        else if (detailStep != 1 && detailStep != 2 && detailStep != 4)
            renderFault = "detailStep " + std::to_string(detailStep);
        if (!renderFault.empty()) renderFault += " at a render";
    }

    void waitInput() override {
        ends.push_back(endLine1 == " Mission complete" ? GameEnd::mission : GameEnd::crash);
        if (waitAnswers.empty()) waitAnswers.push_back(dice.pick(answers));
        TestHost::waitInput();
    }
};

struct Tally {
    int64_t frames = 0, renders = 0, crashes = 0, missions = 0, shots = 0, hits = 0, cheats = 0;
};

// Plays one run of many games with random input.
class SoakRun {
public:
    SoakRun(double inputSeed, double gameSeed) : dice_(inputSeed), host_(dice_) {
        host_.seed = gameSeed;
        const std::vector<std::string> table = {"x", "y", "c", "v", "X", "Y", "C", "V", "a", "s",
                                                "l", "m", " ", "+", "-", "4", "6", "8", "2"};
        tableKeys_ = table;
        // Keys the table ignores: other characters, and keys without a character.
        otherKeys_ = {"q", "Z", "0", "1", "5", "9", "~", "A", "S", "L", "M", "\r", "\b", "\t", "\x7f",
                      scanCodeKey(72), scanCodeKey(80), scanCodeKey(75), scanCodeKey(77), scanCodeKey(59),
                      scanCodeKey(68), scanCodeKey(134), scanCodeKey(83)};
        host_.answers = table;
        host_.answers.insert(host_.answers.end(), otherKeys_.begin(), otherKeys_.end());
    }

    // Runs the frames; returns the first broken invariant, or "".
    std::string run(int64_t frameCount) {
        if (!startGame(host_)) return "start-up ended the program";
        for (int64_t f = 0; f < frameCount; ++f) {
            feedInput();
            host_.ends.clear();
            const int16_t countBefore = targetCount;
            bool esc = false;
            if (endsProgram([&] {
                    beginFrame();
                    esc = runFrame();
                }))
                return "the program ended in frame " + std::to_string(f);
            if (esc) return "Esc in frame " + std::to_string(f) + ", though none was typed";
            ++tally.frames;
            tally.renders = host_.renders;
            if (fireCooldown == 1) ++tally.shots;  // a shot sets 2, the same frame counts it down
            if (host_.ends.empty() && targetCount < countBefore) ++tally.hits;
            for (GameEnd e : host_.ends) ++(e == GameEnd::crash ? tally.crashes : tally.missions);
            if (!host_.renderFault.empty()) return host_.renderFault + " in frame " + std::to_string(f);
            if (std::string fault = frameFault(); !fault.empty())
                return fault + " after frame " + std::to_string(f);
        }
        return "";
    }

    Tally tally;

private:
    void feedInput() {
        if (huntLeft_ > 0) {
            hunt();
            return;
        }
        if (chaseLeft_ > 0) --chaseLeft_;
        if ((chaseLeft_ > 0 || dice_.chance(1.0 / 100)) && findAim()) {
            huntLeft_ = dice_.between(6, 16);
            hunt();
            return;
        }
        moveMouse();
        pressButtons();
        typeKeys();
    }

    // Looks for a heading and a distance behind a target from which the target shows
    // under the sight, by rendering with everything a render touches put back after.
    // The game never sees these renders.
    bool findAim() {
        static uint8_t savedScreen[screenBytes];
        std::memcpy(savedScreen, frameBuffer, sizeof savedScreen);
        const TerrainSample savedSample = lastSample;
        const int16_t savedHit = hitTarget, savedHeading = heading, savedFpsCount = fpsFrameCount;
        const double savedFps = framesPerSecond, savedFpsClock = fpsClock;
        const int32_t savedX = posX, savedY = posY;
        const int64_t savedRenders = rendersDone;
        const float savedClock = host_.clock;
        host_.probing = true;

        huntCount_ = targetCount;
        bool found = false;
        const int firstSlot = dice_.between(0, targetCount);
        for (int n = 0; n <= targetCount && !found; ++n) {
            const int slot = (firstSlot + n) % (targetCount + 1);
            const std::vector<int> distances = distancesToSee(slot);
            for (int turn = 0; turn < 4 && !found && !distances.empty(); ++turn) {
                heading = static_cast<int16_t>((savedHeading + 450 * turn) % 1800);
                for (size_t k = 0; k < distances.size() && !found; ++k) {
                    if (!placeBehind(slot, distances[k])) continue;
                    renderView();
                    if (getPixel(160, 100) == 255 && hitTarget == slot) {
                        found = true;
                        huntSlot_ = slot;
                        huntHeading_ = heading;
                        huntDistance_ = distances[k];
                    }
                }
            }
        }

        host_.probing = false;
        host_.clock = savedClock;
        rendersDone = savedRenders;
        posX = savedX;
        posY = savedY;
        fpsClock = savedFpsClock;
        framesPerSecond = savedFps;
        fpsFrameCount = savedFpsCount;
        heading = savedHeading;
        hitTarget = savedHit;
        lastSample = savedSample;
        std::memcpy(frameBuffer, savedScreen, sizeof savedScreen);
        return found;
    }

    // The distances (steps, nearest first) at which the floor under a target stands at
    // or above the sight's row 100, going by the renderer's projection of its height.
    std::vector<int> distancesToSee(int slot) const {
        std::vector<int> out;
        const Target& t = targets[slot];
        if (!insideFlight(t.x) || !insideFlight(t.y)) return out;
        const MapCell cell = craftCell(t.x, t.y);
        const int kind = floorTiles[cell.tileRow][cell.tileColumn];
        const int h = kind >= 1 && kind <= 8 ? kindHeight(kind, cell.texelU, cell.texelV) : 1;
        for (int d = 3; d <= 130 && out.size() < 6; ++d)
            if (heightScale[d][h] + floorBias[d] - eyeHeight <= 100) {
                out.push_back(d);
                d += 2;
            }
        return out;
    }

    // The craft `d` steps behind target `slot` on the current heading, if that is inside
    // the flight bounds.
    bool placeBehind(int slot, int d) {
        const Target& t = targets[slot];
        const int64_t x = t.x + static_cast<int64_t>(d) * sinStep(heading);
        const int64_t y = t.y + static_cast<int64_t>(d) * cosStep(heading);
        if (!insideFlight(x) || !insideFlight(y)) return false;
        posX = static_cast<int32_t>(x);
        posY = static_cast<int32_t>(y);
        return true;
    }

    // Keeps the craft where the probe found the target under the sight, the pointer at
    // rest, and fires every other frame; a shot reads the render of the frame before.
    void hunt() {
        --huntLeft_;
        if (targetCount != huntCount_) {
            // A hit (or a new game): often go straight for the next target, so that
            // whole missions get played.
            huntLeft_ = 0;
            if (targetCount < huntCount_) {
                // Look again every frame for a while: the others drift over higher ground.
                chaseLeft_ = 300;
                if (findAim()) huntLeft_ = dice_.between(6, 16);
            }
            if (huntLeft_ == 0) return;
        }
        heading = huntHeading_;
        if (placeBehind(huntSlot_, huntDistance_)) ++tally.cheats;
        pointerMoveTo(320, 100);
        pointerSetButtons(0);
        if (huntLeft_ % 2 == 0) keyboardPush(" ");
    }

    void moveMouse() {
        if (mouseLeft_ > 0) {
            --mouseLeft_;
            if (mouseMode_ == MouseMode::wander) pointerMoveBy(dice_.between(-20, 20), dice_.between(-10, 10));
            return;
        }
        const int r = dice_.below(10);
        mouseMode_ = r <= 2 ? MouseMode::still : r <= 6 ? MouseMode::cruise : r == 7 ? MouseMode::anywhere
                   : r == 8 ? MouseMode::edges : MouseMode::wander;
        if (mouseMode_ == MouseMode::still) {  // leave it where it is, often for long
            mouseLeft_ = dice_.between(20, 600);
        } else if (mouseMode_ == MouseMode::cruise) {  // mostly forward, gentle turns
            mouseLeft_ = dice_.between(10, 250);
            const int y = dice_.chance(0.8) ? dice_.between(0, 94) : dice_.between(95, 199);
            pointerMoveTo(dice_.between(200, 440), y);
        } else if (mouseMode_ == MouseMode::anywhere) {
            mouseLeft_ = dice_.between(5, 120);
            pointerMoveTo(dice_.between(0, 630), dice_.between(0, 199));
        } else if (mouseMode_ == MouseMode::edges) {  // and beyond them: the driver clamps
            mouseLeft_ = dice_.between(5, 100);
            static const std::vector<int> xs = {0, 630, 290, 291, 349, 350, -400, 2000};
            static const std::vector<int> ys = {0, 199, 94, 95, 105, 106, -300, 900};
            pointerMoveTo(dice_.pick(xs), dice_.pick(ys));
        } else {
            mouseLeft_ = dice_.between(20, 300);
        }
    }

    void pressButtons() {
        if (buttonsLeft_ > 0) {
            --buttonsLeft_;
            return;
        }
        const int r = dice_.below(20);
        // Mostly none; the left button dives into the floor, the right one climbs.
        const int bits = r < 11 ? 0 : r < 16 ? 1 : r < 18 ? 2 : 3;
        pointerSetButtons(bits);
        buttonsLeft_ = bits == 0 ? dice_.between(10, 300) : dice_.between(1, 80);
    }

    void typeKeys() {
        if (dice_.chance(0.6)) return;
        const int count = dice_.chance(0.03) ? dice_.between(2, 8) : 1;  // now and then a burst
        for (int i = 0; i < count; ++i) {
            const int r = dice_.below(10);
            const std::string& key = r < 3 ? std::string(" ") : r < 8 ? dice_.pick(tableKeys_) : dice_.pick(otherKeys_);
            keyboardPush(key);
        }
    }

    // The invariants that hold between frames.
    std::string frameFault() {
        auto bad = [](const char* name, long value) { return std::string(name) + " " + std::to_string(value); };
        if (heading < 0 || heading > 1799) return bad("heading", heading);
        if (!insideFlight(posX) || !insideFlight(posY)) return "position " + std::to_string(posX) + ", " + std::to_string(posY);
        if (targetCount < 0 || targetCount > 2) return bad("targetCount", targetCount);
        if (eyeHeight < -128 || eyeHeight > 188) return bad("eyeHeight", eyeHeight);
        if (detailStep != 1 && detailStep != 2 && detailStep != 4) return bad("detailStep", detailStep);
        if (detailLevel < 1 || detailLevel > 8) return bad("detailLevel", detailLevel);
        if (messageTimer < 0 || messageTimer > 10) return bad("messageTimer", messageTimer);
        if (fireCooldown < 0 || fireCooldown > 2) return bad("fireCooldown", fireCooldown);
        if (missionComplete != 0) return bad("missionComplete", missionComplete);
        if (statusCounter < 0 || statusCounter > 49) return bad("statusCounter", statusCounter);
        if (fpsFrameCount < 0 || fpsFrameCount > 100) return bad("fpsFrameCount", fpsFrameCount);
        if ((radarOn != 0 && radarOn != 1) || (autoAltitude != 0 && autoAltitude != 1))
            return "switches " + std::to_string(radarOn) + ", " + std::to_string(autoAltitude);
        for (int i = 0; i <= targetCount; ++i) {
            const Target& t = targets[i];
            // Placed in 90000..600000, turned back within 400 units of 131000 and 1376000.
            if (t.x < 85000 || t.x > 1381000 || t.y < 85000 || t.y > 1381000)
                return "target " + std::to_string(i) + " at " + std::to_string(t.x) + ", " + std::to_string(t.y);
        }

        if (!host_.ends.empty()) {
            // A new game stands where the last ending put it.
            const bool crash = host_.ends.back() == GameEnd::crash;
            const int32_t start = crash ? 137000 : 150000;
            if (posX != start || posY != start)
                return std::string(crash ? "after a crash" : "after a mission") + " the craft is at " +
                       std::to_string(posX) + ", " + std::to_string(posY);
            if (heading != 850) return bad("new game heading", heading);
            if (targetCount != 2) return bad("new game targetCount", targetCount);
            if (eyeHeight != -7 && !(autoAltitude == 1 && !crash)) return bad("new game eyeHeight", eyeHeight);
            if (!crash) return "";
            // The crash's own descend: tables for -9, ceiling at -5, and the banner gone in
            // the same frame. With terrain following on it is refused instead, and its
            // warning has had its first message step.
            if (autoAltitude == 0 && (ceilingOffset != -5 || floorBias[1] != 64 * -9 + 4090 || messageTimer != 0))
                return "after a crash ceilingOffset " + std::to_string(ceilingOffset) + ", floorBias(1) " +
                       std::to_string(floorBias[1]) + ", messageTimer " + std::to_string(messageTimer);
            if (autoAltitude == 1 &&
                (ceilingOffset != -7 || messageTimer != 9 || messageText != "Warning: Ground Contact"))
                return "after a crash with terrain following, ceilingOffset " + std::to_string(ceilingOffset) +
                       ", message '" + messageText + "' for " + std::to_string(messageTimer);
            return "";
        }

        // No game ended, so this frame's terrain test passed.
        if (floorRowAhead < lowestSafeFloorRow) return bad("no crash with floorRowAhead", floorRowAhead);
        if (altitude > highestSafeAltitude) return bad("no crash with altitude", altitude);
        if (autoAltitude == 1 && (eyeHeight != 2 * lastSample.floorHeight || ceilingOffset != -lastSample.floorHeight))
            return "terrain following left eyeHeight " + std::to_string(eyeHeight) + ", ceilingOffset " +
                   std::to_string(ceilingOffset) + " over floor " + std::to_string(lastSample.floorHeight);
        // Surviving the test bounds the height: the last altitude step left floorBias(1) =
        // 64 * eyeHeight + 4090 inside 215..7499, so -60..53; terrain following gives
        // twice a floor height, 0..164.
        if (eyeHeight < -60 || eyeHeight > 164) return bad("eyeHeight after a passed terrain test", eyeHeight);
        return "";
    }

    Dice dice_;
    SoakHost host_;
    std::vector<std::string> tableKeys_, otherKeys_;
    enum class MouseMode { still, cruise, anywhere, edges, wander };
    MouseMode mouseMode_ = MouseMode::still;
    int mouseLeft_ = 0, buttonsLeft_ = 0;
    int huntLeft_ = 0, huntSlot_ = 0, huntDistance_ = 0, chaseLeft_ = 0;
    int16_t huntHeading_ = 0, huntCount_ = 0;
};

struct SoakCase {
    double inputSeed, gameSeed;
    int64_t frames;
};

void PrintTo(const SoakCase& c, std::ostream* out) {
    *out << "input seed " << c.inputSeed << ", game seed " << c.gameSeed << ", " << c.frames << " frames";
}

class Soak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(Soak, RandomPlayKeepsEveryInvariant) {
    const SoakCase c = GetParam();
    SoakRun run(c.inputSeed, c.gameSeed);
    const auto started = std::chrono::steady_clock::now();
    const std::string fault = run.run(c.frames);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Tally& t = run.tally;
    std::printf("soak input seed %g, game seed %g: %lld frames, %lld renders in %.2f s; %lld crashes, %lld missions, "
                "%lld shots, %lld hits, %lld placements behind a target\n",
                c.inputSeed, c.gameSeed, static_cast<long long>(t.frames), static_cast<long long>(t.renders), seconds,
                static_cast<long long>(t.crashes), static_cast<long long>(t.missions),
                static_cast<long long>(t.shots), static_cast<long long>(t.hits), static_cast<long long>(t.cheats));
    ASSERT_EQ(fault, "") << "input seed " << c.inputSeed << ", game seed " << c.gameSeed;
    EXPECT_EQ(t.frames, c.frames);
    // The input must reach the endings, or the run proved little.
    EXPECT_GT(t.crashes, 0);
    EXPECT_GT(t.hits, 0);
    EXPECT_GT(t.missions, 0);
}

// Eight cases of 30000 frames: 240000 frames, run in parallel by ctest.
INSTANTIATE_TEST_SUITE_P(Seeds, Soak,
                         ::testing::Values(SoakCase{1, 0, 30000}, SoakCase{2, 12345.5, 30000},
                                           SoakCase{3, 86399, 30000}, SoakCase{4, -7, 30000},
                                           SoakCase{5, 0.25, 30000}, SoakCase{6, 43210, 30000},
                                           SoakCase{7, 1e9, 30000}, SoakCase{8, 777, 30000}),
                         [](const ::testing::TestParamInfo<SoakCase>& info) {
                             return "input" + std::to_string(static_cast<int>(info.param.inputSeed));
                         });

}  // namespace
