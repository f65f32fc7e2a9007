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

// Threads: the producer (application thread) alone writes `entries_`, `writeCount_`, `writePos_`,
// `readSeen_`, `overflow_` and `overflowPos_`; the consumer (host UI thread) alone writes `readCount_`,
// `readPos_` and `writeSeen_`. Each side publishes its counter with a release store and reads the other's
// with an acquire load.
class EditRing {
public:
    static constexpr uint32_t kCapacity = 1024;

    EditRing() = default;
    EditRing(const EditRing&) = delete;
    EditRing& operator=(const EditRing&) = delete;

    // Producer. Never drops a message: moves waiting overflow messages into the ring first, then stores
    // the message there or, while the ring is full, at the end of the overflow (a perform that follows a
    // perform of the same parameter there only replaces its value). Allocates only for the overflow.
    void push(const EditMessage& message) {
        // The common case stays inline: a call per message would cost as much as the hand-over itself.
        if (hasRoom())
            store(message);
        else
            pushSlow(message);
    }
    // Producer: moves waiting overflow messages into the ring while it has room.
    void flushOverflow() noexcept;
    // Producer: the ring takes another message without the overflow.
    bool hasRoom() noexcept { return overflow_.empty() && !isFull(); }
    // Producer: messages waiting in the overflow.
    size_t overflowSize() const noexcept { return overflow_.size() - static_cast<size_t>(overflowPos_); }

    // Consumer: takes the oldest message of the ring; false when it is empty.
    bool pop(EditMessage* out) noexcept {
        const uint64_t r = readPos_;
        if (r == writeSeen_) {
            writeSeen_ = writeCount_.load(std::memory_order_acquire);
            if (r == writeSeen_) return false;
        }
        *out = entries_[r % kCapacity];
        // The slot is read before the producer may reuse it.
        readPos_ = r + 1;
        readCount_.store(r + 1, std::memory_order_release);
        return true;
    }

    // Messages in the ring (either thread; a snapshot).
    uint64_t size() const noexcept {
        return writeCount_.load(std::memory_order_acquire) - readCount_.load(std::memory_order_acquire);
    }

private:
    static constexpr size_t kLine = 64;

    // Producer. Reads the consumer's counter only when the last one seen leaves no room.
    bool isFull() noexcept {
        const uint64_t w = writePos_;
        if (w - readSeen_ < kCapacity) return false;
        readSeen_ = readCount_.load(std::memory_order_acquire);
        return w - readSeen_ >= kCapacity;
    }
    void store(const EditMessage& message) noexcept {
        const uint64_t w = writePos_;
        entries_[w % kCapacity] = message;
        writePos_ = w + 1;
        // The message is complete before the consumer can see the new count.
        writeCount_.store(w + 1, std::memory_order_release);
    }
    // Producer: `push` with overflow messages waiting or the ring full.
    void pushSlow(const EditMessage& message);

    EditMessage entries_[kCapacity];
    // The published counters sit on lines of their own; each side keeps its position and its copy of the
    // other's counter on a further line that only it touches, so that it never reads back a line the
    // other side is polling.
    alignas(kLine) std::atomic<uint64_t> readCount_{0};
    alignas(kLine) std::atomic<uint64_t> writeCount_{0};
    alignas(kLine) uint64_t readPos_ = 0;
    uint64_t writeSeen_ = 0; // consumer's copy of writeCount_
    alignas(kLine) uint64_t writePos_ = 0;
    uint64_t readSeen_ = 0; // producer's copy of readCount_
    std::vector<EditMessage> overflow_;
    uint64_t overflowPos_ = 0; // overflow messages already moved into the ring
};

} // namespace qza
