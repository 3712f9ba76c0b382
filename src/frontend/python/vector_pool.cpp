#include "frontend/python/vector_pool.h"

#include "formats/dumps.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {
// Each worker has a slot of this size for its error text; snprintf cuts a longer one to 511
// characters and the ending zero.
constexpr size_t messageBytes = 512;

// Rounds up to a multiple of 64: 1 gives 64, 64 stays 64, 65 gives 128. As the map starts on a
// page, every array in it then meets the 64-byte alignment that HandOver asks for.
size_t aligned(size_t n) { return (n + 63) / 64 * 64; }

bool writeByte(int fd, char c) {
    for (;;) {
        const ssize_t n = write(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// false at end of file or an error.
bool readByte(int fd, char& c) {
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// A hand-over in the shared memory: a sequence number that the sender bumps, and a flag the
// receiver sets before it sleeps in a pipe. The receiver spins a little first: a step comes
// back within a few hundred microseconds, and a wake-up through the pipe costs tens of them
// on a busy machine.
struct alignas(64) HandOver {
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> sleeping{0};
    std::atomic<uint32_t> value{0};
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared between processes");
static_assert(std::atomic<uint8_t>::is_always_lock_free, "shared between processes");

// Longer than a step of a few frames takes, even on a loaded machine: a waiter that spins
// through it never pays for a wake-up. On a machine without a core to spare, only as long
// as the other side's quick turn-around (the caller's between two steps) takes.
constexpr auto spinTime = std::chrono::microseconds(1000);
constexpr auto loadedSpinTime = std::chrono::microseconds(100);

// Spinning pays only while every worker and the caller have a core each: with one process
// more than cores, a spinning waiter takes the core of a worker still stepping, and the
// whole vector waits for that one. Past that, a wait spins only through the short turn-around.
bool spinFits(int workers) {
    // Counts the cores this process may run on, not those of the machine. 4 workers need 5 cores
    // to spin; if the call fails, the count of 1 rules spinning out.
    cpu_set_t set;
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return workers + 1 <= cores;
}

// A spinning waiter's pause; now and then it offers its core to anything else runnable, so
// that on a machine busier than it looked a step under way is not held up by the waiter.
void cpuPause(int i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (i % 64 == 63) sched_yield();
}

void handOver(HandOver& h, uint32_t value, int pipe) {
    // Stored before the sequence is bumped: a receiver that sees the new sequence also sees this
    // value and whatever the sender wrote to the shared arrays before.
    h.value.store(value, std::memory_order_relaxed);
    h.sequence.fetch_add(1);
    // Taking the flag down in the same operation sends one byte for each sleep announced, and
    // costs no system call while the receiver is spinning.
    if (h.sleeping.exchange(0) != 0) writeByte(pipe, 1);
}

// The worker's wait for work: until the sequence differs from `seen`; false when the
// caller's end of the pipe is gone.
bool awaitHandOver(HandOver& h, uint32_t seen, int pipe, bool spin) {
    const auto until = std::chrono::steady_clock::now() + (spin ? spinTime : loadedSpinTime);
    for (int i = 0; h.sequence.load() == seen; ++i) {
        cpuPause(i);
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
            // A byte from an earlier wake that raced with the spin is harmless: look again.
            for (;;) {
                h.sleeping.store(1);
                if (h.sequence.load() != seen) break;
                char c;
                if (!readByte(pipe, c)) return false;
                if (h.sequence.load() != seen) break;
            }
            break;
        }
    }
    return true;
}
}  // namespace

struct VectorPool::Shared {
    HandOver reply;  // bumped by a worker for every game it finishes
    alignas(64) std::atomic<uint32_t> head{0};  // finished games put in the ring
    std::atomic<uint8_t> spin{0};  // whether the waits spin before they sleep, as the caller last judged
};

struct alignas(64) VectorPool::Slot {
    HandOver command;  // a worker's, in the slot of its first game
    FrameInput input;
    uint64_t seed = 0;
    uint8_t hasSeed = 0;
    char op = 0;  // 's' step, 'r' reset, 'c' save, 'l' restore
    std::atomic<uint8_t> queued{0};
    std::atomic<uint32_t> finished{0};  // the ring: id + 1 of a finished game, 0 for none
};

struct VectorPool::Result {
    double reward;
    uint64_t episodeSeed;
    int64_t episodeFrames;
    int32_t noops;
    uint8_t terminated, truncated, crashed, failed;
    uint8_t refused;  // 1: at the wrong moment (std::logic_error), 2: bad input (std::invalid_argument)
};

namespace {
// A save state in a worker's transfer slot: its length, then its bytes.
struct Transfer {
    uint64_t length;
    uint8_t bytes[1];
};
}  // namespace

VectorPool::VectorPool(int sessions, int workers, int batch, const SessionOptions& options)
    : sessions_(sessions), batch_(batch), options_(options) {
    if (sessions < 1)
        throw std::invalid_argument("num_envs must be a whole number of at least 1, got " + std::to_string(sessions));
    if (workers < 1) throw std::invalid_argument("workers must be a whole number of at least 1, got " + std::to_string(workers));
    if (batch < 1 || batch > sessions)
        throw std::invalid_argument("batch_size must be a whole number from 1 to num_envs (" + std::to_string(sessions) +
                                    "), got " + std::to_string(batch));
    checkOptions(options);
    keepStartingState();  // here, not in a worker, which inherits whatever game ran before
    workers = std::min(workers, sessions);
    spinFits_ = spinFits(workers);
    {
        const GameSession probe(options);
        for (const ObservationBuffer& b : probe.observations()) observationBytes_ += b.data.size();
    }
    transferBytes_ = SaveState::worldBytes() + SaveState::playBytes() + observationBytes_ + (size_t{16} << 20);
    const size_t n = static_cast<size_t>(sessions), fields = featureNames().size(), values = stateNumberValues();
    const size_t sizes[7] = {sizeof(Shared),
                             n * sizeof(Slot),
                             n * observationBytes_,
                             n * sizeof(Result),
                             n * fields * sizeof(double),
                             n * values * sizeof(double),
                             static_cast<size_t>(workers) * messageBytes};
    size_t offsets[8];
    size_t at = 0;
    for (int i = 0; i < 7; ++i) {
        offsets[i] = at;
        at += aligned(sizes[i]);
    }
    offsets[7] = at;
    at += aligned(transferBytes_ + sizeof(uint64_t)) * static_cast<size_t>(workers);
    sharedBytes_ = at;
    shared_ = mmap(nullptr, sharedBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared_ == MAP_FAILED) {
        shared_ = nullptr;
        throw std::runtime_error(std::string("cannot map shared memory: ") + std::strerror(errno));
    }
    auto* base = static_cast<uint8_t*>(shared_);
    control_ = new (base + offsets[0]) Shared{};
    slots_ = reinterpret_cast<Slot*>(base + offsets[1]);
    for (size_t i = 0; i < n; ++i) new (&slots_[i]) Slot{};
    observations_ = base + offsets[2];
    results_ = reinterpret_cast<Result*>(base + offsets[3]);
    features_ = reinterpret_cast<double*>(base + offsets[4]);
    variables_ = reinterpret_cast<double*>(base + offsets[5]);
    messages_ = reinterpret_cast<char*>(base + offsets[6]);
    transfers_ = base + offsets[7];
    busy_.assign(n, 0);
    woken_.assign(static_cast<size_t>(workers), 0);

    for (int w = 0; w < workers; ++w) {
        Worker worker;
        worker.first = sessions * w / workers;
        worker.count = sessions * (w + 1) / workers - worker.first;
        int commands[2], replies[2];
        if (pipe2(commands, O_CLOEXEC) != 0) {
            shutDown();
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        }
        if (pipe2(replies, O_CLOEXEC) != 0) {
            ::close(commands[0]), ::close(commands[1]);
            shutDown();
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        }
        const pid_t pid = fork();
        if (pid < 0) {
            ::close(commands[0]), ::close(commands[1]), ::close(replies[0]), ::close(replies[1]);
            shutDown();
            throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
        }
        if (pid == 0) {
            // The worker keeps its own two ends, and none of the other workers'.
            for (const Worker& other : workers_) ::close(other.commands), ::close(other.replies);
            ::close(commands[1]);
            ::close(replies[0]);
            worker.commands = commands[0];
            worker.replies = replies[1];
            worker.pid = 0;
            workers_.assign(static_cast<size_t>(w), Worker{});
            workers_.push_back(worker);
            serve(w);
        }
        ::close(commands[0]);
        ::close(replies[1]);
        worker.pid = pid;
        worker.commands = commands[1];
        worker.replies = replies[0];
        workers_.push_back(worker);
    }
    judgeSpinning(true);
}

VectorPool::~VectorPool() { close(); }

int VectorPool::workerOf(int id) const {
    for (size_t w = 0; w < workers_.size(); ++w)
        if (id < workers_[w].first + workers_[w].count) return static_cast<int>(w);
    return static_cast<int>(workers_.size()) - 1;
}

void VectorPool::serve(int w) {
    // Nothing of the caller's runs here: no interpreter, no exit handlers, only the games.
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);  // a caller gone mid-step: the reply fails, and the worker leaves
    const Worker& me = workers_[static_cast<size_t>(w)];
    char* message = messages_ + static_cast<size_t>(w) * messageBytes;
    auto* transfer = reinterpret_cast<Transfer*>(transfers_ + aligned(transferBytes_ + sizeof(uint64_t)) * static_cast<size_t>(w));
    HandOver& command = slots_[me.first].command;
    std::vector<std::unique_ptr<GameSession>> games;
    std::string failure;
    try {
        for (int i = 0; i < me.count; ++i) games.push_back(std::make_unique<GameSession>(options_));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    const size_t fields = featureNames().size(), values = stateNumberValues();
    auto publish = [&](int i, GameSession& g) {
        uint8_t* out = observations_ + static_cast<size_t>(i) * observationBytes_;
        for (const ObservationBuffer& b : g.observations()) {
            std::memcpy(out, b.data.data(), b.data.size());
            out += b.data.size();
        }
        std::memcpy(features_ + i * fields, g.features().data(), fields * sizeof(double));
        g.readVariables(variables_ + i * values);
        Result& r = results_[i];
        r.episodeSeed = g.episodeSeed();
        r.episodeFrames = g.episodeFrames();
        r.crashed = g.crashed();
        r.noops = g.noops();
    };
    uint32_t seen = 0;
    while (awaitHandOver(command, seen, me.commands, control_->spin.load(std::memory_order_relaxed) != 0)) {
        seen = command.sequence.load();
        if (command.value.load() == 'q') break;
        for (int k = 0; k < me.count; ++k) {
            const int i = me.first + k;
            Slot& slot = slots_[i];
            if (slot.queued.load(std::memory_order_acquire) == 0) continue;
            slot.queued.store(0, std::memory_order_relaxed);
            Result& r = results_[i];
            r.failed = r.refused = 0;
            try {
                if (!failure.empty()) throw std::runtime_error(failure);
                GameSession& g = *games[static_cast<size_t>(k)];
                const char op = slot.op;
                if (op == 'S') {
                    // A lone game's step: no reset of its own at the end, as an Env's.
                    const StepResult s = g.step(slot.input);
                    r.reward = s.reward;
                    r.terminated = s.terminated;
                    r.truncated = s.truncated;
                } else if (op == 'r' || (op == 's' && g.ended())) {
                    g.reset(op == 'r' && slot.hasSeed ? std::optional<uint64_t>(slot.seed) : std::nullopt);
                    r.reward = 0.0;
                    r.terminated = r.truncated = 0;
                } else if (op == 's') {
                    const StepResult s = g.step(slot.input);
                    r.reward = s.reward;
                    r.terminated = s.terminated;
                    r.truncated = s.truncated;
                } else if (op == 'c') {
                    const std::string bytes = sessionStateBytes(g.clone());
                    if (bytes.size() > transferBytes_) throw std::runtime_error("a saved state too large to hand over");
                    std::memcpy(transfer->bytes, bytes.data(), bytes.size());
                    transfer->length = bytes.size();
                } else if (op == 'g' || op == 'j' || op == 'p' || op == 'b') {
                    std::string bytes;
                    if (op == 'g') bytes = g.recording();
                    else if (op == 'j') bytes = g.stateDump();
                    else if (op == 'p') bytes = g.screenshot();
                    else {
                        const std::vector<uint8_t> rgb = g.rgbPicture();
                        bytes.assign(rgb.begin(), rgb.end());
                    }
                    if (bytes.size() > transferBytes_) throw std::runtime_error("a recording too large to hand over");
                    std::memcpy(transfer->bytes, bytes.data(), bytes.size());
                    transfer->length = bytes.size();
                } else if (op == 'l') {
                    g.restore(sessionStateFromBytes(std::string_view(reinterpret_cast<const char*>(transfer->bytes),
                                                                     transfer->length)));
                    r.reward = 0.0;
                    r.terminated = r.truncated = 0;
                }
                publish(i, g);
            } catch (const std::invalid_argument& e) {
                std::snprintf(message, messageBytes, "%s", e.what());
                r.refused = 2;
            } catch (const std::logic_error& e) {
                std::snprintf(message, messageBytes, "%s", e.what());
                r.refused = 1;
            } catch (const std::exception& e) {
                std::snprintf(message, messageBytes, "%s", e.what());
                r.failed = 1;
            }
            const uint32_t place = control_->head.fetch_add(1) % static_cast<uint32_t>(sessions_);
            slots_[place].finished.store(static_cast<uint32_t>(i) + 1, std::memory_order_release);
            control_->reply.sequence.fetch_add(1);
            if (control_->reply.sleeping.exchange(0) != 0) writeByte(me.replies, 1);
        }
    }
    _exit(0);
}

void VectorPool::require() const {
    if (closed_) throw std::runtime_error(closedBecause_);
}

void VectorPool::hand(int id, char op) {
    Slot& slot = slots_[id];
    slot.op = op;
    busy_[static_cast<size_t>(id)] = 1;
    ++underWay_;
    slot.queued.store(1, std::memory_order_release);
    woken_[static_cast<size_t>(workerOf(id))] = 1;
}

namespace {
// How many threads are runnable on the machine right now, the caller among them (the
// fourth field of /proc/loadavg); -1 where the system does not say.
int runnableNow() {
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    double a, b, c;
    int running = 0, total = 0;
    return std::sscanf(text, "%lf %lf %lf %d/%d", &a, &b, &c, &running, &total) == 5 ? running : -1;
}
}  // namespace

void VectorPool::judgeSpinning(bool now) {
    // The machine's other work: what is runnable now, less the caller and this vector's own
    // workers that can be running (all of them while they spin, else those with a game
    // under way). Spinning pays only while that leaves every worker and the caller a core.
    // The count of this moment, not the load average: that lags by a minute, and while the
    // vector's own workers step it counts them as other work, so a vector that once stopped
    // spinning would never start again.
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - judged_ < std::chrono::milliseconds(500)) return;
    judged_ = at;
    const bool spinning = control_->spin.load() != 0;
    const int workers = std::max<int>(static_cast<int>(workers_.size()), 1);
    const int ours = 1 + (spinning ? workers : std::min(underWay_, workers));
    double others = 0.0;
    if (const int runnable = runnableNow(); runnable >= 0) {
        others = std::max(0, runnable - ours);
    } else {
        double load = 0.0;
        if (getloadavg(&load, 1) != 1) load = 0.0;
        others = std::max(0.0, load - workers - 1);
    }
    cpu_set_t set;
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    const bool spin = spinFits_ && others + workers + 1 <= cores;
    control_->spin.store(spin ? 1 : 0);
    spin_ = spin;
}

void VectorPool::wake() {
    judgeSpinning(false);
    for (size_t w = 0; w < workers_.size(); ++w)
        if (woken_[w]) {
            woken_[w] = 0;
            handOver(slots_[workers_[w].first].command, 's', workers_[w].commands);
        }
}

std::vector<int> VectorPool::await(int count) {
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(count));
    const uint32_t n = static_cast<uint32_t>(sessions_);
    std::vector<pollfd> fds(workers_.size());
    auto until = std::chrono::steady_clock::now() + (spin_ ? spinTime : loadedSpinTime);
    for (int i = 0;; ++i) {
        const uint32_t sequence = control_->reply.sequence.load();
        while (static_cast<int>(ids.size()) < count) {
            std::atomic<uint32_t>& place = slots_[taken_ % n].finished;
            const uint32_t value = place.load(std::memory_order_acquire);
            if (value == 0) break;
            place.store(0, std::memory_order_relaxed);
            ++taken_;
            const int id = static_cast<int>(value) - 1;
            busy_[static_cast<size_t>(id)] = 0;
            --underWay_;
            ids.push_back(id);
            // Each game back starts the spin afresh: the rest are likely close behind.
            until = std::chrono::steady_clock::now() + (spin_ ? spinTime : loadedSpinTime);
        }
        if (static_cast<int>(ids.size()) == count) break;
        cpuPause(i);
        if (i % 64 != 0 || std::chrono::steady_clock::now() <= until) continue;
        control_->reply.sleeping.store(1);
        if (control_->reply.sequence.load() != sequence) continue;
        // Asleep in every worker's pipe at once: a wake comes through one, and a worker that
        // died closes its end, which wakes the wait too.
        for (size_t w = 0; w < workers_.size(); ++w) fds[w] = pollfd{workers_[w].replies, POLLIN, 0};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            fail(std::string("the vector of games is closed: waiting for the workers failed: ") + std::strerror(errno));
        }
        for (size_t w = 0; w < workers_.size(); ++w) {
            if (fds[w].revents & POLLIN) {
                char c;
                if (readByte(workers_[w].replies, c)) continue;
            }
            if (fds[w].revents & (POLLIN | POLLHUP | POLLERR)) {
                int status = 0;
                std::string how;
                if (waitpid(workers_[w].pid, &status, 0) == workers_[w].pid) {
                    workers_[w].pid = -1;
                    if (WIFSIGNALED(status)) how = " (signal " + std::to_string(WTERMSIG(status)) + ")";
                    else if (WIFEXITED(status)) how = " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
                }
                fail("the vector of games is closed: worker " + std::to_string(w) + " has died" + how);
            }
        }
    }
    for (const int id : ids)
        if (results_[id].failed) {
            const int w = workerOf(id);
            const char* message = messages_ + static_cast<size_t>(w) * messageBytes;
            fail("the vector of games is closed: game " + std::to_string(id) + " failed: " +
                 std::string(message, strnlen(message, messageBytes)));
        }
    // A request the game refused (the wrong moment, a state it cannot take) leaves the vector
    // as it was: it is the caller's to mend.
    for (const int id : ids)
        if (results_[id].refused) {
            const char* message = messages_ + static_cast<size_t>(workerOf(id)) * messageBytes;
            const std::string what(message, strnlen(message, messageBytes));
            if (results_[id].refused == 2) throw std::invalid_argument(what);
            throw std::logic_error(what);
        }
    return ids;
}

