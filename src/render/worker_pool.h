// A few threads kept for the life of the pool, for work split into numbered tasks.
// Hand-written rather than a library: it is small, and it must build wherever the game
// does (the browser's threads included).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // `threads` counts the caller too: 1 starts no thread and runs everything in the caller.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls task(i) once for every i in 0..count-1, on the pool's threads and the caller's,
    // and returns when all calls have returned. Not reentrant. While batches come back to
    // back (each within backToBackGap of the last), a batch finds the workers awake, as they
    // spin for spinTime after each; otherwise
    // they sleep until the next, and one still waking when the caller has run out of tasks
    // sits the batch out.
    void run(int count, const std::function<void(int)>& task);

    static constexpr std::chrono::microseconds spinTime{150};
    // Closer than any paced frame rate brings its renders: only uncapped runs spin.
    static constexpr std::chrono::microseconds backToBackGap{2000};

private:
    void work();
    void drain(const std::function<void(int)>& task, int count);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    std::atomic<int> joined_{0};        // workers inside the current batch
    bool open_ = false;                 // workers may still join the current batch
    std::atomic<long long> batch_{0};   // counts batches, so a worker joins each one once
    std::atomic<bool> backToBack_{false};  // the last batch came within backToBackGap of the one before
    std::chrono::steady_clock::time_point lastBatchEnd_{};
    bool stopping_ = false;
};
