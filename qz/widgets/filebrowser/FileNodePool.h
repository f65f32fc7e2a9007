// qz::FileNodePool: the process-wide store of ItemNodeFileBrowser records, shared by the application thread
// and the loader's workers. Slots come from never-freed blocks of 1024 and go back onto a free list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qz {

struct ItemNodeFileBrowser;

// Any thread; every call takes the one mutex.
class FileNodePool {
public:
    static constexpr uint32_t kBlockSlots = 1024;

    // Raw memory for one node: the free list's head, else the current block's next slot. Null when a new
    // block cannot be had.
    static void* allocate();
    // Puts the slot back on the free list (its first word holds the link).
    static void release(void* slot) noexcept;
    // Runs the node's destructor (its subtree goes too) and releases the slot. Null does nothing.
    static void destroyAndRelease(ItemNodeFileBrowser* node) noexcept;
    // allocate with an empty node constructed in the slot; null when the pool is out of memory.
    static ItemNodeFileBrowser* make();

    // Slots on the free list and blocks taken, for tests and benchmarks.
    static size_t freeCount();
    static size_t blockCount();

private:
    static FileNodePool& instance();

    std::mutex mutex;
    unsigned char* block = nullptr;
    uint32_t used = 0;
    void* freeList = nullptr;
    size_t freeSlots = 0;
    size_t blocks = 0;
};

} // namespace qz
