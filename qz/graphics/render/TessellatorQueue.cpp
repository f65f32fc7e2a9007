// Sorted array plus binary heap that hands the sweep its vertices in sweep order.
#include "qz/graphics/render/TessellatorQueue.h"

#include "qz/graphics/render/TessellatorMemory.h"

namespace pmw {
namespace tessellator_queue {

// Sorting stacks the larger part and goes on with the smaller, so the range in hand at least
// halves with each push; an int32_t count allows about 31 halvings.
constexpr int kSortStackDepth = 50;
// A fixed start makes the pivot choice, and so the whole sort, repeatable for the same input.
constexpr uint32_t kSortSeedStart = 2016473283u;
constexpr uint32_t kSortSeedFactor = 1539415821u;

// Both ends are inclusive; a range whose last lies just before its first is empty and passes
// through the sort untouched.
struct Range {
    MeshVertex*** first;
    MeshVertex*** last;
};

void swapEntries(MeshVertex*** a, MeshVertex*** b) {
    MeshVertex** t = *a;
    *a = *b;
    *b = t;
}

void releaseIfPresent(TessellatorMemory* memory, void* pointer) {
    if (pointer) memory->release(memory->user, pointer);
}

} // namespace tessellator_queue

// --- heap -----------------------------------------------------------------------------------------

void VertexHeap::siftDown(int32_t s) {
    // The moving handle is held in h while lesser children shift up, and is written once, when its
    // place is found.
    int32_t h = slots[s];
    for (;;) {
        int32_t c = s << 1;
        // Picks the lesser child; c < count makes sure that the right one exists.
        if (c < count && precedes(handles[slots[c + 1]].vertex, handles[slots[c]].vertex)) ++c;
        if (c > count || precedes(handles[h].vertex, handles[slots[c]].vertex)) {
            slots[s] = h;
            handles[h].slot = s;
            return;
        }
        slots[s] = slots[c];
        handles[slots[s]].slot = s;
        s = c;
    }
}

void VertexHeap::siftUp(int32_t s) {
    int32_t h = slots[s];
    for (;;) {
        int32_t parent = s >> 1;
        // Slot 1 is the root, so a parent of 0 means that the top has been reached.
        if (parent == 0 || precedes(handles[slots[parent]].vertex, handles[h].vertex)) {
            slots[s] = h;
            handles[h].slot = s;
            return;
        }
        slots[s] = slots[parent];
        handles[slots[s]].slot = s;
        s = parent;
    }
}

MeshVertex* VertexHeap::popMin() {
    int32_t h = slots[1];
    MeshVertex* vertex = handles[h].vertex;
    // An empty heap's slots[1] still names a free handle with a null vertex, so the answer is null
    // and nothing changes.
    if (count <= 0) return vertex;
    slots[1] = slots[count];
    handles[slots[1]].slot = 1;
    handles[h].vertex = nullptr;
    // Must follow the move into slot 1: when h was the only entry, that move wrote to h's own slot
    // field, which now has to hold the free link.
    handles[h].slot = freeHandles;
    freeHandles = h;
    --count;
    if (count > 0) siftDown(1);
    return vertex;
}

// --- queue ----------------------------------------------------------------------------------------

VertexQueue* VertexQueue::create(TessellatorMemory* memory, int32_t size, VertexOrder precedes) {
    using tessellator_queue::releaseIfPresent;
    // The setup below writes slot 1 and handle 1, so there must be room for at least one entry.
    if (size < 1) size = 1;
    auto* queue = static_cast<VertexQueue*>(memory->allocate(memory->user, sizeof(VertexQueue)));
    if (!queue) return nullptr;
    auto* heap = static_cast<VertexHeap*>(memory->allocate(memory->user, sizeof(VertexHeap)));
    uint32_t slotBytes = tessArrayBytes(static_cast<uint64_t>(size) + 1, sizeof(int32_t));
    uint32_t handleBytes = tessArrayBytes(static_cast<uint64_t>(size) + 1, sizeof(VertexHeapHandle));
    uint32_t keyBytes = tessArrayBytes(static_cast<uint64_t>(size), sizeof(MeshVertex*));
    // Each allocation is tried only if the one before it succeeded, so a non-null keys proves that
    // all of them did.
    void* slots = heap && slotBytes ? memory->allocate(memory->user, slotBytes) : nullptr;
    void* handles = slots && handleBytes ? memory->allocate(memory->user, handleBytes) : nullptr;
    void* keys = handles && keyBytes ? memory->allocate(memory->user, keyBytes) : nullptr;
    if (!keys) {
        releaseIfPresent(memory, handles);
        releaseIfPresent(memory, slots);
        releaseIfPresent(memory, heap);
        memory->release(memory->user, queue);
        return nullptr;
    }

    heap->slots = static_cast<int32_t*>(slots);
    heap->handles = static_cast<VertexHeapHandle*>(handles);
    heap->count = 0;
    heap->capacity = size;
    heap->freeHandles = 0;
    heap->ready = 0;
    heap->precedes = precedes;
    // An empty heap reports its least vertex through a free handle whose vertex is null.
    heap->slots[1] = 1;
    heap->handles[1].vertex = nullptr;
    heap->handles[1].slot = 0;

    queue->heap = heap;
    queue->keys = static_cast<MeshVertex**>(keys);
    queue->order = nullptr;
    queue->count = 0;
    queue->capacity = size;
    queue->sorted = 0;
    queue->precedes = precedes;
    return queue;
}

int32_t VertexQueue::insert(TessellatorMemory* memory, MeshVertex* vertex) {
    if (!sorted) {
        int32_t i = count;
        if (++count >= capacity) {
            uint32_t bytes = capacity <= INT32_MAX / 2
                                 ? tessArrayBytes(static_cast<uint64_t>(capacity) * 2, sizeof(MeshVertex*))
                                 : 0;
            void* grown =
                memory->reallocate && bytes ? memory->reallocate(memory->user, keys, bytes) : nullptr;
            if (!grown) {
                // Takes back the increment, so that count again matches the entries that were
                // stored.
                --count;
                return kInvalidQueueHandle;
            }
            // The array may move here because order, which points into it, is only built by
            // sortInitial, and later insertions go to the heap.
            keys = static_cast<MeshVertex**>(grown);
            capacity *= 2;
        }
        keys[i] = vertex;
        // The complement is negative even for index 0 (0 gives -1, 5 gives -6), which is how
        // remove tells array entries from heap handles.
        return ~i;
    }

    VertexHeap* h = heap;
    int32_t position = h->count + 1;
    if (position > h->capacity) {
        if (!memory->reallocate || h->capacity > INT32_MAX / 2 - 1) return kInvalidQueueHandle;
        int32_t grownCapacity = h->capacity * 2;
        uint32_t slotBytes = tessArrayBytes(static_cast<uint64_t>(grownCapacity) + 1, sizeof(int32_t));
        uint32_t handleBytes =
            tessArrayBytes(static_cast<uint64_t>(grownCapacity) + 1, sizeof(VertexHeapHandle));
        if (!slotBytes || !handleBytes) return kInvalidQueueHandle;
        void* grownSlots = memory->reallocate(memory->user, h->slots, slotBytes);
        if (!grownSlots) return kInvalidQueueHandle;
        // Stored before the second array is grown, so that a failure there leaves slots pointing
        // at the current array. The capacity rises only when both have grown.
        h->slots = static_cast<int32_t*>(grownSlots);
        void* grownHandles = memory->reallocate(memory->user, h->handles, handleBytes);
        if (!grownHandles) return kInvalidQueueHandle;
        h->handles = static_cast<VertexHeapHandle*>(grownHandles);
        h->capacity = grownCapacity;
    }

    // When no handle is free, handles 1 to count are all in use, so the new position is also an
    // unused handle number.
    int32_t handle = position;
    if (h->freeHandles != 0) {
        handle = h->freeHandles;
        h->freeHandles = h->handles[handle].slot;
    }
    h->count = position;
    h->slots[position] = handle;
    h->handles[handle].vertex = vertex;
    h->handles[handle].slot = position;
    if (h->ready) h->siftUp(position);
    return handle;
}

int VertexQueue::sortInitial(TessellatorMemory* memory) {
    using tessellator_queue::Range;
    using tessellator_queue::swapEntries;
    // One entry more than needed, so that an empty queue does not ask for zero bytes.
    uint32_t bytes = tessArrayBytes(static_cast<uint64_t>(count) + 1, sizeof(MeshVertex**));
    order = bytes ? static_cast<MeshVertex***>(memory->allocate(memory->user, bytes)) : nullptr;
    if (!order) return 0;
    // Entries removed before sorting are left out.
    int32_t live = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Holds the address of the key rather than the vertex, so that remove can null the key and
        // have it seen through order.
        if (keys[i]) order[live++] = &keys[i];
    }
    count = live;

