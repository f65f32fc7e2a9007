// jx::Thread start/join/result/name handling and jx::threadCpuTimeNs.
#include "jx/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Reads the int through the pointer when the thread runs, so the caller's variable must live until
// the thread is joined.
int returnUserValue(jx::Thread*, void* user) {
    return *static_cast<int*>(user);
}

// Blocks until the owner opens the gate, so the thread is known to be running meanwhile.
struct Gate {
    // Set by the test to let the thread return. Atomic, because one thread writes it while the
    // other polls it.
    std::atomic<bool> open{false};
    // Set by the thread as its first act, so the test can wait until the function is really
    // executing.
    std::atomic<bool> entered{false};
};

int waitAtGate(jx::Thread*, void* user) {
    auto* gate = static_cast<Gate*>(user);
    gate->entered = true;
    while (!gate->open)
        std::this_thread::sleep_for(1ms);
    return 11;
}

TEST(Thread, NameIsKeptUpTo63Bytes) {
    const std::string hundred(100, 'n');
    const std::string sixtyThree = hundred.substr(0, 63);
    struct Case {
        const char* given;
        std::string expected;
    };
    // A null name reads back as "". 100 bytes are cut to 63, while a name of exactly 63 is kept
    // whole.
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"App thread", "App thread"},
        {hundred.c_str(), sixtyThree},
        {sixtyThree.c_str(), sixtyThree},
    };
    for (const Case& c : cases) {
        int value = 0;
        jx::Thread thread;
        ASSERT_TRUE(thread.start(&returnUserValue, &value, 0, c.given));
        EXPECT_EQ(thread.getName(), c.expected);
        EXPECT_TRUE(thread.join());
    }
}

TEST(Thread, RestartWithoutNameClearsTheOldName) {
    int value = 0;
    jx::Thread thread;
    ASSERT_TRUE(thread.start(&returnUserValue, &value, 0, "first"));
    ASSERT_TRUE(thread.join());
    ASSERT_TRUE(thread.start(&returnUserValue, &value, 0, nullptr));
    EXPECT_STREQ(thread.getName(), "");
    EXPECT_TRUE(thread.join());
}

TEST(Thread, NeverStartedThreadJoinsAtOnce) {
    jx::Thread thread;
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isAttached());
    // With nothing to wait for, join() still reports success.
    EXPECT_TRUE(thread.join());
    EXPECT_FALSE(thread.isAttached());
}

TEST(Thread, ResultIsRecordedAndRunningClears) {
    struct Case {
        int returned;
    };
    // Zero, a negative value and the largest int show that the result comes back unaltered.
    const Case cases[] = {{7}, {0}, {-3}, {2147483647}};
    for (const Case& c : cases) {
        int value = c.returned;
        jx::Thread thread;
        ASSERT_TRUE(thread.start(&returnUserValue, &value, 0, "result"));
        // Attached lasts from start() until join(), even if the function has already returned, so
        // this check does not depend on timing.
        EXPECT_TRUE(thread.isAttached());
        ASSERT_TRUE(thread.join());
        EXPECT_EQ(thread.getResult(), c.returned);
        EXPECT_FALSE(thread.isRunning());
        EXPECT_FALSE(thread.isAttached());
    }
}

TEST(Thread, FunctionReceivesItsThreadAndUserPointer) {
    struct Seen {
        jx::Thread* thread = nullptr;
        void* user = nullptr;
    } seen;
    // The lambda captures nothing, so it can serve as the thread function. What it sees goes out
    // through the user pointer.
    auto record = [](jx::Thread* thread, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->thread = thread;
        s->user = user;
        return 0;
    };
    jx::Thread thread;
    ASSERT_TRUE(thread.start(record, &seen, 0, nullptr));
    ASSERT_TRUE(thread.join());
    EXPECT_EQ(seen.thread, &thread);
    EXPECT_EQ(seen.user, &seen);
}

TEST(Thread, StartWhileRunningIsRefused) {
    Gate gate;
    int other = 99;
    jx::Thread thread;
    ASSERT_TRUE(thread.start(&waitAtGate, &gate, 0, "gate"));
    while (!gate.entered)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(thread.isRunning());
    // A refused start must leave the running thread's state alone: the name stays "gate", and the
    // result is later 11, not 99.
    EXPECT_FALSE(thread.start(&returnUserValue, &other, 0, "other"));
    EXPECT_STREQ(thread.getName(), "gate");
    // The gate must open before the join, or the join would wait forever.
    gate.open = true;
    ASSERT_TRUE(thread.join());
    EXPECT_EQ(thread.getResult(), 11);
}

