// The binding: sessions and the vector pool as Python objects, observations as numpy
// arrays the C++ side fills. The spaces, the checks of the options' types and the standard
// interface are in the Python package around it (caveflyer/__init__.py).
//
// The game has one set of variables a process: every call that runs it holds one lock,
// and lets go of the interpreter's lock meanwhile, so other threads' Python runs on.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "formats/save_state.h"
#include "frontend/python/game_session.h"
#include "formats/dumps.h"
#include "frontend/python/observation.h"
#include "frontend/python/vector_pool.h"

namespace py = pybind11;

namespace {

// Made on first use, one for the process. The mutex is not recursive, so work already running
// under withGame must not call withGame, Game::run or Game::close again.
std::mutex& gameLock() {
    static std::mutex lock;
    return lock;
}

// With the interpreter let go and the game held: run `work`.
template <typename Work>
auto withGame(Work&& work) {
    // The interpreter is let go before the wait for the game. Locals are destroyed in reverse
    // order, so the game's lock is dropped before the interpreter's is taken back: a thread
    // holding the game does not wait for the interpreter, which could deadlock with one that holds
    // the interpreter and waits for the game. `work` must therefore create or release no Python
    // objects; arrays are made before it and results converted after it.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(gameLock());
    return work();
}

// The order is part of the meaning: observationKind casts a name's position straight to the
// enumeration, so "grey" at position 2 becomes the kind with value 2. A new kind needs the same
// place in both.
const char* const kindNames[] = {"indices", "rgb", "grey", "state", "depth", "labels"};

ObservationKind observationKind(const std::string& name) {
    for (int i = 0; i < static_cast<int>(std::size(kindNames)); ++i)
        if (name == kindNames[i]) return static_cast<ObservationKind>(i);
    throw std::invalid_argument("observation must be \"indices\", \"rgb\", \"grey\", \"state\", \"depth\" or "
                                "\"labels\" (or a list of them), got \"" +
                                name + "\"");
}

SessionOptions sessionOptions(const std::vector<std::string>& observation, bool cockpit, int frameSkip, double sticky,
                              int64_t maxFrames, bool continuous, bool keys, int frameStack, int noopMax,
                              uint64_t seedFirst, uint64_t seedCount) {
    SessionOptions o;
    // Emptied first, so that only the kinds named by the caller remain, in the caller's order.
    // That order is also the order of the observation arrays handed back.
    o.observations.clear();
    for (const std::string& name : observation) o.observations.push_back(observationKind(name));
    o.cockpit = cockpit;
    o.frameSkip = frameSkip;
    o.stickyActions = sticky;
    o.maxFrames = maxFrames;
    o.continuous = continuous;
    o.keys = keys;
    o.frameStack = frameStack;
    o.noopMax = noopMax;
    o.seedFirst = seedFirst;
    o.seedCount = seedCount;
    // Checked last, once every field is in place, so that the check sees the options as the
    // session will get them.
    checkOptions(o);
    return o;
}

// Runs the object's own repr, so it needs the interpreter held and belongs in checks made outside
// withGame.
std::string shown(const py::handle& value) { return py::repr(value).cast<std::string>(); }

// None gives no value, which is passed on as such and not replaced by a number here. Anything with
// __index__ is taken, numpy integers included; floats and strings are not. Booleans are turned
// away by hand, since Python counts them as integers and True would otherwise pass as seed 1.
std::optional<uint64_t> seedFrom(const py::handle& seed) {
    if (seed.is_none()) return std::nullopt;
    PyObject* index = py::isinstance<py::bool_>(seed) ? nullptr : PyNumber_Index(seed.ptr());
    if (!index) {
        // A failed PyNumber_Index leaves a Python error set. It has to be cleared, because the C++
        // exception thrown next becomes the error the caller sees.
        PyErr_Clear();
        throw std::invalid_argument("seed must be a whole number from 0 to 2**53 - 1 or None, got " + shown(seed));
    }
    const py::int_ value = py::reinterpret_steal<py::int_>(index);
    // Compared as Python integers, which have no upper limit, before the cast: -1 or 2**70 gets
    // this message instead of failing in the conversion to 64 bits.
    if (value < py::int_(0) || value > py::int_(GameSession::maxSeed))
        throw std::invalid_argument("seed must be a whole number from 0 to 2**53 - 1, got " + shown(value));
    return value.cast<uint64_t>();
}

// One action: a whole number (discrete) or a row of floats (continuous).
FrameInput inputFrom(const py::handle& action, const SessionOptions& o) {
    if (!o.continuous) {
        const std::string allowed = "action must be a whole number from 0 to " +
                                    std::to_string(discreteActionCount(o.keys) - 1);
        // Stays empty unless the action proves to be a whole number, so every refused form ends at
        // the one check below. An array counts only with no dimensions and an integer type:
        // array(3) is taken, array([3]) is not. Numpy's integer scalars go through PyNumber_Index
        // in the other branch.
        py::object whole;
        if (py::isinstance<py::array>(action)) {
            const py::array a = py::reinterpret_borrow<py::array>(action);
            if (a.ndim() == 0 && (a.dtype().kind() == 'i' || a.dtype().kind() == 'u')) whole = a.attr("item")();
        } else if (!py::isinstance<py::bool_>(action) && !PyFloat_Check(action.ptr())) {
            PyObject* index = PyNumber_Index(action.ptr());
            if (index) whole = py::reinterpret_steal<py::object>(index);
            else PyErr_Clear();
        }
        if (!whole || py::isinstance<py::bool_>(whole)) throw std::invalid_argument(allowed + ", got " + shown(action));
        const py::int_ value(whole);
        // The range is tested before the cast, so huge numbers are refused with the same message.
        // With 9 actions, 8 is the last one taken and 9 raises.
        if (value < py::int_(0) || value >= py::int_(discreteActionCount(o.keys)))
            throw std::invalid_argument(allowed + ", got " + shown(value));
        return discreteInput(value.cast<int64_t>(), o.keys);
    }
    const int size = continuousActionSize(o.keys);
    py::array raw = py::array::ensure(action);
    // The type is judged on the array as it came, because the forced cast below would also turn
    // booleans or complex numbers into doubles. Only the number of dimensions is checked here; the
    // row's length goes to continuousInput together with the data.
    if (!raw || raw.ndim() != 1 || !(raw.dtype().kind() == 'f' || raw.dtype().kind() == 'i' || raw.dtype().kind() == 'u'))
        throw std::invalid_argument("action must be a row of " + std::to_string(size) +
                                    " numbers for the continuous actions, got " + shown(action));
    // continuousInput reads through a bare pointer, so the values must be doubles lying one after
    // another. A row of integers or a slice with a step, such as a[::2], is copied into that form.
    auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(raw);
    return continuousInput(a.data(), static_cast<int>(a.shape(0)), o.keys);
}

std::vector<FrameInput> inputsFrom(const py::handle& actions, size_t n, const SessionOptions& o) {
    py::array all = py::array::ensure(actions);
    const int expected = o.continuous ? 2 : 1;
    // The first dimension must match the number of games addressed. For 3 games the message asks
    // for (3,) with discrete actions, and for (3, 4) with continuous ones of size 4. The second
    // dimension is not compared here; each row goes through inputFrom.
    if (!all || all.ndim() != expected || static_cast<size_t>(all.shape(0)) != n)
        throw std::invalid_argument("actions must have shape (" + std::to_string(n) +
                                    (o.continuous ? ", " + std::to_string(continuousActionSize(o.keys)) : ",") +
                                    "), got " + (all ? py::str(all.attr("shape")).cast<std::string>() : shown(actions)));
    std::vector<FrameInput> inputs;
    inputs.reserve(n);
    // Every action is converted before the list is returned, so one bad action raises before any
    // game has been sent its input.
    for (size_t i = 0; i < n; ++i) inputs.push_back(inputFrom(all[py::int_(i)], o));
    return inputs;
}

py::array_t<double> doubles(const std::vector<py::ssize_t>& shape) { return py::array_t<double>(shape); }

// Arrays for `rows` observations (rows 0: a single observation), one a kind.
struct ObservationArrays {
    // The three lists run in parallel, one entry a kind. The data pointers are taken while the
    // interpreter is held, so that both fill methods can work with it let go; `arrays` keeps the
    // memory behind them alive.
    std::vector<py::array> arrays;
    std::vector<uint8_t*> data;
    std::vector<size_t> bytes;  // a row's
    ObservationArrays(const std::vector<ObservationBuffer>& layout, py::ssize_t rows) {
        for (const ObservationBuffer& b : layout) {
            std::vector<py::ssize_t> shape(b.shape.begin(), b.shape.end());
            if (rows > 0) shape.insert(shape.begin(), rows);
            // The shape counts values and `bytes` counts bytes: a state of 10 doubles has shape
            // (10) but 80 bytes. Copying goes by the bytes, so it is the same for both element
            // types.
            py::array a = b.kind == ObservationKind::state ? py::array(py::array_t<double>(shape))
                                                            : py::array(py::array_t<uint8_t>(shape));
            data.push_back(static_cast<uint8_t*>(a.mutable_data()));
            bytes.push_back(b.data.size());
            arrays.push_back(std::move(a));
        }
    }
    void fill(const GameSession& s) {
        // Relies on the session holding its observations in the order and sizes of the layout this
        // was built from. Must run with the game held, as the next step may overwrite the
        // session's buffers.
        for (size_t k = 0; k < data.size(); ++k) std::memcpy(data[k], s.observations()[k].data.data(), bytes[k]);
    }
    // From rows of the pool's observations (every kind's bytes one after another).
    void fill(const uint8_t* rows, size_t count) {
        // Turns rows holding all kinds into one array a kind. With kinds of 4 and 2 bytes a row
        // takes 6: row 1 starts at byte 6, its first 4 bytes go to offset 4 of the first array,
        // and the 2 bytes from byte 10 go to offset 2 of the second.
        size_t rowBytes = 0;
        for (size_t b : bytes) rowBytes += b;
        for (size_t r = 0; r < count; ++r) {
            const uint8_t* from = rows + r * rowBytes;
            for (size_t k = 0; k < data.size(); ++k) {
                std::memcpy(data[k] + r * bytes[k], from, bytes[k]);
                from += bytes[k];
            }
        }
    }
    py::list list() const {
        py::list out;
        for (const py::array& a : arrays) out.append(a);
        return out;
    }
};

// A session the Python side can close: afterwards every call raises.
class Game {
public:
    // The layout is copied once, so that reset and step can size their arrays before they take the
    // game's lock, without touching a session another thread may be running.
    explicit Game(const SessionOptions& o)
        : options_(o), session_(std::make_unique<GameSession>(o)), layout_(session_->observations()) {}
    ~Game() {
        // Members are destroyed after the destructor's body, when `hold` is already gone, so the
        // session is dropped here by hand. Waiting with the interpreter held is possible because
        // withGame gives up the game's lock before it asks for the interpreter's.
        std::lock_guard<std::mutex> hold(gameLock());
        session_.reset();
    }
    GameSession& session() {
        if (!session_) throw std::runtime_error("the game is closed: close() was called");
        return *session_;
    }
    void close() {
        // Dropping an empty pointer does nothing, so closing twice is allowed.
        withGame([&] { session_.reset(); });
    }
    bool closed() const { return !session_; }

