// One game for an agent: reset to a seed's world, then one step at a time, each a few
// main-loop frames with the same input. Any number of sessions live in one process; the
// game has one set of variables, so stepping another session than the last swaps them
// (the play state, and the world when it differs).
//
// The session is a headless run fed frame by frame: the headless runner's host (its
// virtual clock, its seed, its delivery of input and its frame limit) runs the game, and
// the recorder every frontend uses writes the episode down.
//
// What a caller can count on:
// - the same seed and the same inputs give the same observations, rewards and states, bit
//   for bit, whatever other sessions did in between;
// - recording() replays with the headless runner to the state that stateDump() shows;
// - a state from clone() restored into any session plays on exactly as the original did,
//   in this process or, through stateBytes, in another one of the same build;
// - a reset to a seed seen before restores the start kept from the first time, which is
//   the same game as building it afresh;
// - errors are std::invalid_argument (bad input) or std::logic_error (wrong moment), and
//   leave the session as it was.
#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/save_state.h"
#include "frontend/python/game_stack.h"
#include "render/render_high_res.h"
#include "run/session_recorder.h"

// What an observation holds: the frame buffer's colour indices, the picture in colour, a
// small grey picture, the derived features of the state (no pixels), or per pixel the
// view's depth or label (viewLabel* codes, render/render_high_res.h) as the last render of
// the step painted it.
enum class ObservationKind { indices, rgb, grey, state, depth, labels };

struct SessionOptions {
    std::vector<ObservationKind> observations{ObservationKind::indices};  // one or more, no repeats
    bool cockpit = true;
    int frameSkip = 4;
    double stickyActions = 0.0;
    int64_t maxFrames = 54000;  // half an hour of game time at 30 frames a second
    bool continuous = false;
    bool keys = false;
    int frameStack = 1;  // the last n observations of each kind, oldest first
    int noopMax = 0;     // a reset plays 0..noopMax centred-stick frames, drawn from the seed
    // An unseeded reset draws its seed from seedFirst .. seedFirst + seedCount - 1.
    uint64_t seedFirst = 0, seedCount = uint64_t{1} << 31;
};
// Throws std::invalid_argument naming the parameter, what it takes and what it got.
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

// The derived features (the "state" observation), in order.
const std::vector<std::string>& featureNames();
constexpr int featureTargetSlots = 3;

struct StepResult {
    double reward = 0.0;
    bool terminated = false;
    bool truncated = false;
};

// Rewards: one a target, a bonus for the whole mission, minus one for a crash.
constexpr double missionBonus = 5.0;

// One observation kind's buffer: frameStack frames of frameBytes each, oldest first.
struct ObservationBuffer {
    ObservationKind kind;
    std::vector<size_t> shape;  // with the stack in front when frameStack > 1
    size_t frameBytes;
    std::vector<uint8_t> data;
};

// A session's saved state: the game's and the session's own (episode counters, recording).
struct SessionState {
    SaveState game;
    struct Side;
    std::shared_ptr<const Side> side;
    size_t bytes() const;
};
// For another process: the state as bytes and back (std::invalid_argument for bytes that
// are not a state of this build).
std::string sessionStateBytes(const SessionState& state);
// Throws std::invalid_argument unless a game with `options` can take the state (the same
// observation kinds, sizes and stack).
void checkStateFits(const SessionState& state, const SessionOptions& options);
SessionState sessionStateFromBytes(std::string_view bytes);

class GameSession {
public:
    explicit GameSession(const SessionOptions& options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // The largest seed taken: every whole number up to it is exact as the runner's --seed.
    static constexpr uint64_t maxSeed = (uint64_t{1} << 53) - 1;
    // A new game in the world of `seed`; without one, the next seed of this session's own
    // sequence (started from `seed` at the last reset that had one, else at random).
    void reset(std::optional<uint64_t> seed);
    StepResult step(const FrameInput& input);

    const SessionOptions& options() const { return options_; }
    const std::vector<ObservationBuffer>& observations() const { return observations_; }
    // The derived features after the last step or reset (featureNames() long).
    const std::vector<double>& features() const { return features_; }
    uint64_t episodeSeed() const { return seed_; }
    int64_t episodeFrames() const { return episodeFrames_; }
    // The no-op frames the last reset played.
    int noops() const { return noops_; }
    bool ended() const { return terminated_ || truncated_; }
    bool terminated() const { return terminated_; }
    bool crashed() const { return crashed_; }
    // The game's variables (stateNumberNames()) as the last step or reset left them.
    void readVariables(double* out);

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

    // The starts kept for seeds seen before, in this process.
    static size_t keptStarts();
    static void forgetStarts();

private:
    class Player;
    friend class Player;
    enum class Point { none, frameStart, waiting, over };
    void activate();
    void park();
    void launch(void (*entry)());
    void stopGame();
    void runUntilSuspended();
    void frameStarts(int64_t frame);
    void inputWaited();
    void viewRenderStarts();
    void viewRendered();
    bool wantsLabels() const { return labelled_ != nullptr; }
    void runLabelled(bool labelFrame);
    void queueInput(const FrameInput& input, int64_t frame);
    void newPlayer(double seed);
    StepResult runFrames(const FrameInput& input, int frames, bool pooling);
    void makeObservations(bool pooled, bool fresh);
    void makeFeatures();
    void requirePlaying(const char* what) const;
    void requireGame(const char* what) const;

    SessionOptions options_;
    GameStack stack_;
    std::unique_ptr<Player> player_;
    SessionRecorder recorder_;
    Point at_ = Point::none;
    bool abort_ = false;
    std::exception_ptr failure_;
    FrameInput pending_;

    std::shared_ptr<const WorldState> world_;
    std::shared_ptr<const PlayState> parked_;  // the play state while another session runs

    // The episode.
    uint64_t seed_ = 0;
    bool seeded_ = false;
    uint64_t seedSequence_ = 0;
    uint64_t stickyRandom_ = 0;
    FrameInput held_;       // the input of the last frame (what a sticky action repeats)
    FrameInput delivered_;  // the pointer and buttons as the game has them
    int64_t episodeFrames_ = 0;
    int noops_ = 0;
    bool terminated_ = false, truncated_ = false, crashed_ = false;

    std::vector<uint8_t> previous_;  // the frame before the last, for the pooled pictures
    uint8_t previousColours_[256][3] = {};
    std::vector<ObservationBuffer> observations_;
    std::vector<double> features_;

    // Depth and labels: the view rendered again beside the game's own render, with side
    // buffers, on the frames whose picture a step or reset shows; which of its pixels are
    // still the view's paint when the observation is taken. Null unless asked for.
    std::unique_ptr<HighResRender> labelled_;
    std::vector<uint8_t> labelPlane_, owned_;
    std::vector<uint16_t> depthPlane_;
    bool labelFrame_ = false;
};