void VectorPool::copyOut(const std::vector<int>& ids, const Out& out, bool byId) const {
    const size_t fields = featureNames().size(), values = stateNumberValues();
    for (size_t k = 0; k < ids.size(); ++k) {
        const int i = ids[k];
        const size_t row = byId ? static_cast<size_t>(i) : k;
        const Result& r = results_[i];
        if (out.ids) out.ids[row] = i;
        if (out.observations)
            std::memcpy(out.observations + row * observationBytes_, observations_ + static_cast<size_t>(i) * observationBytes_,
                        observationBytes_);
        if (out.rewards) out.rewards[row] = r.reward;
        if (out.features) std::memcpy(out.features + row * fields, features_ + i * fields, fields * sizeof(double));
        if (out.variables) std::memcpy(out.variables + row * values, variables_ + i * values, values * sizeof(double));
        if (out.terminated) out.terminated[row] = r.terminated != 0;
        if (out.truncated) out.truncated[row] = r.truncated != 0;
        if (out.crashed) out.crashed[row] = r.crashed != 0;
        if (out.seeds) out.seeds[row] = r.episodeSeed;
        if (out.frames) out.frames[row] = r.episodeFrames;
        if (out.noops) out.noops[row] = r.noops;
    }
}

void VectorPool::fail(const std::string& message) {
    shutDown();
    closedBecause_ = message;
    throw std::runtime_error(message);
}