TEST(Thread, FinishedButUnjoinedThreadCanStartAgain) {
    int first = 1;
    int second = 2;
    jx::Thread thread;
    ASSERT_TRUE(thread.start(&returnUserValue, &first, 0, "first"));
    // Waits for the function to end without joining, which leaves the thread not running but still
    // attached. The second start() must cope with that state by itself.
    while (thread.isRunning())
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(thread.isAttached());
    ASSERT_TRUE(thread.start(&returnUserValue, &second, 0, "second"));
    ASSERT_TRUE(thread.join());
    EXPECT_EQ(thread.getResult(), 2);
}

TEST(Thread, JoinFromItsOwnThreadIsRefused) {
    // Waiting for itself could never end, so join() returns false here and the function returns 0.
    // The owner's join below still succeeds.
    auto joinSelf = [](jx::Thread* thread, void*) { return thread->join() ? 1 : 0; };
    jx::Thread thread;
    ASSERT_TRUE(thread.start(joinSelf, nullptr, 0, nullptr));
    ASSERT_TRUE(thread.join());
    EXPECT_EQ(thread.getResult(), 0);
}

TEST(Thread, DestructionWaitsForTheFunction) {
    std::atomic<bool> finished{false};
    auto slow = [](jx::Thread*, void* user) {
        // Long enough that a destructor which did not wait would reach the check with the flag
        // still false.
        std::this_thread::sleep_for(50ms);
        static_cast<std::atomic<bool>*>(user)->store(true);
        return 0;
    };
    {
        jx::Thread thread;
        ASSERT_TRUE(thread.start(slow, &finished, 0, "slow"));
    }
    EXPECT_TRUE(finished);
}

// CPU time is sampled at the platform's tick (down to 10-16 ms on Windows), so the checks use margins
// of several ticks.
constexpr uint64_t kMillisecondNs = 1000000;

// Filled in by the thread and read by the test after join(), so the fields need not be atomic.
struct CpuSample {
    uint64_t before = 0;
    uint64_t after = 0;
};

// Computes until 200 ms of its own CPU time have passed, or 20 s of real time if the CPU clock
// does not advance. It returns 0 either way, so callers must check the difference themselves.
int spinForCpuTime(jx::Thread*, void* user) {
    auto* sample = static_cast<CpuSample*>(user);
    sample->before = jx::threadCpuTimeNs();
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    // Volatile keeps the compiler from removing the busy loop.
    volatile uint64_t sink = 0;
    do {
        for (int i = 0; i < 100000; ++i)
            sink = sink + i;
        sample->after = jx::threadCpuTimeNs();
    } while (sample->after - sample->before < 200 * kMillisecondNs &&
             std::chrono::steady_clock::now() < giveUp);
    return 0;
}

int sleepAndSample(jx::Thread*, void* user) {
    auto* sample = static_cast<CpuSample*>(user);
    sample->before = jx::threadCpuTimeNs();
    std::this_thread::sleep_for(300ms);
    sample->after = jx::threadCpuTimeNs();
    return 0;
}

TEST(ThreadCpuTime, GrowsWhileTheThreadComputes) {
    CpuSample sample;
    jx::Thread thread;
    ASSERT_TRUE(thread.start(&spinForCpuTime, &sample, 0, "spin"));
    ASSERT_TRUE(thread.join());
    EXPECT_GE(sample.after - sample.before, 200 * kMillisecondNs);
}

TEST(ThreadCpuTime, StaysNearlyConstantWhileTheThreadSleeps) {
    CpuSample sample;
    jx::Thread thread;
    ASSERT_TRUE(thread.start(&sleepAndSample, &sample, 0, "sleep"));
    ASSERT_TRUE(thread.join());
    // Comes first because the values are unsigned: a clock running backwards would wrap the
    // difference below to a huge number.
    EXPECT_GE(sample.after, sample.before);
    // A clock counting real time would show about 300 ms here and fail.
    EXPECT_LT(sample.after - sample.before, 100 * kMillisecondNs);
}

TEST(ThreadCpuTime, CountsOnlyTheCallingThread) {
    const uint64_t before = jx::threadCpuTimeNs();
    CpuSample spun;
    jx::Thread thread;
    ASSERT_TRUE(thread.start(&spinForCpuTime, &spun, 0, "spin"));
    ASSERT_TRUE(thread.join());
    const uint64_t after = jx::threadCpuTimeNs();
    // Confirms that the other thread really used 200 ms. Otherwise the last check would prove
    // nothing, since a process-wide clock could also stay under 100 ms.
    ASSERT_GE(spun.after - spun.before, 200 * kMillisecondNs);
    EXPECT_LT(after - before, 100 * kMillisecondNs);
}

} // namespace
