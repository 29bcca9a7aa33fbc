// The frame queue's overflow policy: a bounded push queues its item and then waits at the bound
// until the consumer takes one, the queue is cleared or closed, or its stop token is triggered.

#include "engine/bounded_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

namespace zeb {
namespace {

using namespace std::chrono_literals;

constexpr int kLimit = 3;

// Polls a condition of the queue; false when it never became true.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A queue filled to its bound, open as it is while the consumer runs.
struct full_queue {
    full_queue() {
        q.open();
        for (int i = 0; i < kLimit; ++i)
            q.push(std::make_unique<int>(i));
    }
    bounded_queue<int> q{kLimit};
    std::stop_source stop;
};

// Releases every waiter when it goes, so that a failed check does not leave a test waiting for
// its own producer or consumer: declare it after their futures.
struct release_on_exit {
    bounded_queue<int>& q;
    std::stop_source* stop = nullptr;
    ~release_on_exit() {
        q.close();
        if (stop)
            stop->request_stop();
    }
};

TEST(BoundedQueue, aPushWithinTheBoundDoesNotWait) {
    bounded_queue<int> q(kLimit);
    q.open();
    std::stop_source stop;
    auto pushed = std::async(std::launch::async, [&] {
        bool room = true;
        for (int i = 0; i < kLimit; ++i)
            room = q.push_bounded(std::make_unique<int>(i), stop.get_token()) && room;
        return room;
    });
    release_on_exit release{q, &stop};
    ASSERT_EQ(pushed.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(pushed.get());
    EXPECT_EQ(q.size(), kLimit);
    // A closed queue lets nobody wait: past the bound too.
    q.close();
    EXPECT_FALSE(q.push_bounded(std::make_unique<int>(kLimit), stop.get_token()));
    EXPECT_EQ(q.size(), kLimit + 1);
    for (int i = 0; i <= kLimit; ++i)
        EXPECT_EQ(*q.try_pop(), i);  // nothing was dropped, and the order is kept
}

// A push past the bound queues its item and waits; each way of ending the wait releases it.
TEST(BoundedQueue, aPushPastTheBoundWaitsUntilReleased) {
    struct row {
        std::string name;
        std::function<void(full_queue&)> release;
        bool room;   // what push_bounded answers
        int length;  // queued after the release
    };
    const row rows[] = {
        {"the consumer takes one", [](full_queue& f) { EXPECT_EQ(*f.q.try_pop(), 0); }, true,
         kLimit},
        {"the queue is cleared", [](full_queue& f) { f.q.clear(); }, true, 0},
        {"the queue is closed", [](full_queue& f) { f.q.close(); }, false, kLimit + 1},
        {"stop is requested", [](full_queue& f) { f.stop.request_stop(); }, false, kLimit + 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        full_queue f;
        auto pushed = std::async(std::launch::async, [&] {
            return f.q.push_bounded(std::make_unique<int>(kLimit), f.stop.get_token());
        });
        release_on_exit release{f.q, &f.stop};
        // Inside the wait with its item queued, and still there: nothing has released it.
        ASSERT_TRUE(eventually([&] { return f.q.waiting_producers() == 1; }));
        EXPECT_EQ(f.q.size(), kLimit + 1);
        EXPECT_EQ(pushed.wait_for(0s), std::future_status::timeout);
        r.release(f);
        ASSERT_EQ(pushed.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(pushed.get(), r.room);
        EXPECT_EQ(f.q.waiting_producers(), 0);
        EXPECT_EQ(f.q.size(), r.length);
    }
}

// Taking items below the bound wakes no one needlessly, but the step back to the bound does:
// a waiting producer goes on exactly when the queue is within its limit again.
TEST(BoundedQueue, aWaitingProducerGoesOnOnlyOnceTheQueueIsWithinItsLimit) {
    full_queue f;
    f.q.push(std::make_unique<int>(kLimit));  // two over the bound with the next push
    auto pushed = std::async(std::launch::async, [&] {
        return f.q.push_bounded(std::make_unique<int>(kLimit + 1), f.stop.get_token());
    });
    release_on_exit release{f.q, &f.stop};
    ASSERT_TRUE(eventually([&] { return f.q.waiting_producers() == 1; }));
    EXPECT_EQ(*f.q.try_pop(), 0);  // still one over the bound
    EXPECT_EQ(f.q.waiting_producers(), 1);
    EXPECT_EQ(pushed.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(*f.q.try_pop(), 1);
    ASSERT_EQ(pushed.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(pushed.get());
}

// The consumer's wait: released by a push, and by close even when nothing comes.
TEST(BoundedQueue, theConsumerWaitsForAnItemOrTheClose) {
    bounded_queue<int> q(kLimit);
    EXPECT_EQ(q.pop_wait(), nullptr);  // closed: no wait
    q.open();
    auto popped = std::async(std::launch::async, [&] { return q.pop_wait(); });
    release_on_exit release{q};
    q.push(std::make_unique<int>(7));
    ASSERT_EQ(popped.wait_for(20s), std::future_status::ready);
    const std::unique_ptr<int> item = popped.get();
    ASSERT_NE(item, nullptr);  // it waited for the item rather than answer the empty queue
    EXPECT_EQ(*item, 7);

    auto closed = std::async(std::launch::async, [&] { return q.pop_wait(); });
    q.close();
    ASSERT_EQ(closed.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(closed.get(), nullptr);
}

}  // namespace
}  // namespace zeb
