// One game for an agent: reset to a seed's world, then one step at a time, each a few
// main-loop frames with the same input. Any number of sessions live in one process; the
// game has one set of variables, so stepping another session than the last swaps them
// (the play state, and the world when it differs).
//
// What a caller can count on:
// - the same seed and the same inputs give the same observations, rewards and states, bit
//   for bit, whatever other sessions did in between;
// - recording() replays with the headless runner to the state that state() shows;
// - a state from clone() restored into any session plays on exactly as the original did;
// - errors are std::invalid_argument (bad input) or std::logic_error (wrong moment), and
//   leave the session as it was.
#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/python/game_stack.h"
#include "platform/host.h"
#include "formats/save_state.h"

enum class ObservationKind { indices, rgb, grey };

struct SessionOptions {
    ObservationKind observation = ObservationKind::indices;
    bool cockpit = true;
    int frameSkip = 4;
    double stickyActions = 0.0;
    int64_t maxFrames = 54000;  // half an hour of game time at 30 frames a second
    bool continuous = false;
    bool keys = false;
};
// Throws std::invalid_argument naming what is wrong.
void checkOptions(const SessionOptions& options);

// Keeps the game's variables as they are now as the state every reset starts from. Call it
// before any game runs in the process (the module does at import); the first session does
// otherwise.
void keepStartingState();

// What the agent holds during a frame: the pointer, the buttons, and keys typed.
struct FrameInput {
    int x = 320, y = 100;
    int buttons = 0;  // bit 0 left (descend), bit 1 right (climb)
    unsigned keys = 0;  // bit 0 fire (space), then terrain following, detail, palette, radar
    bool operator==(const FrameInput&) const = default;
};
constexpr int keyActionCount = 5;

// The discrete actions: stick column (full left, a nudge, centre, a nudge, full right), stick row
// (full ahead, half, a fifth, still, half back), descend/hold/climb, fire, and (with keys)
// one of none/terrain following/detail/palette/radar.
constexpr int stickPositions = 5;
int64_t discreteActionCount(bool keys);
// Throw std::invalid_argument for an action outside the space (or not finite).
FrameInput discreteInput(int64_t action, bool keys);
// x, y in -1..1 over the pointer's whole range; then descend, climb, fire and (with keys)
// the four keys, each pressed from 0.5 on.
int continuousActionSize(bool keys);
FrameInput continuousInput(const double* action, int size, bool keys);

// The state vector's fields, in order.
const std::vector<std::string>& stateFields();
constexpr int targetSlots = 3;

struct StepResult {
    double reward = 0.0;
    bool terminated = false;
    bool truncated = false;
};

// Rewards: one a target, a bonus for the whole mission, minus one for a crash.
constexpr double missionBonus = 5.0;

class GameSession;

// A session's saved state: the game's and the session's own (episode counters, recording).
struct SessionState {
    SaveState game;
    struct Side;
    std::shared_ptr<const Side> side;
    size_t bytes() const;
};

class GameSession : public Host {
public:
    explicit GameSession(const SessionOptions& options);
    ~GameSession() override;
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // The largest seed taken: every whole number up to it is exact as the runner's --seed.
    static constexpr uint64_t maxSeed = (uint64_t{1} << 53) - 1;
    // A new game in the world of `seed`; without one, the next seed of this session's own
    // sequence (started from `seed` at the last reset that had one, else at random).
    void reset(std::optional<uint64_t> seed);
    StepResult step(const FrameInput& input);

    const SessionOptions& options() const { return options_; }
    // Observation shape: (rows, columns) or (rows, columns, 3) or (84, 84).
    std::vector<size_t> observationShape() const;
    const uint8_t* observation() const { return observation_.data(); }
    // The state vector after the last step or reset (stateFields() long).
    const std::vector<double>& stateVector() const { return state_; }
    uint64_t episodeSeed() const { return seed_; }
    int64_t episodeFrames() const { return episodeFrames_; }
    bool ended() const { return terminated_ || truncated_; }
    bool terminated() const { return terminated_; }
    bool crashed() const { return crashed_; }

    // The episode so far in the runner's script form.
    std::string recording() const;
    // What --dump-state would write now.
    std::string stateDump();
    // The frame buffer as the runner's screenshot (PNG).
    std::string screenshot();
    // The picture in colour (200 x 320 x 3), as the runner's screenshot shows it.
    std::vector<uint8_t> rgbPicture();

    SessionState clone();
    void restore(const SessionState& state);

    // Host.
    float clockSeconds() override;
    double seedValue(double) override { return static_cast<double>(seed_); }
    void frameStart(int64_t frame) override;
    void waitInput() override;

private:
    enum class Point { none, frameStart, waiting };
    void activate();
    void park();
    void launch(void (*entry)());
    void stopGame();
    void runUntilSuspended();
    void deliver(const FrameInput& input, int64_t frame);
    void makeObservation(bool pooled);
    void makeState();
    void requirePlaying(const char* what) const;

    SessionOptions options_;
    GameStack stack_;
    Point at_ = Point::none;
    bool abort_ = false;
    std::exception_ptr failure_;
    FrameInput pending_;

    std::shared_ptr<const WorldState> world_;
    std::shared_ptr<const PlayState> parked_;  // the play state while another session runs
    std::optional<SessionState> restoring_;

    // The episode.
    uint64_t seed_ = 0;
    bool seeded_ = false;
    uint64_t seedSequence_ = 0;
    uint64_t stickyRandom_ = 0;
    FrameInput held_;          // the input of the last frame (what a sticky action repeats)
    FrameInput recorded_;      // the pointer and buttons as the recording has left them
    std::string events_;
    int64_t lastEventFrame_ = -1;
    int64_t episodeFrames_ = 0;
    bool terminated_ = false, truncated_ = false, crashed_ = false;

    std::vector<uint8_t> previous_;  // the frame before the last, for the pooled pictures
    uint8_t previousColours_[256][3] = {};
    std::vector<uint8_t> observation_;
    std::vector<double> state_;
};
