// The queues that join the window thread and the application thread: a lock-free single-producer,
// single-consumer linked list whose counting semaphore makes the consumer's wait cheap and bounded.
// `detached::EventQueue` carries window events to the application thread; `detached::WindowReleaseQueue`
// carries the application thread's releases of dying windows back.
#pragma once

#include "qz/platform/WindowEvents.h"

#include <atomic>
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
// pushes, never the one the consumer's cursor stands on; the destructor frees them all.
template <class Item>
class LinkedQueue {
public:
    LinkedQueue() {
        Node* first = new Node;
        freeHead_ = first;
        tail_ = first;
        cursor_.store(first, std::memory_order_relaxed);
    }
    // Destroys the items still queued, then every node. Neither thread may use the queue any more.
    ~LinkedQueue() {
        while (Item* item = pop(kNoSlot, 0)) delete item;
        while (freeHead_) {
            Node* next = freeHead_->next.load(std::memory_order_relaxed);
            delete freeHead_;
            freeHead_ = next;
        }
    }
    LinkedQueue(const LinkedQueue&) = delete;
    LinkedQueue& operator=(const LinkedQueue&) = delete;

    // Producer only: appends the item (ownership passes to the queue) in a passed node or a new one and
    // wakes the consumer.
    void push(Item* item) {
        Node* node = takeNode();
        node->item = item;
        node->next.store(nullptr, std::memory_order_relaxed);
        // The node is complete before it is linked, and linked before it is counted, so a consumer that
        // got a count always finds it.
        tail_->next.store(node, std::memory_order_release);
        tail_ = node;
        semaphore_.release();
    }

    // Consumer only: the next item, or null when none came within timeoutMs (Semaphore::wait's rules).
    // With a slot other than kNoSlot the queue is looked at first without waiting, and an empty queue
    // or a next item of another slot gives null without taking a count: that item stays queued.
    Item* pop(uint16_t slot, int32_t timeoutMs) {
        Node* const cursor = cursor_.load(std::memory_order_relaxed);
        if (slot != kNoSlot) {
            Node* next = cursor->next.load(std::memory_order_acquire);
            if (!next || next->item->slot != slot) return nullptr;
        }
        if (!semaphore_.wait(timeoutMs)) return nullptr;
        Node* next = cursor->next.load(std::memory_order_acquire);
        if (!next) return nullptr;
        Item* item = next->item;
        next->item = nullptr;
        cursor_.store(next, std::memory_order_release);
        return item;
    }

private:
    struct Node {
        Item* item = nullptr;
        std::atomic<Node*> next{nullptr};
    };

    // A node the consumer has passed (those before its cursor), else a new one.
    Node* takeNode() {
        if (freeHead_ == cursor_.load(std::memory_order_acquire)) return new Node;
        Node* node = freeHead_;
        freeHead_ = node->next.load(std::memory_order_relaxed);
        return node;
    }

    // Producer and consumer fields live on separate cache lines, so that neither side's writes slow the
    // other's reads.
    alignas(64) Semaphore semaphore_;
    alignas(64) Node* freeHead_; // producer
    Node* tail_;                 // producer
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
