// The pool runs every task of a batch exactly once, batch after batch, whatever the
// number of threads, and returns only when all of them have finished.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "render/worker_pool.h"
#include "system/cores.h"

namespace {

TEST(WorkerPool, EveryTaskOnceInEveryBatch) {
    for (int threads : {1, 2, 4, 7}) {
        WorkerPool pool(threads);
        EXPECT_GE(pool.threads(), 1);
        EXPECT_LE(pool.threads(), threads);
        for (int batch = 0; batch < 200; ++batch) {
            const int count = batch % 23;  // empty and one-task batches too
            std::vector<std::atomic<int>> runs(count);
            pool.run(count, [&](int i) { runs[i].fetch_add(1); });
            // Read after run returned, without waiting: all calls are done by then.
            for (int i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " threads, batch " << batch;
        }
    }
}

// Paced batches, each after the workers have gone to sleep, and back-to-back ones, when
// they spin, alternating: a worker that slept through the start of a batch or spun past it
// must neither run a task twice nor leave one out.
TEST(WorkerPool, EveryTaskOnceWhetherTheWorkersSleptOrSpun) {
    WorkerPool pool(4);
    for (int batch = 0; batch < 12; ++batch) {
        if (batch % 3 == 0) std::this_thread::sleep_for(WorkerPool::backToBackGap + std::chrono::milliseconds(1));
        std::vector<std::atomic<int>> runs(40);
        pool.run(40, [&](int i) { runs[i].fetch_add(1); });
        for (int i = 0; i < 40; ++i) ASSERT_EQ(runs[i].load(), 1) << "batch " << batch;
    }
}

TEST(WorkerPool, UsesNoMoreThreadsThanAsked) {
    EXPECT_EQ(usefulThreads(1), 1);
    EXPECT_GE(usefulThreads(8), 1);
    EXPECT_LE(usefulThreads(8), 8);
}

}  // namespace
