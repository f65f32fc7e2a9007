// The wake bytes of the application thread's loop.
#include "qz/base/WakeFlags.h"

#include "qz/base/ThreadQueue.h"

namespace qz {

void WakeFlags::wakeUp() {
    pending.store(1, std::memory_order_seq_cst);
    if (waiting.exchange(0, std::memory_order_seq_cst) == 0) return;
    if (wake) wake(wakeUser);
}

void WakeFlags::beginTick() {
    // A wake-up that arrives while the tick runs must not call the wake operation (the loop is awake);
    // it leaves `pending`, which finishTick sees.
    waiting.store(0, std::memory_order_seq_cst);
    pending.store(0, std::memory_order_seq_cst);
}

int32_t WakeFlags::finishTick(int32_t wait) {
    if (wait == 0) return 0;
    waiting.store(1, std::memory_order_seq_cst);
    // The final check comes after the announcement: a post that this check misses happened after it, and
    // its wake-up then finds `waiting` set and calls the wake operation.
    if (pending.load(std::memory_order_seq_cst) != 0 || async::ThreadQueue::inboxPending()) return 0;
    return wait;
}

} // namespace qz
