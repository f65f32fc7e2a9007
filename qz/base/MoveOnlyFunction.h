// qz::async::MoveOnlyFunction<R(Args...)>: an owned, move-only, type-erased callable. Tasks of the worker
// pool, jobs of the per-thread job queue and promise callbacks are held in it, so they may capture
// move-only state (promise states, buffers) and are never copied.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>

namespace qz::async {

template <typename Signature>
class MoveOnlyFunction;

template <typename R, typename... Args>
class MoveOnlyFunction<R(Args...)> {
public:
    // The heap-held callable: destroyed through its virtual destructor, called through `call`.
    class CallableBase {
    public:
        virtual ~CallableBase() = default;
        virtual R call(Args... args) = 0;
    };

    // One concrete callable per lambda (or other function object) type.
    template <typename F>
    class CallableImpl final : public CallableBase {
    public:
        explicit CallableImpl(F&& f) : callable(std::move(f)) {}
        explicit CallableImpl(const F& f) : callable(f) {}

        R call(Args... args) override {
            if constexpr (std::is_void_v<R>) {
                std::invoke(callable, std::forward<Args>(args)...);
            } else {
                return std::invoke(callable, std::forward<Args>(args)...);
            }
        }

    private:
        F callable;
    };

    MoveOnlyFunction() noexcept = default;
    MoveOnlyFunction(std::nullptr_t) noexcept {}

    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, MoveOnlyFunction> &&
             std::is_invocable_r_v<R, std::decay_t<F>&, Args...>) MoveOnlyFunction(F&& f)
        : callable(new CallableImpl<std::decay_t<F>>(std::forward<F>(f))) {}

    // Takes ownership of a callable made with new. Its class may bring its own operator new and delete,
    // so that a closure posted over and over recycles its storage instead of going to the heap each time.
    // Null gives an empty function.
    static MoveOnlyFunction adopt(CallableBase* owned) noexcept {
        MoveOnlyFunction function;
        function.callable = owned;
        return function;
    }

    MoveOnlyFunction(MoveOnlyFunction&& other) noexcept : callable(std::exchange(other.callable, nullptr)) {}
    MoveOnlyFunction& operator=(MoveOnlyFunction&& other) noexcept {
        if (this != &other) {
            delete callable;
            callable = std::exchange(other.callable, nullptr);
        }
        return *this;
    }
    MoveOnlyFunction(const MoveOnlyFunction&) = delete;
    MoveOnlyFunction& operator=(const MoveOnlyFunction&) = delete;
    ~MoveOnlyFunction() { delete callable; }

    explicit operator bool() const noexcept { return callable != nullptr; }

    // Callers test for an empty function first. Calling one anyway does nothing and returns a
    // value-initialised R; where R has no default value it ends the process.
    R operator()(Args... args) {
        if (callable) return callable->call(std::forward<Args>(args)...);
        if constexpr (std::is_void_v<R>) {
            return;
        } else if constexpr (std::is_default_constructible_v<R>) {
            return R{};
        } else {
            std::abort();
        }
    }

    // Destroys the callable now; the function is empty afterwards.
    void reset() noexcept { delete std::exchange(callable, nullptr); }

private:
    CallableBase* callable = nullptr;
};

} // namespace qz::async
