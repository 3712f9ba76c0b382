// The binding: sessions and the vector pool as Python objects, observations as numpy
// arrays the C++ side fills. The spaces and the standard interface are in the Python
// package around it (caveflyer/__init__.py).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "frontend/python/game_session.h"
#include "frontend/python/observation.h"
#include "frontend/python/vector_pool.h"

namespace py = pybind11;

namespace {

// The match is exact, so "RGB" is refused. pybind11 turns invalid_argument into a Python
// ValueError.
ObservationKind observationKind(const std::string& name) {
    if (name == "indices") return ObservationKind::indices;
    if (name == "rgb") return ObservationKind::rgb;
    if (name == "grey") return ObservationKind::grey;
    throw std::invalid_argument("observation must be \"indices\", \"rgb\" or \"grey\", got \"" + name + "\"");
}

SessionOptions sessionOptions(const std::string& observation, bool cockpit, int frameSkip, double sticky,
                              int64_t maxFrames, bool continuous, bool keys) {
    SessionOptions o;
    o.observation = observationKind(observation);
    o.cockpit = cockpit;
    o.frameSkip = frameSkip;
    o.stickyActions = sticky;
    o.maxFrames = maxFrames;
    o.continuous = continuous;
    o.keys = keys;
    // Both Game and Pool get their options through here, so the check runs before either is built.
    checkOptions(o);
    return o;
}

std::optional<uint64_t> seedFrom(const py::object& seed) {
    if (seed.is_none()) return std::nullopt;
    // PyNumber_Index takes whatever has __index__, such as a numpy integer, but not a float like
    // 3.0. A bool has __index__ too and is ruled out first, or True would count as seed 1.
    PyObject* index = py::isinstance<py::bool_>(seed) ? nullptr : PyNumber_Index(seed.ptr());
    if (!index) {
        // The failed conversion leaves a Python error set; it has to go before the C++ exception
        // is turned into one of its own.
        PyErr_Clear();
        throw std::invalid_argument("seed must be a whole number or None");
    }
    // PyNumber_Index returns a new reference. Stealing it makes value the owner, so it is released
    // on the throw below as well.
    const py::int_ value = py::reinterpret_steal<py::int_>(index);
    // Compared as Python integers, so that a number beyond 64 bits, such as 2**70, gets this
    // message instead of failing in the cast below.
    if (value < py::int_(0) || value > py::int_(GameSession::maxSeed))
        throw std::invalid_argument("seed must be a whole number from 0 to 2**53 - 1, got " +
                                    py::str(static_cast<py::object>(value)).cast<std::string>());
    return value.cast<uint64_t>();
}

// One action: a whole number (discrete) or a row of floats (continuous).
FrameInput inputFrom(const py::handle& action, const SessionOptions& o) {
    if (!o.continuous) {
        // ensure gives an empty handle instead of throwing when the object cannot become an array,
        // hence the test of a itself.
        py::array a = py::array::ensure(action);
        // Only a zero-dimensional signed or unsigned integer passes: 3 and a numpy integer do,
        // while 3.0 (kind 'f'), True (kind 'b') and [3] (one dimension) do not.
        if (!a || a.ndim() != 0 || !(a.dtype().kind() == 'i' || a.dtype().kind() == 'u'))
            throw std::invalid_argument("action must be one whole number for the discrete actions");
        return discreteInput(a.cast<int64_t>(), o.keys);
    }
    // Converts to a contiguous row of doubles, copying where needed, so that data() can be read
    // straight through. A list of whole numbers is accepted too.
    auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(action);
    if (!a || a.ndim() != 1)
        throw std::invalid_argument("action must be a row of " + std::to_string(continuousActionSize(o.keys)) +
                                    " numbers for the continuous actions");
    // The length goes along with the pointer, because only the number of dimensions has been
    // checked here.
    return continuousInput(a.data(), static_cast<int>(a.shape(0)), o.keys);
}

// Turns a whole batch into inputs before anything is sent: one bad action throws here and no game
// moves. For 4 games the discrete actions have shape (4,), the continuous ones one row for each
// game.
std::vector<FrameInput> inputsFrom(const py::handle& actions, int n, const SessionOptions& o) {
    py::array all = py::array::ensure(actions);
    if (!all) throw std::invalid_argument("actions must be an array");
    const int expected = o.continuous ? 2 : 1;
    // The row width is not compared here; each row's length goes to continuousInput through
    // inputFrom.
    if (all.ndim() != expected || all.shape(0) != n)
        throw std::invalid_argument("actions must have shape (" + std::to_string(n) +
                                    (o.continuous ? ", " + std::to_string(continuousActionSize(o.keys)) : ",") +
                                    ")");
    std::vector<FrameInput> inputs;
    inputs.reserve(static_cast<size_t>(n));
    // Indexing goes through Python, so a flat array yields a numpy scalar and a two-dimensional
    // one a row, which are the two forms inputFrom takes.
    for (int i = 0; i < n; ++i) inputs.push_back(inputFrom(all[py::int_(i)], o));
    return inputs;
}

// Copies into an array that owns its memory, so a later step cannot change an observation already
// handed out. The byte count comes from the shape alone: data must hold the product of its sizes.
py::array_t<uint8_t> arrayOf(const std::vector<size_t>& shape, const uint8_t* data) {
    py::array_t<uint8_t> out(std::vector<py::ssize_t>(shape.begin(), shape.end()));
    std::memcpy(out.mutable_data(), data, static_cast<size_t>(out.size()));
    return out;
}

// Copies as well; values must point to one double for each entry of stateFields().
py::array_t<double> stateArray(const double* values) {
    py::array_t<double> out(static_cast<py::ssize_t>(stateFields().size()));
    std::memcpy(out.mutable_data(), values, stateFields().size() * sizeof(double));
    return out;
}

// A session the Python side can close: afterwards every call raises.
class Game {
public:
    explicit Game(const SessionOptions& o) : session_(std::make_unique<GameSession>(o)) {}
    // The methods and bindings that use the game come through here, which is what makes them raise
    // after close. The logic_error reaches Python as a RuntimeError.
    GameSession& session() {
        if (!session_) throw std::logic_error("the game is closed");
        return *session_;
    }
    // Closing twice does no harm: resetting an empty pointer does nothing.
    void close() { session_.reset(); }
    bool closed() const { return !session_; }

