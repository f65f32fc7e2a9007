// Sub-pools: the concurrency limit (under load too), submission order, hand-over on the queue thread, and
// the rejection of tasks that never run.
#include "qz/base/SubPool.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using async_test::Gate;
using async_test::messageOf;
using async_test::pumpUntil;
using async_test::waitUntil;
using qz::async::Promise;
using qz::async::PromiseStatus;
using qz::async::SubPool;
using qz::async::ThreadPool;
using qz::async::ThreadQueue;

class SubPools : public async_test::QueueThreadTest {
protected:
    void SetUp() override {
        async_test::QueueThreadTest::SetUp();
        // Eight workers are more than any limit used below, so it is the sub-pool and not a lack
        // of threads that holds tasks back.
        pool.ensureThreads(8);
    }
    void TearDown() override {
        // The workers are stopped before the base fixture is torn down, the reverse of the order
        // in SetUp.
        pool.stop();
        async_test::QueueThreadTest::TearDown();
    }

    // Sub-pools point to this pool and are locals of the tests, so they are gone before it is.
    ThreadPool pool;
};

TEST_F(SubPools, ZeroLimitCountsAsOne) {
    // A limit of zero would let no task start at all, so it is raised to one.
    SubPool sub(&pool, 0);
    EXPECT_EQ(sub.limit(), 1u);
}

TEST_F(SubPools, LimitOneRunsTasksOneAfterAnotherInSubmissionOrder) {
    SubPool sub(&pool, 1);
    constexpr int kTasks = 20;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::vector<int> started; // appended by the one running task at a time
    // With the limit kept, no two tasks meet here; the lock keeps the vector intact if the limit
    // fails, so the test reports that instead of corrupting memory.
    std::mutex startedMutex;
    int settled = 0;
    for (int i = 0; i < kTasks; ++i) {
        sub.submit([&, i] {
               // `fetch_add` returns the count before the increment, so anything but 0 means
               // another task was inside at that moment.
               if (running.fetch_add(1) != 0) ++overlaps;
               {
                   std::lock_guard<std::mutex> lock(startedMutex);
                   started.push_back(i);
               }
               std::this_thread::yield();
               running.fetch_sub(1);
           })
            .then([&settled] { ++settled; });
    }
    // The first task may already have finished on its worker, but its slot is released on this
    // thread, which has not pumped yet. The counts are therefore fixed at 1 and 19.
    EXPECT_EQ(sub.running(), 1u);
    EXPECT_EQ(sub.waitingCount(), static_cast<size_t>(kTasks - 1));
    ASSERT_TRUE(pumpUntil([&settled] { return settled == kTasks; }));
    EXPECT_EQ(overlaps.load(), 0);
    std::vector<int> expected(kTasks);
    for (int i = 0; i < kTasks; ++i)
        expected[i] = i;
    EXPECT_EQ(started, expected);
    EXPECT_EQ(sub.running(), 0u);
}

TEST_F(SubPools, NextTaskStartsOnlyAfterAContinuationRanOnTheQueueThread) {
    SubPool sub(&pool, 2);
    Gate gates[2];
    // Set by the workers as the last step before returning, so the test can tell that a body is
    // finished without pumping the queue.
    std::atomic<bool> bodyDone[2] = {false, false};
    std::atomic<int> laterStarted{0};
    int settled = 0;
    for (int i = 0; i < 2; ++i) {
        sub.submit([&, i] {
               gates[i].wait();
               bodyDone[i] = true;
               return i;
           })
            .then([&settled](int) { ++settled; });
    }
    for (int i = 2; i < 5; ++i)
        sub.submit([&laterStarted] { ++laterStarted; }).then([&settled] { ++settled; });
    EXPECT_EQ(sub.running(), 2u);
    EXPECT_EQ(sub.waitingCount(), 3u);

    gates[0].open();
    // Waits without running queued continuations; pumping here would release the slot and spoil
    // the checks that follow.
    ASSERT_TRUE(waitUntil([&] { return bodyDone[0].load(); }));
    // The worker is free, but the sub-pool learns that only from the continuation on this thread.
    EXPECT_EQ(sub.running(), 2u);
    EXPECT_EQ(sub.waitingCount(), 3u);
    EXPECT_EQ(laterStarted.load(), 0);

    // The second task still blocks one slot, so the three later ones pass through the other. Four
    // settled are task 0 and those three.
    ASSERT_TRUE(pumpUntil([&] { return laterStarted.load() == 3 && settled == 4; }));
    EXPECT_EQ(sub.running(), 1u) << "the blocked second task still counts";
    // The gates live in this frame, so the blocked task has to be released and settled before the
    // test ends.
    gates[1].open();
    ASSERT_TRUE(pumpUntil([&settled] { return settled == 5; }));
    EXPECT_EQ(sub.running(), 0u);
}

