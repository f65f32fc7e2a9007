// Stroke throughput in points per second, plain and anti-aliased, by join, cap and dashing, with
// the allocations made inside the timed loop reported as a counter (expected: 0).
#include "qz/graphics/render/Stroker.h"
#include "qz/graphics/render/tests/StrokeTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Consumes batches the way the context does: touches every vertex and index once.
void consume(void* user, const pmw::MeshBatch* batch) {
    // Summed locally and added to the user's total once per batch, which gives the index reads a
    // visible result.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < batch->indexCount; ++i)
        sum += batch->indices[i];
    *static_cast<uint64_t*>(user) += sum + batch->vertexCount;
}

// A wiggly open polyline like a flattened curve: short segments with gentle and sharp turns.
std::vector<float> benchPath(int count) {
    // Returns x, y pairs, so 2 * count floats. The sine shifts x by at most 1.2 between neighbours
    // against a step of 1.5, so x advances by at least 0.3: points do not coincide and the line
    // does not cross itself.
    std::vector<float> points;
    for (int i = 0; i < count; ++i) {
        float t = float(i) * 0.05f;
        points.push_back(float(i) * 1.5f + 8.0f * std::sin(t * 3.0f));
        points.push_back(40.0f * std::sin(t) + 6.0f * std::cos(t * 7.0f));
    }
    return points;
}

// Chooses which of the stroker's three entry points strokeBench calls.
enum Family { kPlain, kAntiAliased, kThin };

// Shared body of the three benchmarks; the arguments arrive in the order join, cap, distance,
// which the registrations below must keep.
void strokeBench(benchmark::State& state, Family family) {
    const int join = int(state.range(0));
    const int cap = int(state.range(1));
    const uint8_t withDistance = uint8_t(state.range(2));
    const int count = 2000;
    std::vector<float> points = benchPath(count);

    stroke_test::TestAllocator allocator;
    pmw::Stroker* stroker = pmw::Stroker::create(&allocator, 32768);
    uint64_t sum = 0;
    pmw::MeshSink sink;
    sink.user = &sum;
    sink.callback = &consume;
    // Hands all three families the same points and sink; the thin call takes no width and the
    // plain one no colour.
    auto strokeOnce = [&] {
        switch (family) {
        case kPlain:
            return stroker->stroke(points.data(), uint32_t(count), 0, 6.0f, cap, join, 4.0f, withDistance,
                                   &sink);
        case kAntiAliased:
            return stroker->strokeAA(points.data(), uint32_t(count), 0, 0xFF336699u, 6.0f, cap, join, 4.0f,
                                     withDistance, &sink);
        case kThin:
            return stroker->strokeThinAA(points.data(), uint32_t(count), 0, 0xFF336699u, cap, join, 4.0f,
                                         withDistance, &sink);
        }
        return false;
    };
    // This untimed stroke both checks that the combination works and lets the stroker's buffers
    // grow before the count is taken.
    if (!strokeOnce()) {
        state.SkipWithError("stroke failed");
        pmw::Stroker::destroy(stroker);
        return;
    }
    int64_t warm = allocator.growths;
    for (auto _ : state) {
        benchmark::DoNotOptimize(strokeOnce());
        benchmark::DoNotOptimize(sum);
    }
    // Counts input points, 2000 per iteration, rather than the vertices produced.
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.counters["allocations"] = double(allocator.growths - warm);
    pmw::Stroker::destroy(stroker);
}

void BM_StrokePlain(benchmark::State& state) {
    strokeBench(state, kPlain);
}
void BM_StrokeAA(benchmark::State& state) {
    strokeBench(state, kAntiAliased);
}
void BM_StrokeThinAA(benchmark::State& state) {
    strokeBench(state, kThin);
}

BENCHMARK(BM_StrokePlain)->ArgNames({"join", "cap", "dist"})->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 1}});
BENCHMARK(BM_StrokeAA)->ArgNames({"join", "cap", "dist"})->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 1}});
// Runs 2 × 2 × 2 = 8 combinations, leaving out join 1 and cap 2, where the other families run 3 ×
// 3 × 2 = 18.
BENCHMARK(BM_StrokeThinAA)->ArgNames({"join", "cap", "dist"})->ArgsProduct({{0, 2}, {0, 1}, {0, 1}});

} // namespace
