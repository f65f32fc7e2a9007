// Geometry caches of retained lists: replay under small scale changes, rebuilds limited per frame,
// dashes only on the recording frame, and the upload to a renderer that keeps geometry with the kind-7
// batches drawn from it.
#include "qz/graphics/render/tests/ExecutorTestSupport.h"

#include "qz/graphics/render/GeometryCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using executor_test::appendNested;
using executor_test::ExecutorFixture;
using executor_test::rectPath;

// Lists that keep a geometry cache are drawn through a parent list whose scale, translation or
// alpha changes from frame to frame. A list's first frame builds its meshes and later frames
// replay them, so most tests draw twice and compare the two through batches, vertices and rebuild
// counters. The retained tests add a renderer that takes over plain meshes and answers with
// handles; they follow those handles from upload through drawing to release. A cache exists only
// once its list has been executed.
class GeometryCacheTest : public ExecutorFixture {
protected:
    uint16_t cachedList(const executor_test::Recorder& recorder) {
        return makeList(recorder, pmw::kListKeepGeometryCache);
    }
    // The fixture's list scales by `scale` and nests `lists`.
    void drawScaled(float scale, std::initializer_list<uint16_t> lists) {
        // The scale has to be recorded before the nested lists, since it affects only the commands
        // after it.
        context->clearList(list);
        record([&](qz::DrawList& d) { d.scale(scale, scale); });
        for (uint16_t nested : lists)
            appendNested(*context, list, nested);
        frame();
    }
    // This total runs on from frame to frame, so tests compare it with the value before; the
    // deferred count below covers the latest frame only.
    uint32_t rebuilds() const { return context->stats.counters[pmw::kStatCacheRebuilds]; }
    uint32_t deferred() const { return context->stats.counters[pmw::kStatCacheRebuildsDeferred]; }
};

// A curve is split into segments to suit its scale, so its meshes stop fitting once the scale has
// moved far enough.
const executor_test::Recorder kCircle = [](qz::DrawList& d) {
    d.beginPath();
    d.circle(20, 20, 10);
    d.fill(0xFF0000FFu, pmw::kFillAntiAlias);
};

// Both lists are built at scale 1. At 1.05 they replay, and at 1.2 both are due, but one rebuild
// is allowed per frame: the total goes 2, 2, 3 and reaches 4 a frame later.
TEST_F(GeometryCacheTest, SmallScaleChangesReplayAndLargeOnesRebuildOncePerFrame) {
    const uint16_t a = cachedList(kCircle), b = cachedList(kCircle);
    drawScaled(1.0f, {a, b});
    EXPECT_EQ(rebuilds(), 2u); // the first build of each is not limited
    // Taken as a copy, because the next frame writes over the vertices.
    const std::vector<float> built = positionsOf(batches()[0]);

    drawScaled(1.05f, {a, b});
    EXPECT_EQ(rebuilds(), 2u);
    // Replayed meshes follow the new transform.
    const std::vector<float> replayed = positionsOf(batches()[0]);
    // An equal vertex count means that the same mesh was used, only transformed anew.
    ASSERT_EQ(replayed.size(), built.size());
    EXPECT_NEAR(replayed[0], built[0] * 1.05f, 1e-3f);

    drawScaled(1.2f, {a, b});
    EXPECT_EQ(rebuilds(), 3u);
    EXPECT_EQ(deferred(), 1u);
    EXPECT_EQ(batches().size(), 1u); // the deferred list still draws from its old cache

    drawScaled(1.2f, {a, b}); // the next frame rebuilds the deferred one
    EXPECT_EQ(rebuilds(), 4u);
    EXPECT_EQ(deferred(), 0u);
}

