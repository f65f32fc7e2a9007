// The stroker record: creation, parameters, buffer growth and the hand-over of batches.
// The strokes and fills live in their own files; the concave fills beside the polygon tessellator.
#include "qz/graphics/render/Stroker.h"

#include <new>

namespace pmw {

namespace stroker_record {

constexpr size_t kBufferAlignment = 16;
// Far beyond any batch (at most 65535 vertices plus one step's room); stops size arithmetic from
// wrapping long before it could.
constexpr uint64_t kMaxElements = uint64_t(1) << 28;

uint64_t grownCapacity(uint32_t capacity, uint32_t needed) {
    uint64_t byNeed = uint64_t(capacity) + needed;
    uint64_t byDoubling = uint64_t(capacity) * 2;
    return byNeed > byDoubling ? byNeed : byDoubling;
}

template <typename T>
bool resize(AllocatorI* allocator, T*& buffer, uint64_t elements) {
    void* grown = allocator->realloc(buffer, size_t(elements * sizeof(T)), kBufferAlignment, nullptr, 0);
    if (!grown) return false;
    buffer = static_cast<T*>(grown);
    return true;
}

template <typename T>
void release(AllocatorI* allocator, T*& buffer) {
    if (!buffer) return;
    allocator->realloc(buffer, 0, kBufferAlignment, nullptr, 0);
    buffer = nullptr;
}

} // namespace stroker_record

Stroker* Stroker::create(AllocatorI* allocator, uint32_t batchVertexLimit) {
    if (!allocator) return nullptr;
    void* memory = allocator->realloc(nullptr, sizeof(Stroker), 0, nullptr, 0);
    if (!memory) return nullptr;
    Stroker* stroker = new (memory) Stroker();
    stroker->allocator = allocator;
    stroker->batchVertexLimit = batchVertexLimit < 65535u ? batchVertexLimit : 65535u;
    return stroker;
}

void Stroker::destroy(Stroker* stroker) {
    if (!stroker) return;
    AllocatorI* allocator = stroker->allocator;
    stroker_record::release(allocator, stroker->positions);
    stroker_record::release(allocator, stroker->colors);
    stroker_record::release(allocator, stroker->distances);
    stroker_record::release(allocator, stroker->indices);
    if (stroker->tessellator) stroker->releaseConcaveFill();
    // The arena is freed even when it was never created: the allocator accepts a null block.
    allocator->realloc(stroker->arena, 0, stroker_record::kBufferAlignment, nullptr, 0);
    stroker->arena = nullptr;
    stroker->~Stroker();
    allocator->realloc(stroker, 0, 0, nullptr, 0);
}

void Stroker::setParams(float newScale, float newTolerance, float newFringeWidth) {
    scale = newScale;
    tolerance = newTolerance;
    fringeWidth = newFringeWidth;
}

bool Stroker::reserve(uint32_t n) {
    uint64_t capacity = stroker_record::grownCapacity(vertexCapacity, n);
    if (capacity > stroker_record::kMaxElements) return false;
    // Each buffer keeps its old block when its own growth fails, and vertexCapacity only rises once
    // all of them hold the new size, so a failure leaves every buffer at least vertexCapacity long.
    if (!stroker_record::resize(allocator, positions, capacity * 2)) return false;
    if (!stroker_record::resize(allocator, colors, capacity)) return false;
    if (distances) {
        if (!stroker_record::resize(allocator, distances, capacity)) return false;
        distanceCapacity = uint32_t(capacity);
    }
    vertexCapacity = uint32_t(capacity);
    return true;
}

bool Stroker::growIndices(uint32_t k) {
    if (uint64_t(indexCount) + k <= indexCapacity) return true;
    uint64_t capacity = stroker_record::grownCapacity(indexCapacity, k);
    if (capacity > stroker_record::kMaxElements) return false;
    if (!stroker_record::resize(allocator, indices, capacity)) return false;
    indexCapacity = uint32_t(capacity);
    return true;
}

bool Stroker::growDistances(uint32_t k) {
    if (uint64_t(vertexCount) + k <= distanceCapacity) return true;
    if (!stroker_record::resize(allocator, distances, vertexCapacity)) return false;
    distanceCapacity = vertexCapacity;
    return uint64_t(vertexCount) + k <= distanceCapacity;
}

bool Stroker::makeVertexRoom(uint32_t k, bool withDistances) {
    if (uint64_t(vertexCount) + k > vertexCapacity && !reserve(k)) return false;
    return !withDistances || growDistances(k);
}

void Stroker::handOver(const MeshSink& sink, bool withColors, bool withDistances) {
    if (vertexCount > 0 && sink.callback) {
        MeshBatch batch;
        batch.positions = positions;
        batch.colors = withColors ? colors : nullptr;
        batch.distances = withDistances ? distances : nullptr;
        batch.indices = indices;
        batch.vertexCount = vertexCount;
        batch.indexCount = indexCount;
        sink.callback(sink.user, &batch);
    }
    vertexCount = 0;
    indexCount = 0;
}

} // namespace pmw
