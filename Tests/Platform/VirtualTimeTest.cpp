#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>

#include "Foundation/Async.h"
#include "Support/SimTest.h"

namespace {

class VirtualTimeTest : public SimTest {};

TEST_F(VirtualTimeTest, RunsDueWorkInTimeOrderWithTiesInScheduleOrder) {
    QStringList order;
    auto& s = time();
    s.after(2.0, [&] { order << QStringLiteral("b@2"); });
    s.after(1.0, [&] { order << QStringLiteral("a@1"); });
    s.after(2.0, [&] { order << QStringLiteral("c@2"); });
    s.post([&] { order << QStringLiteral("now"); });
    s.advance(1.5);
    EXPECT_EQ(order, QStringList({"now", "a@1"}));
    s.advance(0.5);
    EXPECT_EQ(order, QStringList({"now", "a@1", "b@2", "c@2"}));
    EXPECT_DOUBLE_EQ(s.monotonic(), 2.0);
}

TEST_F(VirtualTimeTest, WorkSeesItsDueTimeAndCanScheduleMore) {
    auto& s = time();
    QList<double> seen;
    s.after(1.0, [&] {
        seen << s.monotonic();
        s.after(0.5, [&] { seen << s.monotonic(); });
    });
    s.advance(10);
    EXPECT_EQ(seen, QList<double>({1.0, 1.5}));
    EXPECT_DOUBLE_EQ(s.monotonic(), 10.0);
}

TEST_F(VirtualTimeTest, RepeatingTimerStopsWhenCancelledEvenFromInside) {
    auto& s = time();
    int runs = 0;
    Platform::TimerHandle handle;
    handle = s.every(1.0, [&] {
        if (++runs == 3) handle.cancel();
    });
    s.advance(10);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(s.pendingCount(), 0);
}

// Work may wait on virtual time itself (a nested advance); time then never
// runs backwards when the outer advance finishes.
TEST_F(VirtualTimeTest, NestedAdvanceNeverTurnsTheClockBack) {
    auto& s = time();
    QList<double> seen;
    s.after(1.0, [&] { s.advance(5.0); });
    s.after(3.0, [&] { seen << s.monotonic(); });
    s.advance(2.0);
    EXPECT_EQ(seen, QList<double>({3.0}));
    EXPECT_DOUBLE_EQ(s.monotonic(), 6.0);
    s.after(1.0, [&] { seen << s.monotonic(); });
    s.advance(1.0);
    EXPECT_EQ(seen, QList<double>({3.0, 7.0}));
}

TEST_F(VirtualTimeTest, WallClockFollowsVirtualTime) {
    auto& s = time();
    s.setNow(QDateTime(QDate(2025, 3, 1), QTime(23, 59, 59), Qt::UTC));
    s.advance(1.5);
    EXPECT_EQ(s.now(), QDateTime(QDate(2025, 3, 2), QTime(0, 0, 0, 500), Qt::UTC));
}

Task<int> sleepyAdd(int a, int b, CancelToken token) {
    co_await sleepFor(3.0, token);
    co_return a + b;
}

TEST_F(VirtualTimeTest, CoroutineSleepRunsOnVirtualTime) {
    std::optional<int> result;
    sleepyAdd(2, 3, {}).then([&](int v) { result = v; });
    time().advance(2.9);
    EXPECT_FALSE(result);
    time().advance(0.1);
    EXPECT_EQ(result, 5);
}

TEST_F(VirtualTimeTest, CancelledSleepEndsAsCancellationNotFailure) {
    CancelToken token;
    bool cancelled = false, finished = false;
    auto flow = [&]() -> Task<void> {
        try {
            co_await sleepyAdd(1, 1, token);
            finished = true;
        } catch (const Cancelled&) {
            cancelled = true;
        }
    };
    flow();
    time().advance(1.0);
    token.cancel();
    time().runPending();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(finished);
    // The timer of the cancelled sleep no longer fires anything.
    time().advance(10);
    EXPECT_FALSE(finished);
}

// A token cancelled on another thread while the main loop runs: the sleep
// ends as a cancellation on the main loop, and the cancelling thread never
// touches the main thread's timer (a data race the thread sanitizer sees).
TEST_F(VirtualTimeTest, SleepCancelledFromAnotherThreadResumesOnTheMainLoop) {
    CancelToken token;
    std::atomic<bool> cancelled{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id resumedOn;
    auto flow = [&]() -> Task<void> {
        try {
            co_await sleepFor(5.0, token);
        } catch (const Cancelled&) {
            resumedOn = std::this_thread::get_id();
            cancelled = true;
        }
    };
    flow();
    std::atomic<bool> go{false};
    std::thread canceller([&] {
        while (!go)
            std::this_thread::yield();
        token.cancel();
    });
    go = true;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cancelled && std::chrono::steady_clock::now() < giveUp)
        time().runPending();
    canceller.join();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(resumedOn, mainThread);
    EXPECT_DOUBLE_EQ(time().monotonic(), 0.0);
    time().advance(10); // the sleep's timer fires nothing
}

} // namespace
