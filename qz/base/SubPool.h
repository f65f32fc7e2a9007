// qz::async::SubPool: a view of the worker pool that runs at most `limit` of its own tasks at once and turns
// each task into a promise, so one client (the file browser's loaders) cannot occupy every worker.
#pragma once

#include "qz/base/Promise.h"
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace qz::async {

// Queue thread only: submission, the counters and the waiting queue belong to the application thread,
// which also receives every task's continuation, so no lock is taken. Workers only run the callables.
class SubPool {
public:
    // Outlives the sub-pool while its tasks are in flight: every task holds a reference.
    struct State {
        ThreadPool* pool = nullptr; // not owned
        uint32_t limit = 1;         // at least 1
        uint32_t running = 0;       // handed to the pool and not yet finished
        TaskRing waiting;
    };

    // A limit of 0 counts as 1.
    SubPool(ThreadPool* pool, uint32_t limit);
    // Tasks still waiting are dropped (their promises are rejected); tasks already in the pool run on and
    // keep the state alive until their continuations ran.
    ~SubPool();
    SubPool(const SubPool&) = delete;
    SubPool& operator=(const SubPool&) = delete;

    // Runs f on a worker when fewer than `limit` of this sub-pool's tasks are running, else later in
    // submission order. The promise settles on the queue thread with f's result or with what f threw, and
    // only then does the next waiting task start. A task that never runs (the pool stopped) rejects it with
    // std::runtime_error "SubPool task dropped: pool shut down".
    template <typename F>
    auto submit(F f) -> Promise<std::invoke_result_t<F&>>;

    // Hands the task to the pool when below the limit (counting it as running when the pool accepts it),
    // else queues it.
    void enqueue(Task task);

    // A continuation ran: one fewer running, and waiting tasks move to the pool while below the limit.
    static void onTaskFinished(const std::shared_ptr<State>& state);

    // What a task handed to enqueue as it is (no promise) passes to onTaskFinished once its end reached
    // the queue thread.
    const std::shared_ptr<State>& taskOwner() const { return state; }

    uint32_t running() const { return state->running; }
    size_t waitingCount() const { return state->waiting.size(); }
    uint32_t limit() const { return state->limit; }

private:
    // Moves waiting tasks to the pool while below the limit. A refused task is destroyed, which rejects
    // its promise, and the next one is tried.
    static void startWaiting(const std::shared_ptr<State>& state);

    template <typename R, typename F>
    class PromiseTask;

    std::shared_ptr<State> state;
};

// The callable a sub-pool task runs. Its drop guard rejects the promise when it is destroyed without
// having started; it is disarmed as soon as a worker starts it, and a moved-from task holds nothing.
template <typename R, typename F>
class SubPool::PromiseTask {
public:
    PromiseTask(F f, std::shared_ptr<SubPool::State> owner, std::shared_ptr<PromiseState<R>> promise)
        : f(std::move(f)), owner(std::move(owner)), promise(std::move(promise)) {}
    PromiseTask(PromiseTask&& other) noexcept
        : f(std::move(other.f)), owner(std::move(other.owner)), promise(std::move(other.promise)),
          armed(std::exchange(other.armed, false)) {}
    PromiseTask(const PromiseTask&) = delete;
    PromiseTask& operator=(const PromiseTask&) = delete;
    PromiseTask& operator=(PromiseTask&&) = delete;

    ~PromiseTask() {
        if (!armed || !promise) return;
        ThreadQueue::postFromAnyThread(
            [promise = std::move(promise),
             error = std::make_exception_ptr(std::runtime_error("SubPool task dropped: pool shut down"))]() {
                promise->reject(error);
            });
    }

    void operator()() {
        armed = false;
        try {
            if constexpr (std::is_void_v<R>) {
                f();
                ThreadQueue::postFromAnyThread([promise = promise, owner = owner]() {
                    promise->resolve();
                    SubPool::onTaskFinished(owner);
                });
            } else {
                ThreadQueue::postFromAnyThread([promise = promise, owner = owner, value = f()]() mutable {
                    promise->resolve(std::move(value));
                    SubPool::onTaskFinished(owner);
                });
            }
        } catch (...) {
            ThreadQueue::postFromAnyThread(
                [promise = promise, owner = owner, error = std::current_exception()]() {
                    promise->reject(error);
                    SubPool::onTaskFinished(owner);
                });
        }
    }

private:
    F f;
    std::shared_ptr<SubPool::State> owner;
    std::shared_ptr<PromiseState<R>> promise;
    bool armed = true;
};

template <typename F>
auto SubPool::submit(F f) -> Promise<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    Promise<R> promise([](typename Promise<R>::Resolve, typename Promise<R>::Reject) {});
    enqueue(PromiseTask<R, F>(std::move(f), state, promise.state()));
    return promise;
}

} // namespace qz::async
