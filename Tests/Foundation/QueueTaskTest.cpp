#include "Foundation/QueueTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Support/SimTest.h"
#include "Support/TaskProbe.h"

class QueueTaskTest : public SimTest {};

// Work still waiting when its queue stops never runs; the flow that awaits
// it must still end, with an error, instead of hanging (or leaking) forever.
TEST_F(QueueTaskTest, WorkDroppedByAStoppedQueueEndsItsFlowWithAnError) {
    SerialQueue queue(QStringLiteral("test.stop"));
    std::atomic<bool> release = false;
    std::atomic<bool> started = false;
    queue.async([&] {
        started = true;
        while (!release) std::this_thread::yield();
    });
    while (!started) std::this_thread::yield();

    std::atomic<bool> ran = false;
    auto work = [&ran] {
        ran = true;
        return 42;
    };
    auto waiting = probe(runOn(queue, std::move(work)));

    // The stopper drops the waiting work, then waits for the running item;
    // the queue refusing work shows the dropping is done.
    std::thread stopper([&] { queue.stop(); });
    while (queue.async([] {})) std::this_thread::yield();
    release = true;
    stopper.join();
    time().runPending();

    EXPECT_FALSE(ran);
    ASSERT_TRUE(waiting->done);
    EXPECT_FALSE(waiting->value.has_value());
    EXPECT_TRUE(waiting->errorAs<std::runtime_error>().has_value());

    // Later work is refused the same way.
    auto late = probe(runOn(queue, [] { return 1; }));
    time().runPending();
    ASSERT_TRUE(late->done);
    EXPECT_TRUE(late->errorAs<std::runtime_error>().has_value());
}

TEST_F(QueueTaskTest, ResultAndThrownErrorComeBackToTheFlow) {
    SerialQueue queue(QStringLiteral("test.result"));
    auto value = probe(runOn(queue, [] { return 7; }));
    auto thrown = probe(runOn(queue, []() -> int { throw std::logic_error("no"); }));
    queue.drain(5.0);
    time().runPending();
    ASSERT_TRUE(value->done && thrown->done);
    EXPECT_EQ(value->value, 7);
    EXPECT_TRUE(thrown->errorAs<std::logic_error>().has_value());
}
