// The worker pool: growth, the worker loop, the explicit stop and the process-wide pool accessor.
#include "qz/base/ThreadPool.h"

#include "jx/Arena.h"

#include <system_error>

namespace qz::async {

ThreadPool::ThreadPool() : core(std::make_shared<Core>()) {}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(core->taskMutex);
        core->stopping = true;
    }
    core->taskReady.notify_all();
    std::lock_guard<std::mutex> lock(core->threadListMutex);
    // Each worker holds its own reference to the core and drains the queue before it ends.
    for (std::thread& thread : core->threads)
        if (thread.joinable()) thread.detach();
    core->threads.clear();
    core->threadCount.store(0, std::memory_order_release);
}

uint32_t ThreadPool::hardwareThreadLimit() {
    static const uint32_t limit = threadLimitFor(std::thread::hardware_concurrency());
    return limit;
}

uint32_t ThreadPool::threadCount() const {
    return core->threadCount.load(std::memory_order_acquire);
}

bool ThreadPool::isStopping() const {
    std::lock_guard<std::mutex> lock(core->taskMutex);
    return core->stopping;
}

void ThreadPool::ensureThreads(uint32_t n) {
    if (n == 0) return;
    if (n > hardwareThreadLimit()) n = hardwareThreadLimit();
    if (threadCount() >= n) return;

    std::lock_guard<std::mutex> lock(core->threadListMutex);
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> taskLock(core->taskMutex);
        if (core->stopping) return;
        generation = core->generation;
    }
    core->threads.reserve(n);
    while (core->threads.size() < n) {
        try {
            core->threads.emplace_back(&ThreadPool::workerLoop, core, generation);
        } catch (const std::system_error&) {
            // The system refused another thread: the pool keeps the workers it has.
            break;
        }
    }
    core->threadCount.store(static_cast<uint32_t>(core->threads.size()), std::memory_order_release);
}

bool ThreadPool::queueTask(Task& task) {
    {
        std::lock_guard<std::mutex> lock(core->taskMutex);
        if (core->stopping) return false;
        // Without a worker the task would wait for ever.
        if (core->threadCount.load(std::memory_order_acquire) == 0) return false;
        core->tasks.push_back(std::move(task));
    }
    core->taskReady.notify_one();
    return true;
}

bool ThreadPool::enqueue(Task task) {
    if (threadCount() == 0) ensureThreads(1);
    if (queueTask(task)) return true;
    // Refused: the task (and whatever it owns) goes now, on the caller's thread, outside the pool's locks.
    task.reset();
    return false;
}

void ThreadPool::workerLoop(std::shared_ptr<Core> core, uint64_t generation) {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(core->taskMutex);
            const auto finished = [&core, generation] {
                return core->stopping || core->generation != generation;
            };
            core->taskReady.wait(lock, [&core, &finished] { return !core->tasks.empty() || finished(); });
            if (core->tasks.empty()) break;
            task = core->tasks.take_front();
        }
        task();
    }
    jx::Arena::releaseThreadArena();
}

void ThreadPool::stop() {
    {
        std::lock_guard<std::mutex> lock(core->taskMutex);
        if (core->stopping) return;
        core->stopping = true;
    }
    core->taskReady.notify_all();

    // Taken out of the list first, so that a task that asks for threads meanwhile does not wait on the
    // list mutex behind a join of its own worker.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(core->threadListMutex);
        threads.swap(core->threads);
        core->threadCount.store(0, std::memory_order_release);
    }
    const std::thread::id self = std::this_thread::get_id();
    for (std::thread& thread : threads) {
        if (!thread.joinable()) continue;
        if (thread.get_id() == self) {
            thread.detach();
            continue;
        }
        thread.join();
    }

    // Ready for the next user: workers start again with the next task.
    {
        std::lock_guard<std::mutex> lock(core->taskMutex);
        core->stopping = false;
        ++core->generation;
    }
    core->taskReady.notify_all();
}

} // namespace qz::async