    // Runs `work` on the session with the game held (the session may have been closed by
    // another thread meanwhile: then it raises).
    template <typename Work>
    auto run(Work&& work) {
        return withGame([&] { return work(session()); });
    }
    const SessionOptions& options() const { return options_; }

    py::tuple reset(const py::object& seed) {
        // Asked first so that a closed game raises before the seed is looked at or arrays are
        // made. It is asked again under the lock, because another thread may close the game in
        // between.
        session();
        const std::optional<uint64_t> value = seedFrom(seed);
        ObservationArrays obs(layout_, 0);
        py::array_t<double> features = doubles({static_cast<py::ssize_t>(featureNames().size())});
        py::array_t<double> variables = doubles({static_cast<py::ssize_t>(stateNumberValues())});
        // The reset and all the copying happen under one hold of the lock; let go in between,
        // another thread could step the game and the parts would belong to different frames.
        withGame([&] {
            GameSession& g = session();
            g.reset(value);
            obs.fill(g);
            copyState(g, features, variables);
            return 0;
        });
        return py::make_tuple(obs.list(), features, variables);
    }
    py::tuple step(const py::handle& action) {
        session();
        // Needs the interpreter, so it comes before the lock. A refused action raises here and
        // leaves the game where it was.
        const FrameInput input = inputFrom(action, options_);
        ObservationArrays obs(layout_, 0);
        py::array_t<double> features = doubles({static_cast<py::ssize_t>(featureNames().size())});
        py::array_t<double> variables = doubles({static_cast<py::ssize_t>(stateNumberValues())});
        const StepResult r = withGame([&] {
            GameSession& g = session();
            const StepResult result = g.step(input);
            obs.fill(g);
            copyState(g, features, variables);
            return result;
        });
        return py::make_tuple(obs.list(), r.reward, r.terminated, r.truncated, features, variables);
    }

private:
    static void copyState(GameSession& g, py::array_t<double>& features, py::array_t<double>& variables) {
        // The destination must have room for featureNames().size() doubles, and `variables` for
        // stateNumberValues(); reset and step make them with exactly those lengths.
        std::memcpy(features.mutable_data(), g.features().data(), featureNames().size() * sizeof(double));
        g.readVariables(variables.mutable_data());
    }
    // Members are initialised in the order of declaration, and layout_ is filled from session_, so
    // it must stay below it.
    SessionOptions options_;
    std::unique_ptr<GameSession> session_;
    std::vector<ObservationBuffer> layout_;
};

// Returns a reference into the Python object, not a copy. It holds for as long as the caller's
// argument does, which covers the length of a bound call.
const SessionState& stateFrom(const py::handle& state) {
    if (!py::isinstance<SessionState>(state))
        throw py::type_error("state must be a caveflyer State from clone_state(), got " +
                             py::str(py::type::handle_of(state).attr("__name__")).cast<std::string>());
    return state.cast<const SessionState&>();
}

// The pool and a session of its options, for the shapes of its arrays.
struct Pool {
    std::unique_ptr<VectorPool> pool;
    // Only asked for the layout of its observations; the games whose results are handed out are
    // the pool's own.
    std::unique_ptr<GameSession> probe;
    VectorPool& open() {
        if (!pool) throw std::runtime_error("the vector of games is closed: close() was called");
        return *pool;
    }
    // Makes the arrays while the interpreter is held, gives the pool bare pointers to them, and
    // lets the pool fill them with the interpreter let go. `rows` must be the number of rows the
    // pool will write: size() for a reset, batch() for a recv.
    py::tuple results(py::ssize_t rows, bool all, bool reset, const std::vector<std::optional<uint64_t>>& seeds) {
        VectorPool& p = open();
        ObservationArrays obs(probe->observations(), rows);
        py::array_t<double> rewards(rows), features = doubles({rows, static_cast<py::ssize_t>(featureNames().size())}),
                                           variables = doubles({rows, static_cast<py::ssize_t>(stateNumberValues())});
        py::array_t<bool> terminated(rows), truncated(rows), crashed(rows);
        py::array_t<uint64_t> episodeSeeds(rows);
        py::array_t<int64_t> frames(rows);
        py::array_t<int32_t> ids(rows), noops(rows);
        // With one kind the pool writes straight into the numpy array. With more, a row holds its
        // kinds one after another, so it goes to `joined` first and is split by fill: 2 rows of 6
        // bytes take 12 bytes there.
        const bool single = obs.data.size() == 1;
        std::vector<uint8_t> joined(single ? 0 : static_cast<size_t>(rows) * p.observationBytes());
        VectorPool::Out out;
        // The pool writes ids as int while numpy is told int32; the cast below only holds if the
        // two have the same size.
        static_assert(sizeof(int) == sizeof(int32_t));
        out.ids = reinterpret_cast<int*>(ids.mutable_data());
        out.observations = single ? obs.data[0] : joined.data();
        out.rewards = rewards.mutable_data();
        out.features = features.mutable_data();
        out.variables = variables.mutable_data();
        out.terminated = terminated.mutable_data();
        out.truncated = truncated.mutable_data();
        out.crashed = crashed.mutable_data();
        out.seeds = episodeSeeds.mutable_data();
        out.frames = frames.mutable_data();
        out.noops = noops.mutable_data();
        {
            // The game's lock is not taken: the pool's games run in forked workers, each with
            // variables of its own. Waiting for them this way lets other Python threads run on.
            py::gil_scoped_release release;
            if (reset) p.reset(seeds, out);
            else p.recv(out);
            if (!single) obs.fill(joined.data(), static_cast<size_t>(rows));
        }
        (void)all;
        return py::make_tuple(obs.list(), rewards, terminated, truncated, features, variables, crashed, episodeSeeds,
                              frames, ids, noops);
    }
};

std::vector<int> idsFrom(const py::handle& ids, int n) {
    std::vector<int> out;
    // None means every game, in order: for n = 3 that is 0, 1, 2.
    if (ids.is_none()) {
        for (int i = 0; i < n; ++i) out.push_back(i);
        return out;
    }
    py::array a = py::array::ensure(ids);
    // An empty Python list arrives as an array of floats and is refused; an empty integer array
    // gives no ids. Repeated ids pass through as given.
    if (!a || a.ndim() != 1 || !(a.dtype().kind() == 'i' || a.dtype().kind() == 'u'))
        throw std::invalid_argument("env_ids must be a row of whole numbers from 0 to " + std::to_string(n - 1) +
                                    " or None, got " + shown(ids));
    for (py::ssize_t i = 0; i < a.shape(0); ++i) {
        // item() turns the numpy element into a Python integer, so an unsigned 64-bit value is
        // compared in full and cannot wrap round into the range before the cast to int.
        const py::int_ v(a[py::int_(i)].attr("item")());
        if (v < py::int_(0) || v >= py::int_(n))
            throw std::invalid_argument("env_ids must lie in 0.." + std::to_string(n - 1) + ", got " + shown(v));
        out.push_back(v.cast<int>());
    }
    return out;
}

}  // namespace

