// qz::async::ThreadQueue: the per-thread job queue that runs promise callbacks and posted closures, and the
// process-wide inbox through which any thread hands closures to the queue thread (the application thread),
// which empties it once per frame step.
#pragma once

#include "qz/base/MoveOnlyFunction.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <vector>

namespace qz::async {

// One record of a thread's job queue. Running it calls the error handler with the error when
// `isError` is set, else the job; either may be empty, and an empty one is skipped.
struct QueuedJob {
    MoveOnlyFunction<void()> job;
    MoveOnlyFunction<void(std::exception_ptr)> errorHandler;
    std::exception_ptr error;
    bool isError = false;
};

// One per thread, created at the thread's first use of `current` and destroyed at thread exit (jobs still
// queued then are destroyed without running). Each queue is touched only by its own thread. The inbox
// (mutex, closures, pending flag) is the only state shared between threads: any thread appends, the queue
// thread swaps it out.
class ThreadQueue {
public:
    using WakeHook = void (*)();

    ThreadQueue() = default;
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // The calling thread's queue.
    static ThreadQueue& current();

    // Makes the calling thread the queue thread (the one that receives every promise callback and empties
    // the inbox). The toolkit start calls it on the application thread; later calls change nothing.
    static void markThread();
    static bool isQueueThread();

    // Appends a job (or an error handler with its error) to the calling thread's queue.
    static void post(MoveOnlyFunction<void()> job);
    static void postError(MoveOnlyFunction<void(std::exception_ptr)> errorHandler, std::exception_ptr error);

    // Any thread: appends the closure to the process-wide inbox, which the queue thread runs at its next
    // pump, and then calls the wake hook so that a queue thread sleeping for events notices it.
    static void postFromAnyThread(MoveOnlyFunction<void()> job);

    // Runs the calling thread's queued records, front first, including those queued while it runs.
    // A job that throws is not caught: the record is already out of the queue and the rest stay queued.
    static void runQueued();

    // Queue thread, once per frame step: runs the inbox closures in posting order, then runQueued. Frames
    // in which nothing was posted cost one flag read and an empty-queue test.
    static void pump();

    // Whether the inbox holds closures that no pump has taken yet. Read without the lock: a loop that is
    // about to sleep announces that first (see WakeFlags) and then checks this, so a racing post either is
    // seen here or wakes it.
    static bool inboxPending();

    // Called after every postFromAnyThread, from the posting thread; null (the default) calls nothing.
    // The toolkit installs its wake-up of the application thread here.
    static void setWakeHook(WakeHook hook);

    // The queue holds no timed jobs: the time to the next one is always -1 (none).
    static int32_t millisecondsToNextTimedJob() { return -1; }

    // Records waiting in this queue (not counting the inbox).
    size_t queuedCount() const { return jobs.size(); }

private:
    // Runs the inbox closures taken over into `inboxBuffer`, from `inboxNext` on. A closure that throws
    // leaves the rest for the next pump.
    void runInboxBuffer();

    std::deque<QueuedJob> jobs;
    // The inbox's closures while they run; swapped with the inbox's array so posting threads wait only
    // for an append.
    std::vector<MoveOnlyFunction<void()>> inboxBuffer;
    size_t inboxNext = 0;
    // Nesting of pump calls (a closure may pump again); only the outermost one empties the buffer.
    int pumpDepth = 0;
};

} // namespace qz::async

namespace qz {

// Raises the current UI context's and the platform state's extra frames to at least n; answers the
// previous platform value. Work that hands a result to the application thread asks for the frame that
// shows it. The toolkit context defines it (qz_core).
int32_t requestExtraFrames(int32_t n);

} // namespace qz