void VectorPool::send(const std::vector<FrameInput>& inputs, const std::vector<int>& ids, bool strict) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    require();
    if (inputs.size() != ids.size())
        throw std::invalid_argument("actions must be one for each of env_ids (" + std::to_string(ids.size()) + "), got " +
                                    std::to_string(inputs.size()));
    for (const int id : ids) {
        if (id < 0 || id >= sessions_)
            throw std::invalid_argument("env_ids must lie in 0.." + std::to_string(sessions_ - 1) + ", got " + std::to_string(id));
        if (busy_[static_cast<size_t>(id)])
            throw std::logic_error("game " + std::to_string(id) + " is still under way: recv it first");
    }
    for (size_t k = 0; k < ids.size(); ++k)
        for (size_t j = 0; j < k; ++j)
            if (ids[j] == ids[k]) throw std::invalid_argument("env_ids must name each game once, got " + std::to_string(ids[k]) + " twice");
    for (size_t k = 0; k < ids.size(); ++k) {
        slots_[ids[k]].input = inputs[k];
        hand(ids[k], strict ? 'S' : 's');
    }
    wake();
}

void VectorPool::sendReset(const std::vector<std::optional<uint64_t>>& seeds, const std::vector<int>& ids) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    require();
    for (const auto& s : seeds)
        if (s && *s > GameSession::maxSeed)
            throw std::invalid_argument("seed must be a whole number from 0 to 2**53 - 1, got " + std::to_string(*s));
    for (const int id : ids)
        if (busy_[static_cast<size_t>(id)])
            throw std::logic_error("game " + std::to_string(id) + " is still under way: recv it first");
    for (size_t k = 0; k < ids.size(); ++k) {
        Slot& slot = slots_[ids[k]];
        slot.hasSeed = seeds[k].has_value();
        slot.seed = seeds[k].value_or(0);
        hand(ids[k], 'r');
    }
    wake();
}

