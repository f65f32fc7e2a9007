// qz::WakeFlags: the two wake bytes through which any thread wakes the application thread when it hands
// it work, and the order in which the application thread's loop must use them so that no wake-up is lost.
#pragma once

#include <atomic>
#include <cstdint>

namespace qz {

// `pending` is written by any thread and cleared by the loop thread; `waiting` is set by the loop thread
// and taken (exchanged with 0) by whichever thread wakes it. The wake operation and its user pointer are
// set before any other thread can see the object.
//
// Protocol of the loop thread, once per tick:
//   beginTick();  ... pump the job queue, do the frame's work, compute the wait ...
//   wait = finishTick(wait);  then sleep at most `wait` ms in a wait that the wake operation interrupts,
//   and which stays interrupted when the wake operation ran before the sleep began (a posted message, a
//   set event).
// finishTick announces the wait before it looks for work a last time, and wakeUp marks the work before it
// looks for an announced wait, so at least one of the two sees the other.
class WakeFlags {
public:
    using WakeFunction = void (*)(void* user);
    static constexpr int32_t kNoDeadline = 2147483647;

    WakeFlags() = default;
    WakeFlags(WakeFunction wake, void* user) : wake(wake), wakeUser(user) {}
    WakeFlags(const WakeFlags&) = delete;
    WakeFlags& operator=(const WakeFlags&) = delete;

    // Any thread: work was handed to the loop. Calls the wake operation only when the loop announced a
    // wait and no other wake-up has taken it since, so bursts of posts cost one wake.
    void wakeUp();

    // Loop thread, at the start of a tick: forgets wake-ups that this tick is about to serve.
    void beginTick();

    // Loop thread, at the end of a tick, with the wait the tick computed (ms, kNoDeadline for none):
    // the wait to sleep. A wait of 0 stays 0. Otherwise the wait is announced first, then work that
    // arrived during the tick (a wake-up, or closures in the job queue's inbox) makes it 0.
    int32_t finishTick(int32_t wait);

    bool isWaiting() const { return waiting.load(std::memory_order_seq_cst) != 0; }
    bool isPending() const { return pending.load(std::memory_order_seq_cst) != 0; }

private:
    WakeFunction wake = nullptr;
    void* wakeUser = nullptr;
    // A freshly built loop counts as waiting, so the first wake-up reaches it.
    std::atomic<uint8_t> waiting{1};
    std::atomic<uint8_t> pending{0};
};

} // namespace qz
