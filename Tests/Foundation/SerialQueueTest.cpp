#include "Foundation/SerialQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(SerialQueueTest, RunsInOrderOnOneThreadAndDrains) {
    SerialQueue queue(QStringLiteral("test.queue"));
    std::vector<int> order;
    std::thread::id worker;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            if (i == 0) worker = std::this_thread::get_id();
            EXPECT_EQ(std::this_thread::get_id(), worker);
            order.push_back(i);
        });
    ASSERT_TRUE(queue.drain(5));
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(SerialQueueTest, SyncWaitsAndNestedSyncDoesNotDeadlock) {
    SerialQueue queue(QStringLiteral("test.sync"));
    int value = 0;
    queue.sync([&] {
        queue.sync([&] { value = 1; });
        value += 1;
    });
    EXPECT_EQ(value, 2);
}

TEST(SerialQueueTest, BoundedDrainReturnsFalseWhenWorkOutlastsIt) {
    SerialQueue queue(QStringLiteral("test.slow"));
    std::atomic<bool> release{false};
    queue.async([&] {
        while (!release)
            std::this_thread::yield();
    });
    EXPECT_FALSE(queue.drain(0.05));
    release = true;
    EXPECT_TRUE(queue.drain(5));
}

TEST(SerialQueueTest, LastOwnerReleasedOnTheQueuesOwnThread) {
    auto queue = std::make_shared<SerialQueue>(QStringLiteral("test.self"));
    std::atomic<bool> ran{false};
    std::weak_ptr<SerialQueue> weak = queue;
    queue->async([owner = queue, &ran]() mutable {
        ran = true;
        owner.reset(); // not the last owner yet: the test still holds one
    });
    // Hand the last reference to the queue's own thread.
    auto* raw = queue.get();
    raw->async([owner = std::move(queue)] {});
    for (int i = 0; i < 2000 && !weak.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(weak.expired());
}

// The hand-over of an item whose run drops the queue's last owner: the
// queue's thread is busy when the item arrives and picks it up the moment the
// producer lets go of the lock, so anything the producer does to the queue
// after that touches a destroyed object. ThreadSanitizer reports it on every
// run; AddressSanitizer when the producer is preempted at that point.
TEST(SerialQueueTest, ProducerNeverTouchesAQueueItsItemMayHaveDestroyed) {
    for (int round = 0; round < 300; ++round) {
        auto queue = std::make_shared<SerialQueue>(QStringLiteral("test.handover"));
        std::atomic<bool> release{false};
        auto done = std::make_shared<std::atomic<bool>>(false);
        queue->async([&release] {
            while (!release)
                std::this_thread::yield();
        });
        SerialQueue* raw = queue.get();
        release = true;
        raw->async([owner = std::move(queue), done]() mutable {
            owner.reset();
            *done = true;
        });
        while (!*done)
            std::this_thread::yield();
    }
}