PYBIND11_MODULE(_caveflyer, m) {
    m.doc() = "The game's sessions for agents (use the caveflyer package, not this module)";
    // Runs on import, ahead of any session Python can make, so it finds the variables before a
    // game has changed them.
    keepStartingState();
    m.attr("feature_names") = featureNames();
    {
        // Two parallel lists: entry i of the counts belongs to entry i of the names. A count of 4
        // means that the name stands for four values in the row of variables.
        py::list names, counts;
        for (const StateNumber& v : stateNumberNames()) {
            names.append(v.name);
            counts.append(v.count);
        }
        m.attr("variable_names") = names;
        m.attr("variable_counts") = counts;
    }
    m.attr("mission_bonus") = missionBonus;
    m.attr("max_seed") = GameSession::maxSeed;
    m.attr("observation_kinds") = std::vector<std::string>(std::begin(kindNames), std::end(kindNames));
    m.def("discrete_action_count", &discreteActionCount, py::arg("keys"));
    m.def("continuous_action_size", &continuousActionSize, py::arg("keys"));
    m.def("state_bytes", [] { return py::make_tuple(SaveState::worldBytes(), SaveState::playBytes()); });
    // The kept starts belong to the class and not to one session, so reading or dropping them
    // needs the game held like any call that runs it.
    m.def("kept_starts", [] { return withGame([] { return GameSession::keptStarts(); }); });
    m.def("forget_starts", [] { withGame([] { GameSession::forgetStarts(); return 0; }); });
    m.def("discrete_input", [](int64_t action, bool keys) {
        const FrameInput in = discreteInput(action, keys);
        return py::make_tuple(in.x, in.y, in.buttons, in.keys);
    });
    m.def("observation_shape", [](const std::string& kind, bool cockpit) {
        const ObservationKind k = observationKind(kind);
        // observationShape returns an empty shape for the state, as it is not a picture, so its
        // one dimension, the number of features, is given here.
        if (k == ObservationKind::state) return std::vector<size_t>{featureNames().size()};
        return observationShape(k, cockpit);
    });

    // Python gets only read-only properties, so a copy or deep copy can be the same object under a
    // shared pointer. Pickling uses the same byte form that the pool's save and restore exchange
    // with its games.
    py::class_<SessionState, std::shared_ptr<SessionState>>(m, "State",
                                                            "A saved game: pass it to restore_state. It pickles, "
                                                            "copies and restores in another process.")
        .def_property_readonly("nbytes", &SessionState::bytes)
        .def_property_readonly("frame", [](const SessionState& s) { return stateFrame(s.game); })
        .def("__copy__", [](const std::shared_ptr<SessionState>& s) { return s; })
        .def("__deepcopy__", [](const std::shared_ptr<SessionState>& s, const py::object&) { return s; })
        .def(py::pickle([](const SessionState& s) { return py::bytes(sessionStateBytes(s)); },
                        [](const py::bytes& b) {
                            return std::make_shared<SessionState>(sessionStateFromBytes(std::string_view(b)));
                        }));

    // Arguments are matched to names by position, so the py::arg list must follow the lambda's
    // parameters exactly. Several neighbours share a type, and a swapped pair would still compile.
    py::class_<Game>(m, "Game")
        .def(py::init([](const std::vector<std::string>& observation, bool cockpit, int frameSkip, double sticky,
                         int64_t maxFrames, bool continuous, bool keys, int frameStack, int noopMax, uint64_t seedFirst, uint64_t seedCount) {
                 const SessionOptions o = sessionOptions(observation, cockpit, frameSkip, sticky, maxFrames,
                                                         continuous, keys, frameStack, noopMax, seedFirst, seedCount);
                 return std::make_unique<Game>(o);
             }),
             py::arg("observation"), py::arg("cockpit"), py::arg("frame_skip"), py::arg("sticky_actions"),
             py::arg("max_frames"), py::arg("continuous"), py::arg("keys"), py::arg("frame_stack"),
             py::arg("noop_max"), py::arg("seed_first"), py::arg("seed_count"))
        .def("reset", &Game::reset, py::arg("seed") = py::none())
        .def("step", &Game::step)
        .def("close", &Game::close)
        .def_property_readonly("closed", &Game::closed)
        .def("recording", [](Game& g) { return g.run([](GameSession& s) { return s.recording(); }); })
        .def("state_json", [](Game& g) { return g.run([](GameSession& s) { return s.stateDump(); }); })
        .def("screenshot", [](Game& g) { return py::bytes(g.run([](GameSession& s) { return s.screenshot(); })); })
        .def("rgb", [](Game& g) {
            // Room for 200 * 320 * 3 = 192000 bytes. The copy goes by the picture's own size, so
            // rgbPicture must not give more than that.
            py::array_t<uint8_t> out({200, 320, 3});
            uint8_t* data = out.mutable_data();
            g.run([&](GameSession& s) {
                const std::vector<uint8_t> rgb = s.rgbPicture();
                std::memcpy(data, rgb.data(), rgb.size());
                return 0;
            });
            return out;
        })
        .def("clone",
             [](Game& g) { return std::make_shared<SessionState>(g.run([](GameSession& s) { return s.clone(); })); })
        .def("restore",
             [](Game& g, const py::handle& state) {
                 // The type check needs the interpreter and so comes before run. The state is not
                 // copied: the call's argument keeps it alive while the interpreter is let go.
                 const SessionState& saved = stateFrom(state);
                 g.run([&](GameSession& s) {
                     s.restore(saved);
                     return 0;
                 });
             })
        .def_property_readonly("episode_seed", [](Game& g) { return g.run([](GameSession& s) { return s.episodeSeed(); }); })
        .def_property_readonly("episode_frames",
                               [](Game& g) { return g.run([](GameSession& s) { return s.episodeFrames(); }); })
        .def_property_readonly("noops", [](Game& g) { return g.run([](GameSession& s) { return s.noops(); }); })
        .def_property_readonly("crashed", [](Game& g) { return g.run([](GameSession& s) { return s.crashed(); }); })
        .def_property_readonly("features", [](Game& g) {
            py::array_t<double> out(static_cast<py::ssize_t>(featureNames().size()));
            double* data = out.mutable_data();
            g.run([&](GameSession& s) {
                std::memcpy(data, s.features().data(), featureNames().size() * sizeof(double));
                return 0;
            });
            return out;
        });

    py::class_<Pool>(m, "Pool")
        .def(py::init([](int n, int workers, int batch, const std::vector<std::string>& observation, bool cockpit,
                         int frameSkip, double sticky, int64_t maxFrames, bool continuous, bool keys, int frameStack,
                         int noopMax, uint64_t seedFirst, uint64_t seedCount) {
                 const SessionOptions o = sessionOptions(observation, cockpit, frameSkip, sticky, maxFrames,
                                                         continuous, keys, frameStack, noopMax, seedFirst, seedCount);
                 auto pool = std::make_unique<Pool>();
                 pool->probe = std::make_unique<GameSession>(o);
                 // No game runs while the workers fork: each starts from whole variables.
                 pool->pool = withGame([&] { return std::make_unique<VectorPool>(n, workers, batch, o); });
                 return pool;
             }),
             py::arg("n"), py::arg("workers"), py::arg("batch"), py::arg("observation"), py::arg("cockpit"),
             py::arg("frame_skip"), py::arg("sticky_actions"), py::arg("max_frames"), py::arg("continuous"),
             py::arg("keys"), py::arg("frame_stack"), py::arg("noop_max"), py::arg("seed_first"),
             py::arg("seed_count"))
        .def_property_readonly("workers", [](Pool& p) { return p.open().workers(); })
        .def_property_readonly("closed", [](Pool& p) { return !p.pool || p.pool->closed(); })
        .def_property_readonly("worker_pids", [](Pool& p) { return p.open().workerIds(); })
        .def_property_readonly("under_way", [](Pool& p) { return p.open().underWay(); })
        .def("closed_because", [](Pool& p) { return p.pool ? p.pool->closedBecause() : std::string(); })
        .def("reset",
             [](Pool& p, const std::vector<py::object>& seeds) {
                 std::vector<std::optional<uint64_t>> s;
                 for (const py::object& seed : seeds) s.push_back(seedFrom(seed));
                 // A reset answers for every game, a recv for one batch: with 8 games and a batch
                 // of 4, this returns 8 rows and recv returns 4.
                 return p.results(p.open().size(), true, true, s);
             })
        .def("send_reset",
             [](Pool& p, const std::vector<py::object>& seeds, const py::object& ids) {
                 VectorPool& pool = p.open();
                 const std::vector<int> which = idsFrom(ids, pool.size());
                 std::vector<std::optional<uint64_t>> s;
                 for (const py::object& seed : seeds) s.push_back(seedFrom(seed));
                 // Seeds and ids are paired by position: seeds (5, None) with ids (2, 0) give game
                 // 2 the seed 5 and game 0 none. The lengths must therefore agree, also when ids
                 // is None and stands for every game.
                 if (s.size() != which.size())
                     throw std::invalid_argument("seed must give one seed for each game reset (" +
                                                 std::to_string(which.size()) + "), got " + std::to_string(s.size()));
                 py::gil_scoped_release release;
                 pool.sendReset(s, which);
             })
        .def(
            "send",
            [](Pool& p, const py::handle& actions, const py::object& ids, bool strict) {
                VectorPool& pool = p.open();
                const std::vector<int> which = idsFrom(ids, pool.size());
                // Ids and actions are turned into plain C++ values first; from the next line on no
                // Python object may be touched.
                const std::vector<FrameInput> inputs = inputsFrom(actions, which.size(), pool.options());
                py::gil_scoped_release release;
                pool.send(inputs, which, strict);
            },
            py::arg("actions"), py::arg("ids"), py::arg("strict") = false)
        .def("fetch",
             [](Pool& p, int id, const std::string& what) {
                 VectorPool& pool = p.open();
                 // The length is tested as well because find looks for a substring: both an empty
                 // string and "gj" would be found in "gjpb". Only the first character is passed
                 // on.
                 if (id < 0 || id >= pool.size() || what.size() != 1 || std::string("gjpb").find(what) == std::string::npos)
                     throw std::invalid_argument("fetch takes a game's id and one of g, j, p, b");
                 std::string bytes;
                 {
                     // The inner block ends the release, so the interpreter is held again when the
                     // Python bytes are made.
                     py::gil_scoped_release release;
                     bytes = pool.fetch(id, what[0]);
                 }
                 return py::bytes(bytes);
             })
        .def("recv", [](Pool& p) { return p.results(p.open().batch(), false, false, {}); })
        .def("save",
             [](Pool& p, int id) {
                 VectorPool& pool = p.open();
                 std::string bytes;
                 {
                     // As in fetch, the interpreter must be back before the State is handed to
                     // Python. The bytes are rebuilt into the same type that Game's clone gives,
                     // so either restore takes it.
                     py::gil_scoped_release release;
                     bytes = pool.save(id);
                 }
                 return std::make_shared<SessionState>(sessionStateFromBytes(bytes));
             })
        .def("restore",
             [](Pool& p, int id, const py::handle& state) {
                 VectorPool& pool = p.open();
                 const SessionState& saved = stateFrom(state);
                 // The state is compared with the pool's options before anything is sent to a
                 // game. It then travels as bytes, since the game lives in another process.
                 checkStateFits(saved, pool.options());
                 const std::string bytes = sessionStateBytes(saved);
                 py::gil_scoped_release release;
                 pool.restore(id, bytes);
             })
        .def("close", [](Pool& p) {
            // The VectorPool object is kept after closing, so that `closed` and `closed_because`
            // still have something to ask.
            if (!p.pool) return;
            py::gil_scoped_release release;
            p.pool->close();
        });
}
