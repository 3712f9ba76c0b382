#include "frontend/python/game_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include "cockpit/panel.h"
#include "frontend/python/observation.h"
#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "formats/dumps.h"
#include "formats/png.h"
#include "run/session_recorder.h"
#include "targets/targets.h"
#include "world/tables.h"

namespace {

// The session whose game is in the game's variables, and the world they hold.
GameSession* activeSession = nullptr;
std::shared_ptr<const WorldState> loadedWorld;

// The variables as the program starts, before any game: each reset begins from them, so
// that an episode is the game a fresh runner plays, whatever ran before in this process.
const SaveState& pristineState() {
    static const SaveState pristine = captureState();
    return pristine;
}

// The game's frames, on the same clock as the headless runner: 1/30 s a render.
float virtualClock(int64_t renders) {
    constexpr int64_t ticksPerDay = 86400 * 30;
    return static_cast<float>(static_cast<double>(renders % ticksPerDay) / 30.0);
}

uint64_t splitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
double unitFrom(uint64_t& x) { return static_cast<double>(splitMix(x) >> 11) * 0x1.0p-53; }

// -1..1 onto the pointer's range, the centre (320, 100) at 0.
int axisX(double v) { return static_cast<int>(std::lrint(v < 0 ? 320 + v * 320 : 320 + v * 310)); }
int axisY(double v) { return static_cast<int>(std::lrint(v < 0 ? 100 + v * 100 : 100 + v * 99)); }

const char* const keyOfBit[keyActionCount] = {" ", "a", "s", "l", "m"};

const char* buttonsName(int buttons) {
    static const char* const names[] = {"none", "left", "right", "both"};
    return names[buttons & 3];
}

// The session whose saved state a fresh game stack starts from.
GameSession* restoringSession = nullptr;
const SaveState* restoringState = nullptr;

void restoreEntry() {
    restoreState(*restoringState);
    mainLoop();
}

}  // namespace

struct SessionState::Side {
    uint64_t seed, seedSequence, stickyRandom;
    bool seeded;
    FrameInput held, recorded;
    std::string events;
    int64_t lastEventFrame, episodeFrames;
    std::vector<uint8_t> observation;
    std::vector<double> state;
};

size_t SessionState::bytes() const {
    return SaveState::playBytes() + sizeof(Side) + side->events.size() + side->observation.size();
}

void keepStartingState() { pristineState(); }

void checkOptions(const SessionOptions& o) {
    if (o.frameSkip < 1 || o.frameSkip > 1000)
        throw std::invalid_argument("frame_skip must be a whole number from 1 to 1000, got " +
                                    std::to_string(o.frameSkip));
    if (!(o.stickyActions >= 0.0 && o.stickyActions <= 1.0))
        throw std::invalid_argument("sticky_actions must be a probability from 0 to 1");
    if (o.maxFrames < 1) throw std::invalid_argument("max_frames must be at least 1");
}

int64_t discreteActionCount(bool keys) {
    return int64_t{stickPositions} * stickPositions * 3 * 2 * (keys ? keyActionCount : 1);
}

FrameInput discreteInput(int64_t action, bool keys) {
    if (action < 0 || action >= discreteActionCount(keys))
        throw std::invalid_argument("action must be a whole number from 0 to " +
                                    std::to_string(discreteActionCount(keys) - 1) + ", got " +
                                    std::to_string(action));
    FrameInput in;
    if (action % 2) in.keys |= 1;
    action /= 2;
    const int vertical = static_cast<int>(action % 3);  // descend, hold, climb
    action /= 3;
    in.buttons = vertical == 0 ? 1 : vertical == 2 ? 2 : 0;
    const int row = static_cast<int>(action % stickPositions);
    action /= stickPositions;
    const int column = static_cast<int>(action % stickPositions);
    action /= stickPositions;
    // The rows lean forward: flying slowly is what threading a cave needs.
    static const double rows[stickPositions] = {-1.0, -0.5, -0.2, 0.0, 0.5};
    // The columns between full turns nudge: the slowest turn the stick gives, for aiming.
    static const double columns[stickPositions] = {-1.0, -0.1, 0.0, 0.1, 1.0};
    in.x = axisX(columns[column]);
    in.y = axisY(rows[row]);
    if (keys && action > 0) in.keys |= 1u << action;
    return in;
}