    py::tuple reset(const py::object& seed) {
        GameSession& s = session();
        // The seed is converted first, so a bad one throws and leaves the current episode as it
        // was.
        s.reset(seedFrom(seed));
        return py::make_tuple(observation(), stateArray(s.stateVector().data()));
    }
    py::tuple step(const py::handle& action) {
        GameSession& s = session();
        // Converted before the step, so a refused action does not advance the game.
        const FrameInput input = inputFrom(action, s.options());
        const StepResult r = s.step(input);
        return py::make_tuple(observation(), r.reward, r.terminated, r.truncated,
                              stateArray(s.stateVector().data()));
    }
    py::array_t<uint8_t> observation() {
        GameSession& s = session();
        return arrayOf(s.observationShape(), s.observation());
    }

private:
    std::unique_ptr<GameSession> session_;
};

}  // namespace

PYBIND11_MODULE(_caveflyer, m) {
    m.doc() = "The game's sessions for agents (use the caveflyer package, not this module)";
    // Runs at import, and so before Python can make a Game or a Pool.
    keepStartingState();
    m.attr("state_fields") = stateFields();
    m.attr("mission_bonus") = missionBonus;
    m.attr("max_seed") = GameSession::maxSeed;
    m.def("discrete_action_count", &discreteActionCount, py::arg("keys"));
    m.def("continuous_action_size", &continuousActionSize, py::arg("keys"));
    m.def("state_bytes", [] { return py::make_tuple(SaveState::worldBytes(), SaveState::playBytes()); });
    m.def("discrete_input", [](int64_t action, bool keys) {
        const FrameInput in = discreteInput(action, keys);
        return py::make_tuple(in.x, in.y, in.buttons, in.keys);
    });
    m.def("observation_shape", [](const std::string& kind, bool cockpit) {
        return observationShape(observationKind(kind), cockpit);
    });

    py::class_<SessionState>(m, "State", "A saved game: pass it to restore_state")
        .def_property_readonly("nbytes", &SessionState::bytes)
        .def_property_readonly("frame", [](const SessionState& s) { return stateFrame(s.game); });

    py::class_<Game>(m, "Game")
        .def(py::init([](const std::string& observation, bool cockpit, int frameSkip, double sticky,
                         int64_t maxFrames, bool continuous, bool keys) {
                 // Returned by value, which works because Game can be moved: the session's
                 // ownership passes to the object Python holds.
                 return Game(sessionOptions(observation, cockpit, frameSkip, sticky, maxFrames, continuous, keys));
             }),
             py::arg("observation"), py::arg("cockpit"), py::arg("frame_skip"), py::arg("sticky_actions"),
             py::arg("max_frames"), py::arg("continuous"), py::arg("keys"))
        .def("reset", &Game::reset, py::arg("seed") = py::none())
        .def("step", &Game::step)
        .def("observation", &Game::observation)
        .def("close", &Game::close)
        .def_property_readonly("closed", &Game::closed)
        .def("recording", [](Game& g) { return g.session().recording(); })
        .def("state_json", [](Game& g) { return g.session().stateDump(); })
        .def("screenshot", [](Game& g) { return py::bytes(g.session().screenshot()); })
        .def("rgb", [](Game& g) {
            // The local vector keeps the pixels alive until arrayOf has copied them; the fixed
            // shape reads 200 * 320 * 3 = 192,000 bytes from it.
            const std::vector<uint8_t> rgb = g.session().rgbPicture();
            return arrayOf({200, 320, 3}, rgb.data());
        })
        .def("clone", [](Game& g) { return g.session().clone(); })
        .def("restore", [](Game& g, const SessionState& s) { g.session().restore(s); })
        .def_property_readonly("episode_seed", [](Game& g) { return g.session().episodeSeed(); })
        .def_property_readonly("episode_frames", [](Game& g) { return g.session().episodeFrames(); })
        .def_property_readonly("crashed", [](Game& g) { return g.session().crashed(); })
        .def_property_readonly("state", [](Game& g) { return stateArray(g.session().stateVector().data()); });

    py::class_<VectorPool>(m, "Pool")
        .def(py::init([](int n, int workers, const std::string& observation, bool cockpit, int frameSkip,
                         double sticky, int64_t maxFrames, bool continuous, bool keys) {
                 // The options are built and checked before the constructor runs, so bad ones
                 // raise before a worker process is started.
                 return std::make_unique<VectorPool>(
                     n, workers, sessionOptions(observation, cockpit, frameSkip, sticky, maxFrames, continuous, keys));
             }),
             py::arg("n"), py::arg("workers"), py::arg("observation"), py::arg("cockpit"), py::arg("frame_skip"),
             py::arg("sticky_actions"), py::arg("max_frames"), py::arg("continuous"), py::arg("keys"))
        .def_property_readonly("workers", &VectorPool::workers)
        .def_property_readonly("closed", &VectorPool::closed)
        .def("reset",
             [](VectorPool& p, const std::vector<py::object>& seeds) {
                 std::vector<std::optional<uint64_t>> s;
                 // Has to happen while the interpreter lock is still held, since seedFrom works on
                 // Python objects. From the release on, only the plain C++ vector s is used.
                 for (const py::object& seed : seeds) s.push_back(seedFrom(seed));
                 py::gil_scoped_release release;
                 p.reset(s);
             })
        .def("send",
             [](VectorPool& p, const py::handle& actions) { p.send(inputsFrom(actions, p.size(), p.options())); })
        .def("recv",
             [](VectorPool& p) {
                 // Other Python threads can run while this one waits for the workers. The lock is
                 // taken again when release goes out of scope, also when recv throws.
                 py::gil_scoped_release release;
                 p.recv();
             })
        .def("results",
             [](VectorPool& p, const std::vector<size_t>& shape) {
                 // shape is that of one game's observation, and the number of games goes in front:
                 // 8 games of (84, 84) give (8, 84, 84), or 56,448 bytes. A shape larger than what
                 // the pool stores for each game would make arrayOf read past the observations.
                 std::vector<size_t> all = {static_cast<size_t>(p.size())};
                 all.insert(all.end(), shape.begin(), shape.end());
                 const auto n = static_cast<py::ssize_t>(p.size());
                 py::array_t<double> rewards(n), states({n, static_cast<py::ssize_t>(stateFields().size())});
                 py::array_t<bool> terminated(n), truncated(n);
                 py::array_t<uint64_t> seeds(n);
                 // The results are copied out because the pool's arrays are overwritten by the
                 // next step. This relies on recv having returned: while a step is under way the
                 // workers are still writing them.
                 std::memcpy(rewards.mutable_data(), p.rewards(), static_cast<size_t>(n) * sizeof(double));
                 std::memcpy(states.mutable_data(), p.states(), static_cast<size_t>(states.size()) * sizeof(double));
                 for (py::ssize_t i = 0; i < n; ++i) {
                     // The pool keeps its flags as bytes; the comparison makes them proper bools
                     // for numpy.
                     terminated.mutable_data()[i] = p.terminated()[i] != 0;
                     truncated.mutable_data()[i] = p.truncated()[i] != 0;
                     seeds.mutable_data()[i] = p.episodeSeeds()[i];
                 }
                 return py::make_tuple(arrayOf(all, p.observations()), rewards, terminated, truncated, states, seeds);
             })
        .def("close", &VectorPool::close);
}
