// The node pool and the node record's own routines.
#include "qz/widgets/filebrowser/FileNodePool.h"

#include "qz/widgets/filebrowser/ItemNodeFileBrowser.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Released slots are poisoned, so that the address sanitizer reports a node used after it went back.
#define QZ_POISON_SLOT(slot, size) ASAN_POISON_MEMORY_REGION(slot, size)
#define QZ_UNPOISON_SLOT(slot, size) ASAN_UNPOISON_MEMORY_REGION(slot, size)
#else
#define QZ_POISON_SLOT(slot, size) ((void)(slot), (void)(size))
#define QZ_UNPOISON_SLOT(slot, size) ((void)(slot), (void)(size))
#endif

namespace qz {

namespace {

// A free slot's first word links to the next free slot.
struct FreeSlot {
    FreeSlot* next;
};

// Each block starts with the link to the block taken before it, so that every block stays reachable.
constexpr size_t kBlockHeader = alignof(ItemNodeFileBrowser) > sizeof(void*) ? alignof(ItemNodeFileBrowser)
                                                                             : sizeof(void*);

constexpr size_t kSlotSize = (sizeof(ItemNodeFileBrowser) + alignof(ItemNodeFileBrowser) - 1) /
                             alignof(ItemNodeFileBrowser) * alignof(ItemNodeFileBrowser);
static_assert(sizeof(ItemNodeFileBrowser) >= sizeof(FreeSlot));

void destroyArray(jx::PointerArray& array) noexcept {
    // Emptied before the children go, so no destructor meets a pointer already freed.
    jx::PointerArray items = std::move(array);
    for (int32_t i = 0, n = items.count(); i < n; ++i)
        FileNodePool::destroyAndRelease(static_cast<ItemNodeFileBrowser*>(items.get(i)));
}

} // namespace

FileNodePool& FileNodePool::instance() {
    // Never destroyed: workers may give nodes back while the process exits.
    static FileNodePool* pool = new FileNodePool;
    return *pool;
}

void* FileNodePool::allocate() {
    FileNodePool& pool = instance();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.freeList) {
        auto* slot = static_cast<FreeSlot*>(pool.freeList);
        QZ_UNPOISON_SLOT(slot, kSlotSize);
        pool.freeList = slot->next;
        --pool.freeSlots;
        return slot;
    }
    if (!pool.block || pool.used == kBlockSlots) {
        auto* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + kSlotSize * kBlockSlots));
        if (!block) return nullptr;
        *reinterpret_cast<unsigned char**>(block) = pool.block ? pool.block - kBlockHeader : nullptr;
        pool.block = block + kBlockHeader;
        pool.used = 0;
        ++pool.blocks;
    }
    return pool.block + kSlotSize * pool.used++;
}

void FileNodePool::release(void* slot) noexcept {
    if (!slot) return;
    FileNodePool& pool = instance();
    std::lock_guard<std::mutex> lock(pool.mutex);
    static_cast<FreeSlot*>(slot)->next = static_cast<FreeSlot*>(pool.freeList);
    pool.freeList = slot;
    QZ_POISON_SLOT(slot, kSlotSize);
    ++pool.freeSlots;
}

void FileNodePool::destroyAndRelease(ItemNodeFileBrowser* node) noexcept {
    if (!node) return;
    node->~ItemNodeFileBrowser();
    release(node);
}

ItemNodeFileBrowser* FileNodePool::make() {
    void* slot = allocate();
    return slot ? new (slot) ItemNodeFileBrowser : nullptr;
}

size_t FileNodePool::freeCount() {
    FileNodePool& pool = instance();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.freeSlots;
}

size_t FileNodePool::blockCount() {
    FileNodePool& pool = instance();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.blocks;
}

ItemNodeFileBrowser::~ItemNodeFileBrowser() {
    destroyChildren();
}

void ItemNodeFileBrowser::destroyChildren() noexcept {
    destroyArray(files);
    destroyArray(folders);
}

void ItemNodeFileBrowser::setPath(const FilePath& newPath) {
    path = newPath;
    for (int32_t row = 0, n = childCount(); row < n; ++row) {
        ItemNodeFileBrowser* child = childAtRow(row);
        FilePath childPath = path;
        childPath.append(child->name.view());
        if (child->isFolder()) childPath.addTrailingSlash();
        child->setPath(childPath);
    }
}

ItemNodeFileBrowser* ItemNodeFileBrowser::childAtRow(int32_t row) const noexcept {
    if (row < 0) return nullptr;
    if (row < folders.count()) return folderAt(row);
    row -= folders.count();
    return row < files.count() ? fileAt(row) : nullptr;
}

} // namespace qz
