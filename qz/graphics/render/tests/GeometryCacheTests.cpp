// Geometry caches of retained lists: replay under small scale changes, rebuilds limited per frame,
// dashes only on the recording frame.
#include "qz/graphics/render/tests/ExecutorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using executor_test::appendNested;
using executor_test::ExecutorFixture;
using executor_test::rectPath;

class GeometryCacheTest : public ExecutorFixture {
protected:
    uint16_t cachedList(const executor_test::Recorder& recorder) {
        return makeList(recorder, pmw::kListKeepGeometryCache);
    }
    // The fixture's list scales by `scale` and nests `lists`.
    void drawScaled(float scale, std::initializer_list<uint16_t> lists) {
        context->clearList(list);
        record([&](qz::DrawList& d) { d.scale(scale, scale); });
        for (uint16_t nested : lists)
            appendNested(*context, list, nested);
        frame();
    }
    uint32_t rebuilds() const { return context->stats.counters[pmw::kStatCacheRebuilds]; }
    uint32_t deferred() const { return context->stats.counters[pmw::kStatCacheRebuildsDeferred]; }
};

const executor_test::Recorder kCircle = [](qz::DrawList& d) {
    d.beginPath();
    d.circle(20, 20, 10);
    d.fill(0xFF0000FFu, pmw::kFillAntiAlias);
};

TEST_F(GeometryCacheTest, SmallScaleChangesReplayAndLargeOnesRebuildOncePerFrame) {
    const uint16_t a = cachedList(kCircle), b = cachedList(kCircle);
    drawScaled(1.0f, {a, b});
    EXPECT_EQ(rebuilds(), 2u); // the first build of each is not limited
    const std::vector<float> built = positionsOf(batches()[0]);

    drawScaled(1.05f, {a, b});
    EXPECT_EQ(rebuilds(), 2u);
    // Replayed meshes follow the new transform.
    const std::vector<float> replayed = positionsOf(batches()[0]);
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
    frame();
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].kind, pmw::kBatchPaint);
    EXPECT_EQ(batches()[0].resource, 1u);
}

TEST_F(GeometryCacheTest, ClearingAListFreesItsCache) {
    const uint16_t a = cachedList(kCircle);
    frame(a);
    ASSERT_NE(context->list(a)->geometryCache, nullptr);
    context->clearList(a);
    EXPECT_EQ(context->list(a)->geometryCache, nullptr);
}

} // namespace
