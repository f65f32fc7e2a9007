// Concave fills of the stroker: the path's contours go through a fresh polygon tessellator fed from
// a 16 MiB arena, and its batches reach the sink directly; the anti-aliased variant first draws a
// fringe along the boundary loops and then fills what those loops enclose.
#include "qz/graphics/render/PolygonTessellator.h"
#include "qz/graphics/render/Stroker.h"
#include "qz/graphics/render/TessellatorArena.h"
#include "qz/graphics/render/VertexArray.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pmw {
namespace stroker_concave {

constexpr uint32_t kArenaSize = 0x1000000;
constexpr size_t kArenaAlignment = 16;
constexpr int32_t kRecordsPerBlock = 16;
constexpr int32_t kQueueReserve = 256;
// Segments shorter than this (squared) take the direction (1, 0).
constexpr float kMinSegmentLength2 = 1e-12f;
constexpr float kMinMeanLength2 = 1e-6f;

// The arena's memory is reclaimed as a whole at the next fill.
void releaseNothing(void*, void*) {}

struct Direction {
    float x, y, length2;
};

Direction directionOf(const float* a, const float* b) {
    float dx = b[0] - a[0];
    float dy = b[1] - a[1];
    float length2 = dx * dx + dy * dy;
    if (!std::isfinite(length2)) {
        // Points this far apart overflow the float square: take the direction in double instead.
        double ddx = double(b[0]) - a[0];
        double ddy = double(b[1]) - a[1];
        double length = std::sqrt(ddx * ddx + ddy * ddy);
        if (!(length > 0.0) || !std::isfinite(length)) return {1.0f, 0.0f, 0.0f};
        return {float(ddx / length), float(ddy / length), std::numeric_limits<float>::max()};
    }
    if (length2 > kMinSegmentLength2) {
        float length = std::sqrt(length2);
        return {dx / length, dy / length, length2};
    }
    return {1.0f, 0.0f, length2};
}

int32_t windingRuleFor(int evenOdd) {
    return evenOdd ? OddCount : NonZeroCount;
}

MeshSink sinkOrNone(const MeshSink* sink) {
    return sink ? *sink : MeshSink{};
}

void deliver(const MeshSink& sink, const MeshBatch& batch) {
    if (sink.callback) sink.callback(sink.user, &batch);
}

// Moves every point of a loop (inside on its left) inward by `distance` along the mitre of its two
// sides, so that both moved sides keep that distance from the old ones. Very sharp corners are held to
// 10 times the distance, as the fringe's own mitres are.
void insetLoop(const float* p, uint32_t n, float distance, float* out) {
    Direction in = directionOf(p + 2 * (n - 1), p);
    for (uint32_t i = 0; i < n; ++i) {
        const float* point = p + 2 * i;
        Direction next = directionOf(point, p + 2 * ((i + 1) % n));
        float ax = (next.x + in.x) * 0.5f;
        float ay = (next.y + in.y) * 0.5f;
        float mean2 = ax * ax + ay * ay;
        float s = mean2 > kMinMeanLength2 ? std::min(1.0f / mean2, 100.0f) : 1.0f;
        out[2 * i] = point[0] + distance * s * -ay;
        out[2 * i + 1] = point[1] + distance * s * ax;
        in = next;
    }
}

} // namespace stroker_concave

void* arenaAllocate(void* user, uint32_t size) {
    auto* stroker = static_cast<Stroker*>(user);
    if (!stroker->arena) return nullptr;
    // 64-bit arithmetic: a huge request must not wrap around the end of the block.
    uint64_t offset = (uint64_t(stroker->arenaUsed) + 15) & ~uint64_t(15);
    if (offset + size > stroker->arenaSize) return nullptr;
    stroker->arenaUsed = uint32_t(offset + size);
    return static_cast<unsigned char*>(stroker->arena) + offset;
}

void Stroker::releaseConcaveFill() {
    if (tessellator) tessellator->destroy();
    tessellator = nullptr;
}