int VectorPool::recv(const Out& out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    require();
    if (underWay_ < batch_)
        throw std::logic_error("recv waits for " + std::to_string(batch_) + " games (batch_size), but " +
                               std::to_string(underWay_) + " are under way: send first");
    const std::vector<int> ids = await(batch_);
    // The whole vector comes back in id order, as a lock-step vector's does.
    copyOut(ids, out, batch_ == sessions_);
    return static_cast<int>(ids.size());
}

void VectorPool::reset(const std::vector<std::optional<uint64_t>>& seeds, const Out& out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    require();
    if (static_cast<int>(seeds.size()) != sessions_)
        throw std::invalid_argument("seed must give " + std::to_string(sessions_) + " seeds, got " +
                                    std::to_string(seeds.size()));
    // Games still under way finish first; their results give way to the reset's.
    if (underWay_ > 0) await(underWay_);
    std::vector<int> all(static_cast<size_t>(sessions_));
    for (int i = 0; i < sessions_; ++i) all[static_cast<size_t>(i)] = i;
    sendReset(seeds, all);
    copyOut(await(sessions_), out, true);
}

std::string VectorPool::save(int id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    require();
    if (id < 0 || id >= sessions_)
        throw std::invalid_argument("env_id must lie in 0.." + std::to_string(sessions_ - 1) + ", got " + std::to_string(id));
    if (underWay_ > 0) throw std::logic_error("clone_state needs every game back: recv first");
    hand(id, 'c');
    wake();
    await(1);
    const auto* transfer = reinterpret_cast<const Transfer*>(
        transfers_ + aligned(transferBytes_ + sizeof(uint64_t)) * static_cast<size_t>(workerOf(id)));
    return std::string(reinterpret_cast<const char*>(transfer->bytes), transfer->length);
}

