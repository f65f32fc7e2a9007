// Per-thread toolkit state and the thread arena: creation on first use, registration in the process's
// fiber-local slot, and release at thread end or on request.
#include "qz/base/ThreadState.h"

#include "qz/base/ThreadStatePlatform.h"

#include "jx/Arena.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace qz {

namespace thread_state_detail {

// Constant-initialised and trivially destructible, so it is usable until the very end of a thread,
// including from the slot clean-up.
struct ThreadVars {
    UIContext* uiContext = nullptr;
    jx::Arena* arena = nullptr;
    uint64_t arenaBlockSize = kDefaultThreadArenaBlockSize;
    uint32_t registration = 0; // slot generation under which `arena` was last registered
    void* renderContext = nullptr;
    uint32_t marker = 0;
};

thread_local ThreadVars threadVars;

// Process-wide. `mutex` guards allocation, freeing and every registration. `allocated` is also read
// without the mutex by the clean-up, which the platform may run while ArenaSlot::free holds the mutex.
struct Slot {
    std::mutex mutex;
    uint32_t index = 0xFFFFFFFFu;
    std::atomic<bool> allocated{false};
    std::atomic<uint32_t> generation{0};
};

// Never destroyed: threads may end (and run the clean-up) after static destructors have run.
Slot& slot() {
    static Slot* const instance = new Slot();
    return *instance;
}

std::atomic<uint64_t> arenasCreated{0};
std::atomic<uint64_t> arenasFreed{0};

jx::Arena* registerArena(ThreadVars& vars) {
    Slot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.allocated.load(std::memory_order_relaxed)) thread_state_platform::setSlotValue(s.index, vars.arena);
    vars.registration = s.generation.load(std::memory_order_relaxed);
    return vars.arena;
}

void destroyArena(jx::Arena* arena) {
    delete arena;
    arenasFreed.fetch_add(1, std::memory_order_relaxed);
}

} // namespace thread_state_detail

void setCurrentUIContext(UIContext* context) {
    thread_state_detail::threadVars.uiContext = context;
}

UIContext* currentUIContext() {
    return thread_state_detail::threadVars.uiContext;
}

void setThreadRenderContext(void* context) {
    thread_state_detail::threadVars.renderContext = context;
}

void* threadRenderContext() {
    return thread_state_detail::threadVars.renderContext;
}

uint32_t threadMarker() {
    return thread_state_detail::threadVars.marker;
}

void setThreadMarker(uint32_t marker) {
    thread_state_detail::threadVars.marker = marker;
}

uint64_t threadArenaBlockSize() {
    return thread_state_detail::threadVars.arenaBlockSize;
}

jx::Arena* threadArenaIfAny() {
    return thread_state_detail::threadVars.arena;
}

ThreadArenaCounts threadArenaCounts() {
    ThreadArenaCounts counts;
    counts.created = thread_state_detail::arenasCreated.load();
    counts.freed = thread_state_detail::arenasFreed.load();
    return counts;
}

bool ArenaSlot::allocate() {
    thread_state_detail::Slot& s = thread_state_detail::slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.allocated.load(std::memory_order_relaxed)) return true;
    uint32_t index = 0;
    if (!thread_state_platform::allocateSlot(&index)) return false;
    s.index = index;
    s.allocated.store(true);
    s.generation.fetch_add(1);
    return true;
}

void ArenaSlot::free() {
    thread_state_detail::Slot& s = thread_state_detail::slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.allocated.load(std::memory_order_relaxed)) return;
    // Cleared first: the clean-ups the platform may run for stored values then leave them alone.
    s.allocated.store(false);
    thread_state_platform::freeSlot(s.index);
    s.index = 0xFFFFFFFFu;
}

bool ArenaSlot::isAllocated() {
    return thread_state_detail::slot().allocated.load();
}

uint32_t ArenaSlot::generation() {
    return thread_state_detail::slot().generation.load();
}

namespace thread_state_platform {

void cleanupSlotValue(void* value) {
    if (!value || !thread_state_detail::slot().allocated.load()) return;
    auto* arena = static_cast<jx::Arena*>(value);
    if (thread_state_detail::threadVars.arena == arena) thread_state_detail::threadVars.arena = nullptr;
    thread_state_detail::destroyArena(arena);
}

} // namespace thread_state_platform

} // namespace qz

namespace jx {

Arena* Arena::current() {
    qz::thread_state_detail::ThreadVars& vars = qz::thread_state_detail::threadVars;
    if (!vars.arena) {
        auto* arena = new (std::nothrow) Arena(vars.arenaBlockSize);
        if (!arena) std::abort(); // scratch memory never answers null
        vars.arena = arena;
        qz::thread_state_detail::arenasCreated.fetch_add(1, std::memory_order_relaxed);
        return qz::thread_state_detail::registerArena(vars);
    }
    if (vars.registration == qz::ArenaSlot::generation()) return vars.arena;
    return qz::thread_state_detail::registerArena(vars);
}

void Arena::releaseThreadArena() {
    qz::thread_state_detail::ThreadVars& vars = qz::thread_state_detail::threadVars;
    Arena* arena = vars.arena;
    if (!arena || !arena->isIdle()) return;
    {
        qz::thread_state_detail::Slot& s = qz::thread_state_detail::slot();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The clean-up must not see an arena that is freed here.
        if (s.allocated.load(std::memory_order_relaxed))
            qz::thread_state_platform::setSlotValue(s.index, nullptr);
    }
    vars.arena = nullptr;
    qz::thread_state_detail::destroyArena(arena);
}

void Arena::setThreadBlockSize(uint64_t bytes) {
    qz::thread_state_detail::ThreadVars& vars = qz::thread_state_detail::threadVars;
    vars.arenaBlockSize = bytes;
    if (vars.arena) vars.arena->setBlockSize(bytes);
}

} // namespace jx