// The cache keeps the stroke's mesh but not its dashes. The replay has as many vertices as the
// first frame, yet arrives as an ordinary textured batch.
TEST_F(GeometryCacheTest, DashedStrokeIsDashedWhenRecordedAndSolidOnReplay) {
    const uint16_t dashed = cachedList([](qz::DrawList& d) {
        d.beginPath();
        d.moveTo(10, 10);
        d.lineTo(150, 10);
        d.strokeDashed(0xFFFFFFFFu, 3, 0, pmw::DashRecord{8, 0.5f, 0});
    });
    frame(dashed);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].kind, pmw::kBatchDashed);
    EXPECT_FLOAT_EQ(batches()[0].extra[0], 8.0f);
    const uint32_t vertices = batches()[0].vertexCount;
    frame(dashed);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].kind, pmw::kBatchTextured);
    EXPECT_EQ(batches()[0].vertexCount, vertices);
}

// The cache must hold colours without the parent's alpha. If 0.5 were stored in it and applied
// again on replay, the second frame would peak near 0x40 instead of 0x80.
TEST_F(GeometryCacheTest, TheRecordingFrameDrawsUnderTheGlobalAlphaAsReplaysDo) {
    // Anti-aliased, so the fringe's colours come per vertex from the tessellator.
    const uint16_t circle = cachedList(kCircle);
    auto colours = [&] {
        context->clearList(list);
        record([&](qz::DrawList& d) { d.multiplyAlpha(0.5f); });
        appendNested(*context, list, circle);
        frame();
        EXPECT_EQ(batches().size(), 1u);
        // The expectation above does not stop the lambda, so an empty result is returned rather
        // than reading a batch that is not there.
        return batches().empty() ? std::vector<uint32_t>() : colorsOf(batches()[0]);
    };
    const std::vector<uint32_t> recorded = colours();
    EXPECT_EQ(rebuilds(), 1u);
    const std::vector<uint32_t> replayed = colours();
    // The total has not moved, so the second set of colours really comes from a replay.
    EXPECT_EQ(rebuilds(), 1u);
    EXPECT_EQ(recorded, replayed);
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(maxAlpha(recorded), 0x80u); // 255 x 0.5, rounded
}

// The gradient is the first paint of its own list, but the parent has already taken slot 0, so it
// must resolve to slot 1. A cache that stored a fixed slot number would go wrong as soon as a
// parent used a different number of paints.
TEST_F(GeometryCacheTest, ReplayResolvesScopedPaintsAgainstThisFramesTables) {
    const uint16_t painted = cachedList([](qz::DrawList& d) {
        const uint32_t paint = d.linearGradient(0, 0, 10, 0, 0xFF0000FFu, 0xFFFF0000u);
        rectPath(d, 0, 0, 10, 10);
        d.fillPaint(paint, 0);
    });
    context->clearList(list);
    record([](qz::DrawList& d) { d.linearGradient(0, 0, 1, 0, 0, 0); }); // takes slot 0 first
    appendNested(*context, list, painted);
    frame();
    // The first frame records and the second replays, and the checks below read the replay.
    frame();
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].kind, pmw::kBatchPaint);
    EXPECT_EQ(batches()[0].resource, 1u);
}

// The handle outlives the clearing and can be looked up again; only the cache is gone.
TEST_F(GeometryCacheTest, ClearingAListFreesItsCache) {
    const uint16_t a = cachedList(kCircle);
    frame(a);
    ASSERT_NE(context->list(a)->geometryCache, nullptr);
    context->clearList(a);
    EXPECT_EQ(context->list(a)->geometryCache, nullptr);
}

// A renderer's retained-geometry side: copies what it is given and answers handles 1, 2, ... (or 0
// while refusing).
struct RetainedKeeper {
    // Owned copies, so the tests can compare them after the upload call has returned. Positions
    // hold two floats per vertex.
    struct Geometry {
        std::vector<float> positions;
        std::vector<uint32_t> colors;
        std::vector<uint32_t> indices;
    };
    std::vector<Geometry> created;
    std::vector<uintptr_t> released;
    bool refuse = false;

