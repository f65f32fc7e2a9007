// The worker pool: growth, the worker loop, the explicit stop and the process-wide pool accessor.
#include "qz/base/ThreadPool.h"

#include "jx/Arena.h"

#include <algorithm>
#include <system_error>

namespace qz::async {

ThreadPool::ThreadPool() : core(std::make_shared<Core>()) {}

ThreadPool::~ThreadPool() {
    stop();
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
    {
        std::lock_guard<std::mutex> lock(core->taskMutex);
        // A worker that stopped the pool itself was let go: nobody joins it.
        if (std::erase(core->unjoinedWorkers, std::this_thread::get_id()) == 0)
            core->leftWorkers.push_back(std::this_thread::get_id());
    }
    core->workerLeft.notify_all();
}

void ThreadPool::stop() {
    stopUntil(false, {});
}

bool ThreadPool::stopWithin(uint32_t timeoutMs) {
    return stopUntil(true, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

bool ThreadPool::stopUntil(bool bounded, std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard<std::mutex> lock(core->taskMutex);
        if (core->stopping) return true;
        core->stopping = true;
    }
    core->taskReady.notify_all();

    // Taken out of the list first, so that a task that asks for threads meanwhile does not wait on the
    // list mutex behind a join of its own worker. Workers an earlier bounded stop gave up on come along.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(core->threadListMutex);
        threads.swap(core->threads);
        for (std::thread& straggler : core->stragglers)
            threads.push_back(std::move(straggler));
        core->stragglers.clear();
        core->threadCount.store(0, std::memory_order_release);
    }
    if (threads.empty()) {
        // Nothing to join. Asking for the calling thread's identity here would make the threads runtime
        // keep a record of that thread (a handle and an event) which, in a library's last static
        // destructor, nothing would free.
        std::lock_guard<std::mutex> lock(core->taskMutex);
        core->stopping = false;
        ++core->generation;
        return true;
    }
    const std::thread::id self = std::this_thread::get_id();
    // A bounded stop joins only the workers that announced they left their loop (the join then returns at
    // once); the others are kept for a later stop. An unbounded one joins every worker, also one the
    // system ended without its announcement (at process exit).
    std::vector<std::thread> running;
    if (bounded) {
        std::unique_lock<std::mutex> lock(core->taskMutex);
        const auto hasLeft = [&core = core](std::thread::id id) {
            return std::find(core->leftWorkers.begin(), core->leftWorkers.end(), id) !=
                   core->leftWorkers.end();
        };
        const auto allLeft = [&threads, &hasLeft, self] {
            return std::all_of(threads.begin(), threads.end(), [&hasLeft, self](const std::thread& thread) {
                return !thread.joinable() || thread.get_id() == self || hasLeft(thread.get_id());
            });
        };
        core->workerLeft.wait_until(lock, deadline, allLeft);
        for (std::thread& thread : threads) {
            if (!thread.joinable() || thread.get_id() == self || hasLeft(thread.get_id())) continue;
            running.push_back(std::move(thread));
        }
    }
    for (std::thread& thread : threads) {
        if (!thread.joinable()) continue;
        if (thread.get_id() == self) {
            // The calling worker ends by itself once it finds the queue empty.
            thread.detach();
            std::lock_guard<std::mutex> lock(core->taskMutex);
            core->unjoinedWorkers.push_back(self);
            continue;
        }
        const std::thread::id id = thread.get_id();
        thread.join();
        std::lock_guard<std::mutex> lock(core->taskMutex);
        std::erase(core->leftWorkers, id);
    }
    const bool allJoined = running.empty();
    if (!allJoined) {
        std::lock_guard<std::mutex> lock(core->threadListMutex);
        for (std::thread& thread : running)
            core->stragglers.push_back(std::move(thread));
    }

    // Ready for the next user: workers start again with the next task.
    {
        std::lock_guard<std::mutex> lock(core->taskMutex);
        core->stopping = false;
        ++core->generation;
    }
    core->taskReady.notify_all();
    return allJoined;
}

} // namespace qz::async
