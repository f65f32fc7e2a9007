// qz::async::Promise<T> and its shared qz::async::PromiseState<T>: the result of background work, settled
// once from any thread, whose callbacks always run on the queue thread (the application thread) through
// its job queue, never inside the call that settles or attaches.
#pragma once

#include "qz/base/MoveOnlyFunction.h"
#include "qz/base/ThreadQueue.h"

#include "jx/Function.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace qz::async {

template <typename T>
class Promise;

namespace detail {

// What a success callback receives: the value, or nothing for void.
template <typename T>
struct SuccessSignature {
    using type = void(T);
};
template <>
struct SuccessSignature<void> {
    using type = void();
};

// The result type of a continuation F attached to a Promise<T>.
template <typename F, typename T>
struct DeduceReturnType {
    using type = std::invoke_result_t<F&, T>;
};
template <typename F>
struct DeduceReturnType<F, void> {
    using type = std::invoke_result_t<F&>;
};

struct NoValue {};

} // namespace detail

enum class PromiseStatus : int32_t { Pending = 0, Resolved = 1, Rejected = 2 };

// Shared by every Promise copy and by whoever will settle it. The fields are guarded by `mutex`; they are
// settled on the queue thread only (a settlement from another thread is forwarded there through the inbox),
// so callbacks are queued on the queue thread's own queue.
template <typename T>
class PromiseState : public std::enable_shared_from_this<PromiseState<T>> {
public:
    using SuccessCallback = MoveOnlyFunction<typename detail::SuccessSignature<T>::type>;
    using ErrorCallback = MoveOnlyFunction<void(std::exception_ptr)>;
    using Value = std::conditional_t<std::is_void_v<T>, detail::NoValue, T>;

    PromiseState() = default;
    PromiseState(const PromiseState&) = delete;
    PromiseState& operator=(const PromiseState&) = delete;

    // Any thread. The first settlement wins; later ones are ignored.
    void resolve() requires std::is_void_v<T> { settle(PromiseStatus::Resolved, detail::NoValue{}, nullptr); }
    template <typename U = T>
    requires(!std::is_void_v<U>) void resolve(U value) {
        settle(PromiseStatus::Resolved, std::move(value), nullptr);
    }
    void reject(std::exception_ptr error) { settle(PromiseStatus::Rejected, std::nullopt, std::move(error)); }

    // Attach on the queue thread. Either callback may be empty. A pending state keeps them (in attachment
    // order); a settled one queues the matching one on the calling thread's queue at once, so it runs at
    // the next ThreadQueue::runQueued, never during this call.
    void addCallbacks(SuccessCallback onSuccess, ErrorCallback onError) {
        std::lock_guard<std::mutex> lock(mutex);
        if (status_ == PromiseStatus::Pending) {
            if (onSuccess) successCallbacks.push_back(std::move(onSuccess));
            if (onError) errorCallbacks.push_back(std::move(onError));
            return;
        }
        if (status_ == PromiseStatus::Resolved) {
            if (onSuccess) postSuccess(std::move(onSuccess));
            return;
        }
        if (onError) ThreadQueue::postError(std::move(onError), error);
    }

    PromiseStatus status() const {
        std::lock_guard<std::mutex> lock(mutex);
        return status_;
    }

private:
    // `value` is set for a resolution, empty for a rejection.
    void settle(PromiseStatus outcome, std::optional<Value> value, std::exception_ptr failure) {
        if (!ThreadQueue::isQueueThread()) {
            // The settler holds a reference of its own, so the state is alive here.
            std::shared_ptr<PromiseState> self = this->shared_from_this();
            ThreadQueue::postFromAnyThread([self = std::move(self), outcome, value = std::move(value),
                                            failure = std::move(failure)]() mutable {
                self->settleOnQueueThread(outcome, std::move(value), std::move(failure));
            });
            return;
        }
        settleOnQueueThread(outcome, std::move(value), std::move(failure));
    }

    void settleOnQueueThread(PromiseStatus outcome, std::optional<Value> value, std::exception_ptr failure) {
        std::lock_guard<std::mutex> lock(mutex);
        if (status_ != PromiseStatus::Pending) return;
        status_ = outcome;
        if (outcome == PromiseStatus::Resolved) {
            if constexpr (!std::is_void_v<T>) stored.emplace(std::move(*value));
            for (SuccessCallback& callback : successCallbacks)
                postSuccess(std::move(callback));
        } else {
            error = std::move(failure);
            for (ErrorCallback& callback : errorCallbacks)
                ThreadQueue::postError(std::move(callback), error);
        }
        successCallbacks.clear();
        errorCallbacks.clear();
    }

