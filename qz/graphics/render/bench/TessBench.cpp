// Concave fills through the polygon tessellator: a 1000-point star and self-intersecting random
// polygons, plain and anti-aliased. Counters: peak tessellator memory (the arena's high-water mark,
// or the heap record's peak) and the triangles produced.
#include "qz/graphics/render/PolygonTessellator.h"
#include "qz/graphics/render/Stroker.h"
#include "qz/graphics/render/tests/AlignedTestHeap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Plain aligned heap allocator for the stroker.
class HeapAllocator : public pmw::AllocatorI {
public:
    // One entry point serves allocation, resizing and freeing: size 0 releases the block and
    // returns null.
    void* realloc(void* ptr, size_t size, size_t alignment, const char*, uint32_t) override {
        if (size == 0) {
            aligned_test_heap::release(ptr);
            return nullptr;
        }
        return aligned_test_heap::resize(ptr, size, alignment);
    }
};

// Alternates radius 400 at even points and 180 at odd ones around (500, 500), so 1000 points make
// 500 spikes, the first at (900, 500). An even count keeps the alternation intact across the
// closing edge.
std::vector<float> star(int points) {
    std::vector<float> p;
    for (int i = 0; i < points; ++i) {
        double a = 2 * std::numbers::pi * i / points;
        double r = i % 2 ? 180.0 : 400.0;
        p.push_back(float(500 + r * std::cos(a)));
        p.push_back(float(500 + r * std::sin(a)));
    }
    return p;
}

// The fixed seed repeats the same polygon in each run, so times and triangle counts can be
// compared. Two draws make one point, with coordinates from 0 up to 1000.
std::vector<float> randomPolygon(int points, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0, 1000);
    std::vector<float> p;
    for (int i = 0; i < 2 * points; ++i)
        p.push_back(d(rng));
    return p;
}

// Adds up triangles over however many batches a fill is split into; 300 indices count as 100
// triangles.
struct Sink {
    int64_t triangles = 0;
    static void receive(void* user, const pmw::MeshBatch* batch) {
        static_cast<Sink*>(user)->triangles += batch->indexCount / 3;
    }
};

// Runs complete fills on one stroker, which is kept across iterations, so its creation is not
// timed.
void runConcaveFill(benchmark::State& state, const std::vector<float>& contour, bool antiAliased) {
    HeapAllocator allocator;
    pmw::Stroker* stroker = pmw::Stroker::create(&allocator, 32768);
    Sink counts;
    pmw::MeshSink sink{&counts, &Sink::receive};
    uint32_t peak = 0;
    bool ok = true;
    for (auto _ : state) {
        // Reset for each fill, so the counter reports the triangles of one fill and not the sum
        // over the run.
        counts.triangles = 0;
        stroker->beginConcaveFill();
        stroker->addConcaveContour(contour.data(), int32_t(contour.size() / 2));
        ok = antiAliased ? stroker->endConcaveFillAA(0xFF336699u, 0, &sink)
                         : stroker->endConcaveFill(0, &sink);
        // Nothing is freed inside a fill, so the arena's fill level is the peak.
        peak = stroker->arenaUsed > peak ? stroker->arenaUsed : peak;
    }
    if (!ok) state.SkipWithError("the fill failed");
    state.counters["peak_bytes"] = double(peak);
    state.counters["triangles"] = double(counts.triangles);
    // Two floats make a point, so the rate is in contour points per second.
    state.SetItemsProcessed(state.iterations() * int64_t(contour.size() / 2));
    pmw::Stroker::destroy(stroker);
}

void BM_ConcaveFillStar(benchmark::State& state) {
    runConcaveFill(state, star(int(state.range(0))), state.range(1) != 0);
}
BENCHMARK(BM_ConcaveFillStar)->Args({1000, 0})->Args({1000, 1})->ArgNames({"points", "aa"});

void BM_ConcaveFillSelfIntersecting(benchmark::State& state) {
    runConcaveFill(state, randomPolygon(int(state.range(0)), 7), state.range(1) != 0);
}
BENCHMARK(BM_ConcaveFillSelfIntersecting)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({300, 0})
    ->ArgNames({"points", "aa"});

// The tessellator alone on heap memory, with the peak of the bytes held through its memory record.
struct PeakMemory {
    int64_t inUse = 0, peak = 0;
    // Puts a 16-byte header before the block to remember its size, because release is handed only
    // the pointer. The caller's pointer starts 16 bytes in, which preserves malloc's alignment up
    // to 16; a request for 100 bytes takes 116 but counts as 100.
    static void* allocate(void* user, uint32_t size) {
        auto* self = static_cast<PeakMemory*>(user);
        auto* h = static_cast<uint64_t*>(std::malloc(size + 16));
        if (!h) return nullptr;
        h[0] = size;
        self->inUse += size;
        self->peak = self->inUse > self->peak ? self->inUse : self->peak;
        return h + 2;
    }
    // Steps back two 64-bit words to the header, so the pointer must have come from allocate.
    static void release(void* user, void* p) {
        auto* h = static_cast<uint64_t*>(p) - 2;
        static_cast<PeakMemory*>(user)->inUse -= int64_t(h[0]);
        std::free(h);
    }
};

// Creates and destroys a tessellator in each iteration, so unlike the stroker runs above, its
// set-up and frees are timed. The second argument picks the random polygon or the star.
void BM_TessellateOnHeap(benchmark::State& state) {
    std::vector<float> contour =
        state.range(1) ? randomPolygon(int(state.range(0)), 11) : star(int(state.range(0)));
    PeakMemory memory;
    // Value-initialised so that members not assigned below are zero.
    pmw::TessellatorMemory record{};
    record.allocate = PeakMemory::allocate;
    record.release = PeakMemory::release;
    record.user = &memory;
    int64_t triangles = 0;
    for (auto _ : state) {
        pmw::PolygonTessellator* t = pmw::PolygonTessellator::create(&record);
        t->setVertexLimit(32768);
        // Points are two floats each, packed with a stride of 8 bytes.
        t->addContour(2, contour.data(), 8, int32_t(contour.size() / 2));
        t->tessellate(pmw::NonZeroCount, pmw::PolygonList, 3, 2, nullptr);
        // Read before destroy, while the tessellator still exists.
        triangles = t->getElementCount();
        t->destroy();
    }
    state.counters["peak_bytes"] = double(memory.peak);
    state.counters["triangles"] = double(triangles);
    state.SetItemsProcessed(state.iterations() * int64_t(contour.size() / 2));
}
BENCHMARK(BM_TessellateOnHeap)->Args({1000, 0})->Args({300, 1})->ArgNames({"points", "random"});

} // namespace
