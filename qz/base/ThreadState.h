// Per-thread toolkit state: the UI context the thread works for, the thread's scratch arena
// (jx::Arena::current, defined here), the render context its draw lists are encoded against, and the marker
// word; plus the process-wide fiber-local slot that frees a thread's arena when the thread ends.
#pragma once

#include <cstdint>

namespace jx {
class Arena;
}

namespace qz {

class UIContext;

// Each variable below belongs to its own thread and starts zero (the arena block size starts at
// kDefaultThreadArenaBlockSize).
inline constexpr uint64_t kDefaultThreadArenaBlockSize = 0x40000;
// The marker word of a thread that has started the toolkit.
inline constexpr uint32_t kToolkitThreadMarker = 0x78666762;

// The UI context the calling thread works for; null until set. Not cleared at thread end.
void setCurrentUIContext(UIContext* context);
UIContext* currentUIContext();

// The vector-graphics context the calling thread's draw lists are encoded against; null until set. Opaque
// here: the rendering side owns its type.
void setThreadRenderContext(void* context);
void* threadRenderContext();

uint32_t threadMarker();
void setThreadMarker(uint32_t marker);
// Whether the calling thread started the toolkit: the application thread, the one thread the toolkit's
// process-wide scratch state belongs to (debug builds assert it there).
inline bool onApplicationThread() {
    return threadMarker() == kToolkitThreadMarker;
}

// The calling thread's arena block size setting (the value last given to Arena::setThreadBlockSize).
uint64_t threadArenaBlockSize();
// The arena the calling thread owns, or null when it has none yet (unlike Arena::current, creates nothing).
jx::Arena* threadArenaIfAny();

// Process-wide counts of thread arenas created and freed (by the thread-end clean-up or releaseThreadArena),
// for diagnostics and leak checks: a thread that ends while its arena is registered in the slot, or that
// releases its arena, adds one to both.
struct ThreadArenaCounts {
    uint64_t created = 0;
    uint64_t freed = 0;
};
ThreadArenaCounts threadArenaCounts();

// The process's fiber-local slot through which a thread's arena is freed when the thread (or fiber) ends.
// Guarded by one process-wide mutex; the generation is incremented atomically with each allocation, so
// every thread re-registers its arena at its next Arena::current.
class ArenaSlot {
public:
    // Allocates the slot with the arena clean-up callback when none is allocated. False when the platform
    // refuses; arenas are then released only through Arena::releaseThreadArena.
    static bool allocate();
    // Frees the slot. Arenas still stored in it stay with their threads (their clean-up does nothing).
    static void free();
    static bool isAllocated();
    static uint32_t generation();
};

} // namespace qz
