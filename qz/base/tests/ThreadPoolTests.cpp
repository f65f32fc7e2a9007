// The worker pool: growth, draining stop (bounded or not, and by the destructor), refusal while stopping,
// restart after a stop, promise-returning submit, and stress runs that count every task.
#include "qz/base/ThreadPool.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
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
using qz::async::MoveOnlyFunction;
using qz::async::PromiseStatus;
using qz::async::ThreadPool;
using qz::async::ThreadQueue;

// Counts its own destruction, so a test can see that a refused task was destroyed.
struct DestructionCounter {
    explicit DestructionCounter(std::atomic<int>* count) : count(count) {}
    // A move hands the counter on and leaves null behind, so however often the enclosing callable
    // is moved, only its last holder adds to the count.
    DestructionCounter(DestructionCounter&& other) noexcept : count(std::exchange(other.count, nullptr)) {}
    ~DestructionCounter() {
        if (count) ++*count;
    }
    std::atomic<int>* count;
};

TEST(MoveOnlyFunction, OwnsOneCallableThatMovesAndDiesOnce) {
    std::atomic<int> destroyed{0};
    MoveOnlyFunction<int(int)> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty(3), 0) << "an empty function answers the default value";

    auto owned = std::make_unique<int>(40);
    // The unique_ptr and the guard make this lambda move-only, so it compiles only if the wrapper
    // never needs to copy its callable.
    MoveOnlyFunction<int(int)> f = [owned = std::move(owned), guard = DestructionCounter(&destroyed)](int x) {
        return *owned + x;
    };
    // Building f destroys moved-from lambdas along the way; their guards hold null, so the count
    // must still be zero here.
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(f(2), 42);

    MoveOnlyFunction<int(int)> g = std::move(f);
    EXPECT_FALSE(f);
    EXPECT_EQ(g(1), 41);
    g = nullptr;
    EXPECT_FALSE(g);
    // Still one after the move to g and the reset: the callable died with g's assignment, and the
    // emptied f had nothing left to destroy.
    EXPECT_EQ(destroyed.load(), 1);
}

// A callable that brings its own storage: one static slot, so the test sees which delete ran.
class SlotCallable final : public MoveOnlyFunction<int(int)>::CallableBase {
public:
    explicit SlotCallable(int offset) : offset(offset) {}
    int call(int x) override { return x + offset; }
    // Hands out the static slot instead of heap memory. There is only one slot, so a second live
    // SlotCallable trips the inUse check, and each case must give the slot back before the next
    // begins.
    static void* operator new(size_t size) {
        EXPECT_FALSE(inUse);
        EXPECT_EQ(size, sizeof(SlotCallable));
        inUse = true;
        return slot;
    }
    // Frees no memory; it marks the slot as available and counts the return, which is how the test
    // tells this delete from the global one.
    static void operator delete(void* at) {
        EXPECT_EQ(at, static_cast<void*>(slot));
        inUse = false;
        ++returned;
    }
    // Raw bytes in which operator new lets the object be built, hence the strictest fundamental
    // alignment. The test below checks at compile time that 64 bytes are enough.
    alignas(std::max_align_t) static inline unsigned char slot[64];
    static inline bool inUse = false;
    static inline int returned = 0;

private:
    int offset;
};

TEST(MoveOnlyFunction, AdoptedCallableGoesBackThroughItsOwnDelete) {
    static_assert(sizeof(SlotCallable) <= sizeof(SlotCallable::slot));
    EXPECT_FALSE(MoveOnlyFunction<int(int)>::adopt(nullptr)) << "adopting null gives an empty function";
    // The counter is static and outlives a test run, so it starts again from zero to match
    // expectedReturns when the test is repeated in one process.
    SlotCallable::returned = 0;
    struct Case {
        const char* name;
        void (*drop)(MoveOnlyFunction<int(int)>&);
    };
    // Four ways for a function to let go of its callable. The third leaves f empty once the local
    // it moved into dies; the fourth leaves f holding a lambda that must not go through the slot's
    // delete.
    const Case cases[] = {
        {"reset", [](MoveOnlyFunction<int(int)>& f) { f.reset(); }},
        {"assigned null", [](MoveOnlyFunction<int(int)>& f) { f = nullptr; }},
        {"moved out and destroyed",
         [](MoveOnlyFunction<int(int)>& f) { MoveOnlyFunction<int(int)> taken = std::move(f); }},
        {"assigned over", [](MoveOnlyFunction<int(int)>& f) { f = [](int x) { return -x; }; }},
    };
    // Runs on across the cases, because the static counter does too: 1 after the first case, 4
    // after the last.
    int expectedReturns = 0;
    for (const Case& c : cases) {
        {
            MoveOnlyFunction<int(int)> f = MoveOnlyFunction<int(int)>::adopt(new SlotCallable(40));
            ASSERT_TRUE(SlotCallable::inUse) << c.name;
            EXPECT_EQ(f(2), 42) << c.name;
            c.drop(f);
            ++expectedReturns;
            EXPECT_FALSE(SlotCallable::inUse) << c.name << ": the slot went back when the function let go";
            EXPECT_EQ(SlotCallable::returned, expectedReturns) << c.name;
        }
        // By now f itself has been destroyed as well. A second delete of the adopted callable
        // would have pushed the count past the expected value.
        EXPECT_EQ(SlotCallable::returned, expectedReturns) << c.name << ": released once only";
    }
}

