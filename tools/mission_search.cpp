// Finds a way through a whole mission, for the replay corpus: flies the real game toward
// the nearest target, fires whenever the screen's centre shows one, and writes the
// session as a script (the --record format) that replays headless to the same end.
//
//   caveflyer_mission_search SEED OUT [MAX_FRAMES]
//
// Every few frames it tries a handful of stick positions and buttons, each in a forked
// copy of the game that flies on for a while by a plain rule, and keeps the one that
// shoots soonest, or else does not crash and ends nearest a target. A fork is an exact
// snapshot of the game's state, so the copies cost only the frames they fly.
// After the last hit the end screen is answered with Enter, the new game flies on a
// little, and Esc ends the session.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/startup.h"
#include "game/variables.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "world/tables.h"

namespace {

// What the session does in one frame.
struct Action {
    int mouseX = 320, mouseY = 100, buttons = 0;
};

// How a forked copy fared.
struct Trial {
    int firstHit = 1 << 30;  // frames from the decision to its first hit
    int hits = 0;
    int crashedAt = 1 << 30;  // frames from the decision to a crash
    double distance = 1e18;   // to the nearest target at the end
};

constexpr int decisionFrames = 6;   // an action is held this long
constexpr int lookaheadFrames = 45; // a copy flies this long by the plain rule afterwards

double nearestTargetDistance(int* slot = nullptr) {
    double best = 1e18;
    for (int i = 0; i <= targetCount; ++i) {
        const double dx = targets[i].x - double(posX), dy = targets[i].y - double(posY);
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            best = d;
            if (slot) *slot = i;
        }
    }
    return best;
}

// Heading steps to turn (positive: left, as the heading grows) to face the nearest target.
int turnTowardTarget() {
    int slot = 0;
    nearestTargetDistance(&slot);
    const double dx = targets[slot].x - double(posX), dy = targets[slot].y - double(posY);
    int bestHeading = heading;
    double bestDot = -1e18;
    for (int h = 0; h < 1800; ++h) {
        const double fx = -sinStep(h), fy = -cosStep(h);
        const double dot = (fx * dx + fy * dy) / std::sqrt(fx * fx + fy * fy + 1e-9);
        if (dot > bestDot) {
            bestDot = dot;
            bestHeading = h;
        }
    }
    int diff = (bestHeading - heading) % 1800;
    if (diff > 900) diff -= 1800;
    if (diff < -900) diff += 1800;
    return diff;
}

// The stick position that turns by `diff` steps a frame at most (16 is the most there is).
int mouseXForTurn(int diff) {
    const int rate = std::clamp(diff, -16, 16);
    if (rate > -2 && rate < 2) return 320;
    return std::clamp(320 - 20 * rate, 0, 630);
}

// The plain rule a copy flies by: face the nearest target, fast when facing it.
Action plainRule() {
    const int diff = turnTowardTarget();
    return {mouseXForTurn(diff), std::abs(diff) < 150 ? 0 : 60, 0};
}

class SearchHost : public Host {
public:
    explicit SearchHost(double seed) : seed_(seed) {}

    double seedValue(double) override { return seed_; }
    // The headless runner's clock: 1/30 s per render from midnight.
    float clockSeconds() override { return static_cast<float>(static_cast<double>(renders_) / 30.0); }
    void present() override { ++renders_; }

    void frameStart(int64_t frame) override {
        frame_ = frame;
        if (trial_) {
            trialFrame(frame);
            return;
        }
        if (frame >= maxFrames_) endProgram(ExitKind::frames);
        if (afterMission_ >= 0) {
            // The new game: drift a little, then Esc.
            if (frame == afterMission_ + 1) apply({260, 40, 0});
            if (frame == afterMission_ + 40) apply({320, 100, 0});
            if (frame == afterMission_ + 60) type("\x1b", "esc");
            return;
        }
        if (frame % decisionFrames == 0) {
            chosen_ = decide();
            if (trial_) return;  // a copy: its first frame is flown already
        }
        apply(chosen_);
        fireIfAimed();
    }

    void waitInput() override {
        if (trial_) {
            // A crash (or the mission's end) in a copy.
            if (endLine1 == " Mission complete") result_.hits += 1000;
            else result_.crashedAt = std::min<int>(result_.crashedAt, int(frame_ - trialStart_));
            finishTrial();
        }
        if (endLine1 == " Mission complete" && afterMission_ < 0) {
            afterMission_ = frame_;
            // A key that answers a wait carries the next frame's number, as a recording's
            // does: the replay types it when the wait comes, not before.
            keyboardPush("\r");
            if (!trial_) script_ += "at " + std::to_string(frame_ + 1) + " key enter\n";
            return;
        }
        std::fprintf(stderr, "mission-search: crashed at frame %lld\n", static_cast<long long>(frame_));
        endProgram(ExitKind::scriptEnd);
    }

