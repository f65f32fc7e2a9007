// The per-thread job queue, the cross-thread inbox and the wake protocol of the application thread.
#include "qz/base/ThreadQueue.h"
#include "qz/base/WakeFlags.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::async::ThreadQueue;
using namespace std::chrono_literals;

class JobQueue : public async_test::QueueThreadTest {};

TEST_F(JobQueue, RunQueuedRunsRecordsInOrderIncludingThoseQueuedMeanwhile) {
    std::vector<std::string> ran;
    ThreadQueue::post([&ran] {
        ran.push_back("a");
        ThreadQueue::post([&ran] { ran.push_back("c"); });
    });
    ThreadQueue::postError([&ran](std::exception_ptr) { ran.push_back("b"); },
                           std::make_exception_ptr(std::runtime_error("x")));
    ThreadQueue::post(nullptr);
    ThreadQueue::postError(nullptr, std::make_exception_ptr(std::runtime_error("ignored")));
    EXPECT_EQ(ThreadQueue::current().queuedCount(), 4u);

    ThreadQueue::runQueued();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ThreadQueue::current().queuedCount(), 0u);
}

TEST_F(JobQueue, ErrorRecordPassesItsErrorToTheHandler) {
    std::string message;
    ThreadQueue::postError(
        [&message](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::runtime_error& e) {
                message = e.what();
            }
        },
        std::make_exception_ptr(std::runtime_error("disk gone")));
    ThreadQueue::runQueued();
    EXPECT_EQ(message, "disk gone");
}

TEST_F(JobQueue, ThrowingJobLeavesTheRestQueued) {
    int ran = 0;
    ThreadQueue::post([] { throw std::runtime_error("job failed"); });
    ThreadQueue::post([&ran] { ++ran; });
    EXPECT_THROW(ThreadQueue::runQueued(), std::runtime_error);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(ThreadQueue::current().queuedCount(), 1u);
    ThreadQueue::runQueued();
    EXPECT_EQ(ran, 1);
}

