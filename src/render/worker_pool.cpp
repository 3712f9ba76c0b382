#include "render/worker_pool.h"

#include <algorithm>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Spins until `ready` holds or spinTime has passed; says which. The pause keeps a
// spinning core from starving its sibling thread and from flooding the memory system.
template <typename Ready>
bool spinUntil(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + WorkerPool::spinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
    // Where no thread can be had (a browser build without threads, a process at its
    // limit) the pool makes do with those it got, down to the caller alone.
    try {
        for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void WorkerPool::drain(const std::function<void(int)>& task, int count) {
    for (int i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) task(i);
}

void WorkerPool::work() {
    long long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Frames back to back: a while awake before sleeping saves the next batch the
        // wake-up, which costs more than a chunk of columns. Paced frames a frame apart
        // would only burn the spin, so then the workers sleep at once.
        if (backToBack_.load(std::memory_order_relaxed)) {
            lock.unlock();
            spinUntil([&] { return batch_.load(std::memory_order_relaxed) != seen; });
            lock.lock();
        }
        wake_.wait(lock, [&] { return stopping_ || batch_.load(std::memory_order_relaxed) != seen; });
        if (stopping_) return;
        seen = batch_.load(std::memory_order_relaxed);
        // Woken too late: the caller has already taken every task.
        if (!open_) continue;
        joined_.fetch_add(1, std::memory_order_relaxed);
        const std::function<void(int)>& task = *task_;
        const int count = count_;
        lock.unlock();
        drain(task, count);
        lock.lock();
        if (joined_.fetch_sub(1, std::memory_order_release) == 1) done_.notify_all();
    }
}

void WorkerPool::run(int count, const std::function<void(int)>& task) {
    if (workers_.empty() || count <= 1) {
        for (int i = 0; i < count; ++i) task(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        backToBack_.store(std::chrono::steady_clock::now() - lastBatchEnd_ < backToBackGap, std::memory_order_relaxed);
        task_ = &task;
        count_ = count;
        next_.store(0);
        open_ = true;
        batch_.fetch_add(1, std::memory_order_relaxed);
    }
    wake_.notify_all();
    drain(task, count);
    // No task is left: the batch closes, and waits only for the workers inside it, each
    // with at most the task it holds. One that had not woken yet stays out, so a slow
    // wake-up (milliseconds on a virtual machine's idle core) never holds up the caller.
    // Those last tasks are short: wait for them awake first.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    spinUntil([&] { return joined_.load(std::memory_order_acquire) == 0; });
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return joined_.load(std::memory_order_acquire) == 0; });
    task_ = nullptr;
    lastBatchEnd_ = std::chrono::steady_clock::now();
}
