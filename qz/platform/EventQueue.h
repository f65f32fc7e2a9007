// The queues that join the window thread and the application thread: a lock-free single-producer,
// single-consumer linked list with a semaphore that makes the consumer's wait cheap and bounded.
// `detached::EventQueue` carries window events to the application thread; `detached::WindowReleaseQueue`
// carries the application thread's releases of dying windows back.
#pragma once

#include "qz/platform/WindowEvents.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

#if !defined(_WIN32)
#include <semaphore>
#endif

namespace qz::detached {

// A wait that ends only when a count arrives.
inline constexpr int32_t kWaitForever = INT_MAX;

// A counting semaphore: the platform's kernel semaphore on Windows (a waiting thread sleeps and wakes at
// once), the standard one elsewhere. One thread releases, one waits.
class Semaphore {
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds one count, waking a waiting thread.
    void release();
    // Takes one count. timeoutMs below 0 or kWaitForever waits without limit; 0 takes a count only when
    // one is there; above 0 waits until now + timeoutMs on a steady clock. False when no count was taken.
    bool wait(int32_t timeoutMs);

private:
#if defined(_WIN32)
    void* handle_;
#else
    std::counting_semaphore<INT_MAX> semaphore_{0};
#endif
};

// Item is a type with a `uint16_t slot` that the consumer owns (and deletes) once it took it.
// Producer: push. Consumer: pop. The producer recycles the nodes the consumer has passed for its next
// pushes, never the one the consumer's cursor stands on, and takes new ones from blocks that the
// destructor frees.
// The list itself says what is available: the consumer takes every linked item without a system call and
// sleeps in the semaphore only when it found none, after announcing it; only then does a push release it.
// So a burst costs one wake-up, not one per item.
template <class Item>
class LinkedQueue {
public:
    // Nodes are allocated this many at a time and freed with the queue; passed nodes are recycled, so the
    // blocks only grow to the deepest the queue has been.
    static constexpr int kBlockNodes = 64;

    LinkedQueue() {
        Node* first = newNode();
        freeHead_ = first;
        tail_ = first;
        cursorSeen_ = first;
        cursor_.store(first, std::memory_order_relaxed);
    }
    // Destroys the items still queued, then every node. Neither thread may use the queue any more.
    ~LinkedQueue() {
        while (Item* item = pop(kNoSlot, 0))
            delete item;
        while (blocks_) {
            Block* previous = blocks_->previous;
            delete blocks_;
            blocks_ = previous;
        }
    }
    LinkedQueue(const LinkedQueue&) = delete;
    LinkedQueue& operator=(const LinkedQueue&) = delete;

    // Producer only: appends the item (ownership passes to the queue) in a passed node or a new one and
    // wakes the consumer when it sleeps.
    void push(Item* item) {
        Node* node = takeNode();
        node->item = item;
        node->next.store(nullptr, std::memory_order_relaxed);
        // The node is complete before it is linked. Linking and then reading the sleep flag, against the
        // consumer's raising the flag and then looking for a node (both in the one order of seq_cst
        // operations), means that at least one side sees the other: a sleeping consumer is always woken.
        tail_->next.store(node, std::memory_order_seq_cst);
        tail_ = node;
        if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(0, std::memory_order_acq_rel))
            wakeup_.release();
    }

    // Consumer only: the next item, or null when none came within timeoutMs (Semaphore::wait's rules).
    // With a slot other than kNoSlot the queue is looked at without waiting, and an empty queue or a next
    // item of another slot gives null: that item stays queued.
    Item* pop(uint16_t slot, int32_t timeoutMs) {
        Node* const cursor = cursor_.load(std::memory_order_relaxed);
        Node* next = cursor->next.load(std::memory_order_acquire);
        if (slot != kNoSlot && (!next || next->item->slot != slot)) return nullptr;
        if (!next) next = waitForNext(cursor, timeoutMs);
        if (!next) return nullptr;
        Item* item = next->item;
        next->item = nullptr;
        cursor_.store(next, std::memory_order_release);
        return item;
    }