std::string VectorPool::fetch(int id, char what) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    require();
    if (underWay_ > 0) throw std::logic_error("the game is under way: recv first");
    hand(id, what);
    wake();
    await(1);
    const auto* transfer = reinterpret_cast<const Transfer*>(
        transfers_ + aligned(transferBytes_ + sizeof(uint64_t)) * static_cast<size_t>(workerOf(id)));
    return std::string(reinterpret_cast<const char*>(transfer->bytes), transfer->length);
}

void VectorPool::restore(int id, const std::string& bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    require();
    if (id < 0 || id >= sessions_)
        throw std::invalid_argument("env_id must lie in 0.." + std::to_string(sessions_ - 1) + ", got " + std::to_string(id));
    if (underWay_ > 0) throw std::logic_error("restore_state needs every game back: recv first");
    if (bytes.size() > transferBytes_) throw std::invalid_argument("state is too large for this vector's games");
    auto* transfer = reinterpret_cast<Transfer*>(transfers_ + aligned(transferBytes_ + sizeof(uint64_t)) *
                                                                  static_cast<size_t>(workerOf(id)));
    std::memcpy(transfer->bytes, bytes.data(), bytes.size());
    transfer->length = bytes.size();
    hand(id, 'l');
    wake();
    await(1);
}

void VectorPool::close() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (closed_) return;
    shutDown();
    closedBecause_ = "the vector of games is closed: close() was called";
}

void VectorPool::shutDown() {
    closed_ = true;
    for (size_t w = 0; w < workers_.size(); ++w) {
        Worker& worker = workers_[w];
        if (shared_ && worker.commands >= 0) handOver(slots_[worker.first].command, 'q', worker.commands);
        if (worker.commands >= 0) ::close(worker.commands);
        if (worker.replies >= 0) ::close(worker.replies);
        worker.commands = worker.replies = -1;
    }
    for (Worker& worker : workers_)
        if (worker.pid > 0) {
            int status;
            while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
            }
            worker.pid = -1;
        }
    workers_.clear();
    if (shared_) munmap(shared_, sharedBytes_);
    shared_ = nullptr;
}