    // Calls pass through two steps: the context's plain callbacks receive the fake renderer as
    // their user pointer, and its function objects then lead back to this keeper. They hold the
    // keeper's address, so it must stay in place while the context can still call them.
    void install(pmw::Context& context, context_test::FakeRenderer& renderer) {
        renderer.createRetained = [this](const pmw::RetainedGeometryDesc* desc) -> uintptr_t {
            // Stored even when refusing, so the size of this list counts uploads offered, not
            // uploads accepted.
            created.push_back({{desc->positions, desc->positions + 2 * desc->vertexCount},
                               {desc->colors, desc->colors + desc->vertexCount},
                               {desc->indices, desc->indices + desc->indexCount}});
            // Zero is the refusal. Otherwise the handle is the number of offers so far, and a
            // refused offer uses up a number too.
            return refuse ? 0 : created.size();
        };
        renderer.releaseRetained = [this](uintptr_t handle) { released.push_back(handle); };
        context.callbacks.createRetainedGeometry = [](void* user, const pmw::RetainedGeometryDesc* desc) {
            return static_cast<context_test::FakeRenderer*>(user)->createRetained(desc);
        };
        context.callbacks.releaseRetainedGeometry = [](void* user, uintptr_t handle, uint16_t) {
            static_cast<context_test::FakeRenderer*>(user)->releaseRetained(handle);
        };
    }
};

class RetainedGeometryTest : public GeometryCacheTest {
protected:
    // The base has to run first: it makes the context and installs the renderer's callbacks, two
    // of which the keeper then replaces.
    void SetUp() override {
        GeometryCacheTest::SetUp();
        keeper.install(*context, renderer);
    }
    uint32_t counter(pmw::StatCounter c) const { return context->stats.counters[c]; }
    // The fixture's list translates by (dx, dy), multiplies the alpha and nests `nested`.
    void drawMoved(float dx, float dy, float alpha, uint16_t nested) {
        context->clearList(list);
        record([&](qz::DrawList& d) {
            d.translate(dx, dy);
            d.multiplyAlpha(alpha);
        });
        appendNested(*context, list, nested);
        frame();
    }
    RetainedKeeper keeper;
};

const executor_test::Recorder kFillAndStroke = [](qz::DrawList& d) {
    rectPath(d, 10, 10, 20, 10);
    d.fill(0xFF00FF00u, 0);
    d.beginPath();
    d.moveTo(0, 40);
    d.lineTo(30, 40);
    d.stroke(0x800000FFu, 2, 0);
};

