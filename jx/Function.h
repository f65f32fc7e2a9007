// jx::Function<R(Args...)>: an owned, type-erased callable (a lambda, or an object with a member
// function bound by jx::bind). Copies clone the callable; the abstract callable is also what signal
// slots store (Signal.h).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace jx {

namespace function_internal {

template <typename R, typename... Args>
class AbstractFunction {
public:
    virtual R invoke(Args... args) = 0;
    // A new heap copy of the same callable, owned by the caller.
    virtual AbstractFunction* clone() const = 0;
    virtual ~AbstractFunction() = default;
};

template <typename F, typename R, typename... Args>
class ConcreteFunction final : public AbstractFunction<R, Args...> {
public:
    explicit ConcreteFunction(F callable) : callable(std::move(callable)) {}

    R invoke(Args... args) override {
        if constexpr (std::is_void_v<R>) {
            callable(std::forward<Args>(args)...);
        } else {
            return callable(std::forward<Args>(args)...);
        }
    }
    AbstractFunction<R, Args...>* clone() const override { return new ConcreteFunction(callable); }

private:
    F callable;
};

// A callable calling `member` on `object`; the object pointer is already adjusted to the class
// that declares the member.
template <typename C, typename M>
struct BoundMember {
    C* object;
    M member;

    template <typename... CallArgs>
    decltype(auto) operator()(CallArgs&&... args) const {
        return (object->*member)(std::forward<CallArgs>(args)...);
    }
};

} // namespace function_internal

template <typename Signature>
class Function;

template <typename R, typename... Args>
class Function<R(Args...)> {
public:
    using Abstract = function_internal::AbstractFunction<R, Args...>;

    Function() = default;
    Function(std::nullptr_t) {}

    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Function> &&
             std::is_invocable_r_v<R, std::decay_t<F>&, Args...>) Function(F&& callable)
        : impl(new function_internal::ConcreteFunction<std::decay_t<F>, R, Args...>(
              std::forward<F>(callable))) {}

    Function(const Function& other) : impl(other.impl ? other.impl->clone() : nullptr) {}
    Function(Function&& other) noexcept : impl(std::exchange(other.impl, nullptr)) {}
    ~Function() { delete impl; }

    Function& operator=(Function other) noexcept {
        std::swap(impl, other.impl);
        return *this;
    }

    explicit operator bool() const { return impl != nullptr; }

    // Callers test for an empty function first. Calling one anyway does nothing and returns a
    // value-initialised R; where R has no default value (a reference, say) it ends the process.
    R operator()(Args... args) const {
        if (impl) return impl->invoke(std::forward<Args>(args)...);
        if constexpr (std::is_void_v<R>) {
            return;
        } else if constexpr (std::is_default_constructible_v<R>) {
            return R{};
        } else {
            std::abort();
        }
    }

    void reset() {
        delete impl;
        impl = nullptr;
    }

private:
    Abstract* impl = nullptr;
};

// A Function calling `member` on `object` with the call's arguments. `object` may be of a class
// derived from the one declaring the member; it must outlive the Function's calls.
template <typename C, typename T, typename R, typename... Args>
requires std::is_base_of_v<C, T> Function<R(Args...)> bind(R (C::*member)(Args...), T* object) {
    return Function<R(Args...)>(function_internal::BoundMember<C, R (C::*)(Args...)>{object, member});
}

template <typename C, typename T, typename R, typename... Args>
requires std::is_base_of_v<C, T> Function<R(Args...)> bind(R (C::*member)(Args...) const, const T* object) {
    return Function<R(Args...)>(
        function_internal::BoundMember<const C, R (C::*)(Args...) const>{object, member});
}

} // namespace jx
