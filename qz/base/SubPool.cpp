// The sub-pool's bookkeeping on the queue thread.
#include "qz/base/SubPool.h"

namespace qz::async {

SubPool::SubPool(ThreadPool* pool, uint32_t limit) : state(std::make_shared<State>()) {
    state->pool = pool;
    state->limit = limit == 0 ? 1 : limit;
}

SubPool::~SubPool() {
    // The waiting tasks hold references to the state themselves; left in it, they would keep it (and
    // their promises) alive for ever.
    state->waiting.clear();
}

void SubPool::enqueue(Task task) {
    if (state->running >= state->limit) {
        state->waiting.push_back(std::move(task));
        return;
    }
    if (state->pool && state->pool->enqueue(std::move(task))) ++state->running;
}

void SubPool::startWaiting(const std::shared_ptr<State>& state) {
    while (state->running < state->limit && !state->waiting.empty()) {
        Task task = state->waiting.take_front();
        if (state->pool && state->pool->enqueue(std::move(task))) ++state->running;
    }
}

void SubPool::onTaskFinished(const std::shared_ptr<State>& state) {
    if (state->running > 0) --state->running;
    startWaiting(state);
}

} // namespace qz::async