    void setMaxFrames(int64_t n) { maxFrames_ = n; }
    const std::string& script() const { return script_; }
    int64_t hits() const { return hits_; }

private:
    // Tries each candidate in a copy and returns the best.
    Action decide() {
        const int diff = turnTowardTarget();
        std::vector<Action> candidates;
        for (const int turn : {diff, diff + 40, diff - 40})
            for (const int y : {0, 50, 100, 199})
                for (const int b : {0, 1, 2}) candidates.push_back({mouseXForTurn(turn), y, b});
        std::vector<Trial> trials(candidates.size());
        std::vector<pid_t> children;
        std::vector<int> pipes;
        std::fflush(nullptr);
        for (const Action& a : candidates) {
            int fds[2];
            if (pipe(fds) != 0) std::abort();
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                trial_ = true;
                trialPipe_ = fds[1];
                trialStart_ = frame_;
                trialAction_ = a;
                trialFrame(frame_);
                return a;  // the copy flies on inside the game
            }
            close(fds[1]);
            children.push_back(pid);
            pipes.push_back(fds[0]);
        }
        for (size_t i = 0; i < children.size(); ++i) {
            if (read(pipes[i], &trials[i], sizeof(Trial)) != sizeof(Trial)) trials[i].crashedAt = -1;
            close(pipes[i]);
            waitpid(children[i], nullptr, 0);
        }
        size_t best = 0;
        for (size_t i = 1; i < trials.size(); ++i)
            if (better(trials[i], trials[best])) best = i;
        return candidates[best];
    }

    static bool better(const Trial& a, const Trial& b) {
        if (a.hits != b.hits) return a.hits > b.hits;
        if (a.hits > 0 && a.firstHit != b.firstHit) return a.firstHit < b.firstHit;
        if (a.crashedAt != b.crashedAt) return a.crashedAt > b.crashedAt;
        return a.distance < b.distance;
    }

    void trialFrame(int64_t frame) {
        const int64_t into = frame - trialStart_;
        if (into >= decisionFrames + lookaheadFrames) {
            result_.distance = nearestTargetDistance();
            finishTrial();
        }
        apply(into < decisionFrames ? trialAction_ : plainRule());
        fireIfAimed();
    }

    [[noreturn]] void finishTrial() {
        if (write(trialPipe_, &result_, sizeof result_) != sizeof result_) _exit(1);
        _exit(0);
    }

    // The previous render shows a target at the screen's centre: the gun hits it.
    void fireIfAimed() {
        if (fireCooldown != 0 || getPixel(160, 100) != 255) return;
        if (trial_) {
            if (result_.hits == 0) result_.firstHit = int(frame_ - trialStart_);
            ++result_.hits;
        } else {
            ++hits_;
            std::fprintf(stderr, "mission-search: hit at frame %lld\n", static_cast<long long>(frame_));
        }
        type(" ", "space");
    }

    void apply(const Action& a) {
        if (pointerDriver.x != a.mouseX || pointerDriver.y != a.mouseY) {
            pointerMoveTo(a.mouseX, a.mouseY);
            line("mouse " + std::to_string(pointerDriver.x) + " " + std::to_string(pointerDriver.y));
        }
        if (pointerDriver.buttons != a.buttons) {
            pointerSetButtons(a.buttons);
            static const char* const names[] = {"none", "left", "right", "both"};
            line(std::string("buttons ") + names[a.buttons]);
        }
    }

    void type(const char* key, const char* name) {
        keyboardPush(key);
        line(std::string("key ") + name);
    }

    void line(const std::string& event) {
        if (!trial_) script_ += "at " + std::to_string(frame_) + " " + event + "\n";
    }

    double seed_;
    int64_t renders_ = 0, frame_ = 0, maxFrames_ = 4000, afterMission_ = -1, hits_ = 0;
    Action chosen_;
    std::string script_;
    bool trial_ = false;
    int trialPipe_ = -1;
    int64_t trialStart_ = 0;
    Action trialAction_;
    Trial result_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: caveflyer_mission_search SEED OUT [MAX_FRAMES]\n");
        return 2;
    }
    const double seed = std::atof(argv[1]);
    SearchHost search(seed);
    if (argc > 3) search.setMaxFrames(std::atoll(argv[3]));
    pointerInstall(true);
    keyboardClear();
    const ExitKind kind = runProgram(search, startUp);
    if (kind != ExitKind::esc) {
        std::fprintf(stderr, "mission-search: no whole mission with seed %s (%d hits)\n", argv[1], int(search.hits()));
        return 1;
    }
    std::ofstream(argv[2]) << "seed " << argv[1] << "\n" << search.script();
    std::fprintf(stderr, "mission-search: %s written\n", argv[2]);
    return 0;
}