// The first frame draws from fresh vertices and uploads the joined meshes; the second draws the
// uploaded copy with a matrix and an alpha and writes no geometry of its own.
TEST_F(RetainedGeometryTest, PlainFillsAndStrokesAreUploadedOnceAndDrawnAsOneRetainedBatch) {
    const uint16_t cached = cachedList(kFillAndStroke);
    drawMoved(0, 0, 1, cached);
    // The recording frame draws fresh geometry and then hands the joined meshes over.
    ASSERT_EQ(keeper.created.size(), 1u);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].kind, pmw::kBatchTextured);
    const RetainedKeeper::Geometry g = keeper.created[0];
    EXPECT_EQ(g.positions, positionsOf(batches()[0])); // recorded under the identity: list space
    EXPECT_EQ(g.colors, colorsOf(batches()[0]));
    ASSERT_EQ(g.indices.size(), batches()[0].indexCount);
    for (size_t i = 0; i < g.indices.size(); ++i)
        EXPECT_EQ(g.indices[i], context->frame.indices[batches()[0].firstIndex + i]) << i;
    // A vertex costs 12 bytes, two floats and a packed colour, and an index 4. A rectangle with 4
    // vertices and 6 indices would come to 48 + 24 = 72.
    const uint32_t bytes = uint32_t(12 * g.colors.size() + 4 * g.indices.size());
    EXPECT_EQ(counter(pmw::kStatRetainedBytesUploaded), bytes);
    EXPECT_EQ(counter(pmw::kStatRetainedBytesAlive), bytes);
    const pmw::GeometryCache& cache = *context->list(cached)->geometryCache;
    // Once the renderer holds the whole list, the cache drops its own meshes.
    EXPECT_TRUE(cache.uploaded);
    EXPECT_EQ(cache.meshCount, 0u);

    // Replays draw index ranges of it under the current matrix and alpha; fill and stroke follow on
    // and share one batch.
    drawMoved(5, 7, 0.5f, cached);
    ASSERT_EQ(batches().size(), 1u);
    const pmw::DrawBatch b = batches()[0];
    EXPECT_EQ(b.kind, pmw::kBatchRetained);
    EXPECT_EQ(b.retained, 1u);
    EXPECT_EQ(b.firstIndex, 0u);
    EXPECT_EQ(b.indexCount, g.indices.size());
    EXPECT_EQ(b.vertexCount, 0u);
    const float moved[6] = {1, 0, 0, 1, 5, 7};
    EXPECT_TRUE(std::equal(moved, moved + 6, b.matrix));
    EXPECT_FLOAT_EQ(b.alpha, 0.5f);
    // The fill and the stroke count as two draws, although their ranges touch and end up in a
    // single batch.
    EXPECT_EQ(counter(pmw::kStatRetainedDraws), 2u);
    EXPECT_EQ(keeper.created.size(), 1u);
    EXPECT_EQ(context->frame.indexCount, 0u);
}

// The three index ranges lie end to end at 0, 6 and 12, so only the change of alpha and then of
// clip keeps them apart.
TEST_F(RetainedGeometryTest, RetainedRangesSplitWhereStateOrAlphaChanges) {
    const uint16_t cached = cachedList([](qz::DrawList& d) {
        rectPath(d, 0, 0, 10, 10);
        d.fill(0xFF00FF00u, 0);
        d.multiplyAlpha(0.5f);
        rectPath(d, 20, 0, 10, 10);
        d.fill(0xFF00FF00u, 0);
        d.intersectClip(0, 0, 100, 100);
        rectPath(d, 40, 0, 10, 10);
        d.fill(0xFF00FF00u, 0);
    });
    frame(cached);
    frame(cached);
    ASSERT_EQ(batches().size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(batches()[i].kind, pmw::kBatchRetained);
        EXPECT_EQ(batches()[i].firstIndex, 6 * i);
        EXPECT_EQ(batches()[i].indexCount, 6u);
    }
    EXPECT_FLOAT_EQ(batches()[0].alpha, 1.0f);
    EXPECT_FLOAT_EQ(batches()[1].alpha, 0.5f);
    EXPECT_EQ(batches()[2].scissor[2], 100);
}

// The plain fill goes to the renderer, while the gradient fill still needs its mesh in every
// frame. The list therefore does not count as fully uploaded, and both meshes are kept.
TEST_F(RetainedGeometryTest, ListsWithPaintsKeepTheirMeshesBesideTheRetainedGeometry) {
    const uint16_t cached = cachedList([](qz::DrawList& d) {
        rectPath(d, 0, 0, 10, 10);
        d.fill(0xFF00FF00u, 0);
        const uint32_t paint = d.linearGradient(0, 0, 10, 0, 0xFF0000FFu, 0xFFFF0000u);
        rectPath(d, 20, 0, 10, 10);
        d.fillPaint(paint, 0);
    });
    frame(cached);
    const pmw::GeometryCache& cache = *context->list(cached)->geometryCache;
    EXPECT_FALSE(cache.uploaded);
    EXPECT_EQ(cache.meshCount, 2u);
    frame(cached);
    ASSERT_EQ(batches().size(), 2u);
    EXPECT_EQ(batches()[0].kind, pmw::kBatchRetained);
    EXPECT_EQ(batches()[1].kind, pmw::kBatchPaint);
    EXPECT_EQ(batches()[1].vertexCount, 4u);
}

