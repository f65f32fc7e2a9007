// The edit ring's producer and consumer sides.
#include "plugin/EditRing.h"

#include <new>

namespace qza {

void EditRing::flushOverflow() noexcept {
    while (overflowPos_ < overflow_.size() && !isFull()) {
        store(overflow_[static_cast<size_t>(overflowPos_)]);
        ++overflowPos_;
    }
    if (overflowPos_ != 0 && overflowPos_ == overflow_.size()) {
        overflow_.clear(); // keeps the capacity: the next burst does not allocate again
        overflowPos_ = 0;
    }
}

void EditRing::pushSlow(const EditMessage& message) {
    flushOverflow();
    if (hasRoom()) {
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

} // namespace qza