int continuousActionSize(bool keys) { return keys ? 9 : 5; }

FrameInput continuousInput(const double* a, int size, bool keys) {
    if (size != continuousActionSize(keys))
        throw std::invalid_argument("action must have " + std::to_string(continuousActionSize(keys)) +
                                    " values, got " + std::to_string(size));
    for (int i = 0; i < size; ++i) {
        const double low = i < 2 ? -1.0 : 0.0;
        if (!(a[i] >= low && a[i] <= 1.0))
            throw std::invalid_argument("action value " + std::to_string(i) + " must lie in " +
                                        (i < 2 ? "-1..1" : "0..1"));
    }
    FrameInput in;
    in.x = axisX(a[0]);
    in.y = axisY(a[1]);
    in.buttons = (a[2] >= 0.5 ? 1 : 0) | (a[3] >= 0.5 ? 2 : 0);
    for (int i = 4; i < size; ++i)
        if (a[i] >= 0.5) in.keys |= 1u << (i - 4);
    return in;
}

const std::vector<std::string>& stateFields() {
    static const std::vector<std::string> fields = [] {
        std::vector<std::string> f = {"x",           "y",          "heading",          "eye_height",
                                      "altitude",    "floor_row",  "floor_clearance",  "ceiling_clearance",
                                      "frame",       "targets_left", "radar_on",   "sight_on_target"};
        for (int i = 0; i < targetSlots; ++i)
            for (const char* part : {"active", "dx", "dy", "bearing", "distance"})
                f.push_back("target" + std::to_string(i) + "_" + part);
        return f;
    }();
    return fields;
}

GameSession::GameSession(const SessionOptions& options) : options_(options) {
    checkOptions(options);
    pristineState();
    observation_.assign(observationSize(options_.observation, options_.cockpit), 0);
    state_.assign(stateFields().size(), 0.0);
}

GameSession::~GameSession() {
    stopGame();
    if (activeSession == this) activeSession = nullptr;
}

std::vector<size_t> GameSession::observationShape() const {
    return ::observationShape(options_.observation, options_.cockpit);
}

float GameSession::clockSeconds() { return virtualClock(rendersDone); }

void GameSession::frameStart(int64_t) {
    at_ = Point::frameStart;
    stack_.suspend();
    if (abort_) endProgram(ExitKind::scriptEnd);
    deliver(pending_, framesStarted);
}

void GameSession::waitInput() {
    at_ = Point::waiting;
    stack_.suspend();
    endProgram(ExitKind::scriptEnd);
}

void GameSession::park() {
    if (at_ != Point::none) parked_ = capturePlay();
    activeSession = nullptr;
}

void GameSession::activate() {
    setHost(this);
    if (activeSession == this) return;
    if (activeSession) activeSession->park();
    if (parked_) {
        restoreState(SaveState{world_, parked_}, loadedWorld != world_);
        loadedWorld = world_;
        parked_.reset();
    }
    activeSession = this;
}

void GameSession::runUntilSuspended() {
    stack_.resume();
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        at_ = Point::none;
        std::rethrow_exception(failure);
    }
}

void GameSession::launch(void (*entry)()) {
    at_ = Point::none;
    stack_.start([this, entry] {
        try {
            runProgram(*this, entry);
        } catch (...) {
            failure_ = std::current_exception();
        }
        at_ = Point::none;
    });
    if (failure_) runUntilSuspended();
    if (at_ != Point::frameStart) throw std::logic_error("the game did not reach its main loop");
}

void GameSession::stopGame() {
    if (stack_.running()) {
        setHost(this);
        abort_ = true;
        stack_.resume();
        abort_ = false;
        failure_ = nullptr;
    }
    at_ = Point::none;
    parked_.reset();
}

