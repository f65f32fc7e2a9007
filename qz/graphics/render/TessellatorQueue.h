// The vertex priority queue of the tessellator's sweep: the input vertices go into an array that is
// sorted once, vertices made during the sweep (edge crossings) into a binary heap; the queue always
// yields the lesser of the two heads.
#pragma once

#include <cstdint>

namespace pmw {

struct TessellatorMemory;
struct MeshVertex;

using VertexOrder = int (*)(const MeshVertex* a, const MeshVertex* b);

// Handle that reports a failed insertion.
constexpr int32_t kInvalidQueueHandle = 0x0FFFFFFF;

struct VertexHeapHandle {
    MeshVertex* vertex; // null when the handle is free
    int32_t slot;       // position in slots, or the next free handle for a free handle
};

struct VertexHeap {
    int32_t* slots;            // slots[1..count] hold handles in heap order, the least first
    VertexHeapHandle* handles; // capacity + 1 entries
    int32_t count;
    int32_t capacity;
    int32_t freeHandles; // first free handle, 0 when none
    int32_t ready;       // 0 until the queue is sorted: insertions then skip the sift
    VertexOrder precedes;

    MeshVertex* least() const { return handles[slots[1]].vertex; }
    MeshVertex* popMin();
    void siftDown(int32_t slot);
    void siftUp(int32_t slot);
};

struct VertexQueue {
    VertexHeap* heap;
    MeshVertex** keys;   // vertices inserted before sorting; a removed entry is null
    MeshVertex*** order; // after sorting: entries of keys, the least vertex last
    int32_t count;       // entries of keys before sorting, live length of order after
    int32_t capacity;
    int32_t sorted;
    VertexOrder precedes;

    // A queue of size n takes n - 1 vertices before sorting and n in its heap without growing.
    static VertexQueue* create(TessellatorMemory* memory, int32_t size, VertexOrder precedes);
    // Answers ~index for an array entry, a positive handle for a heap entry, or kInvalidQueueHandle
    // when there is no room and the memory record cannot grow the arrays.
    int32_t insert(TessellatorMemory* memory, MeshVertex* vertex);
    int sortInitial(TessellatorMemory* memory);
    MeshVertex* popMin();
    MeshVertex* peekMin() const;
    void remove(int32_t handle);
    void destroy(TessellatorMemory* memory);
};

} // namespace pmw