TEST_F(SubPools, LimitHoldsUnderLoadAndEveryTaskSettlesOnce) {
    struct Case {
        uint32_t limit;
        int tasks;
    };
    const Case cases[] = {{1, 100}, {2, 300}, {3, 300}};
    for (const Case& c : cases) {
        SubPool sub(&pool, c.limit);
        std::atomic<int> running{0};
        std::atomic<int> peak{0};
        std::vector<int> settledCount(c.tasks, 0);
        int settled = 0;
        int failed = 0;
        for (int i = 0; i < c.tasks; ++i) {
            sub.submit([&running, &peak, i] {
                   const int now = running.fetch_add(1) + 1;
                   int seen = peak.load();
                   // Raises `peak` to `now` unless another task has set a higher value. A failed
                   // exchange reloads `seen`, so the condition is tested against the current peak.
                   while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                   }
                   // Keeps the task inside the counted stretch for a while, so that tasks beyond
                   // the limit would have time to overlap.
                   for (int spin = 0; spin < 50; ++spin)
                       std::this_thread::yield();
                   // Comes before the throw, or each failing task would leave the count one too
                   // high.
                   running.fetch_sub(1);
                   if (i % 7 == 0) throw std::runtime_error("odd file");
                   return i;
               })
                .then([&settledCount, &settled, i](int v) {
                    // A throwing task skips this handler and reaches only `catchError`, so each
                    // task should add to its counter just once.
                    EXPECT_EQ(v, i);
                    ++settledCount[i];
                    ++settled;
                })
                .catchError([&settledCount, &settled, &failed, i](std::exception_ptr) {
                    ++settledCount[i];
                    ++settled;
                    ++failed;
                });
            EXPECT_LE(sub.running(), c.limit);
        }
        // Hundreds of yielding tasks under the sanitizers on a busy machine: a generous wait, since giving up
        // early would leave running tasks pointing at this frame's counters.
        ASSERT_TRUE(pumpUntil([&] { return settled == c.tasks; }, std::chrono::minutes(3)))
            << "limit " << c.limit;
        EXPECT_LE(peak.load(), static_cast<int>(c.limit)) << "limit " << c.limit;
        // Indices divisible by 7 fail, starting with 0, so the number is rounded up: 100 tasks
        // give 106 / 7 = 15, and 300 give 306 / 7 = 43.
        EXPECT_EQ(failed, (c.tasks + 6) / 7) << "limit " << c.limit;
        // Looks at each task separately, since one settled twice and another not at all would
        // still add up to the right total.
        EXPECT_EQ(std::count(settledCount.begin(), settledCount.end(), 1), c.tasks) << "limit " << c.limit;
        EXPECT_EQ(sub.running(), 0u);
    }
}

TEST_F(SubPools, TasksThatNeverRunRejectTheirPromises) {
    // Submitted while a stop waits for a busy worker: the pool refuses the task.
    Gate gate;
    // Occupies a worker, which keeps `stop` waiting and holds the pool in its stopping state while
    // the task below is submitted.
    ASSERT_TRUE(pool.enqueue([&gate] { gate.wait(); }));
    std::thread stopper([this] { pool.stop(); });
    ASSERT_TRUE(waitUntil([this] { return pool.isStopping(); }));
    SubPool sub(&pool, 2);
    bool ran = false;
    std::string error;
    sub.submit([&ran] { ran = true; }).catchError([&error](std::exception_ptr e) { error = messageOf(e); });
    // The gate must open before the join, because `stop` waits for the worker that is blocked on
    // it.
    gate.open();
    stopper.join();
    ASSERT_TRUE(pumpUntil([&error] { return !error.empty(); }));
    EXPECT_EQ(error, "SubPool task dropped: pool shut down");
    EXPECT_FALSE(ran);
    // A refused task has to give its slot back, or the sub-pool would count it as running for
    // good.
    EXPECT_EQ(sub.running(), 0u);
}

TEST_F(SubPools, WaitingTasksAreDroppedWithTheSubPoolWhileRunningOnesFinish) {
    // Declared outside the inner block, like the outcomes, because the first task and the handlers
    // still use them after the sub-pool is gone.
    Gate gate;
    std::vector<std::string> outcomes(3);
    int settled = 0;
    {
        // With a limit of one, task 0 starts and blocks on the gate while tasks 1 and 2 wait. The
        // end of the block destroys the sub-pool, which must not wait for task 0, since the gate
        // opens only afterwards.
        SubPool sub(&pool, 1);
        for (int i = 0; i < 3; ++i) {
            sub.submit([&gate, i] {
                   if (i == 0) gate.wait();
                   return i;
               })
                .then([&, i](int) {
                    outcomes[i] = "resolved";
                    ++settled;
                })
                .catchError([&, i](std::exception_ptr e) {
                    outcomes[i] = messageOf(e);
                    ++settled;
                });
        }
    }
    gate.open();
    ASSERT_TRUE(pumpUntil([&settled] { return settled == 3; }));
    EXPECT_EQ(outcomes[0], "resolved");
    // Tasks dropped with their sub-pool give the same message as tasks the pool refused.
    EXPECT_EQ(outcomes[1], "SubPool task dropped: pool shut down");
    EXPECT_EQ(outcomes[2], "SubPool task dropped: pool shut down");
}

} // namespace
