// n game sessions stepped side by side in worker processes. The game keeps one set of
// variables a process, so each worker is a process of its own, forked from the caller, with
// the actions, observations and results in memory the caller shares with it. A worker with
// several sessions steps them one after another (swapping their variables).
//
// What a caller can count on:
// - session i plays exactly as a lone GameSession with the same seeds and inputs, its
//   resets included (a session that ended is reset at its next step, which then ignores
//   its input and reports the reset: reward 0, neither terminated nor truncated);
// - send() returns at once; recv() waits for every worker, and throws std::runtime_error
//   with the worker's message if one failed or died (the pool is closed then);
// - the arrays stay where they are for the pool's life, and hold the last results.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/python/game_session.h"

class VectorPool {
public:
    VectorPool(int sessions, int workers, const SessionOptions& options);
    ~VectorPool();
    VectorPool(const VectorPool&) = delete;
    VectorPool& operator=(const VectorPool&) = delete;

    int size() const { return sessions_; }
    const SessionOptions& options() const { return options_; }
    int workers() const { return static_cast<int>(workers_.size()); }

    // Resets every session (seed or not, one each), and waits.
    void reset(const std::vector<std::optional<uint64_t>>& seeds);
    void send(const std::vector<FrameInput>& inputs);
    void recv();
    bool waiting() const { return waiting_; }
    bool closed() const { return closed_; }
    void close();

    const uint8_t* observations() const { return observations_; }
    const double* rewards() const { return rewards_; }
    const uint8_t* terminated() const { return terminated_; }
    const uint8_t* truncated() const { return truncated_; }
    const double* states() const { return states_; }  // stateFields() per session
    const uint64_t* episodeSeeds() const { return episodeSeeds_; }

private:
    struct Worker {
        pid_t pid = -1;
        int commands = -1, replies = -1;
        int first = 0, count = 0;
        uint32_t replied = 0;  // replies taken
    };
    struct Channel;
    void command(char what);
    [[noreturn]] void serve(const Worker& me, Channel& channel);
    void fail(const std::string& message);

    int sessions_;
    SessionOptions options_;
    std::vector<Worker> workers_;
    bool waiting_ = false, closed_ = false;
    bool spin_ = true;  // the hand-overs spin before they sleep

    void* shared_ = nullptr;
    size_t sharedBytes_ = 0;
    size_t observationBytes_;
    FrameInput* inputs_;
    uint64_t* seeds_;
    uint8_t* hasSeed_;
    uint8_t* observations_;
    double* rewards_;
    uint8_t* terminated_;
    uint8_t* truncated_;
    double* states_;
    uint64_t* episodeSeeds_;
    char* messages_;  // one message slot a worker
    Channel* channels_;  // one a worker
};