void GameSession::deliver(const FrameInput& in, int64_t frame) {
    auto event = [&](const std::string& what) {
        events_ += "at " + std::to_string(frame) + " " + what + "\n";
        lastEventFrame_ = frame;
    };
    if (in.x != recorded_.x || in.y != recorded_.y) {
        pointerMoveTo(in.x, in.y);
        event("mouse " + std::to_string(in.x) + " " + std::to_string(in.y));
    }
    if (in.buttons != recorded_.buttons) {
        pointerSetButtons(in.buttons);
        event(std::string("buttons ") + buttonsName(in.buttons));
    }
    for (int bit = 0; bit < keyActionCount; ++bit)
        if (in.keys >> bit & 1) {
            keyboardPush(keyOfBit[bit]);
            event("key " + *scriptKeyName(keyOfBit[bit]));
        }
    recorded_.x = in.x;
    recorded_.y = in.y;
    recorded_.buttons = in.buttons;
}

void GameSession::reset(std::optional<uint64_t> seed) {
    if (seed && *seed > maxSeed)
        throw std::invalid_argument("seed must be a whole number from 0 to 2**53 - 1, got " + std::to_string(*seed));
    if (seed) {
        seedSequence_ = *seed;
        seeded_ = true;
        seed_ = *seed;
    } else {
        if (!seeded_) {
            seedSequence_ = (uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
            seeded_ = true;
        }
        seed_ = splitMix(seedSequence_) >> 33;  // 0 .. 2**31 - 1
    }
    stickyRandom_ = seed_ ^ 0x5EED5EED5EED5EEDull;

    stopGame();
    activate();
    restoreState(pristineState());
    pointerInstall(true);
    keyboardClear();
    held_ = FrameInput{};
    // Nothing recorded yet: the first frame delivers the pointer and the buttons whatever they are.
    recorded_ = FrameInput{-100000, -100000, -1, 0};
    events_.clear();
    lastEventFrame_ = -1;
    episodeFrames_ = 0;
    terminated_ = truncated_ = crashed_ = false;
    launch(startUp);
    world_ = captureWorld();
    loadedWorld = world_;
    makeObservation(false);
    makeState();
}

void GameSession::requirePlaying(const char* what) const {
    if (at_ == Point::none && !ended()) throw std::logic_error(std::string(what) + " before reset");
    if (ended() || at_ != Point::frameStart)
        throw std::logic_error(std::string(what) + " after the episode ended: call reset first");
}

StepResult GameSession::step(const FrameInput& input) {
    requirePlaying("step");
    activate();
    StepResult result;
    const int frames = options_.frameSkip;
    const bool pooling = frames > 1 && options_.observation != ObservationKind::indices;
    bool pooled = false;
    for (int f = 0; f < frames; ++f) {
        FrameInput effective = input;
        if (options_.stickyActions > 0.0 && unitFrom(stickyRandom_) < options_.stickyActions) effective = held_;
        held_ = effective;
        pending_ = effective;
        if (pooling && f == frames - 1) {
            previous_.assign(frameBuffer, frameBuffer + screenBytes);
            std::memcpy(previousColours_, colourTable, sizeof colourTable);
            pooled = true;
        }
        const int16_t targetsBefore = targetCount;
        runUntilSuspended();
        ++episodeFrames_;
        if (targetCount < targetsBefore) result.reward += targetsBefore - targetCount;
        if (at_ != Point::frameStart) {
            // The end screen: the last target's shot ends the mission within its frame.
            terminated_ = true;
            crashed_ = endLine1.find("Engine destroyed") != std::string::npos;
            if (crashed_) result.reward -= 1.0;
            else if (endLine1.find("Mission complete") != std::string::npos) result.reward += 1.0 + missionBonus;
            break;
        }
        if (episodeFrames_ >= options_.maxFrames) {
            truncated_ = true;
            break;
        }
    }
    result.terminated = terminated_;
    result.truncated = truncated_ && !terminated_;
    makeObservation(pooled);
    makeState();
    return result;
}

void GameSession::makeObservation(bool pooled) {
    ObservationSource now{frameBuffer, colourTable};
    ObservationSource before{previous_.empty() ? frameBuffer : previous_.data(), previousColours_};
    writeObservation(options_.observation, options_.cockpit, now, pooled ? &before : nullptr, observation_.data());
}

void GameSession::makeState() {
    const bool done = missionComplete != 0 || (terminated_ && !crashed_);
    const int left = done ? 0 : targetCount + 1;
    std::vector<double>& s = state_;
    size_t i = 0;
    s[i++] = posX;
    s[i++] = posY;
    s[i++] = heading;
    s[i++] = eyeHeight;
    s[i++] = altitude;
    s[i++] = floorRowAhead;
    // The margins to the terrain test's limits: the craft crashes when either is below 0.
    s[i++] = floorRowAhead - lowestSafeFloorRow;
    s[i++] = highestSafeAltitude - altitude;
    s[i++] = static_cast<double>(episodeFrames_);
    s[i++] = left;
    s[i++] = radarOn;
    // The gun hits when a target's colour is under the sight at the next shot.
    s[i++] = frameBuffer[100 * screenWidth + 160] == 255 ? 1.0 : 0.0;
    for (int t = 0; t < targetSlots; ++t) {
        const bool active = t < left;
        const double dx = active ? targets[t].x - posX : 0.0, dy = active ? targets[t].y - posY : 0.0;
        // Flying ahead moves the craft by minus (sin, cos) of the heading, 1800 to a turn.
        double bearing = 0.0;
        if (active) {
            const double wanted = std::atan2(-dx, -dy) * 900.0 / M_PI;
            bearing = std::remainder(wanted - heading, 1800.0);
        }
        s[i++] = active ? 1.0 : 0.0;
        s[i++] = dx;
        s[i++] = dy;
        s[i++] = bearing;
        s[i++] = std::hypot(dx, dy);
    }
}

std::string GameSession::recording() const {
    char line[64];
    std::snprintf(line, sizeof line, "seed %.17g\n", static_cast<double>(seed_));
    std::string out = line;
    out += events_;
    const int64_t lastFrame = episodeFrames_ - 1;
    if (lastFrame >= 0 && lastFrame > lastEventFrame_)
        out += "at " + std::to_string(lastFrame) + " buttons " + buttonsName(std::max(recorded_.buttons, 0)) + "\n";
    return out;
}

std::string GameSession::stateDump() {
    if (at_ == Point::none) throw std::logic_error("state before reset");
    activate();
    return stateJson(ExitKind::scriptEnd);
}

std::string GameSession::screenshot() {
    if (at_ == Point::none) throw std::logic_error("screenshot before reset");
    activate();
    return screenPng();
}

std::vector<uint8_t> GameSession::rgbPicture() {
    if (at_ == Point::none) throw std::logic_error("render before reset");
    activate();
    std::vector<uint8_t> out(observationSize(ObservationKind::rgb, true));
    writeObservation(ObservationKind::rgb, true, ObservationSource{frameBuffer, colourTable}, nullptr, out.data());
    return out;
}

SessionState GameSession::clone() {
    requirePlaying("clone_state");
    activate();
    auto side = std::make_shared<SessionState::Side>(SessionState::Side{
        seed_, seedSequence_, stickyRandom_, seeded_, held_, recorded_, events_, lastEventFrame_, episodeFrames_,
        observation_, state_});
    return SessionState{SaveState{world_, capturePlay()}, std::move(side)};
}

void GameSession::restore(const SessionState& state) {
    if (!state.side || !state.game.play) throw std::invalid_argument("not a saved state");
    if (state.side->observation.size() != observation_.size())
        throw std::invalid_argument("a state saved with another observation kind");
    if (at_ == Point::frameStart) {
        // The stack stands where the state was taken: at a main-loop frame start.
        activate();
        restoreState(state.game, loadedWorld != state.game.world);
    } else {
        // Anywhere else (the end screen, no game yet) the game starts afresh in its main
        // loop, from the restored variables.
        stopGame();
        activate();
        restoringSession = this;
        restoringState = &state.game;
        launch(restoreEntry);
        restoringSession = nullptr;
        restoringState = nullptr;
    }
    world_ = state.game.world;
    loadedWorld = world_;
    const SessionState::Side& s = *state.side;
    seed_ = s.seed;
    seedSequence_ = s.seedSequence;
    stickyRandom_ = s.stickyRandom;
    seeded_ = s.seeded;
    held_ = s.held;
    recorded_ = s.recorded;
    events_ = s.events;
    lastEventFrame_ = s.lastEventFrame;
    episodeFrames_ = s.episodeFrames;
    observation_ = s.observation;
    state_ = s.state;
    terminated_ = truncated_ = crashed_ = false;
}
