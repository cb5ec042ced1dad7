#include "Zephlet/Reading/CropPool.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using ReadingOCR::concurrentPerform;

TEST(CropPoolTest, EveryIterationRunsExactlyOnce) {
    std::vector<std::atomic<int>> runs(1000);
    concurrentPerform(1000, [&](qsizetype i) { runs[size_t(i)].fetch_add(1); });
    for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;
    concurrentPerform(0, [](qsizetype) { FAIL(); });
}

TEST(CropPoolTest, ThrowingIterationEndsOnlyItself) {
    std::atomic<int> done{0};
    concurrentPerform(20, [&](qsizetype i) {
        if (i % 3 == 0) throw std::runtime_error("unreadable");
        done.fetch_add(1);
    });
    EXPECT_EQ(done.load(), 13);
}

TEST(CropPoolTest, NestedBatchesFinish) {
    std::atomic<int> inner{0};
    concurrentPerform(16, [&](qsizetype) { concurrentPerform(8, [&](qsizetype) { inner.fetch_add(1); }); });
    EXPECT_EQ(inner.load(), 16 * 8);
}

TEST(CropPoolTest, CallerFinishesItsBatchWhileEveryWorkerIsHeldByAnother) {
    // Batch A keeps every worker (and its own caller) waiting until batch B
    // is done; B can only finish because its caller works on it itself.
    const int workers = ReadingOCR::cropPoolWorkers();
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool released = false;
    std::thread a([&] {
        concurrentPerform(workers + 1, [&](qsizetype) {
            std::unique_lock lock(mutex);
            ++holding;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding == workers + 1; });
    }
    std::atomic<int> b{0};
    concurrentPerform(50, [&](qsizetype) { b.fetch_add(1); });
    EXPECT_EQ(b.load(), 50);
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    a.join();
}

} // namespace
