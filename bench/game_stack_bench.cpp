// What handing the game one frame at a time costs: the game's own stack switched in and
// out (the Python module's way), beside a hand-off between two threads, there and back.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "frontend/python/game_stack.h"

static void BM_GameStackThereAndBack(benchmark::State& state) {
    GameStack stack;
    bool stop = false;
    stack.start([&] {
        while (!stop) stack.suspend();
    });
    for (auto _ : state) stack.resume();
    stop = true;
    stack.resume();
}
BENCHMARK(BM_GameStackThereAndBack);

static void BM_ThreadHandOffThereAndBack(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;  // 1: the other thread's, 0: ours, -1: it stops
    std::thread other([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return turn != 0; });
            if (turn < 0) return;
            turn = 0;
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(m);
        turn = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return turn == 0; });
    }
    {
        std::lock_guard lock(m);
        turn = -1;
    }
    cv.notify_all();
    other.join();
}
BENCHMARK(BM_ThreadHandOffThereAndBack);