bool Stroker::beginConcaveFill() {
    releaseConcaveFill();
    if (!arena) {
        void* block = allocator->realloc(nullptr, stroker_concave::kArenaSize,
                                         stroker_concave::kArenaAlignment, nullptr, 0);
        if (!block) return false;
        arena = block;
        arenaSize = stroker_concave::kArenaSize;
    }
    // Everything the previous fill took from the arena is dropped at once.
    arenaUsed = 0;

    TessellatorMemory memory{};
    memory.allocate = arenaAllocate;
    memory.reallocate = nullptr;
    memory.release = stroker_concave::releaseNothing;
    memory.user = this;
    memory.edgesPerBlock = stroker_concave::kRecordsPerBlock;
    memory.verticesPerBlock = stroker_concave::kRecordsPerBlock;
    memory.facesPerBlock = stroker_concave::kRecordsPerBlock;
    memory.nodesPerBlock = stroker_concave::kRecordsPerBlock;
    memory.regionsPerBlock = stroker_concave::kRecordsPerBlock;
    memory.queueReserve = stroker_concave::kQueueReserve;
    tessellator = PolygonTessellator::create(&memory);
    if (!tessellator) return false;
    tessellator->setVertexLimit(int32_t(batchVertexLimit));
    return true;
}

void Stroker::addConcaveContour(const float* points, int32_t count) {
    if (tessellator) tessellator->addContour(2, points, 8, count);
}

bool Stroker::endConcaveFill(int evenOdd, const MeshSink* sink) {
    if (!tessellator) return false;
    if (!tessellator->tessellate(stroker_concave::windingRuleFor(evenOdd), PolygonList, 3, 2, nullptr))
        return false;
    MeshSink target = stroker_concave::sinkOrNone(sink);
    for (int32_t i = 0; i < tessellator->getBatchCount(); ++i) {
        const TessBatch& b = tessellator->getBatches()[i];
        MeshBatch batch;
        batch.positions = tessellator->getVertices() + 2 * int64_t(b.firstVertex);
        batch.indices = tessellator->getElements() + 3 * int64_t(b.firstPolygon);
        batch.vertexCount = uint32_t(b.vertices);
        batch.indexCount = 3 * uint32_t(b.polygons);
        stroker_concave::deliver(target, batch);
    }
    return true;
}

bool Stroker::endConcaveFillAA(uint32_t color, int evenOdd, const MeshSink* sink) {
    if (!tessellator) return false;
    vertexCount = 0;
    indexCount = 0;
    MeshSink target = stroker_concave::sinkOrNone(sink);
    // Keep y, so that the loops come out with the inside on their left.
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    int32_t rule = stroker_concave::windingRuleFor(evenOdd);
    if (!tessellator->tessellate(rule, OutlineLoops, 1, 2, normal)) return false;

    // Each loop is moved inward by half the fringe width; the fringe runs from there outward, so it is
    // centred on the outline, and the moved loop goes back in as the contour of the solid interior.
    // The loop arrays stay valid until the next tessellate; the moved copies live in the arena.
    const uint16_t* loops = tessellator->getElements();
    const float* loopVertices = tessellator->getVertices();
    int32_t loopCount = tessellator->getElementCount();
    for (int32_t i = 0; i < loopCount; ++i) {
        const float* points = loopVertices + 2 * int64_t(loops[2 * i]);
        uint32_t count = loops[2 * i + 1];
        auto* inset = static_cast<float*>(arenaAllocate(this, count * 2 * uint32_t(sizeof(float))));
        if (!inset) {
            abandonBatch();
            return false;
        }
        stroker_concave::insetLoop(points, count, 0.5f * fringeWidth, inset);
        if (!addContourFringe(inset, count, color, &target)) {
            abandonBatch();
            return false;
        }
        tessellator->addContour(2, inset, 8, int32_t(count));
    }
    if (vertexCount != 0) handOver(target, true, false);

    if (!tessellator->tessellate(rule, PolygonList, 3, 2, normal)) return false;
    int32_t batchCount = tessellator->getBatchCount();
    if (batchCount == 0) return true;
    uint32_t most = 0;
    for (int32_t i = 0; i < batchCount; ++i)
        most = std::max(most, uint32_t(tessellator->getBatches()[i].vertices));
    if (vertexCount + most > vertexCapacity && !reserve(most)) return false;
    fillColors(colors, most, &color);

    for (int32_t i = 0; i < batchCount; ++i) {
        const TessBatch& b = tessellator->getBatches()[i];
        MeshBatch batch;
        batch.positions = tessellator->getVertices() + 2 * int64_t(b.firstVertex);
        batch.colors = colors;
        batch.indices = tessellator->getElements() + 3 * int64_t(b.firstPolygon);
        batch.vertexCount = uint32_t(b.vertices);
        batch.indexCount = 3 * uint32_t(b.polygons);
        stroker_concave::deliver(target, batch);
    }
    vertexCount = 0;
    indexCount = 0;
    return true;
}

