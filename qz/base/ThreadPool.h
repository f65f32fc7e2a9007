// qz::async::ThreadPool: the process-wide worker pool for background work (glyph baking, image rasterizing,
// screenshot encoding, file loading). It starts without threads, gets its first worker with its first task
// and grows only on request; tasks start in the order they were queued.
#pragma once

#include "qz/base/MoveOnlyFunction.h"
#include "qz/base/Promise.h"
#include "qz/base/TaskRing.h"
#include "qz/base/ThreadQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace qz::async {

using Task = TaskRing::Task;

class ThreadPool {
public:
    ThreadPool();
    // Stops the pool (stop): the workers drain the queue and are joined. Whoever may unload a library
    // stops its pool before (the plug-in's last terminate and ExitDll do), so that no join runs under the
    // loader lock, where an exiting thread waits for the lock the join holds; at process exit the system
    // has ended the workers already and the join returns at once.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Any thread. Queues the task and wakes one worker, starting the first worker when there is none
    // (also the first after a stop). False while a stop is in progress or when no worker could be
    // started: the task is then destroyed at once on the calling thread.
    bool enqueue(Task task);

    // Grows the pool to n workers (capped at hardwareThreadLimit); never shrinks it, starts none while a
    // stop is in progress. A worker the system refuses to start ends the growth there.
    void ensureThreads(uint32_t n);

    // Runs f on a worker without a concurrency limit; the promise settles on the queue thread with f's
    // result, or with what f threw. Call on the queue thread. A pool that refuses the task yields a
    // promise rejected with std::runtime_error "ThreadPool is shut down" (or, when no worker could be
    // started, "ThreadPool could not start a worker").
    template <typename F>
    auto submit(F f) -> Promise<std::invoke_result_t<F&>>;

    // The explicit shutdown: refuses tasks while it runs, lets the workers drain the queue and joins
    // them. Call it on an ordinary thread (the toolkit shutdown, the plug-in's last terminate), never from
    // a library's unload. Stopping is one half of a cycle: once stop returns the pool is as new (no
    // workers), and the next task or ensureThreads starts workers again, as a host that opens another
    // project after closing the last one needs. A call while another stop runs returns at once. Called
    // from one of the pool's own workers, it joins the others and lets the calling one go: that worker
    // ends by itself once it finds the queue empty.
    void stop();
    // stop with a bounded wait: waits at most timeoutMs for the workers to drain the queue and leave.
    // True when every worker was joined; false when some still run a task: those are kept (neither joined
    // nor let go) and joined by a later stop, and the pool is ready for new work all the same.
    bool stopWithin(uint32_t timeoutMs);
    uint32_t threadCount() const;
    bool isStopping() const;

    // The most workers a pool starts: the hardware concurrency, read once per process, 2 when it reads 0.
    static uint32_t hardwareThreadLimit();
    // The rule behind hardwareThreadLimit for a given reported concurrency.
    static uint32_t threadLimitFor(uint32_t reportedConcurrency) {
        return reportedConcurrency == 0 ? 2 : reportedConcurrency;
    }

    // Shared by the pool object and its workers. Producers (any thread) and workers meet at taskMutex,
    // which guards `tasks` and `stopping`; threadListMutex guards `threads`. Thread start and join never
    // happen under taskMutex, and no task runs under either.
    struct Core {
        TaskRing tasks;
        std::mutex taskMutex;
        std::condition_variable taskReady;
        std::mutex threadListMutex;
        std::vector<std::thread> threads;
        std::atomic<uint32_t> threadCount{0};
        bool stopping = false;
        // Counts completed stops; a worker started before the last one (one that stopped the pool itself,
        // or one a bounded stop gave up on) ends as soon as the queue is empty.
        uint64_t generation = 0;
        // Workers that left their loop and wait to be joined (guarded by taskMutex), announced on
        // workerLeft.
        std::vector<std::thread::id> leftWorkers;
        std::condition_variable workerLeft;
        // Workers that stopped the pool themselves and were let go: not announced when they leave.
        std::vector<std::thread::id> unjoinedWorkers;
        // Workers a bounded stop did not see leave; the next stop joins them (guarded by threadListMutex).
        std::vector<std::thread> stragglers;
    };

private:
    static void workerLoop(std::shared_ptr<Core> core, uint64_t generation);
    // stop and stopWithin; no deadline when `bounded` is false.
    bool stopUntil(bool bounded, std::chrono::steady_clock::time_point deadline);
    // Queues the task unless stopping; answers false without touching `task` when refused.
    bool queueTask(Task& task);

    std::shared_ptr<Core> core;
};

template <typename F>
auto ThreadPool::submit(F f) -> Promise<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    if (threadCount() == 0) ensureThreads(1);

    std::shared_ptr<PromiseState<R>> state = std::make_shared<PromiseState<R>>();
    Task task = [f = std::move(f), state]() mutable {
        // The result travels to the queue thread, where the state is settled.
        try {
            if constexpr (std::is_void_v<R>) {
                f();
                ThreadQueue::postFromAnyThread([state]() { state->resolve(); });
            } else {
                ThreadQueue::postFromAnyThread(
                    [state, value = f()]() mutable { state->resolve(std::move(value)); });
            }
        } catch (...) {
            ThreadQueue::postFromAnyThread(
                [state, error = std::current_exception()]() { state->reject(error); });
        }
    };
    if (!queueTask(task)) {
        const char* reason = isStopping() ? "ThreadPool is shut down" : "ThreadPool could not start a worker";
        task.reset();
        ThreadQueue::postFromAnyThread(
            [state, error = std::make_exception_ptr(std::runtime_error(reason))]() { state->reject(error); });
    }

    return Promise<R>([&state](typename Promise<R>::Resolve resolve, typename Promise<R>::Reject reject) {
        typename PromiseState<R>::SuccessCallback onSuccess;
        if constexpr (std::is_void_v<R>) {
            onSuccess = [resolve]() { resolve(); };
        } else {
            onSuccess = [resolve](R value) { resolve(std::move(value)); };
        }
        state->addCallbacks(std::move(onSuccess), [reject](std::exception_ptr error) { reject(error); });
    });
}

} // namespace qz::async

namespace qz {

// The toolkit's worker pool, a member of the toolkit context, which defines these three (qz_core). Its
// workers stay parked until the process ends; the toolkit's shutdown (or asyncPool()->stop()) stops them.
async::ThreadPool* asyncPool();
// asyncPool after ensureThreads(n).
async::ThreadPool* resizeAsyncPool(uint32_t n);
// Stops the toolkit's pool, waiting at most timeoutMs (ThreadPool::stopWithin): its workers end, and its
// next task starts them again. False when a worker still runs.
bool stopAsyncPool(uint32_t timeoutMs);

} // namespace qz
