/*
 * Runs many games in forked worker processes that share one memory map with the caller. The
 * constructor lays out the map and gives each worker a run of consecutive games; serve then waits
 * for a command, resets or steps those games and writes the results straight into the shared
 * arrays. The caller alternates send and recv, or calls reset, which does both, and waiting_ keeps
 * a second command from starting before the first is answered. A failure found by recv closes the
 * whole pool.
 */
#include "frontend/python/vector_pool.h"

#include "frontend/python/observation.h"

#include <sched.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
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
// A hand-over between the caller and a worker, one each way, in the shared memory: a
// sequence number that the sender bumps, and a flag the receiver sets before it sleeps in
// its pipe. The receiver spins a little first: a step comes back within a few hundred
// microseconds, and a wake-up through the pipe costs tens of them on a busy machine.
struct alignas(64) HandOver {
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> sleeping{0};
    std::atomic<uint32_t> value{0};
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared between processes");

constexpr auto spinTime = std::chrono::microseconds(300);

// Spinning pays only while every worker and the caller have a core each: with one process
// more than cores, a spinning waiter takes the core of a worker still stepping, and the
// whole vector waits for that one.
bool spinFits(int workers) {
    // Counts the cores this process may run on, not those of the machine. 4 workers need 5 cores
    // to spin; if the call fails, the count of 1 rules spinning out.
    cpu_set_t set;
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return workers + 1 <= cores;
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

// Waits until the sequence differs from `seen`; false when the pipe's other end is gone.
bool awaitHandOver(HandOver& h, uint32_t seen, int pipe, bool spin) {
    const auto until = std::chrono::steady_clock::now() + (spin ? spinTime : std::chrono::microseconds(0));
    for (int i = 0; h.sequence.load() == seen; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        // The clock is read on every 64th round only, the first included, so without spinning the
        // wait goes to the pipe almost at once.
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
            // A byte from an earlier wake that raced with the spin is harmless: look again.
            for (;;) {
                // The flag must go up before the sequence is looked at again. If the sender bumps
                // first, the load below sees it; if it bumps later, its exchange finds the flag
                // and writes a byte. In the other order a hand-over could fall between the two and
                // the read would sleep on.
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

struct VectorPool::Channel {
    HandOver command, reply;
};

VectorPool::VectorPool(int sessions, int workers, const SessionOptions& options)
    : sessions_(sessions), options_(options) {
    if (sessions < 1) throw std::invalid_argument("a vector needs at least one game, got " + std::to_string(sessions));
    if (workers < 1) throw std::invalid_argument("workers must be at least 1");
    checkOptions(options);
    keepStartingState();  // here, not in a worker, which inherits whatever game ran before
    // With no more workers than games, each worker gets at least one.
    workers = std::min(workers, sessions);
    spin_ = spinFits(workers);
    observationBytes_ = observationSize(options.observation, options.cockpit);
    const size_t n = static_cast<size_t>(sessions), fields = stateFields().size();
    size_t offsets[11];
    size_t at = 0;
    const size_t sizes[11] = {n * sizeof(FrameInput), n * sizeof(uint64_t), n, n * observationBytes_,
                              n * sizeof(double), n, n, n * fields * sizeof(double), n * sizeof(uint64_t),
                              static_cast<size_t>(workers) * messageBytes,
                              static_cast<size_t>(workers) * sizeof(Channel)};
    // Places the arrays one after another, each from a 64-byte boundary: for 3 games the flags at
    // offsets[2] need 3 bytes and take 64. The order of sizes must match the pointers set below.
    for (int i = 0; i < 11; ++i) {
        offsets[i] = at;
        at += aligned(sizes[i]);
    }
    sharedBytes_ = at;
    // Mapped shared and before the forks, so the caller and the workers see the same pages at the
    // same address.
    shared_ = mmap(nullptr, sharedBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared_ == MAP_FAILED) throw std::runtime_error(std::string("cannot map shared memory: ") + std::strerror(errno));
    auto* base = static_cast<uint8_t*>(shared_);
    inputs_ = reinterpret_cast<FrameInput*>(base + offsets[0]);
    seeds_ = reinterpret_cast<uint64_t*>(base + offsets[1]);
    hasSeed_ = base + offsets[2];
    observations_ = base + offsets[3];
    rewards_ = reinterpret_cast<double*>(base + offsets[4]);
    terminated_ = base + offsets[5];
    truncated_ = base + offsets[6];
    states_ = reinterpret_cast<double*>(base + offsets[7]);
    episodeSeeds_ = reinterpret_cast<uint64_t*>(base + offsets[8]);
    messages_ = reinterpret_cast<char*>(base + offsets[9]);
    channels_ = reinterpret_cast<Channel*>(base + offsets[10]);
    // Built before the first fork, so that both sides count from sequence 0.
    for (int w = 0; w < workers; ++w) new (&channels_[w]) Channel{};
    for (int i = 0; i < sessions; ++i) new (&inputs_[i]) FrameInput{};

    for (int w = 0; w < workers; ++w) {
        Worker worker;
        // Spreads the remainder: 10 games over 4 workers start at 0, 2, 5 and 7, with counts 2, 3,
        // 2 and 3.
        worker.first = sessions * w / workers;
        worker.count = sessions * (w + 1) / workers - worker.first;
        int commands[2], replies[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
            close();
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        }
        const pid_t pid = fork();
        if (pid < 0) {
            ::close(commands[0]), ::close(commands[1]), ::close(replies[0]), ::close(replies[1]);
            close();
            throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
        }
        if (pid == 0) {
            // The worker keeps its own two ends, and none of the other workers'.
            for (const Worker& other : workers_) ::close(other.commands), ::close(other.replies);
            ::close(commands[1]);
            ::close(replies[0]);
            // In the worker these are the opposite ends to the caller's: it reads commands and
            // writes replies.
            worker.commands = commands[0];
            worker.replies = replies[1];
            worker.pid = 0;
            workers_.clear();
            // Changes only the child's copy of the pointer, so serve can write to messages_ as its
            // own slot.
            messages_ += static_cast<size_t>(w) * messageBytes;
            // Does not come back: serve ends in _exit, so the child never goes on with this loop.
            serve(worker, channels_[w]);
        }
        ::close(commands[0]);
        ::close(replies[1]);
        worker.pid = pid;
        worker.commands = commands[1];
        worker.replies = replies[0];
        workers_.push_back(worker);
    }
}

VectorPool::~VectorPool() { close(); }

void VectorPool::serve(const Worker& me, Channel& channel) {
    // Nothing of the caller's runs here: no interpreter, no exit handlers, only the games.
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);  // a caller gone mid-step: the reply fails, and the worker leaves
    std::vector<std::unique_ptr<GameSession>> games;
    int status = 0;
    try {
        for (int i = 0; i < me.count; ++i) games.push_back(std::make_unique<GameSession>(options_));
    } catch (const std::exception& e) {
        // Kept until a command comes: a game that cannot be made shows up in the caller's first
        // recv or reset, not in the constructor.
        std::snprintf(messages_, messageBytes, "%s", e.what());
        status = 1;
    }
    const size_t fields = stateFields().size();
    auto publish = [&](int i, GameSession& g) {
        std::memcpy(observations_ + i * observationBytes_, g.observation(), observationBytes_);
        std::memcpy(states_ + i * fields, g.stateVector().data(), fields * sizeof(double));
        episodeSeeds_[i] = g.episodeSeed();
    };
    uint32_t seen = 0;
    // The sequence rises by one for each command, and seen follows it. The loop also ends when the
    // caller's end of the pipe is gone.
    while (awaitHandOver(channel.command, seen, me.commands, spin_)) {
        ++seen;
        const char c = static_cast<char>(channel.command.value.load());
        if (c == 'q') break;
        char reply = 0;
        if (status != 0) reply = 1;
        else
            try {
                for (int k = 0; k < me.count; ++k) {
                    // i is the game's place in the whole pool and indexes the shared arrays; k is
                    // its place among this worker's own games.
                    const int i = me.first + k;
                    GameSession& g = *games[static_cast<size_t>(k)];
                    // A game that ended on the last step is reset instead of stepped: its input is
                    // ignored, the reward is 0 and the observation is the new episode's first.
                    if (c == 'r' || g.ended()) {
                        g.reset(c == 'r' && hasSeed_[i] ? std::optional<uint64_t>(seeds_[i]) : std::nullopt);
                        rewards_[i] = 0.0;
                        terminated_[i] = truncated_[i] = 0;
                    } else {
                        const StepResult r = g.step(inputs_[i]);
                        rewards_[i] = r.reward;
                        terminated_[i] = r.terminated;
                        truncated_[i] = r.truncated;
                    }
                    publish(i, g);
                }
            } catch (const std::exception& e) {
                // The worker's remaining games are left as they were for this command; the reply
                // of 1 tells the caller to read the message.
                std::snprintf(messages_, messageBytes, "%s", e.what());
                reply = 1;
            }
        handOver(channel.reply, static_cast<uint32_t>(reply), me.replies);
    }
    // Leaves without flushing stdio buffers inherited from the caller, which would otherwise be
    // written twice.
    _exit(0);
}

void VectorPool::command(char what) {
    if (closed_) throw std::logic_error("the vector of games is closed");
    if (waiting_) throw std::logic_error("a step is still under way: recv it first");
    for (size_t w = 0; w < workers_.size(); ++w) handOver(channels_[w].command, static_cast<uint32_t>(what), workers_[w].commands);
    waiting_ = true;
}

void VectorPool::recv() {
    if (closed_) throw std::logic_error("the vector of games is closed");
    if (!waiting_) throw std::logic_error("no step under way: send first");
    std::string failure;
    // Goes through all the workers even after a failure, and keeps the first one found for the
    // exception.
    for (size_t w = 0; w < workers_.size(); ++w) {
        Worker& worker = workers_[w];
        if (!awaitHandOver(channels_[w].reply, worker.replied, worker.replies, spin_)) {
            if (failure.empty()) failure = "worker " + std::to_string(w) + " has died";
            continue;
        }
        ++worker.replied;
        if (channels_[w].reply.value.load() != 0 && failure.empty()) {
            // Copied out of the shared memory here, because fail closes the pool and unmaps it
            // before throwing.
            failure.assign(messages_ + w * messageBytes, strnlen(messages_ + w * messageBytes, messageBytes));
        }
    }
    waiting_ = false;
    if (!failure.empty()) fail(failure);
}

void VectorPool::fail(const std::string& message) {
    close();
    throw std::runtime_error(message);
}

void VectorPool::reset(const std::vector<std::optional<uint64_t>>& seeds) {
    if (static_cast<int>(seeds.size()) != sessions_)
        throw std::invalid_argument("reset needs " + std::to_string(sessions_) + " seeds");
    for (const auto& s : seeds)
        if (s && *s > GameSession::maxSeed) throw std::invalid_argument("seed must be a whole number from 0 to 2**53 - 1");
    // Finishes a step still under way, so that its replies are not taken for those of the reset.
    // Its results are then overwritten.
    if (waiting_) recv();
    for (int i = 0; i < sessions_; ++i) {
        hasSeed_[i] = seeds[static_cast<size_t>(i)].has_value();
        seeds_[i] = seeds[static_cast<size_t>(i)].value_or(0);
    }
    command('r');
    recv();
}

void VectorPool::send(const std::vector<FrameInput>& inputs) {
    if (static_cast<int>(inputs.size()) != sessions_)
        throw std::invalid_argument("send needs " + std::to_string(sessions_) + " actions");
    // command makes both checks too, but they must come before the copy: the workers may still be
    // reading inputs_, and after close it is no longer mapped.
    if (closed_) throw std::logic_error("the vector of games is closed");
    if (waiting_) throw std::logic_error("a step is still under way: recv it first");
    std::copy(inputs.begin(), inputs.end(), inputs_);
    command('s');
}

void VectorPool::close() {
    if (closed_) return;
    // Set first, so a second call returns at once; the destructor calls close again after an
    // explicit one.
    closed_ = true;
    for (size_t i = 0; i < workers_.size(); ++i) {
        Worker& w = workers_[i];
        // The channels live in the shared map, so this comes before munmap, and so does the wait
        // below, as a worker may still be finishing a step there.
        handOver(channels_[i].command, 'q', w.commands);
        if (w.commands >= 0) ::close(w.commands);
        if (w.replies >= 0) ::close(w.replies);
    }
    for (Worker& w : workers_)
        if (w.pid > 0) {
            int status;
            // Collects the worker's exit so that it does not stay behind as a zombie, and waits
            // again if a signal interrupts.
            while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    workers_.clear();
    if (shared_) munmap(shared_, sharedBytes_);
    shared_ = nullptr;
}
