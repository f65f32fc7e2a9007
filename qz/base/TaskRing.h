// qz::async::TaskRing: the first-in first-out queue of the worker pool and of its sub-pools. A ring of task
// slots that doubles when full and never shrinks, so a queue filled and drained over and over (a scan pass
// sending its peeks every frame) stops allocating once it has held its most tasks at once.
#pragma once

#include "qz/base/MoveOnlyFunction.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace qz::async {

class TaskRing {
public:
    using Task = MoveOnlyFunction<void()>;

    bool empty() const { return count == 0; }
    size_t size() const { return count; }

    void push_back(Task task) {
        if (count == slots.size()) grow();
        slots[(head + count) % slots.size()] = std::move(task);
        ++count;
    }
    // Call on a queue that is not empty.
    Task take_front() {
        Task task = std::move(slots[head]);
        head = (head + 1) % slots.size();
        --count;
        return task;
    }
    // Destroys the queued tasks and keeps the storage.
    void clear() {
        while (count > 0)
            take_front();
        head = 0;
    }

private:
    void grow() {
        std::vector<Task> larger(slots.empty() ? 8 : slots.size() * 2);
        for (size_t i = 0; i < count; ++i)
            larger[i] = std::move(slots[(head + i) % slots.size()]);
        slots.swap(larger);
        head = 0;
    }

    std::vector<Task> slots;
    size_t head = 0;
    size_t count = 0;
};

} // namespace qz::async