    // Queues a success callback bound to (a copy of) the value.
    void postSuccess(SuccessCallback callback) {
        if constexpr (std::is_void_v<T>) {
            ThreadQueue::post(std::move(callback));
        } else {
            ThreadQueue::post(
                [callback = std::move(callback), value = *stored]() mutable { callback(std::move(value)); });
        }
    }

    mutable std::mutex mutex;
    PromiseStatus status_ = PromiseStatus::Pending;
    std::exception_ptr error;
    [[no_unique_address]] std::conditional_t<std::is_void_v<T>, detail::NoValue, std::optional<T>> stored;
    std::vector<SuccessCallback> successCallbacks;
    std::vector<ErrorCallback> errorCallbacks;
};

// A shared reference to a PromiseState; copies share it.
template <typename T>
class Promise {
public:
    using State = PromiseState<T>;
    using Resolve = jx::Function<typename detail::SuccessSignature<T>::type>;
    using Reject = jx::Function<void(std::exception_ptr)>;

    // Creates the state and calls `executor(resolve, reject)` at once on the calling thread; both are bound
    // to the new state and may be copied and called from any thread. An executor that throws rejects the
    // state with what it threw; an empty executor counts as one that throws (std::bad_function_call).
    template <typename Executor>
    requires(!std::is_same_v<std::remove_cvref_t<Executor>, Promise>) explicit Promise(Executor&& executor)
        : state_(std::make_shared<State>()) {
        Resolve resolve;
        if constexpr (std::is_void_v<T>) {
            resolve = [state = state_]() { state->resolve(); };
        } else {
            resolve = [state = state_](T value) { state->resolve(std::move(value)); };
        }
        Reject reject = [state = state_](std::exception_ptr error) { state->reject(std::move(error)); };
        try {
            if constexpr (std::is_constructible_v<bool, const std::remove_cvref_t<Executor>&>) {
                if (!static_cast<bool>(executor)) throw std::bad_function_call();
            }
            executor(resolve, reject);
        } catch (...) {
            state_->reject(std::current_exception());
        }
    }

    const std::shared_ptr<State>& state() const { return state_; }
    PromiseStatus status() const { return state_->status(); }

    // A promise settled by f's result: f receives the value (nothing for Promise<void>) on the queue
    // thread. When f throws, the new promise is rejected with what it threw; when this promise is rejected,
    // f is not called and the new promise is rejected with the same error.
    template <typename F>
    Promise<typename detail::DeduceReturnType<F, T>::type> then(F f) const {
        using R = typename detail::DeduceReturnType<F, T>::type;
        std::shared_ptr<State> source = state_;
        return Promise<R>([&source, &f](typename Promise<R>::Resolve resolve,
                                        typename Promise<R>::Reject reject) {
            typename State::SuccessCallback onSuccess;
            if constexpr (std::is_void_v<T>) {
                onSuccess = [f = std::move(f), resolve, reject]() mutable {
                    try {
                        if constexpr (std::is_void_v<R>) {
                            f();
                            resolve();
                        } else {
                            resolve(f());
                        }
                    } catch (...) {
                        reject(std::current_exception());
                    }
                };
            } else {
                onSuccess = [f = std::move(f), resolve, reject](T value) mutable {
                    try {
                        if constexpr (std::is_void_v<R>) {
                            f(std::move(value));
                            resolve();
                        } else {
                            resolve(f(std::move(value)));
                        }
                    } catch (...) {
                        reject(std::current_exception());
                    }
                };
            }
            source->addCallbacks(std::move(onSuccess), [reject](std::exception_ptr error) { reject(error); });
        });
    }

    // A promise that resolves when this one does (without calling the handler), and when this one is
    // rejected calls handler(error) on the queue thread and then resolves; a throwing handler rejects it.
    template <typename Handler>
    Promise<void> catchError(Handler handler) const {
        std::shared_ptr<State> source = state_;
        return Promise<void>(
            [&source, &handler](Promise<void>::Resolve resolve, Promise<void>::Reject reject) {
                typename State::SuccessCallback onSuccess;
                if constexpr (std::is_void_v<T>) {
                    onSuccess = [resolve]() { resolve(); };
                } else {
                    onSuccess = [resolve](T) { resolve(); };
                }
                source->addCallbacks(std::move(onSuccess), [handler = std::move(handler), resolve,
                                                            reject](std::exception_ptr error) mutable {
                    try {
                        handler(error);
                        resolve();
                    } catch (...) {
                        reject(std::current_exception());
                    }
                });
            });
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace qz::async