    // Descending sweep order, the least vertex last, so that popping is a decrement.
    Range stack[tessellator_queue::kSortStackDepth];
    int top = 0;
    uint32_t seed = tessellator_queue::kSortSeedStart;
    if (count > 0) stack[top++] = {order, order + count - 1};
    while (top > 0) {
        Range range = stack[--top];
        MeshVertex*** p = range.first;
        MeshVertex*** r = range.last;
        // Ranges of 11 entries or fewer are left to the insertion sort below.
        while (r > p + 10) {
            seed = seed * tessellator_queue::kSortSeedFactor + 1;
            MeshVertex*** pivot = p + seed % static_cast<uint32_t>(r - p + 1);
            swapEntries(pivot, p);
            MeshVertex* piv = **p;
            MeshVertex*** i = p - 1;
            MeshVertex*** j = r + 1;
            // Both scans stop at entries equal to the pivot. The pivot itself therefore halts them
            // on the first pass and swapped entries do so later, which is why no bounds are
            // checked.
            do {
                do {
                    ++i;
                } while (!precedes(**i, piv));
                do {
                    --j;
                } while (!precedes(piv, **j));
                swapEntries(i, j);
            } while (i < j);
            // The loop's last swap came after i and j had met or crossed; this undoes it.
            swapEntries(i, j);
            // Keep the smaller part for now so that the stack stays shallow.
            if (i - p < r - j) {
                stack[top++] = {j + 1, r};
                r = i - 1;
            } else {
                stack[top++] = {p, i - 1};
                p = j + 1;
            }
        }
        for (MeshVertex*** i = p + 1; i <= r; ++i) {
            MeshVertex** moved = *i;
            MeshVertex*** j = i;
            // Moves only past strictly lesser entries, so equal vertices keep their order.
            for (; j > p && !precedes(*moved, **(j - 1)); --j)
                *j = *(j - 1);
            *j = moved;
        }
    }