TEST_F(RetainedGeometryTest, MasksAndOffscreenRendersDrawFromMeshesRebuildingWhereTheyWereDropped) {
    const uint16_t cached = cachedList(kFillAndStroke);
    frame(cached);
    ASSERT_TRUE(context->list(cached)->geometryCache->uploaded);
    // Offscreen: the dropped meshes are built again, the retained geometry released and not replaced.
    context->setOffscreen(true);
    frame(cached);
    // The first handle is given back and no second upload is offered, so the bytes alive drop to
    // 0.
    EXPECT_EQ(keeper.released, std::vector<uintptr_t>{1});
    EXPECT_EQ(keeper.created.size(), 1u);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].kind, pmw::kBatchTextured);
    EXPECT_EQ(counter(pmw::kStatRetainedBytesAlive), 0u);
    frame(cached); // the meshes are kept now: replayed, not rebuilt
    // Two builds in total: the original one and the one forced by going offscreen. This third
    // frame adds none.
    EXPECT_EQ(rebuilds(), 2u);
    EXPECT_EQ(batches()[0].kind, pmw::kBatchTextured);
    context->setOffscreen(false);

    // Inside a mask the replay becomes mask geometry.
    const uint16_t masked = makeList([&](qz::DrawList& d) { d.beginMask(0); });
    appendNested(*context, masked, cached);
    frame(masked);
    EXPECT_EQ(batches().size(), 0u);
    EXPECT_EQ(context->frame.maskBatchCount, 1u);
}

// Both frames at scale 1 make a single offer between them. Doubling the scale forces a rebuild,
// which offers the new mesh once more.
TEST_F(RetainedGeometryTest, ARefusedUploadStaysOnTheMeshesAndIsNotRetriedUntilARebuild) {
    keeper.refuse = true;
    const uint16_t cached = cachedList(kCircle);
    drawScaled(1.0f, {cached});
    drawScaled(1.0f, {cached});
    EXPECT_EQ(keeper.created.size(), 1u);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].kind, pmw::kBatchTextured);
    EXPECT_EQ(counter(pmw::kStatRetainedBytesAlive), 0u);
    keeper.refuse = false;
    drawScaled(2.0f, {cached}); // a rebuild offers it again
    EXPECT_EQ(keeper.created.size(), 2u);
    // A refused upload never had a handle, so the rebuild has nothing to give back.
    EXPECT_TRUE(keeper.released.empty());
}

// Three events must return a handle exactly once: a rebuild returns 1, clearing the list returns 2
// and releasing all textures returns 3. The list of released handles would show a repeat as well
// as a miss.
TEST_F(RetainedGeometryTest, RebuildsClearsAndShutdownReleaseTheRetainedGeometry) {
    const uint16_t cached = cachedList(kCircle);
    drawScaled(1.0f, {cached});
    drawScaled(2.0f, {cached}); // rebuilt: the first geometry goes, a second comes
    EXPECT_EQ(keeper.released, std::vector<uintptr_t>{1});
    EXPECT_EQ(keeper.created.size(), 2u);
    // Only the second geometry is counted here, as the first has been released; clearing the list
    // must bring this to 0.
    const uint32_t bytes = counter(pmw::kStatRetainedBytesAlive);
    EXPECT_GT(bytes, 0u);
    context->clearList(cached);
    EXPECT_EQ(keeper.released, (std::vector<uintptr_t>{1, 2}));
    EXPECT_EQ(counter(pmw::kStatRetainedBytesAlive), 0u);

    const uint16_t again = cachedList(kCircle);
    frame(again);
    ASSERT_EQ(keeper.created.size(), 3u);
    // The list is still intact at this point, so its retained geometry has to be released by this
    // call and not by the list.
    context->releaseAllTextures();
    EXPECT_EQ(keeper.released, (std::vector<uintptr_t>{1, 2, 3}));
}

} // namespace
