/*
 * Runs the game on a stack of its own and hands control back and forth one frame at a time. reset
 * brings a game to its first frame start; step then sets the input, resumes the stack until the
 * next frame start or the end screen, and builds reward, features and observations. The game's
 * variables are global, so one session at a time is active, and the others are parked as captured
 * states until activate brings them back. Starts are kept per seed, shared by all sessions, and
 * clone and restore carry a game together with its session's own fields.
 */
#include "frontend/python/game_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <random>
#include <stdexcept>
#include <type_traits>

#include "cockpit/panel.h"
#include "formats/dumps.h"
#include "formats/png.h"
#include "formats/dumps.h"
#include "frontend/python/observation.h"
#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "platform/view_ownership.h"
#include "render/render_high_res.h"
#include "run/headless_host.h"
#include "targets/targets.h"

namespace {

// The session whose game is in the game's variables, and the world they hold.
GameSession* activeSession = nullptr;
// activate and restore compare this with the world they are about to load, and tell restoreState
// whether the two differ. It must therefore be updated wherever another world comes into the
// variables.
std::shared_ptr<const WorldState> loadedWorld;

// The variables as the program starts, before any game: each new world begins from them,
// so that an episode is the game a fresh runner plays, whatever ran before in this process.
const SaveState& pristineState() {
    // Captured at the first call and fixed from then on, so that call has to come before any game
    // runs. The constructor makes it, and keepStartingState can make it sooner.
    static const SaveState pristine = captureState();
    return pristine;
}

// The session's own draws (its seed sequence, sticky repeats, no-op counts): never the
// game's generator, which the game alone advances.
uint64_t splitMix(uint64_t& x) {
    // This is SplitMix64: `x` is the generator's whole state, so copying that one number, as clone
    // does, copies the rest of the sequence.
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// The top 53 bits times 2**-53 give a value from 0 up to but not including 1. A test of "less than
// p" thus never passes for p = 0 and always passes for p = 1.
double unitFrom(uint64_t& x) { return static_cast<double>(splitMix(x) >> 11) * 0x1.0p-53; }

// -1..1 onto the pointer's range, the centre (320, 100) at 0.
int axisX(double v) { return static_cast<int>(std::lrint(v < 0 ? 320 + v * 320 : 320 + v * 310)); }
// Each half has its own slope because the rest position is not midway. For -1, 0 and 1 this gives
// 0, 100 and 199, and axisX gives 0, 320 and 630.
int axisY(double v) { return static_cast<int>(std::lrint(v < 0 ? 100 + v * 100 : 100 + v * 99)); }

// The index is the bit in FrameInput::keys. discreteInput and continuousInput set bits by the same
// numbering, with the blank at bit 0.
const char* const keyOfBit[keyActionCount] = {" ", "a", "s", "l", "m"};

// The state a fresh game stack starts from.
const SaveState* restoringState = nullptr;

// An entry is a plain function without arguments, so the state comes through restoringState. The
// pointer must be set before launch, and what it points to must live until launch returns.
void restoreEntry() {
    restoreState(*restoringState);
    mainLoop();
}

// A start kept per seed: the game at its first main-loop frame, and the recording so far.
// A world takes milliseconds to build and a restore microseconds; a bounded number are
// kept, the least recently used going first.
struct Start {
    SaveState state;
    SessionRecorder::Mark recording;
    // The depth and labels of its first observation, when the session that made it asked.
    bool labelled = false;
    // Depths are kept as single bytes, the same width that makeObservations cuts them to, so a
    // restored start shows the same depth picture.
    std::vector<uint8_t> labels, depths;
};
constexpr size_t keptStartLimit = 256;
std::list<std::pair<uint64_t, std::shared_ptr<const Start>>> startOrder;  // the most recent first
// Finds a seed's place in the list. The stored iterators stay good while other entries come, go or
// move, which a list promises.
std::map<uint64_t, decltype(startOrder)::iterator> startOfSeed;

void forgetStart(uint64_t seed) {
    const auto found = startOfSeed.find(seed);
    if (found == startOfSeed.end()) return;
    startOrder.erase(found->second);
    startOfSeed.erase(found);
}

std::shared_ptr<const Start> keptStart(uint64_t seed) {
    const auto found = startOfSeed.find(seed);
    if (found == startOfSeed.end()) return nullptr;
    // Moves the entry to the front without copying it, and the iterator in startOfSeed still
    // points to it.
    startOrder.splice(startOrder.begin(), startOrder, found->second);
    return found->second->second;
}

// The seed must not have an entry yet. With two in the list, dropping the older one would also
// erase the map's way to the newer. reset keeps to this: it calls here only after keptStart found
// nothing or forgetStart removed the entry.
void keepStart(uint64_t seed, std::shared_ptr<const Start> start) {
    startOrder.emplace_front(seed, std::move(start));
    startOfSeed[seed] = startOrder.begin();
    // Entries are added one at a time, so taking one from the back is enough to return to the
    // limit.
    if (startOrder.size() > keptStartLimit) {
        startOfSeed.erase(startOrder.back().first);
        startOrder.pop_back();
    }
}

bool isLabelKind(ObservationKind kind) { return kind == ObservationKind::depth || kind == ObservationKind::labels; }

std::vector<size_t> shapeOf(ObservationKind kind, bool cockpit) {
    // The features are doubles and not a picture, so their shape and size come from the list of
    // names and not from the observation code.
    if (kind == ObservationKind::state) return {featureNames().size()};
    return observationShape(kind, cockpit);
}

size_t frameBytesOf(ObservationKind kind, bool cockpit) {
    if (kind == ObservationKind::state) return featureNames().size() * sizeof(double);
    return observationSize(kind, cockpit);
}

}  // namespace

// The host through which the game calls back into its session: frame starts and waits suspend the
// game's stack, renders drive the label planes, and what the game reads from mouse and keyboard
// goes to the recorder.
class GameSession::Player : public HeadlessHost {
public:
    Player(GameSession& session, double seed, int64_t frameLimit)
        : HeadlessHost(Script{}, frameLimit, seed, true), session_(session) {}
    void frameStart(int64_t frame) override { session_.frameStarts(frame); }
    void waitInput() override { session_.inputWaited(); }
    void viewRenderStarts() override { session_.viewRenderStarts(); }
    void viewRendered() override { session_.viewRendered(); }
    // Calls the base class by name, because waitInput here is the override that suspends.
    // inputWaited uses it once it is resumed.
    void endWait() { HeadlessHost::waitInput(); }
    bool textShowsColour() override { return false; }
    void mouseRead(const MouseState& state) override { session_.recorder_.mouseRead(framesStarted - 1, state); }
    void mousePositionSet(int x, int y) override { session_.recorder_.positionSet(x, y); }
    void keyTaken(const std::string& key, KeyUse use) override {
        session_.recorder_.keyTaken(framesStarted - 1, key, use);
    }
    void seedUsed(double seed) override { session_.recorder_.seedUsed(seed); }

private:
    GameSession& session_;
};

// What a saved state needs besides the game's own variables. A field added here must also be added
// to visitSide, and be set in clone and restore, or it is lost on the way.
struct SessionState::Side {
    uint64_t seed, seedSequence, stickyRandom;
    bool seeded;
    FrameInput held, delivered;
    SessionRecorder::Mark recording;
    int64_t episodeFrames;
    int noops;
    std::vector<ObservationKind> kinds;
    std::vector<std::vector<uint8_t>> observations;
    std::vector<double> features;
};

size_t SessionState::bytes() const {
    // The recorded events and the observation bytes are counted on top of the fixed part; the
    // storage behind the features and kinds is not.
    size_t n = SaveState::playBytes() + sizeof(Side) + side->recording.events.size();
    for (const auto& o : side->observations) n += o.size();
    return n;
}

namespace {

// Writes plain values as their bytes in memory, and strings and vectors as a 64-bit count followed
// by their contents. The format therefore follows the type sizes and the byte order of the build
// that wrote it.
struct SideWriter {
    std::string out;
    template <typename T>
    void operator()(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void operator()(const std::string& v) {
        (*this)(static_cast<uint64_t>(v.size()));
        out += v;
    }
    template <typename T>
    void operator()(const std::vector<T>& v) {
        (*this)(static_cast<uint64_t>(v.size()));
        for (const T& x : v) (*this)(x);
    }
};

// Takes values off the front of `in`, in the order SideWriter put them there. Each read checks the
// length that is left first, so input that is cut short throws and is not read past its end.
struct SideReader {
    std::string_view in;
    void need(uint64_t n) const {
        if (n > in.size()) throw std::invalid_argument("not a saved state: it is cut short");
    }
    template <typename T>
    void operator()(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        need(sizeof v);
        std::memcpy(&v, in.data(), sizeof v);
        in.remove_prefix(sizeof v);
    }
    void operator()(std::string& v) {
        uint64_t n = 0;
        (*this)(n);
        need(n);
        v.assign(in.substr(0, n));
        in.remove_prefix(n);
    }
    template <typename T>
    void operator()(std::vector<T>& v) {
        uint64_t n = 0;
        (*this)(n);
        need(n);  // every element takes a byte at least
        v.resize(n);
        for (T& x : v) (*this)(x);
    }
};

// One list of fields serves both writing and reading, so the two orders cannot drift apart.
// Changing the order or the fields changes the format of saved bytes.
template <typename Visit, typename SideT>
void visitSide(Visit& visit, SideT& s) {
    visit(s.seed), visit(s.seedSequence), visit(s.stickyRandom), visit(s.seeded);
    visit(s.held), visit(s.delivered);
    visit(s.recording.seed), visit(s.recording.events), visit(s.recording.lastFrame);
    visit(s.recording.x), visit(s.recording.y), visit(s.recording.buttons);
    visit(s.episodeFrames), visit(s.noops), visit(s.kinds), visit(s.observations), visit(s.features);
}

}  // namespace

std::string sessionStateBytes(const SessionState& state) {
    SideWriter write;
    const std::string game = stateBytes(state.game);
    // The game's bytes go in as one string with its length, so the reader can cut them off whole
    // before it comes to the side.
    write(game);
    visitSide(write, *state.side);
    return std::move(write.out);
}

SessionState sessionStateFromBytes(std::string_view bytes) {
    SideReader read{bytes};
    std::string game;
    read(game);
    SessionState state{stateFromBytes(game), nullptr};
    auto side = std::make_shared<SessionState::Side>();
    visitSide(read, *side);
    if (!read.in.empty()) throw std::invalid_argument("not a saved state: bytes left over");
    // These three fields are not in the bytes, so they are set here to the values of a recording
    // of which nothing has been streamed, the same ones reset starts from.
    side->recording.headerStreamed = false;
    side->recording.streamedFrame = -1;
    side->recording.streamedBytes = 0;
    state.side = std::move(side);
    return state;
}

void checkStateFits(const SessionState& state, const SessionOptions& options) {
    if (!state.side || !state.game.play) throw std::invalid_argument("state must be a saved state, got an empty one");
    const SessionState::Side& s = *state.side;
    // Only the kinds are stored by name. A different cockpit or frame_stack shows in the sizes: a
    // stack of 4 holds four times the bytes of a single frame.
    bool same = s.kinds == options.observations && s.observations.size() == s.kinds.size();
    for (size_t i = 0; same && i < s.kinds.size(); ++i)
        same = s.observations[i].size() ==
               frameBytesOf(s.kinds[i], options.cockpit) * static_cast<size_t>(options.frameStack);
    if (!same)
        throw std::invalid_argument(
            "state must come from a game of the same observation, cockpit and frame_stack, got one of another");
}

void keepStartingState() { pristineState(); }

void checkOptions(const SessionOptions& o) {
    if (o.observations.empty()) throw std::invalid_argument("observation must name at least one kind, got none");
    for (size_t i = 0; i < o.observations.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (o.observations[i] == o.observations[j])
                throw std::invalid_argument("observation must name each kind once, got one twice");
    if (o.frameSkip < 1 || o.frameSkip > 1000)
        throw std::invalid_argument("frame_skip must be a whole number from 1 to 1000, got " +
                                    std::to_string(o.frameSkip));
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(o.stickyActions >= 0.0 && o.stickyActions <= 1.0))
        throw std::invalid_argument("sticky_actions must be a probability from 0 to 1, got " +
                                    std::to_string(o.stickyActions));
    if (o.maxFrames < 1 || o.maxFrames > maxFrameCount)
        throw std::invalid_argument("max_frames must be a whole number from 1 to 2**31 - 1, got " +
                                    std::to_string(o.maxFrames));
    if (o.frameStack < 1 || o.frameStack > 64)
        throw std::invalid_argument("frame_stack must be a whole number from 1 to 64, got " +
                                    std::to_string(o.frameStack));
    // The end of the range is tested by subtraction, since seedFirst + seedCount could wrap
    // around. The two tests before it keep both differences from going below zero.
    if (o.seedCount < 1 || o.seedFirst > GameSession::maxSeed || o.seedCount - 1 > GameSession::maxSeed - o.seedFirst)
        throw std::invalid_argument("seeds must be a range inside 0 .. 2**53 - 1");
    if (o.noopMax < 0 || o.noopMax > 100000)
        throw std::invalid_argument("noop_max must be a whole number from 0 to 100000, got " +
                                    std::to_string(o.noopMax));
}

int64_t discreteActionCount(bool keys) {
    // With five stick positions each way that makes 5 * 5 * 3 * 2 = 150 actions, and 750 with five
    // key choices.
    return int64_t{stickPositions} * stickPositions * 3 * 2 * (keys ? keyActionCount : 1);
}

FrameInput discreteInput(int64_t action, bool keys) {
    if (action < 0 || action >= discreteActionCount(keys))
        throw std::invalid_argument("action must be a whole number from 0 to " +
                                    std::to_string(discreteActionCount(keys) - 1) + ", got " +
                                    std::to_string(action));
    // The action is a number in mixed base, read from its lowest digit: blank key, vertical, row,
    // column, then the other keys. Action 77 gives 1 (blank pressed), 38 % 3 = 2 (climb), 12 % 5 =
    // 2 (row -0.2, so y = 80) and column 2 (x = 320).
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
    // The two nudges come out as 288 and 351, just outside the band 291 .. 349 in which the stick
    // does not turn the craft.
    in.x = axisX(columns[column]);
    in.y = axisY(rows[row]);
    // The last digit is 0 for no further key, and 1 and up are bits of keyOfBit. Bit 0, the blank,
    // has its own digit above, so it can go together with any of them.
    if (keys && action > 0) in.keys |= 1u << action;
    return in;
}

// Two stick axes, two buttons and the blank key make five values; the other four keys make nine.
int continuousActionSize(bool keys) { return keys ? 9 : 5; }

FrameInput continuousInput(const double* a, int size, bool keys) {
    if (size != continuousActionSize(keys))
        throw std::invalid_argument("action must have " + std::to_string(continuousActionSize(keys)) +
                                    " values, got " + std::to_string(size));
    for (int i = 0; i < size; ++i) {
        const double low = i < 2 ? -1.0 : 0.0;
        // The negated test refuses NaN as well, which would otherwise reach lrint.
        if (!(a[i] >= low && a[i] <= 1.0))
            throw std::invalid_argument("action value " + std::to_string(i) + " must lie in " +
                                        (i < 2 ? "-1..1" : "0..1") + ", got " + std::to_string(a[i]));
    }
    FrameInput in;
    in.x = axisX(a[0]);
    in.y = axisY(a[1]);
    // The buttons are independent here, so both can be held at once (3), which no discrete action
    // gives.
    in.buttons = (a[2] >= 0.5 ? 1 : 0) | (a[3] >= 0.5 ? 2 : 0);
    for (int i = 4; i < size; ++i)
        if (a[i] >= 0.5) in.keys |= 1u << (i - 4);
    return in;
}

// The order is that of the values in makeFeatures, which fills them by position alone; a name
// added or moved here needs the same change there. There are twelve names, then five for each
// target slot.
const std::vector<std::string>& featureNames() {
    static const std::vector<std::string> fields = [] {
        std::vector<std::string> f = {"x",           "y",          "heading",          "eye_height",
                                      "altitude",    "floor_row",  "floor_clearance",  "ceiling_clearance",
                                      "frame",       "targets_left", "radar_on",   "sight_on_target"};
        for (int i = 0; i < featureTargetSlots; ++i)
            for (const char* part : {"active", "dx", "dy", "bearing", "distance"})
                f.push_back("target" + std::to_string(i) + "_" + part);
        return f;
    }();
    return fields;
}

// Sets up buffers only. No game exists until reset, and calls that need one throw before that.
GameSession::GameSession(const SessionOptions& options) : options_(options) {
    checkOptions(options);
    pristineState();
    for (ObservationKind kind : options_.observations) {
        ObservationBuffer b{kind, shapeOf(kind, options_.cockpit), frameBytesOf(kind, options_.cockpit), {}};
        // The stack becomes the first dimension only when there is more than one frame; a stack of
        // 1 keeps the plain picture's shape.
        if (options_.frameStack > 1) b.shape.insert(b.shape.begin(), static_cast<size_t>(options_.frameStack));
        b.data.assign(b.frameBytes * static_cast<size_t>(options_.frameStack), 0);
        observations_.push_back(std::move(b));
    }
    features_.assign(featureNames().size(), 0.0);
    for (ObservationKind kind : options_.observations)
        if (isLabelKind(kind) && !labelled_) {
            // One renderer and one set of planes serve both depth and labels, with an entry for
            // each screen pixel. The test of labelled_ keeps a second kind from building them
            // again.
            labelled_ = makeHighResRender(1);
            labelPlane_.assign(screenBytes, 0);
            depthPlane_.assign(screenBytes, 0);
            owned_.assign(screenBytes, 0);
        }
}

void GameSession::viewRenderStarts() {
    // The extra render is made only in a frame whose labels will be shown, so the skipped frames
    // of a step do not pay for it.
    if (!labelFrame_) return;
    const ViewSideBuffers sides{labelPlane_.data(), depthPlane_.data()};
    renderHighResView(*labelled_, nullptr, &sides);
}

void GameSession::viewRendered() {
    if (!labelFrame_) return;
    // This render's pixels are the view's until something draws over them.
    for (int i = 0; i < screenBytes; ++i) owned_[i] = labelPlane_[i] != viewLabelNone;
}

// Runs the game to its next stop, following the depth and label planes on the way if `labelFrame`
// is set and the session asked for them.
void GameSession::runLabelled(bool labelFrame) {
    if (!labelled_ || !labelFrame) {
        runUntilSuspended();
        return;
    }
    // Only the last render of the frame counts, and only what is still its paint at the end.
    std::fill(owned_.begin(), owned_.end(), uint8_t{0});
    labelFrame_ = true;
    viewOwnership = owned_.data();
    // The clean-up sits in a destructor because runUntilSuspended can throw. Otherwise the global
    // viewOwnership would go on pointing into this session. It also blanks each pixel that
    // something drew over after the view.
    struct Off {
        GameSession& s;
        ~Off() {
            viewOwnership = nullptr;
            s.labelFrame_ = false;
            for (int i = 0; i < screenBytes; ++i)
                if (!s.owned_[i]) s.labelPlane_[i] = viewLabelNone, s.depthPlane_[i] = 0;
        }
    } off{*this};
    runUntilSuspended();
}

GameSession::~GameSession() {
    // The game's stack calls into this session and its player, so it has to end while they still
    // exist.
    stopGame();
    if (activeSession == this) activeSession = nullptr;
}

void GameSession::frameStarts(int64_t frame) {
    player_->endIfDue(frame);  // the frame limit ends the run as --frames does: truncation
    at_ = Point::frameStart;
    // This runs on the game's stack, and suspending returns control to whoever resumed it. The
    // lines below run at the next resume, when the caller has set pending_ for this frame or
    // stopGame has set abort_.
    stack_.suspend();
    if (abort_) endProgram(ExitKind::scriptEnd);
    // The events are queued for the current frame, so they must be in the queue before deliverDue
    // hands out what has fallen due.
    queueInput(pending_, frame);
    player_->deliverDue(frame);
}

void GameSession::inputWaited() {
    // The end screen: the episode is over. Resumed only to stop, where the runner's rule
    // (no key to come) ends the program.
    at_ = Point::waiting;
    stack_.suspend();
    player_->endWait();
}

// The pointer and the buttons are states, so an event is made only when they differ from what was
// last delivered. Keys are presses, so a key held over several frames is queued again in each of
// them.
void GameSession::queueInput(const FrameInput& in, int64_t frame) {
    if (in.x != delivered_.x || in.y != delivered_.y) {
        ScriptEvent e;
        e.frame = frame;
        e.kind = ScriptEvent::Kind::mouse;
        e.x = in.x;
        e.y = in.y;
        player_->queue(std::move(e));
    }
    if (in.buttons != delivered_.buttons) {
        ScriptEvent e;
        e.frame = frame;
        e.kind = ScriptEvent::Kind::buttons;
        e.buttons = in.buttons;
        player_->queue(std::move(e));
    }
    if (in.keys != 0) {
        ScriptEvent e;
        e.frame = frame;
        e.kind = ScriptEvent::Kind::keys;
        for (int bit = 0; bit < keyActionCount; ++bit)
            if (in.keys >> bit & 1) e.keys.push_back(keyOfBit[bit]);
        player_->queue(std::move(e));
    }
    delivered_.x = in.x;
    delivered_.y = in.y;
    delivered_.buttons = in.buttons;
}

void GameSession::newPlayer(double seed) {
    player_ = std::make_unique<Player>(*this, seed, options_.maxFrames);
    setHost(player_.get());
}

void GameSession::park() {
    // Only the play part is captured; the world stays reachable through world_. The stack stays
    // suspended where it is and is not part of the capture.
    if (at_ != Point::none) parked_ = capturePlay();
    activeSession = nullptr;
}

void GameSession::activate() {
    // The host is set even when this session is already active, before the early return below.
    if (player_) setHost(player_.get());
    if (activeSession == this) return;
    // The active session must save its variables before the restore below overwrites them.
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
    // An exception raised in the game was caught on the game's stack and is thrown again here, on
    // the caller's. It is cleared first so that it is reported once, and the session then needs a
    // reset.
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        at_ = Point::none;
        std::rethrow_exception(failure);
    }
}

// Starts the game at `entry` and returns at its first frame start. Anything that has to be ready
// for start-up, such as the player, the variables or restoringState, must be set before the call.
void GameSession::launch(void (*entry)()) {
    at_ = Point::none;
    stack_.start([this, entry] {
        // No exception may leave the function the stack runs, so each is kept in failure_ for the
        // caller's side.
        try {
            runProgram(*player_, entry);
        } catch (...) {
            failure_ = std::current_exception();
        }
        // Reached when the program has ended by itself, for instance at the frame limit. step
        // takes this state for a truncation.
        at_ = failure_ ? Point::none : Point::over;
    });
    if (failure_) runUntilSuspended();
    if (at_ != Point::frameStart) throw std::logic_error("the game did not reach its main loop");
}

void GameSession::stopGame() {
    // A suspended game is ended by letting it run on: at a frame start abort_ ends the program,
    // and on the end screen endWait does. Its own player is made the host first, and a failure on
    // the way out is dropped, since the game is being thrown away.
    if (stack_.running()) {
        if (player_) setHost(player_.get());
        abort_ = true;
        stack_.resume();
        abort_ = false;
        failure_ = nullptr;
    }
    at_ = Point::none;
    // A parked state belongs to the game just ended; kept, it would be loaded over the next one by
    // activate.
    parked_.reset();
}

void GameSession::reset(std::optional<uint64_t> seed) {
    if (seed && *seed > maxSeed)
        throw std::invalid_argument("seed must be a whole number from 0 to 2**53 - 1, got " + std::to_string(*seed));
    // A given seed is the episode's seed and also restarts the sequence from which later resets
    // without a seed draw. Only a session that was never seeded takes its sequence from the
    // system's random device.
    if (seed) {
        seedSequence_ = *seed;
        seeded_ = true;
        seed_ = *seed;
    } else {
        if (!seeded_) {
            seedSequence_ = (uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
            seeded_ = true;
        }
        const uint64_t draw = splitMix(seedSequence_);
        // The draw's top 31 bits cover a count of 2**31 exactly. Other counts take a 53-bit draw
        // modulo the count: a first seed of 100 and a count of 10 give 100 .. 109.
        seed_ = options_.seedCount == uint64_t{1} << 31 ? options_.seedFirst + (draw >> 33)
                                                          : options_.seedFirst + (draw >> 11) % options_.seedCount;
    }
    // Derived from the episode's seed alone, so the same seed repeats the same sticky choices. The
    // constant keeps this sequence apart from seedSequence_, which may start from the same number.
    stickyRandom_ = seed_ ^ 0x5EED5EED5EED5EEDull;

    stopGame();
    // The other session is parked before the launch below, which fills the shared variables with a
    // new game.
    if (activeSession && activeSession != this) activeSession->park();
    activeSession = this;
    newPlayer(static_cast<double>(seed_));
    held_ = FrameInput{};
    // Nothing delivered yet: the first frame delivers the pointer and the buttons whatever they are.
    delivered_ = FrameInput{-100000, -100000, -1, 0};
    episodeFrames_ = 0;
    terminated_ = truncated_ = crashed_ = false;
    std::shared_ptr<const Start> start = keptStart(seed_);
    if (start && wantsLabels() && !start->labelled) {
        // Kept by a session that did not ask for labels: built again, the same game.
        forgetStart(seed_);
        start = nullptr;
    }
    if (start) {
        if (wantsLabels()) {
            labelPlane_ = start->labels;
            std::copy(start->depths.begin(), start->depths.end(), depthPlane_.begin());
        }
        pointerInstall(true);
        keyboardClear();
        restoringState = &start->state;
        launch(restoreEntry);
        restoringState = nullptr;
        // Rewound after the launch, so that whatever the player's callbacks recorded during it
        // gives way to the recording kept with the start.
        recorder_.rewind(start->recording);
        world_ = start->state.world;
    } else {
        restoreState(pristineState());
        pointerInstall(true);
        keyboardClear();
        // Emptied before the launch here, because what start-up records belongs to the episode and
        // goes into the mark kept with the start.
        recorder_.rewind(SessionRecorder::Mark{std::nullopt, "", -1, 320, 100, 0, false, -1, 0, {}});
        if (wantsLabels()) {
            std::fill(labelPlane_.begin(), labelPlane_.end(), uint8_t{0});
            std::fill(depthPlane_.begin(), depthPlane_.end(), uint16_t{0});
            std::fill(owned_.begin(), owned_.end(), uint8_t{0});
            // The first picture is drawn inside launch and not through runLabelled, so the same
            // set-up is made by hand and undone on both ways out.
            labelFrame_ = true;
            viewOwnership = owned_.data();
        }
        try {
            launch(startUp);
        } catch (...) {
            labelFrame_ = false;
            viewOwnership = nullptr;
            throw;
        }
        labelFrame_ = false;
        viewOwnership = nullptr;
        // Captured before any no-op frames, so a kept start depends on the seed only and serves
        // sessions with another noop_max.
        auto kept = std::make_shared<Start>(Start{captureState(), recorder_.mark(), false, {}, {}});
        if (wantsLabels()) {
            for (int i = 0; i < screenBytes; ++i)
                if (!owned_[i]) labelPlane_[i] = viewLabelNone, depthPlane_[i] = 0;
            kept->labelled = true;
            kept->labels = labelPlane_;
            kept->depths.assign(depthPlane_.begin(), depthPlane_.end());
        }
        world_ = kept->state.world;
        keepStart(seed_, std::move(kept));
    }
    loadedWorld = world_;

    // No-op starts: a count drawn from the seed alone, so the start is the seed's own.
    noops_ = 0;
    if (options_.noopMax > 0) {
        uint64_t draw = seed_ ^ 0x4E0F4E0F4E0F4E0Full;
        // The modulus is noop_max + 1, so both 0 and noop_max itself can be drawn.
        noops_ = static_cast<int>(splitMix(draw) % static_cast<uint64_t>(options_.noopMax + 1));
        for (int i = 0; i < noops_ && at_ == Point::frameStart; ++i) {
            pending_ = FrameInput{};
            // Only the last no-op frame is followed for labels, as its picture is the one the
            // first observation shows.
            runLabelled(i == noops_ - 1);
            ++episodeFrames_;
        }
        // The game can end during the no-ops. The first observation is still made, but step will
        // then ask for another reset.
        if (at_ != Point::frameStart) {
            terminated_ = at_ == Point::waiting;
            truncated_ = !terminated_;
        }
    }
    // Features come first, because the state observation is a copy of them.
    makeFeatures();
    makeObservations(false, true);
}

void GameSession::requireGame(const char* what) const {
    if (at_ == Point::none) throw std::logic_error(std::string(what) + " before reset");
}

void GameSession::requirePlaying(const char* what) const {
    requireGame(what);
    if (ended() || at_ != Point::frameStart)
        throw std::logic_error(std::string(what) + " after the episode ended: call reset first");
}

StepResult GameSession::step(const FrameInput& input) {
    requirePlaying("step");
    activate();
    StepResult result;
    const int frames = options_.frameSkip;
    bool pooling = false;
    // Pooling applies to the colour and grey pictures alone, and needs at least two frames in the
    // step.
    for (ObservationKind kind : options_.observations)
        pooling |= frames > 1 && (kind == ObservationKind::rgb || kind == ObservationKind::grey);
    bool pooled = false;
    // A step that ends before its last frame shows no depth or labels.
    if (wantsLabels()) {
        std::fill(labelPlane_.begin(), labelPlane_.end(), uint8_t{0});
        std::fill(depthPlane_.begin(), depthPlane_.end(), uint16_t{0});
    }
    for (int f = 0; f < frames; ++f) {
        FrameInput effective = input;
        // Each frame draws anew, and held_ is what the frame before really got. A repeat can
        // therefore carry an old input over several frames, and over the border between two steps.
        if (options_.stickyActions > 0.0 && unitFrom(stickyRandom_) < options_.stickyActions) effective = held_;
        held_ = effective;
        pending_ = effective;
        if (pooling && f == frames - 1) {
            // Taken before the last frame runs, so it holds the picture of the frame before it.
            // The colour table is copied too, since the indices mean nothing without the colours
            // of their own frame. If the episode ends earlier, `pooled` stays false.
            previous_.assign(frameBuffer, frameBuffer + screenBytes);
            std::memcpy(previousColours_, colourTable, sizeof colourTable);
            pooled = true;
        }
        const int16_t targetsBefore = targetCount;
        runLabelled(f == frames - 1);
        ++episodeFrames_;
        // One point for each target hit in this frame; a rise in the count costs nothing.
        if (targetCount < targetsBefore) result.reward += targetsBefore - targetCount;
        if (at_ == Point::waiting) {
            // The end screen: the last target's shot ends the mission within its frame.
            terminated_ = true;
            // The end screen's text tells how the game ended. On success the 1.0 beside
            // missionBonus pays for the last target, as targetCount runs one below the number of
            // targets left.
            crashed_ = endLine1.find("Engine destroyed") != std::string::npos;
            if (crashed_) result.reward -= 1.0;
            else if (endLine1.find("Mission complete") != std::string::npos) result.reward += 1.0 + missionBonus;
            break;
        }
        if (at_ != Point::frameStart) {
            // The headless runner's frame limit ended the run.
            truncated_ = true;
            break;
        }
    }
    result.terminated = terminated_;
    // An episode that is terminated is not reported as truncated as well.
    result.truncated = truncated_ && !terminated_;
    makeFeatures();
    makeObservations(pooled, false);
    return result;
}

void GameSession::makeObservations(bool pooled, bool fresh) {
    ObservationSource now{frameBuffer, colourTable};
    // previous_ is empty until a step has pooled; the current picture then stands in, and is not
    // used, as `pooled` is false.
    ObservationSource before{previous_.empty() ? frameBuffer : previous_.data(), previousColours_};
    for (ObservationBuffer& b : observations_) {
        const size_t stack = static_cast<size_t>(options_.frameStack);
        uint8_t* last = b.data.data() + (stack - 1) * b.frameBytes;
        // Frames lie oldest first. All but the oldest move down one place, and the newest is
        // written at the end; the two ranges overlap, hence memmove.
        if (stack > 1 && !fresh) std::memmove(b.data.data(), b.data.data() + b.frameBytes, (stack - 1) * b.frameBytes);
        if (b.kind == ObservationKind::state)
            std::memcpy(last, features_.data(), b.frameBytes);
        else if (b.kind == ObservationKind::labels)
            std::memcpy(last, labelPlane_.data(), b.frameBytes);
        else if (b.kind == ObservationKind::depth)
            for (size_t i = 0; i < b.frameBytes; ++i) last[i] = static_cast<uint8_t>(depthPlane_[i]);
        else
            writeObservation(b.kind, options_.cockpit, now, pooled ? &before : nullptr, last);
        // After a reset there is no history, so each place in the stack gets the first picture.
        if (fresh)
            for (size_t i = 0; i + 1 < stack; ++i) std::memcpy(b.data.data() + i * b.frameBytes, last, b.frameBytes);
    }
}

void GameSession::makeFeatures() {
    const bool done = missionComplete != 0 || (terminated_ && !crashed_);
    // While play goes on, targetCount is the index of the last target left: a count of 2 means
    // that targets 0, 1 and 2 are there. Once the mission is done, no slot is active.
    const int left = done ? 0 : targetCount + 1;
    std::vector<double>& s = features_;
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
    for (int t = 0; t < featureTargetSlots; ++t) {
        const bool active = t < left;
        const double dx = active ? targets[t].x - posX : 0.0, dy = active ? targets[t].y - posY : 0.0;
        // Flying ahead moves the craft by minus (sin, cos) of the heading, 1800 to a turn.
        double bearing = 0.0;
        if (active) {
            // A target straight along heading 0 has dx = 0 and dy < 0, which gives 0. The
            // remainder picks the shorter turn, within -900 .. 900: from heading 1700 to 100 it is
            // +200 and not -1600.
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

void GameSession::readVariables(double* out) {
    requireGame("state");
    // The variables may hold another session's game at this moment, so this one is loaded before
    // they are read. The dump, screenshot and picture calls below do the same.
    activate();
    readStateNumbers(out);
}

// Needs no activate, as the recorder belongs to the session and not to the game's variables.
std::string GameSession::recording() const { return recorder_.textSoFar(episodeFrames_); }

std::string GameSession::stateDump() {
    requireGame("state");
    activate();
    return stateJson(ExitKind::scriptEnd);
}

std::string GameSession::screenshot() {
    requireGame("screenshot");
    activate();
    return screenPng();
}

std::vector<uint8_t> GameSession::rgbPicture() {
    requireGame("render");
    activate();
    std::vector<uint8_t> out(observationSize(ObservationKind::rgb, true));
    writeObservation(ObservationKind::rgb, true, ObservationSource{frameBuffer, colourTable}, nullptr, out.data());
    return out;
}

SessionState GameSession::clone() {
    requirePlaying("clone_state");
    // Loads this game first, since capturePlay reads the shared variables. The world goes into the
    // state as a shared pointer and is not copied.
    activate();
    auto side = std::make_shared<SessionState::Side>();
    SessionState::Side& s = *side;
    s.seed = seed_, s.seedSequence = seedSequence_, s.stickyRandom = stickyRandom_, s.seeded = seeded_;
    s.held = held_, s.delivered = delivered_;
    s.recording = recorder_.mark();
    s.episodeFrames = episodeFrames_;
    s.noops = noops_;
    for (const ObservationBuffer& b : observations_) {
        s.kinds.push_back(b.kind);
        s.observations.push_back(b.data);
    }
    s.features = features_;
    return SessionState{SaveState{world_, capturePlay()}, std::move(side)};
}

void GameSession::restore(const SessionState& state) {
    if (!state.side || !state.game.play) throw std::invalid_argument("state must be a saved state, got an empty one");
    // Checked before anything changes, so a state that does not fit leaves the session's game as
    // it was.
    checkStateFits(state, options_);
    const SessionState::Side& s = *state.side;
    if (at_ == Point::frameStart) {
        // The stack stands where the state was taken: at a main-loop frame start.
        activate();
        restoreState(state.game, loadedWorld != state.game.world);
    } else {
        // Anywhere else (the end screen, no game yet) the game starts afresh in its main
        // loop, from the restored variables.
        stopGame();
        if (activeSession && activeSession != this) activeSession->park();
        activeSession = this;
        newPlayer(static_cast<double>(s.seed));
        restoringState = &state.game;
        // The game runs only to its first frame start, where it suspends with the restored
        // variables in place. The session's own fields are set after this, because the launch
        // itself can change the recorder.
        launch(restoreEntry);
        restoringState = nullptr;
    }
    world_ = state.game.world;
    loadedWorld = world_;
    seed_ = s.seed;
    seedSequence_ = s.seedSequence;
    stickyRandom_ = s.stickyRandom;
    seeded_ = s.seeded;
    held_ = s.held;
    delivered_ = s.delivered;
    recorder_.rewind(s.recording);
    episodeFrames_ = s.episodeFrames;
    noops_ = s.noops;
    for (size_t i = 0; i < observations_.size(); ++i) observations_[i].data = s.observations[i];
    features_ = s.features;
    // clone takes states only from an episode still in play, so a restored one is in play as well.
    terminated_ = truncated_ = crashed_ = false;
}

size_t GameSession::keptStarts() { return startOrder.size(); }

void GameSession::forgetStarts() {
    // Both are cleared together, because the map holds iterators into the list.
    startOrder.clear();
    startOfSeed.clear();
}
