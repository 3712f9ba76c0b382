#include "frontend/python/vector_pool.h"

#include "frontend/python/observation.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {
constexpr size_t messageBytes = 512;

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
}  // namespace

VectorPool::VectorPool(int sessions, int workers, const SessionOptions& options)
    : sessions_(sessions), options_(options) {
    if (sessions < 1) throw std::invalid_argument("a vector needs at least one game, got " + std::to_string(sessions));
    if (workers < 1) throw std::invalid_argument("workers must be at least 1");
    checkOptions(options);
    workers = std::min(workers, sessions);
    observationBytes_ = observationSize(options.observation, options.cockpit);
    const size_t n = static_cast<size_t>(sessions), fields = stateFields().size();
    size_t offsets[11];
    size_t at = 0;
    const size_t sizes[11] = {n * sizeof(FrameInput), n * sizeof(uint64_t), n, n * observationBytes_,
                              n * sizeof(double), n, n, n * fields * sizeof(double), n * sizeof(uint64_t),
                              static_cast<size_t>(workers) * messageBytes, 0};
    for (int i = 0; i < 11; ++i) {
        offsets[i] = at;
        at += aligned(sizes[i]);
    }
    sharedBytes_ = at;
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
    for (int i = 0; i < sessions; ++i) new (&inputs_[i]) FrameInput{};

    for (int w = 0; w < workers; ++w) {
        Worker worker;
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
            worker.commands = commands[0];
            worker.replies = replies[1];
            worker.pid = 0;
            workers_.clear();
            messages_ += static_cast<size_t>(w) * messageBytes;
            serve(worker);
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

void VectorPool::serve(const Worker& me) {
    // Nothing of the caller's runs here: no interpreter, no exit handlers, only the games.
    signal(SIGINT, SIG_IGN);
    std::vector<std::unique_ptr<GameSession>> games;
    int status = 0;
    try {
        for (int i = 0; i < me.count; ++i) games.push_back(std::make_unique<GameSession>(options_));
    } catch (const std::exception& e) {
        std::snprintf(messages_, messageBytes, "%s", e.what());
        status = 1;
    }
    const size_t fields = stateFields().size();
    auto publish = [&](int i, GameSession& g) {
        std::memcpy(observations_ + i * observationBytes_, g.observation(), observationBytes_);
        std::memcpy(states_ + i * fields, g.stateVector().data(), fields * sizeof(double));
        episodeSeeds_[i] = g.episodeSeed();
    };
    char c;
    while (readByte(me.commands, c) && c != 'q') {
        char reply = 0;
        if (status != 0) reply = 1;
        else
            try {
                for (int k = 0; k < me.count; ++k) {
                    const int i = me.first + k;
                    GameSession& g = *games[static_cast<size_t>(k)];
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
                std::snprintf(messages_, messageBytes, "%s", e.what());
                reply = 1;
            }
        if (!writeByte(me.replies, reply)) break;
    }
    _exit(0);
}

void VectorPool::command(char what) {
    if (closed_) throw std::logic_error("the vector of games is closed");
    if (waiting_) throw std::logic_error("a step is still under way: recv it first");
    for (const Worker& w : workers_)
        if (!writeByte(w.commands, what)) {
            fail("a worker has gone");
        }
    waiting_ = true;
}

void VectorPool::recv() {
    if (closed_) throw std::logic_error("the vector of games is closed");
    if (!waiting_) throw std::logic_error("no step under way: send first");
    std::string failure;
    for (size_t w = 0; w < workers_.size(); ++w) {
        char reply;
        if (!readByte(workers_[w].replies, reply)) {
            if (failure.empty()) failure = "worker " + std::to_string(w) + " has died";
        } else if (reply != 0 && failure.empty()) {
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
    if (closed_) throw std::logic_error("the vector of games is closed");
    if (waiting_) throw std::logic_error("a step is still under way: recv it first");
    std::copy(inputs.begin(), inputs.end(), inputs_);
    command('s');
}

void VectorPool::close() {
    if (closed_) return;
    closed_ = true;
    for (Worker& w : workers_) {
        if (w.commands >= 0) {
            writeByte(w.commands, 'q');
            ::close(w.commands);
        }
        if (w.replies >= 0) ::close(w.replies);
    }
    for (Worker& w : workers_)
        if (w.pid > 0) {
            int status;
            while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    workers_.clear();
    if (shared_) munmap(shared_, sharedBytes_);
    shared_ = nullptr;
}