    capacity = count;
    sorted = 1;
    for (int32_t s = heap->count; s >= 1; --s)
        heap->siftDown(s);
    heap->ready = 1;
    return 1;
}

MeshVertex* VertexQueue::popMin() {
    // With the array used up the heap decides alone; it answers null when empty too, which ends
    // the sweep's loop.
    if (count == 0) return heap->popMin();
    MeshVertex* least = *order[count - 1];
    if (heap->count > 0 && precedes(heap->least(), least)) return heap->popMin();
    // Also drops removed entries, so that the tail of order is a live vertex whenever count is
    // above 0. popMin and peekMin read it without a null test.
    do {
        --count;
    } while (count > 0 && *order[count - 1] == nullptr);
    return least;
}

// Chooses as popMin does, ties going to the heap, so a popMin that follows directly returns the
// vertex seen here.
MeshVertex* VertexQueue::peekMin() const {
    if (count == 0) return heap->least();
    MeshVertex* least = *order[count - 1];
    if (heap->count > 0 && precedes(heap->least(), least)) return heap->least();
    return least;
}

void VertexQueue::remove(int32_t handle) {
    if (handle < 0) {
        keys[~handle] = nullptr;
        // Before sorting, count must keep spanning the nulled key, since later handles are
        // indices; sortInitial skips it.
        if (!order) return;
        while (count > 0 && *order[count - 1] == nullptr)
            --count;
        return;
    }
    VertexHeap* h = heap;
    int32_t s = h->handles[handle].slot;
    // The last entry fills the hole. If the removed entry was itself the last, s ends up beyond
    // count and no sift is needed.
    h->slots[s] = h->slots[h->count];
    h->handles[h->slots[s]].slot = s;
    --h->count;
    if (s <= h->count) {
        // The filler may come from another branch and be less than its new parent. In a heap of 1,
        // 10, 2, 11, 12, 3, removing 11 puts 3 below 10, so it has to climb.
        if (s <= 1 || precedes(h->handles[h->slots[s >> 1]].vertex, h->handles[h->slots[s]].vertex))
            h->siftDown(s);
        else
            h->siftUp(s);
    }
    // Clearing the vertex also makes least() answer null if this was the last entry, as slots[1]
    // still names this handle.
    h->handles[handle].vertex = nullptr;
    h->handles[handle].slot = h->freeHandles;
    h->freeHandles = handle;
}

// The heap's arrays go before the heap record that points to them, and the queue itself last. The
// order array is null if sorting was not reached. The vertices are not released here.
void VertexQueue::destroy(TessellatorMemory* memory) {
    using tessellator_queue::releaseIfPresent;
    memory->release(memory->user, heap->handles);
    memory->release(memory->user, heap->slots);
    memory->release(memory->user, heap);
    releaseIfPresent(memory, order);
    releaseIfPresent(memory, keys);
    memory->release(memory->user, this);
}

} // namespace pmw