bool Stroker::addContourFringe(const float* p, uint32_t n, uint32_t color, const MeshSink* sink) {
    if (n == 0) return true;
    MeshSink target = stroker_concave::sinkOrNone(sink);
    const uint32_t limit = batchVertexLimit;
    const float f = fringeWidth;
    const float invF2 = f > 0.0f ? 1.0f / (f * f) : 0.0f;
    const uint32_t clear = color & 0x00FFFFFFu;

    auto append = [&](float x, float y, uint32_t c) {
        positions[2 * vertexCount] = x;
        positions[2 * vertexCount + 1] = y;
        colors[vertexCount] = c;
        return vertexCount++;
    };
    auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        indices[indexCount++] = uint16_t(a);
        indices[indexCount++] = uint16_t(b);
        indices[indexCount++] = uint16_t(c);
    };

    stroker_concave::Direction in = stroker_concave::directionOf(p + 2 * (n - 1), p);
    uint32_t prevInner = 0, prevOuter = 0, firstInner = 0, firstOuter = 0;
    bool first = true;
    for (uint32_t i = 0; i < n; ++i) {
        if (vertexCount + 8 > limit) {
            handOver(target, true, false);
            if (!first) {
                // The next batch starts with copies of the loop's first pair and its previous pair.
                if (vertexCapacity < 4 && !reserve(4)) return false;
                const uint32_t from[4] = {firstInner, firstOuter, prevInner, prevOuter};
                float xy[8];
                uint32_t c[4];
                for (int k = 0; k < 4; ++k) {
                    xy[2 * k] = positions[2 * from[k]];
                    xy[2 * k + 1] = positions[2 * from[k] + 1];
                    c[k] = colors[from[k]];
                }
                for (int k = 0; k < 4; ++k) {
                    positions[2 * k] = xy[2 * k];
                    positions[2 * k + 1] = xy[2 * k + 1];
                    colors[k] = c[k];
                }
                vertexCount = 4;
                firstInner = 0;
                firstOuter = 1;
                prevInner = 2;
                prevOuter = 3;
            }
        }

        const float* point = p + 2 * i;
        const float px = point[0];
        const float py = point[1];
        stroker_concave::Direction out = stroker_concave::directionOf(point, p + 2 * ((i + 1) % n));

        float sx = out.x + in.x;
        float ax = sx * 0.5f;
        float ay = (out.y + in.y) * 0.5f;
        float mean2 = sx * sx * 0.25f + ay * ay;
        float s = mean2 > stroker_concave::kMinMeanLength2 ? std::min(1.0f / mean2, 100.0f) : 1.0f;
        float mx = f * s * -ay;
        float my = f * s * ax;
        // Outer offsets along the right-hand normals of the two segments.
        float inNx = f * in.y;
        float inNy = f * -in.x;

        bool concave = !(mx * out.x + my * out.y >= 0.0f);
        // A concave corner between short sides, and a convex one that turns sharper than about
        // 109.47 degrees, take a third vertex.
        bool sharp = concave && (std::min(out.length2, in.length2) * invF2 + 1.0f) * mean2 < 1.0f;
        bool bevel = !concave && !(mean2 * 3.0f >= 1.0f);
        uint32_t room = sharp || bevel ? 3 : 2;
        if (!makeVertexRoom(room)) return false;

        uint32_t inner, outer, nextOuter;
        if (concave) {
            if (!sharp) {
                outer = append(px - mx, py - my, clear);
                inner = append(px, py, color);
                nextOuter = outer;
            } else {
                outer = append(px + inNx, py + inNy, clear);
                inner = append(px, py, color);
                nextOuter = append(px - inNx, py - inNy, clear);
            }
        } else if (!bevel) {
            inner = append(px, py, color);
            outer = append(px - mx, py - my, clear);
            nextOuter = outer;
        } else {
            inner = append(px, py, color);
            outer = append(px + inNx, py + inNy, clear);
            nextOuter = append(px + f * out.y, py + f * -out.x, clear);
        }
        if (first) {
            firstInner = inner;
            firstOuter = outer;
        } else {
            if (!growIndices(6)) return false;
            triangle(prevInner, prevOuter, outer);
            triangle(prevInner, outer, inner);
        }
        if (bevel) {
            if (!growIndices(3)) return false;
            triangle(inner, outer, nextOuter);
        }
        prevInner = inner;
        prevOuter = nextOuter;
        in = out;
        first = false;
    }

    if (!growIndices(6)) return false;
    triangle(prevInner, prevOuter, firstOuter);
    triangle(prevInner, firstOuter, firstInner);
    return true;
}

} // namespace pmw
