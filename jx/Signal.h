// jx::Signal and jx::Slot: notifications with many receivers. The emitter owns a Signal, each
// receiver owns a Slot with its callback; emitting calls the connected slots in connection order and
// keeps walking correctly when slots are connected, disconnected or destroyed by the callbacks.
#pragma once

#include "jx/Function.h"

#include <type_traits>
#include <utility>

namespace jx {

template <typename... Args>
class Signal;

// Owned by its receiver, usually as a member, so that destroying the receiver disconnects it.
// Single-threaded: the slot, its signal and all emissions live on one thread.
template <typename... Args>
class Slot {
public:
    using Callback = function_internal::AbstractFunction<void, Args...>;

    Slot() = default;
    ~Slot() {
        disconnect();
        delete callback;
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // Replaces the callback with `(object->*member)(args...)`; the connection stays as it is.
    // `object` must outlive the slot's connection (it normally owns the slot).
    template <typename T, typename C>
    requires std::is_base_of_v<C, T>
    void setCallback(T* object, void (C::*member)(Args...)) {
        C* target = object;
        auto call = [target, member](Args... args) { (target->*member)(std::forward<Args>(args)...); };
        Callback* replaced = callback;
        callback = new function_internal::ConcreteFunction<decltype(call), void, Args...>(call);
        delete replaced;
    }

    // Appends the slot to `target`'s list, leaving any other signal first; no change when already
    // connected to `target`. Null only disconnects.
    void connect(Signal<Args...>* target) {
        if (target == signal) return;
        disconnect();
        if (!target) return;
        signal = target;
        prev = target->last;
        if (prev) {
            prev->next = this;
        } else {
            target->first = this;
        }
        target->last = this;
    }

    // Leaves the signal. An emission walking this signal moves on to the following slot.
    void disconnect() {
        if (!signal) return;
        for (auto* it = signal->iterators; it; it = it->next) {
            if (it->current == this) it->current = next;
        }
        if (signal->last == this) signal->last = prev;
        if (signal->first == this) signal->first = next;
        if (prev) prev->next = next;
        if (next) next->prev = prev;
        signal = nullptr;
        next = nullptr;
        prev = nullptr;
    }

    bool isConnected() const { return signal != nullptr; }
    Signal<Args...>* getSignal() const { return signal; }
    bool hasCallback() const { return callback != nullptr; }

private:
    friend class Signal<Args...>;

    Callback* callback = nullptr;
    Signal<Args...>* signal = nullptr;
    Slot* next = nullptr;
    Slot* prev = nullptr;
};

// Owned by its emitter. Owns neither its slots nor their callbacks.
template <typename... Args>
class Signal {
public:
    Signal() = default;
    ~Signal() {
        for (SlotType* slot = first; slot;) {
            SlotType* following = slot->next;
            slot->signal = nullptr;
            slot->next = nullptr;
            slot->prev = nullptr;
            slot = following;
        }
        // Emissions still on the stack (a callback destroyed the emitter) see a null signal and stop.
        for (Iterator* it = iterators; it;) {
            Iterator* following = it->next;
            it->detach();
            it = following;
        }
        first = nullptr;
        last = nullptr;
        iterators = nullptr;
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Calls every connected slot's callback, first to last, with the same arguments (a reference
    // argument is shared by all). A slot connected during the call of the last slot is left for the
    // next emission; one connected earlier in the walk is called in this one.
    void emit(Args... args) {
        Iterator it(this);
        while (SlotType* slot = it.current) {
            it.current = slot->next;
            if (slot->callback) slot->callback->invoke(args...);
        }
    }

    bool isEmpty() const { return first == nullptr; }

private:
    using SlotType = Slot<Args...>;
    friend class Slot<Args...>;

    // One emission in progress, on the emitter's stack: registered at the head of the signal's chain
    // for its lifetime, so it leaves the chain also when a callback throws.
    struct Iterator {
// The chain deliberately points at stack objects; each leaves it in its destructor (or is cut loose
// by ~Signal), which GCC's dangling-pointer analysis cannot see.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
        explicit Iterator(Signal* target) : signal(target), current(target->first), next(target->iterators) {
            if (next) next->prev = this;
            target->iterators = this;
        }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
        ~Iterator() {
            if (!signal) return; // the signal was destroyed during the emission
            if (prev) {
                prev->next = next;
            } else {
                signal->iterators = next;
            }
            if (next) next->prev = prev;
        }
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;

        // Cuts the iterator loose from a signal that is going away.
        void detach() {
            signal = nullptr;
            current = nullptr;
            prev = nullptr;
            next = nullptr;
        }

        Signal* signal;
        SlotType* current;
        Iterator* prev = nullptr;
        Iterator* next;
    };

    SlotType* first = nullptr;
    SlotType* last = nullptr;
    Iterator* iterators = nullptr;
};

} // namespace jx
