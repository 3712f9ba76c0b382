// n game sessions stepped side by side in worker processes. The game keeps one set of
// variables a process, so each worker is a process of its own, forked from the caller, with
// the actions, observations and results in memory the caller shares with it. A worker with
// several sessions steps them one after another (swapping their variables).
//
// Games are handed out and come back one by one: send() gives some games an action each
// (or a reset, a save, a restore), and recv() returns as soon as `batch` of the games under
// way have finished, in the order they finished, so that no game waits for the slowest.
// With the batch the whole vector, a step is the classic lock-step one.
//
// What a caller can count on:
// - session i plays exactly as a lone GameSession with the same seeds and inputs, its
//   resets included (a session that ended is reset at its next step, which then ignores
//   its input and reports the reset: reward 0, neither terminated nor truncated);
// - send() returns at once; recv() waits, and throws std::runtime_error with the worker's
//   message if one failed or died; the pool is closed then, and every later call throws
//   std::runtime_error with the same message;
// - the calls may come from several threads: each waits for the one before it;
// - the arrays stay where they are for the pool's life, and hold each game's last results.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frontend/python/game_session.h"

class VectorPool {
public:
    VectorPool(int sessions, int workers, int batch, const SessionOptions& options);
    ~VectorPool();
    VectorPool(const VectorPool&) = delete;
    VectorPool& operator=(const VectorPool&) = delete;

    int size() const { return sessions_; }
    int batch() const { return batch_; }
    const SessionOptions& options() const { return options_; }
    int workers() const { return static_cast<int>(workers_.size()); }
    std::vector<int> workerIds() const {
        std::vector<int> ids;
        for (const Worker& w : workers_) ids.push_back(static_cast<int>(w.pid));
        return ids;
    }

    // Resets every session (seed or not, one each), waits for all of them and copies their
    // results in id order.
    // Hands games `ids` their inputs (one each) or resets; none of them may be under way.
    // `strict`: a game that ended refuses the step (std::logic_error) instead of resetting.
    void send(const std::vector<FrameInput>& inputs, const std::vector<int>& ids, bool strict = false);
    void sendReset(const std::vector<std::optional<uint64_t>>& seeds, const std::vector<int>& ids);
    // Where recv() copies the finished games' results, row r for the r-th (any may be null):
    // observationBytes() a row, featureNames() and stateNumberValues() doubles a row.
    struct Out {
        int* ids = nullptr;
        uint8_t* observations = nullptr;
        double *rewards = nullptr, *features = nullptr, *variables = nullptr;
        bool *terminated = nullptr, *truncated = nullptr, *crashed = nullptr;
        uint64_t* seeds = nullptr;
        int64_t* frames = nullptr;
        int32_t* noops = nullptr;
    };
    // Waits for `count` finished games (the batch, or every game for reset), copies their
    // results into `out` in the order they finished, and returns how many.
    int recv(const Out& out);
    void reset(const std::vector<std::optional<uint64_t>>& seeds, const Out& out);
    int underWay() const { return underWay_; }
    // Game i's saved state as bytes (sessionStateBytes), and back; nothing under way.
    std::string save(int id);
    // Game i's recording ('g'), state dump ('j'), screenshot ('p') or colour picture ('b').
    std::string fetch(int id, char what);
    void restore(int id, const std::string& bytes);
    bool closed() const { return closed_; }
    void close();
    // Why the pool is closed ("" while open).
    const std::string& closedBecause() const { return closedBecause_; }

    size_t observationBytes() const { return observationBytes_; }

private:
    struct Worker {
        pid_t pid = -1;
        int commands = -1, replies = -1;
        int first = 0, count = 0;
    };
    struct Shared;
    struct Slot;
    void require() const;
    void hand(int id, char op);
    void wake();
    void judgeSpinning(bool now);
    std::vector<int> await(int count);
    void copyOut(const std::vector<int>& ids, const Out& out, bool byId) const;
    [[noreturn]] void serve(int w);
    [[noreturn]] void fail(const std::string& message);
    void shutDown();
    int workerOf(int id) const;

    int sessions_, batch_;
    SessionOptions options_;
    std::vector<Worker> workers_;
    std::vector<char> busy_;  // the games under way
    std::vector<char> woken_;  // the workers told of new work since the last wake
    int underWay_ = 0;
    uint32_t taken_ = 0;  // finished games taken from the ring
    bool closed_ = false;
    std::string closedBecause_;
    bool spinFits_ = true;  // every worker and the caller could have a core each
    bool spin_ = true;      // the hand-overs spin before they sleep (the machine's other load allowing)
    std::chrono::steady_clock::time_point judged_{};
    std::recursive_mutex mutex_;

    void* shared_ = nullptr;
    size_t sharedBytes_ = 0;
    size_t observationBytes_ = 0, transferBytes_ = 0;
    Shared* control_ = nullptr;
    struct Result;
    Slot* slots_ = nullptr;
    uint8_t* observations_ = nullptr;
    Result* results_ = nullptr;
    double* features_ = nullptr;
    double* variables_ = nullptr;
    char* messages_ = nullptr;  // one message slot a worker
    uint8_t* transfers_ = nullptr;  // one save-state slot a worker
};