TEST_F(JobQueue, ThrowingInboxClosureLeavesTheRestForTheNextPump) {
    std::vector<int> ran;
    ThreadQueue::postFromAnyThread([&ran] { ran.push_back(1); });
    ThreadQueue::postFromAnyThread([] { throw std::runtime_error("closure failed"); });
    ThreadQueue::postFromAnyThread([&ran] { ran.push_back(3); });
    EXPECT_THROW(ThreadQueue::pump(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    ThreadQueue::postFromAnyThread([&ran] { ran.push_back(4); });
    ThreadQueue::pump();
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST_F(JobQueue, InboxClosuresRunBeforeTheJobsTheyQueue) {
    std::vector<std::string> ran;
    ThreadQueue::postFromAnyThread([&ran] {
        ran.push_back("inbox 1");
        ThreadQueue::post([&ran] { ran.push_back("queued by 1"); });
    });
    ThreadQueue::postFromAnyThread([&ran] { ran.push_back("inbox 2"); });
    EXPECT_TRUE(ThreadQueue::inboxPending());
    ThreadQueue::pump();
    EXPECT_FALSE(ThreadQueue::inboxPending());
    EXPECT_EQ(ran, (std::vector<std::string>{"inbox 1", "inbox 2", "queued by 1"}));
}

TEST_F(JobQueue, NestedPumpRunsLaterClosuresWithoutLosingAny) {
    std::vector<int> ran;
    ThreadQueue::postFromAnyThread([&ran] {
        ran.push_back(1);
        ThreadQueue::postFromAnyThread([&ran] { ran.push_back(3); });
        ThreadQueue::pump();
    });
    ThreadQueue::postFromAnyThread([&ran] { ran.push_back(2); });
    ThreadQueue::pump();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(JobQueue, ClosuresFromThreeThreadsAllRunInTheNextPumpInEachThreadsOrder) {
    constexpr int kThreads = 3;
    constexpr int kPerThread = 200;
    std::vector<std::pair<int, int>> ran; // (thread, sequence), appended on this thread only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ran] {
            for (int i = 0; i < kPerThread; ++i)
                ThreadQueue::postFromAnyThread([t, i, &ran] { ran.emplace_back(t, i); });
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    ThreadQueue::pump();
    ASSERT_EQ(ran.size(), static_cast<size_t>(kThreads * kPerThread));
    int next[kThreads] = {};
    for (const auto& [thread, sequence] : ran)
        EXPECT_EQ(sequence, next[thread]++) << "thread " << thread;
}

TEST_F(JobQueue, OnlyTheMarkedThreadIsTheQueueThread) {
    EXPECT_TRUE(ThreadQueue::isQueueThread());
    bool otherIsQueueThread = true;
    std::thread([&otherIsQueueThread] { otherIsQueueThread = ThreadQueue::isQueueThread(); }).join();
    EXPECT_FALSE(otherIsQueueThread);
}

TEST_F(JobQueue, JobsLeftInAThreadsQueueAreDestroyedUnrunWhenTheThreadEnds) {
    struct Token {
        explicit Token(std::atomic<bool>* destroyed) : destroyed(destroyed) {}
        ~Token() { destroyed->store(true); }
        std::atomic<bool>* destroyed;
    };
    std::atomic<bool> destroyed{false};
    std::atomic<bool> ran{false};
    std::thread([&] {
        auto token = std::make_unique<Token>(&destroyed);
        ThreadQueue::post([token = std::move(token), &ran] { ran = true; });
        EXPECT_EQ(ThreadQueue::current().queuedCount(), 1u);
    }).join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_FALSE(ran.load());
    // The queue thread's own queue never saw it.
    EXPECT_EQ(ThreadQueue::current().queuedCount(), 0u);
}

// What a job's captures do when they are destroyed with the queue at thread end: allocate and write memory
// (as destroying a promise or a font does), or post again. The queue stays intact throughout, whatever the
// runtime does with the thread's thread-local storage meanwhile, and every job is destroyed exactly once,
// those posted during the clean-up included.
TEST_F(JobQueue, JobsDestroyedAtThreadEndMayAllocateAndPostAgain) {
    enum class OnDestroy { ChurnTheHeap, PostAgain };
    struct Token {
        Token(std::atomic<int>* destroyed, OnDestroy what) : destroyed(destroyed), what(what) {}
        ~Token() {
            if (what == OnDestroy::ChurnTheHeap) {
                // Blocks of the sizes a queue and its records take, written while they are held.
                for (size_t size = 16; size <= 512; size += 8) {
                    std::unique_ptr<unsigned char[]> block(new unsigned char[size]);
                    std::fill(block.get(), block.get() + size, static_cast<unsigned char>(size));
                }
            } else {
                auto again = std::make_unique<Token>(destroyed, OnDestroy::ChurnTheHeap);
                ThreadQueue::post([again = std::move(again)] {});
            }
            destroyed->fetch_add(1);
        }
        std::atomic<int>* destroyed;
        OnDestroy what;
    };
    struct Case {
        const char* name;
        OnDestroy what;
        int destroyedPerThread; // the posted jobs and what they post
    };
    const Case cases[] = {
        {"allocating destructors", OnDestroy::ChurnTheHeap, 3},
        {"destructors that post", OnDestroy::PostAgain, 6},
    };
    constexpr int kThreads = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> destroyed{0};
        for (int round = 0; round < kThreads; ++round) {
            std::thread([&] {
                for (int job = 0; job < 3; ++job) {
                    auto token = std::make_unique<Token>(&destroyed, c.what);
                    ThreadQueue::post([token = std::move(token)] {});
                }
            }).join();
        }
        EXPECT_EQ(destroyed.load(), kThreads * c.destroyedPerThread);
    }
}

TEST(JobQueueTimers, QueueHasNoTimedJobs) {
    EXPECT_EQ(ThreadQueue::millisecondsToNextTimedJob(), -1);
}

// ---- Waking the application thread ----

// A sticky wake: a wake that arrives before the sleep starts still ends it at once.
class Sleeper {
public:
    void wake() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            signalled = true;
            ++wakeCount;
        }
        changed.notify_one();
    }
    // True when woken, false when the patience ran out.
    bool sleep(std::chrono::milliseconds patience) {
        std::unique_lock<std::mutex> lock(mutex);
        const bool woken = changed.wait_for(lock, patience, [this] { return signalled; });
        signalled = false;
        return woken;
    }
    int wakes() {
        std::lock_guard<std::mutex> lock(mutex);
        return wakeCount;
    }

    static void wakeThunk(void* user) { static_cast<Sleeper*>(user)->wake(); }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    int wakeCount = 0;
};

TEST(WakeFlags, WakesOnlyALoopThatAnnouncedItsWaitAndOnlyOnce) {
    Sleeper sleeper;
    qz::WakeFlags flags(&Sleeper::wakeThunk, &sleeper);
    // A fresh loop counts as waiting.
    flags.wakeUp();
    flags.wakeUp();
    EXPECT_EQ(sleeper.wakes(), 1);

    flags.beginTick();
    EXPECT_FALSE(flags.isPending());
    flags.wakeUp(); // during the tick: no wake call, but the tick must not sleep
    EXPECT_EQ(sleeper.wakes(), 1);
    EXPECT_EQ(flags.finishTick(qz::WakeFlags::kNoDeadline), 0);

    flags.beginTick();
    EXPECT_EQ(flags.finishTick(250), 250);
    EXPECT_TRUE(flags.isWaiting());
    flags.wakeUp();
    flags.wakeUp();
    EXPECT_EQ(sleeper.wakes(), 2);
    EXPECT_FALSE(flags.isWaiting());
}

TEST(WakeFlags, ZeroWaitAnnouncesNothing) {
    Sleeper sleeper;
    qz::WakeFlags flags(&Sleeper::wakeThunk, &sleeper);
    flags.beginTick();
    EXPECT_EQ(flags.finishTick(0), 0);
    EXPECT_FALSE(flags.isWaiting());
    flags.wakeUp();
    EXPECT_EQ(sleeper.wakes(), 0);
}

// Posting threads race the loop's decision to sleep: every post must either be seen by the loop's final
// check or wake it. The producers post in rounds and wait for the loop to finish each round, so every round
// ends with the loop going to sleep while posts arrive, and a single lost wake-up stalls its round.
class WakeStress : public async_test::QueueThreadTest {
protected:
    static qz::WakeFlags* flags;
    static void wakeHook() { flags->wakeUp(); }

    void TearDown() override {
        ThreadQueue::setWakeHook(nullptr);
        flags = nullptr;
        async_test::QueueThreadTest::TearDown();
    }
};
qz::WakeFlags* WakeStress::flags = nullptr;

// Busy-waits a few microseconds, so posts land in every phase of the loop: pumping, deciding, asleep.
void spinFor(std::chrono::nanoseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

TEST_F(WakeStress, PostsFromManyThreadsAlwaysWakeTheSleepingLoop) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    constexpr int kTotal = kThreads * kRounds;

    Sleeper sleeper;
    qz::WakeFlags wakeFlags(&Sleeper::wakeThunk, &sleeper);
    flags = &wakeFlags;
    ThreadQueue::setWakeHook(&WakeStress::wakeHook);

    int received = 0; // loop thread only
    std::vector<int> perThread(kThreads, 0);
    std::atomic<int> completedRounds{0};
    std::atomic<int> posted{0};
    std::atomic<bool> abandon{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            std::minstd_rand random(static_cast<unsigned>(t) + 1);
            for (int round = 0; round < kRounds; ++round) {
                while (completedRounds.load() < round) {
                    if (abandon.load()) return;
                    std::this_thread::yield();
                }
                spinFor(std::chrono::nanoseconds(random() % 30000));
                ThreadQueue::postFromAnyThread([t, round, &received, &perThread] {
                    // Each thread's closures arrive in its posting order, each exactly once.
                    EXPECT_EQ(perThread[t], round);
                    perThread[t] = round + 1;
                    ++received;
                });
                ++posted;
            }
        });
    }

    std::minstd_rand loopRandom(99);
    int sleeps = 0;
    bool lostWakeUp = false;
    while (received < kTotal) {
        wakeFlags.beginTick();
        ThreadQueue::pump();
        if (received % kThreads == 0) completedRounds.store(received / kThreads);
        if (received == kTotal) break;
        // The rest of the frame (layout, paint) before the wait is decided.
        spinFor(std::chrono::nanoseconds(loopRandom() % 20000));
        const int32_t wait = wakeFlags.finishTick(qz::WakeFlags::kNoDeadline);
        if (wait == 0) continue;
        ++sleeps;
        if (sleeper.sleep(async_test::kPatience)) continue;
        // Nobody woke the loop for the whole patience. Work posted before now was owed a wake-up, unless
        // the post came at the very end of the patience and its wake is just arriving.
        if (posted.load() > received && !sleeper.sleep(std::chrono::seconds(1))) {
            lostWakeUp = true;
            break;
        }
    }
    abandon = true;
    for (std::thread& producer : producers)
        producer.join();
    ThreadQueue::pump();

    EXPECT_FALSE(lostWakeUp) << "the loop slept through posted work after " << received << " closures";
    EXPECT_EQ(received, kTotal);
    EXPECT_GE(sleeps, kRounds / 10) << "the loop rarely slept, so the race was hardly exercised";
}

} // namespace