TEST(ThreadPool, ThreadLimitTreatsZeroProcessorsAsTwo) {
    struct Case {
        uint32_t reported;
        uint32_t limit;
    };
    // The standard lets hardware_concurrency return 0 when the number is unknown, and that case
    // must still yield usable workers. Other values pass through unchanged, 1 included.
    const Case cases[] = {{0, 2}, {1, 1}, {8, 8}, {64, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(ThreadPool::threadLimitFor(c.reported), c.limit) << c.reported;
    EXPECT_EQ(ThreadPool::hardwareThreadLimit(),
              ThreadPool::threadLimitFor(std::thread::hardware_concurrency()));
}

TEST(ThreadPool, FirstTaskStartsOneWorkerAndGrowthIsCappedAndNeverShrinks) {
    ThreadPool pool;
    EXPECT_EQ(pool.threadCount(), 0u);
    std::atomic<bool> ran{false};
    EXPECT_TRUE(pool.enqueue([&ran] { ran = true; }));
    // Read straight after enqueue returns, with no waiting: the worker has to be counted by then,
    // whether or not the task has run.
    EXPECT_EQ(pool.threadCount(), 1u);
    EXPECT_TRUE(waitUntil([&ran] { return ran.load(); }));

    pool.ensureThreads(0);
    EXPECT_EQ(pool.threadCount(), 1u);
    pool.ensureThreads(64);
    // The request is cut to the machine's limit, so the expected count depends on where the test
    // runs: 8 with a limit of 8, but 64 with a limit of 128.
    const uint32_t capped = std::min<uint32_t>(64, ThreadPool::hardwareThreadLimit());
    EXPECT_EQ(pool.threadCount(), capped);
    pool.ensureThreads(1);
    EXPECT_EQ(pool.threadCount(), capped);
    pool.stop();
    EXPECT_EQ(pool.threadCount(), 0u);
}

TEST(ThreadPool, StopRunsQueuedTasksAndRefusesNewOnesWhileItRuns) {
    ThreadPool pool;
    Gate gate;
    std::atomic<int> ran{0};
    // Holds the single worker, so the 50 tasks that follow are certain to be still queued when
    // stop begins.
    ASSERT_TRUE(pool.enqueue([&gate, &ran] {
        gate.wait();
        ++ran;
    }));
    constexpr int kQueued = 50;
    for (int i = 0; i < kQueued; ++i)
        ASSERT_TRUE(pool.enqueue([&ran] { ++ran; }));

    // stop waits for the queue to drain, and the first task holds the only worker until the gate opens.
    std::thread stopper([&pool] { pool.stop(); });
    // Enqueueing before the stop has begun would be accepted, so the refusal can be checked only
    // after this wait.
    ASSERT_TRUE(waitUntil([&pool] { return pool.isStopping(); }));
    std::atomic<int> destroyed{0};
    EXPECT_FALSE(pool.enqueue([guard = DestructionCounter(&destroyed)] {}));
    EXPECT_EQ(destroyed.load(), 1) << "a refused task is destroyed at once";
    // Must come after the refusal check. With the gate open the stop could finish first, and a
    // pool that has finished stopping accepts tasks again.
    gate.open();
    stopper.join();
    EXPECT_EQ(ran.load(), kQueued + 1);
    EXPECT_EQ(pool.threadCount(), 0u);

    EXPECT_FALSE(pool.isStopping());
}

// Stop and start make a cycle: each user after a stop gets workers again, and each stop leaves none.
TEST(ThreadPool, TheNextUserAfterAStopRestartsTheWorkers) {
    ThreadPool pool;
    for (int cycle = 0; cycle < 100; ++cycle) {
        std::atomic<int> ran{0};
        // Odd cycles restart through ensureThreads, even ones through enqueue alone, so both ways
        // back from a stop are covered. On a machine limited to one thread the request for two
        // gives one, hence the loose lower bound below.
        if (cycle % 2 == 1) pool.ensureThreads(2);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(pool.enqueue([&ran] { ++ran; })) << cycle;
        ASSERT_TRUE(waitUntil([&ran] { return ran.load() == 3; })) << cycle;
        EXPECT_GE(pool.threadCount(), 1u);
        pool.stop();
        EXPECT_EQ(pool.threadCount(), 0u) << cycle;
        EXPECT_FALSE(pool.isStopping());
    }
}

TEST(ThreadPool, StopFromOneOfItsOwnWorkersDoesNotFail) {
    ThreadPool pool;
    pool.ensureThreads(2);
    std::atomic<bool> stopped{false};
    // The stopping thread is itself a worker, and a thread cannot join itself, so stop has to
    // treat its caller differently from the other workers.
    ASSERT_TRUE(pool.enqueue([&pool, &stopped] {
        pool.stop();
        stopped = true;
    }));
    ASSERT_TRUE(waitUntil([&stopped] { return stopped.load(); }));
    EXPECT_EQ(pool.threadCount(), 0u);
    // The worker that stopped the pool is no longer one of its workers; a new task gets a new one.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(pool.enqueue([&ran] { ran = true; }));
    EXPECT_TRUE(waitUntil([&ran] { return ran.load(); }));
    EXPECT_EQ(pool.threadCount(), 1u);
    pool.stop();
}

TEST(ThreadPool, DestructorStopsThePoolInsteadOfLettingWorkersGo) {
    // Held by pointer so that reset can run the destructor at a chosen point, while the gate and
    // the flags are still alive.
    auto pool = std::make_unique<ThreadPool>();
    Gate gate;
    std::atomic<bool> started{false};
    std::atomic<bool> queuedRan{false};
    ASSERT_TRUE(pool->enqueue([&gate, &started] {
        started = true;
        gate.wait();
    }));
    ASSERT_TRUE(pool->enqueue([&queuedRan] { queuedRan = true; })); // still queued when the pool goes
    // The destructor blocks the test thread until the held task returns, so another thread has to
    // open the gate.
    std::thread opener([&gate, &started] {
        waitUntil([&started] { return started.load(); });
        gate.open();
    });
    pool.reset();
    EXPECT_TRUE(queuedRan.load()) << "the destructor let its worker go instead of draining and joining it";
    opener.join();
}

TEST(ThreadPool, BoundedStopGivesUpOnABusyWorkerAndJoinsItLater) {
    ThreadPool pool;
    Gate gate;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    ASSERT_TRUE(pool.enqueue([&gate, &started, &finished] {
        started = true;
        gate.wait();
        finished = true;
    }));
    // The task must be running, not merely queued, for the short stop below to meet a busy worker.
    ASSERT_TRUE(waitUntil([&started] { return started.load(); }));

    EXPECT_FALSE(pool.stopWithin(20)) << "a worker still in its task was counted as stopped";
    EXPECT_FALSE(finished.load());
    // The worker is still inside its task, but the pool no longer counts a worker it has given up
    // on.
    EXPECT_EQ(pool.threadCount(), 0u);
    // The pool takes work again at once, on a new worker, while the busy one runs on.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(pool.enqueue([&ran] { ran = true; }));
    EXPECT_TRUE(waitUntil([&ran] { return ran.load(); }));

    // Once its task returns, the next stop joins the worker it gave up on, and the new one.
    gate.open();
    EXPECT_TRUE(pool.stopWithin(uint32_t(std::chrono::milliseconds(async_test::kPatience).count())));
    // The flag is set at the end of the first task, so reading true here shows that the stop
    // waited for the earlier worker too.
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(pool.threadCount(), 0u);
}

TEST(ThreadPool, BoundedStopOfIdleWorkersJoinsThemAll) {
    ThreadPool pool;
    pool.ensureThreads(2);
    std::atomic<int> ran{0};
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(pool.enqueue([&ran] { ++ran; }));
    EXPECT_TRUE(pool.stopWithin(uint32_t(std::chrono::milliseconds(async_test::kPatience).count())));
    EXPECT_EQ(ran.load(), 8) << "queued tasks run before the workers end";
    EXPECT_EQ(pool.threadCount(), 0u);
}

class PoolPromises : public async_test::QueueThreadTest {};

TEST_F(PoolPromises, SubmitSettlesOnTheQueueThread) {
    ThreadPool pool;
    // Plain variables are enough for value and onQueueThread, since the callback that writes them
    // runs on this thread, inside pumpUntil.
    int value = 0;
    bool onQueueThread = false;
    std::thread::id workerThread;
    pool.submit([&workerThread] {
            workerThread = std::this_thread::get_id();
            return 21;
        })
        .then([&](int v) {
            value = v * 2;
            onQueueThread = ThreadQueue::isQueueThread();
        });
    ASSERT_TRUE(pumpUntil([&value] { return value != 0; }));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(onQueueThread);
    EXPECT_NE(workerThread, std::this_thread::get_id());
    pool.stop();
}

TEST_F(PoolPromises, SubmitRejectsWithWhatTheTaskThrewOrWhenThePoolIsShutDown) {
    ThreadPool pool;
    std::string thrown;
    bool done = false;
    // The return type is spelled out because a lambda that only throws would deduce void; this way
    // the promise carries a bool.
    pool.submit([]() -> bool { throw std::runtime_error("rasterizing failed"); })
        .catchError([&](std::exception_ptr error) {
            thrown = messageOf(error);
            done = true;
        });
    ASSERT_TRUE(pumpUntil([&done] { return done; }));
    EXPECT_EQ(thrown, "rasterizing failed");

    // While a stop waits for a busy worker, submitted work is refused.
    Gate gate;
    ASSERT_TRUE(pool.enqueue([&gate] { gate.wait(); }));
    std::thread stopper([&pool] { pool.stop(); });
    ASSERT_TRUE(waitUntil([&pool] { return pool.isStopping(); }));
    std::string refused;
    bool refusedDone = false;
    bool ran = false;
    // A refused submit reports nothing at the call. Its promise is rejected instead, and the
    // handler runs only when the queue is pumped further down.
    pool.submit([&ran] { ran = true; }).catchError([&](std::exception_ptr error) {
        refused = messageOf(error);
        refusedDone = true;
    });
    gate.open();
    stopper.join();
    ASSERT_TRUE(pumpUntil([&refusedDone] { return refusedDone; }));
    EXPECT_EQ(refused, "ThreadPool is shut down");
    EXPECT_FALSE(ran);
}

// Many producers, many workers: every task runs exactly once.
TEST(ThreadPoolStress, NoTaskIsLostOrRunTwice) {
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 4000;
    constexpr int kTotal = kProducers * kPerProducer;
    ThreadPool pool;
    pool.ensureThreads(8);
    // Sized up front with one slot per task, because atomics cannot be moved and the vector could
    // not grow later.
    std::vector<std::atomic<int>> runs(kTotal);
    std::atomic<int> total{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, &pool, &runs, &total] {
            for (int i = 0; i < kPerProducer; ++i) {
                // Gives each task its own slot in runs: producer 2 at step 5 gets 2 * 4000 + 5 =
                // 8005.
                const int id = p * kPerProducer + i;
                EXPECT_TRUE(pool.enqueue([id, &runs, &total] {
                    runs[id].fetch_add(1);
                    total.fetch_add(1);
                }));
            }
        });
    }
    // All producers must be done before the stop, since an enqueue during it would be refused and
    // fail the expectation above.
    for (std::thread& producer : producers)
        producer.join();
    pool.stop(); // drains the queue
    EXPECT_EQ(total.load(), kTotal);
    int wrong = 0;
    // The total alone would miss one lost task balanced by another that ran twice; the count per
    // task does not.
    for (int id = 0; id < kTotal; ++id)
        if (runs[id].load() != 1) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Promise callbacks of many concurrent tasks: each on the queue thread, each promise's callbacks in
// attachment order, every task's result exactly once.
TEST_F(PoolPromises, StressCallbacksRunOnlyOnTheQueueThreadAndInOrder) {
    constexpr int kTasks = 3000;
    ThreadPool pool;
    pool.ensureThreads(8);
    // Each entry goes from 0 to 1 in the first callback and to 2 in the second. Were the second to
    // run first, it would find 0 instead of 1 and be counted as out of order.
    std::vector<int> stage(kTasks, 0); // queue thread only
    int wrongThread = 0;
    int outOfOrder = 0;
    int finished = 0;
    for (int i = 0; i < kTasks; ++i) {
        auto promise = pool.submit([i] { return i; });
        // The index is captured by value, as callbacks may run long after the loop has moved on;
        // the counters outlive them all and are shared by reference.
        promise.then([&, i](int v) {
            if (!ThreadQueue::isQueueThread()) ++wrongThread;
            if (v != i || stage[i] != 0) ++outOfOrder;
            stage[i] = 1;
        });
        // Attached to the same promise as the first callback, not chained to its result, so only
        // attachment order decides which runs first.
        promise.then([&, i](int) {
            if (!ThreadQueue::isQueueThread()) ++wrongThread;
            if (stage[i] != 1) ++outOfOrder;
            stage[i] = 2;
            ++finished;
        });
    }
    ASSERT_TRUE(pumpUntil([&finished] { return finished == kTasks; }));
    EXPECT_EQ(wrongThread, 0);
    EXPECT_EQ(outOfOrder, 0);
    pool.stop();
    // One more pump after the workers are gone gives any surplus callback its chance to run and
    // push finished past 3000.
    ThreadQueue::pump();
    EXPECT_EQ(finished, kTasks) << "a callback ran twice";
}

} // namespace
