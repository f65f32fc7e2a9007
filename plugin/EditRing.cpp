// The edit ring's producer and consumer sides.
#include "plugin/EditRing.h"

#include <new>

namespace qza {

void EditRing::store(const EditMessage& message) noexcept {
    const uint64_t w = writeCount_.load(std::memory_order_relaxed);
    entries_[w % kCapacity] = message;
    // The message is complete before the consumer can see the new count.
    writeCount_.store(w + 1, std::memory_order_release);
}

void EditRing::flushOverflow() noexcept {
    while (overflowPos_ < overflow_.size() && !isFull()) {
        store(overflow_[static_cast<size_t>(overflowPos_)]);
        ++overflowPos_;
    }
    if (overflowPos_ == overflow_.size()) {
        overflow_.clear(); // keeps the capacity: the next burst does not allocate again
        overflowPos_ = 0;
    }
}

void EditRing::push(const EditMessage& message) {
    flushOverflow();
    if (overflow_.empty() && !isFull()) {
        store(message);
        return;
    }
    if (message.kind == EditMessage::kPerform && overflowPos_ < overflow_.size()) {
        EditMessage& last = overflow_.back();
        if (last.kind == EditMessage::kPerform && last.paramIndex == message.paramIndex) {
            last.value = message.value;
            return;
        }
    }
    try {
        overflow_.push_back(message);
    } catch (const std::bad_alloc&) {
        // Out of memory with the ring full: the gesture is lost rather than the editor.
    }
}

bool EditRing::pop(EditMessage* out) noexcept {
    const uint64_t r = readCount_.load(std::memory_order_relaxed);
    if (r == writeCount_.load(std::memory_order_acquire)) return false;
    *out = entries_[r % kCapacity];
    // The slot is read before the producer may reuse it.
    readCount_.store(r + 1, std::memory_order_release);
    return true;
}

} // namespace qza
