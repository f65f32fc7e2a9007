// Job round-trip latency: from the owning (queue) thread through a pool worker and back to the owning
// thread's job queue, the way background results come home. Variants: a raw task posting a closure, a
// promise from ThreadPool::submit, a sub-pool promise, and a raw task whose owner sleeps until woken.
#include "qz/base/SubPool.h"
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/base/WakeFlags.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using qz::async::SubPool;
using qz::async::ThreadPool;
using qz::async::ThreadQueue;

// The owning thread spins on its pump: the latency of the queues and the worker hand-off alone.
void BM_PoolTaskRoundTrip(benchmark::State& state) {
    ThreadQueue::markThread();
    ThreadPool pool;
    pool.ensureThreads(1);
    for (auto _ : state) {
        bool done = false;
        pool.enqueue([&done] { ThreadQueue::postFromAnyThread([&done] { done = true; }); });
        while (!done)
            ThreadQueue::pump();
    }
    pool.stop();
}
BENCHMARK(BM_PoolTaskRoundTrip)->UseRealTime();

void BM_SubmitPromiseRoundTrip(benchmark::State& state) {
    ThreadQueue::markThread();
    ThreadPool pool;
    pool.ensureThreads(1);
    for (auto _ : state) {
        bool done = false;
        pool.submit([] { return 7; }).then([&done](int) { done = true; });
        while (!done)
            ThreadQueue::pump();
    }
    pool.stop();
}
BENCHMARK(BM_SubmitPromiseRoundTrip)->UseRealTime();

void BM_SubPoolPromiseRoundTrip(benchmark::State& state) {
    ThreadQueue::markThread();
    ThreadPool pool;
    pool.ensureThreads(2);
    SubPool sub(&pool, 1);
    for (auto _ : state) {
        bool done = false;
        sub.submit([] { return true; }).then([&done](bool) { done = true; });
        while (!done)
            ThreadQueue::pump();
    }
    pool.stop();
    ThreadQueue::pump();
}
BENCHMARK(BM_SubPoolPromiseRoundTrip)->UseRealTime();

// The owning thread sleeps between frames as the application thread does, and the posted result wakes it.
class Sleeper {
public:
    void wake() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            signalled = true;
        }
        changed.notify_one();
    }
    void sleep() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [this] { return signalled; });
        signalled = false;
    }
    static void wakeThunk(void* user) { static_cast<Sleeper*>(user)->wake(); }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

qz::WakeFlags* benchWakeFlags = nullptr;
void benchWakeHook() {
    benchWakeFlags->wakeUp();
}

void BM_PoolTaskRoundTripWithWake(benchmark::State& state) {
    ThreadQueue::markThread();
    Sleeper sleeper;
    qz::WakeFlags flags(&Sleeper::wakeThunk, &sleeper);
    benchWakeFlags = &flags;
    ThreadQueue::setWakeHook(&benchWakeHook);
    ThreadPool pool;
    pool.ensureThreads(1);
    for (auto _ : state) {
        bool done = false;
        pool.enqueue([&done] { ThreadQueue::postFromAnyThread([&done] { done = true; }); });
        for (;;) {
            flags.beginTick();
            ThreadQueue::pump();
            if (done) break;
            if (flags.finishTick(qz::WakeFlags::kNoDeadline) != 0) sleeper.sleep();
        }
    }
    pool.stop();
    ThreadQueue::setWakeHook(nullptr);
    benchWakeFlags = nullptr;
}
BENCHMARK(BM_PoolTaskRoundTripWithWake)->UseRealTime();

} // namespace
