// qza::EditRing: the queue that carries parameter edit gestures from the editor's application thread to
// the host's UI thread without a lock. A fixed ring of 1024 messages plus an overflow list that keeps
// every message (in order) while the ring is full, collapsing consecutive moves of one control.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qza {

struct EditMessage {
    enum Kind : uint8_t {
        kBegin = 0,
        kPerform = 1,
        kEnd = 2,
    };
    uint16_t paramIndex = 0;
    uint8_t kind = kBegin;
    uint8_t zero = 0;
    float value = 0.0f; // plain value
};

// Threads: the producer (application thread) alone writes `entries_`, `writeCount_`, `overflow_` and
// `overflowPos_`; the consumer (host UI thread) alone writes `readCount_`. Each side publishes its counter
// with a release store and reads the other's with an acquire load.
class EditRing {
public:
    static constexpr uint32_t kCapacity = 1024;

    EditRing() = default;
    EditRing(const EditRing&) = delete;
    EditRing& operator=(const EditRing&) = delete;

    // Producer. Never drops a message: moves waiting overflow messages into the ring first, then stores
    // the message there or, while the ring is full, at the end of the overflow (a perform that follows a
    // perform of the same parameter there only replaces its value). Allocates only for the overflow.
    void push(const EditMessage& message);
    // Producer: moves waiting overflow messages into the ring while it has room.
    void flushOverflow() noexcept;
    // Producer: messages waiting in the overflow.
    size_t overflowSize() const noexcept { return overflow_.size() - static_cast<size_t>(overflowPos_); }

    // Consumer: takes the oldest message of the ring; false when it is empty.
    bool pop(EditMessage* out) noexcept;

    // Messages in the ring (either thread; a snapshot).
    uint64_t size() const noexcept {
        return writeCount_.load(std::memory_order_acquire) - readCount_.load(std::memory_order_acquire);
    }

private:
    bool isFull() const noexcept {
        return writeCount_.load(std::memory_order_relaxed) - readCount_.load(std::memory_order_acquire) >=
               kCapacity;
    }
    void store(const EditMessage& message) noexcept;

    EditMessage entries_[kCapacity];
    std::atomic<uint64_t> readCount_{0};
    std::atomic<uint64_t> writeCount_{0};
    std::vector<EditMessage> overflow_;
    uint64_t overflowPos_ = 0; // overflow messages already moved into the ring
};

} // namespace qza