    // Any thread: whether the consumer has announced a sleep and not yet withdrawn it (it waits in the
    // semaphore or is about to, and from then on only a push or its timeout ends the wait). Tests wait for
    // it before pushing, to reach the wake-up path for certain.
    bool consumerSleeping() const { return sleeping_.load(std::memory_order_seq_cst) != 0; }

private:
    struct Node {
        Item* item = nullptr;
        std::atomic<Node*> next{nullptr};
    };
    struct Block {
        Node nodes[kBlockNodes];
        Block* previous = nullptr;
    };

    // Polls of the list before sleeping: a producer in mid-burst usually links the next node meanwhile.
    static constexpr int kSpins = 64;

    // The cursor's successor once one is linked, or null after timeoutMs.
    Node* waitForNext(Node* cursor, int32_t timeoutMs) {
        if (timeoutMs == 0) return nullptr;
        for (int spin = 0; spin < kSpins; ++spin) {
            if (Node* next = cursor->next.load(std::memory_order_acquire)) return next;
        }
        const bool forever = timeoutMs < 0 || timeoutMs == kWaitForever;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
        for (;;) {
            sleeping_.store(1, std::memory_order_seq_cst);
            if (Node* next = cursor->next.load(std::memory_order_seq_cst)) {
                withdrawSleep();
                return next;
            }
            const int32_t wait = forever ? kWaitForever : millisecondsUntil(deadline);
            if (wait == 0 || !wakeup_.wait(wait)) {
                withdrawSleep();
                return cursor->next.load(std::memory_order_acquire);
            }
            if (Node* next = cursor->next.load(std::memory_order_acquire)) return next;
            // A push that saw an earlier announcement, whose node was already taken, woke this sleep
            // late: nothing is new, so sleep again.
        }
    }

    static int32_t millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return 0;
        return int32_t(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

    // Takes the sleep announcement back. When a push has already taken it, that push's release is on its
    // way: it is consumed here, so that no stray count wakes a later wait early.
    void withdrawSleep() {
        if (!sleeping_.exchange(0, std::memory_order_acq_rel)) wakeup_.wait(kWaitForever);
    }

    // A node the consumer has passed (those before its cursor), else a new one. The cursor is read again
    // only when the nodes known to be passed are used up, so most pushes leave its cache line alone.
    Node* takeNode() {
        if (freeHead_ == cursorSeen_) {
            cursorSeen_ = cursor_.load(std::memory_order_acquire);
            if (freeHead_ == cursorSeen_) return newNode();
        }
        Node* node = freeHead_;
        freeHead_ = node->next.load(std::memory_order_relaxed);
        return node;
    }

    // A node never used yet, from the current block or a new one.
    Node* newNode() {
        if (blockUsed_ == kBlockNodes) {
            Block* block = new Block;
            block->previous = blocks_;
            blocks_ = block;
            blockUsed_ = 0;
        }
        return &blocks_->nodes[blockUsed_++];
    }

    // Producer and consumer fields live on separate cache lines, so that neither side's writes slow the
    // other's reads.
    alignas(64) Semaphore wakeup_;
    std::atomic<uint8_t> sleeping_{0};      // the consumer waits, or is about to, in wakeup_
    alignas(64) Node* freeHead_;            // producer
    Node* tail_;                            // producer
    Node* cursorSeen_;                      // producer: the cursor as last read
    Block* blocks_ = nullptr;               // producer: the newest block, linked to the older ones
    int blockUsed_ = kBlockNodes;           // producer: nodes of the newest block handed out
    alignas(64) std::atomic<Node*> cursor_; // written by the consumer, read by the producer
};

// An application thread's release of a window the window thread is destroying: the slot and the owner
// parameter it lets go of.
struct WindowRelease {
    uint16_t slot = kNoSlot;
    void* owner = nullptr;
};

using EventQueue = LinkedQueue<Event>;
using WindowReleaseQueue = LinkedQueue<WindowRelease>;

} // namespace qz::detached
