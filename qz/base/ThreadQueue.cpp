// The per-thread job queue, the queue-thread marker and the process-wide inbox.
#include "qz/base/ThreadQueue.h"

#include "qz/base/ThreadState.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace qz::async {

namespace thread_queue {

// Shared by every posting thread and the queue thread. `closures` is guarded by `mutex`; `pending` is set
// under it by every post and read without it by the queue thread.
struct Inbox {
    std::mutex mutex;
    std::vector<MoveOnlyFunction<void()>> closures;
    std::atomic<bool> pending{false};
};

// Never destroyed: pool workers and the watcher may still post while static destructors run at exit.
// Closures left in it then are unreachable work, not leaks worth running.
Inbox& inbox() {
    static Inbox* const instance = new Inbox;
    return *instance;
}

std::atomic<ThreadQueue::WakeHook> wakeHook{nullptr};

// 0 on every thread except the queue thread.
thread_local uint32_t queueThreadMarker = 0;

// The calling thread's queue, made at its first use and deleted when the thread ends. It lives on the heap,
// not in thread-local storage: the Windows build's runtime frees a thread's (emulated) thread-local
// storage before it runs the thread's thread_local destructors, so a queue kept there was destroyed in
// memory already handed back, which the allocations of its jobs' destructors then reused. The pointer is
// constant-initialised and trivially destructible, and the thread's end reaches the queue through a
// thread-specific key, whose value the threads library hands to the clean-up itself.
constinit thread_local ThreadQueue* threadQueue = nullptr;

void destroyThreadQueue(void* queue) {
    // Cleared first: a job destroyed with the queue that posts again gets a new queue, which the threads
    // library's next clean-up round deletes.
    threadQueue = nullptr;
    delete static_cast<ThreadQueue*>(queue);
}

// Never deleted: a thread may end, and its queue with it, while static destructors run.
bool queueKey(pthread_key_t* key) {
    static pthread_key_t created;
    static const bool made = pthread_key_create(&created, &destroyThreadQueue) == 0;
    *key = created;
    return made;
}

} // namespace thread_queue

ThreadQueue& ThreadQueue::current() {
    if (ThreadQueue* queue = thread_queue::threadQueue) return *queue;
    auto* queue = new ThreadQueue;
    thread_queue::threadQueue = queue;
    // Without a key (the process ran out of them) the queue outlives its thread, and its jobs stay unrun.
    pthread_key_t key;
    if (thread_queue::queueKey(&key)) pthread_setspecific(key, queue);
    return *queue;
}

void ThreadQueue::markThread() {
    if (thread_queue::queueThreadMarker == 0) thread_queue::queueThreadMarker = kToolkitThreadMarker;
}

bool ThreadQueue::isQueueThread() {
    return thread_queue::queueThreadMarker == kToolkitThreadMarker;
}

void ThreadQueue::post(MoveOnlyFunction<void()> job) {
    QueuedJob record;
    record.job = std::move(job);
    current().jobs.push_back(std::move(record));
}

void ThreadQueue::postError(MoveOnlyFunction<void(std::exception_ptr)> errorHandler,
                            std::exception_ptr error) {
    QueuedJob record;
    record.errorHandler = std::move(errorHandler);
    record.error = std::move(error);
    record.isError = true;
    current().jobs.push_back(std::move(record));
}

void ThreadQueue::postFromAnyThread(MoveOnlyFunction<void()> job) {
    thread_queue::Inbox& box = thread_queue::inbox();
    {
        std::lock_guard<std::mutex> lock(box.mutex);
        box.closures.push_back(std::move(job));
        box.pending.store(true, std::memory_order_seq_cst);
    }
    if (WakeHook hook = thread_queue::wakeHook.load(std::memory_order_acquire)) hook();
}

bool ThreadQueue::inboxPending() {
    return thread_queue::inbox().pending.load(std::memory_order_seq_cst);
}

void ThreadQueue::setWakeHook(WakeHook hook) {
    thread_queue::wakeHook.store(hook, std::memory_order_release);
}

void ThreadQueue::runQueued() {
    ThreadQueue& queue = current();
    while (!queue.jobs.empty()) {
        QueuedJob record = std::move(queue.jobs.front());
        queue.jobs.pop_front();
        if (record.isError) {
            if (record.errorHandler) record.errorHandler(record.error);
        } else if (record.job) {
            record.job();
        }
    }
}

void ThreadQueue::runInboxBuffer() {
    while (inboxNext < inboxBuffer.size()) {
        // Taken out of its slot first: a nested pump may append to the buffer and move the slots.
        MoveOnlyFunction<void()> closure = std::move(inboxBuffer[inboxNext++]);
        if (closure) closure();
    }
}

void ThreadQueue::pump() {
    ThreadQueue& queue = current();
    thread_queue::Inbox& box = thread_queue::inbox();
    if (box.pending.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(box.mutex);
        if (queue.inboxBuffer.empty()) {
            queue.inboxBuffer.swap(box.closures);
        } else {
            // Closures left by a throwing closure or still running in an outer pump: keep posting order.
            for (MoveOnlyFunction<void()>& closure : box.closures)
                queue.inboxBuffer.push_back(std::move(closure));
            box.closures.clear();
        }
        box.pending.store(false, std::memory_order_relaxed);
    }

    ++queue.pumpDepth;
    struct DepthGuard {
        ThreadQueue& queue;
        ~DepthGuard() { --queue.pumpDepth; }
    } depthGuard{queue};
    queue.runInboxBuffer();
    if (queue.pumpDepth == 1) {
        // Only the outermost pump empties the buffer: an outer one may still be walking it.
        queue.inboxBuffer.clear();
        queue.inboxNext = 0;
    }
    runQueued();
}

} // namespace qz::async
