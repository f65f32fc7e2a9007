// The render-target pool (sizes, reuse, kept content, ageing, budget) and the blur pass plan.
#include "qz/graphics/render/BlurPlan.h"
#include "qz/graphics/render/RenderTargetPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using qz::RenderTargetPool;

// Stands in for the graphics backend by recording which targets exist. The callbacks are lambdas
// without captures and reach the object through the user pointer, so it must stay at its address
// for as long as a pool holds the operations.
struct FakeTargets {
    qz::RenderTargetOps ops() {
        qz::RenderTargetOps o;
        o.user = this;
        o.create = [](void* user, const qz::RenderTargetDesc* desc) -> uint16_t {
            auto& self = *static_cast<FakeTargets*>(user);
            if (self.failCreate) return 0xFFFF;
            // Handles count up from 1 and are not given out again after a destroy, so a test can
            // hold on to an old handle and see that its target is gone.
            const uint16_t handle = ++self.next;
            self.live[handle] = *desc;
            return handle;
        };
        o.destroy = [](void* user, uint16_t target) {
            // Erasing reports 1 just for a live handle, so destroying an unknown target, or the
            // same one twice, returns false.
            return static_cast<FakeTargets*>(user)->live.erase(target) == 1;
        };
        // The offset keeps texture handles different from target handles, so mixing up the two
        // would show.
        o.texture = [](void*, uint16_t target) { return uint16_t(target + 100); };
        return o;
    }
    std::map<uint16_t, qz::RenderTargetDesc> live;
    uint16_t next = 0;
    bool failCreate = false;
};

class Pool : public ::testing::Test {
protected:
    void SetUp() override { pool.setOperations(targets.ops()); }
    bool layer(uint16_t w, uint16_t h, uint32_t flags, uint64_t key, uint16_t& entry, bool& reused) {
        uint16_t texture = 0;
        return RenderTargetPool::acquireLayer(&pool, w, h, flags, key, &entry, &texture, &reused);
    }
    // Declared before the pool and therefore destroyed after it, so callbacks made while the pool
    // is torn down still find a live object.
    FakeTargets targets;
    RenderTargetPool pool;
};

TEST_F(Pool, SurfacesAreRoundedToSixtyFourAndCounted) {
    // 100 x 30 is rounded up to 128 x 64, which at 4 bytes per pixel is 32768 bytes. A stencil
    // adds one byte per pixel, so the 10 x 10 surface below costs 5 * 64 * 64.
    const uint16_t e = pool.acquire(100, 30, false);
    ASSERT_NE(e, RenderTargetPool::kNone);
    EXPECT_EQ(pool.surfaceSize(e).width, 128);
    EXPECT_EQ(pool.surfaceSize(e).height, 64);
    EXPECT_EQ(pool.bytesInUse(), 32768u);
    const qz::RenderTargetDesc& desc = targets.live.at(pool.targetHandle(e));
    EXPECT_EQ(desc.textureFlags, 0x56);
    EXPECT_EQ(desc.kind, 1);
    const uint16_t s = pool.acquire(10, 10, true);
    EXPECT_EQ(pool.bytesInUse(), 32768u + 5u * 64 * 64);
    EXPECT_EQ(pool.entry(s).stencil, 1);
}

TEST_F(Pool, PooledSurfaceIsReusedOnlyWhenNotTooLarge) {
    struct Case {
        uint16_t pooled;
        bool reused;
    };
    // The request of 100 is rounded up to 128. A pooled 64 is too small, 128 and 192 will do, and
    // 256 is refused as too wasteful, which leads to a new surface.
    const Case cases[] = {{256, false}, {192, true}, {128, true}, {64, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pooled);
        RenderTargetPool fresh;
        fresh.setOperations(targets.ops());
        const uint16_t first = fresh.acquire(c.pooled, c.pooled, false);
        fresh.collectUnused(); // a new frame: the surface is free to take
        const uint16_t second = fresh.acquire(100, 100, false);
        EXPECT_EQ(second == first, c.reused);
        // All the pools of this loop share one FakeTargets. Each gives its surfaces back here, so
        // the check after the loop can expect no live target at all.
        fresh.releaseAll();
    }
    EXPECT_TRUE(targets.live.empty());
}

TEST_F(Pool, SurfaceIsNotHandedOutTwiceInOneFrame) {
    // There is no collectUnused between these calls, so they fall into the same frame and the
    // first surface still counts as taken.
    const uint16_t a = pool.acquire(50, 50, false);
    const uint16_t b = pool.acquire(50, 50, false);
    EXPECT_NE(a, b);
    EXPECT_NE(pool.acquire(50, 50, true), a); // a stencil never shares with a plain surface
}

TEST_F(Pool, KeptLayersAreReusedForTheirKeyInALaterFrame) {
    uint16_t entry = 0;
    // Starts as true, so the check below also proves that acquireLayer writes the flag.
    bool reused = true;
    ASSERT_TRUE(layer(100, 40, 2, 77, entry, reused));
    EXPECT_FALSE(reused);
    // Marks the surface as holding the content for key 77 at this size. The second surface
    // acquired below gets no such mark, so the later frame has to find the first one.
    pool.setContent(entry, 77, 100, 40);
    uint16_t again = 0;
    ASSERT_TRUE(layer(100, 40, 2, 77, again, reused)); // same frame: never twice
    EXPECT_FALSE(reused);
    EXPECT_NE(again, entry);
    pool.collectUnused();
    ASSERT_TRUE(layer(100, 40, 2, 77, again, reused));
    EXPECT_TRUE(reused);
    EXPECT_EQ(again, entry);
}

TEST_F(Pool, KeptContentIsReusedOnlyForTheSameSizeStencilAndKey) {
    struct Case {
        uint16_t w, h;
        uint32_t flags;
        uint64_t key;
        bool reused;
    };
    // A height of 41 rounds to the same 64 as 40, so the surface itself would fit, but the kept
    // content has another size. Adding bit 4 or bit 1 to the flags also rules out reuse, and a key
    // of 0 does not match kept content. The last case, with everything equal, is reused.
    const Case cases[] = {{100, 41, 2, 77, false}, {100, 40, 2, 78, false}, {100, 40, 6, 77, false},
                          {100, 40, 3, 77, false}, {100, 40, 2, 0, false},  {100, 40, 2, 77, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.flags << " " << c.key);
        RenderTargetPool fresh;
        fresh.setOperations(targets.ops());
        uint16_t entry = 0, texture = 0;
        bool reused = false;
        ASSERT_TRUE(RenderTargetPool::acquireLayer(&fresh, 100, 40, 2, 77, &entry, &texture, &reused));
        fresh.setContent(entry, 77, 100, 40);
        fresh.collectUnused();
        ASSERT_TRUE(
            RenderTargetPool::acquireLayer(&fresh, c.w, c.h, c.flags, c.key, &entry, &texture, &reused));
        EXPECT_EQ(reused, c.reused);
        fresh.releaseAll();
    }
}

TEST_F(Pool, UnusedSurfacesAgeOutKeptOnesLater) {
    const uint16_t kept = pool.acquire(64, 64, false);
    pool.setContent(kept, 5, 64, 64);
    const uint16_t plain = pool.acquire(64, 64, false);
    // The handles are saved now because an entry that has been evicted no longer tells its target.
    const uint16_t keptTarget = pool.targetHandle(kept), plainTarget = pool.targetHandle(plain);
    // One collectUnused stands for one frame. The plain surface survives two of them and goes in
    // the third, while the one with kept content survives 120 and goes in the 121st.
    for (int frame = 1; frame <= 121; ++frame) {
        pool.collectUnused();
        EXPECT_EQ(targets.live.count(plainTarget), frame < 3 ? 1u : 0u) << frame;
        EXPECT_EQ(targets.live.count(keptTarget), frame < 121 ? 1u : 0u) << frame;
    }
    EXPECT_EQ(pool.bytesInUse(), 0u);
}

TEST_F(Pool, BudgetEvictsIdleSurfacesAndRefusesWhatStillDoesNotFit) {
    // Room for exactly three 64 x 64 surfaces without stencil, 49152 bytes in all. A fourth is
    // refused because none of the three may be evicted while it is used in the current frame.
    pool.setBudget(3 * 4 * 64 * 64);
    const uint16_t a = pool.acquire(64, 64, false);
    pool.acquire(64, 64, false);
    pool.acquire(64, 64, false);
    EXPECT_EQ(pool.acquire(64, 64, false), RenderTargetPool::kNone); // all three in use this frame
    pool.collectUnused();
    const uint16_t big = pool.acquire(100, 60, false); // 128 x 64 does not fit beside them: idle ones go
    ASSERT_NE(big, RenderTargetPool::kNone);
    // Just the new surface is left, so all three idle ones were evicted, although dropping two
    // would have brought the total to 49152.
    EXPECT_EQ(targets.live.size(), 1u);
    EXPECT_EQ(pool.targetHandle(a), RenderTargetPool::kNone);
    uint16_t entry = 0;
    bool reused = false;
    targets.failCreate = true;
    EXPECT_FALSE(layer(10, 10, 0, 0, entry, reused));
    // The count stands at 1 although the plain acquire above was refused too, so not every refusal
    // is added to it.
    EXPECT_EQ(pool.failures(), 1u);
}

TEST_F(Pool, ScratchIsSharedWithinAFrameWhileLargeEnough) {
    // The first scratch surface is 128 x 64 after rounding. A request of 60 x 40 fits inside it
    // and shares it, and one 200 wide needs another.
    const uint16_t s = pool.acquireScratch(100, 50);
    EXPECT_EQ(pool.acquireScratch(60, 40), s);
    EXPECT_NE(pool.acquireScratch(200, 50), s);
    EXPECT_EQ(pool.surfaceSize(99).width, 0);
    EXPECT_EQ(pool.targetHandle(24), RenderTargetPool::kNone);
}

// ---- Blur plan ----

pmw::LayerRecord blurLayer(uint16_t w, uint16_t h, float radius) {
    pmw::LayerRecord layer;
    layer.width = w, layer.height = h, layer.blurRadius = radius;
    layer.changedWidth = w, layer.changedHeight = h;
    return layer;
}

TEST(BlurPlan, LevelsPassesAndStepFollowTheRadius) {
    struct Case {
        float radius;
        uint32_t levels;
        uint32_t passes;
    };
    // Passes are one resample per level plus two blur passes, with one more when the level count
    // is odd so that the result ends in the layer's own target. One level gives 1 + 2 + 1 = 4, and
    // two levels give 2 + 2 = 4.
    const Case cases[] = {{0.5f, 0, 0}, {0.6f, 0, 2}, {1.5f, 0, 2},  {1.7f, 1, 4},
                          {3.5f, 2, 4}, {7.0f, 3, 6}, {100.0f, 5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(qz::blurLevels(c.radius), c.levels);
        const pmw::LayerRecord layer = blurLayer(100, 60, c.radius);
        uint16_t sw = 0, sh = 0;
        qz::blurScratchSize(100, 60, c.radius, sw, sh);
        EXPECT_EQ(sh, c.levels ? 30 : 60);
        qz::BlurPlan plan;
        EXPECT_EQ(qz::planBlurPasses(layer, 128, 64, sw, sh, plan), c.passes > 0);
        ASSERT_EQ(plan.passCount, c.passes);
        if (!c.passes) continue;
        // The radius is scaled to the texels of the smallest level: 3.5 over two halvings is 3.5 /
        // 4 = 0.875, and times 0.59171593 this gives a step of about 0.518.
        const float step = c.radius / float(1u << c.levels) * 0.59171593f;
        // The resamples take up the first passes, one per level, so the horizontal blur has the
        // index c.levels and the vertical one follows it.
        const qz::BlurPass& horizontal = plan.passes[c.levels];
        EXPECT_FLOAT_EQ(horizontal.stepX, step);
        EXPECT_EQ(horizontal.mode, 0);
        EXPECT_FLOAT_EQ(plan.passes[c.levels + 1].stepY, step);
        const qz::BlurPass& last = plan.passes[plan.passCount - 1];
        EXPECT_EQ(last.destination, 0);
        EXPECT_EQ(last.clear, 1);
        EXPECT_EQ(last.width, 100);
        EXPECT_EQ(last.height, 60);
        for (uint32_t i = 0; i < c.levels; ++i) { // resamples alternate targets
            EXPECT_EQ(plan.passes[i].mode, 1);
            EXPECT_NE(plan.passes[i].source, plan.passes[i].destination);
        }
    }
}

TEST(BlurPlan, RadiusThreeAndAHalfHalvesTwiceWithStepOfAboutHalfATexel) {
    qz::BlurPlan plan;
    ASSERT_TRUE(qz::planBlurPasses(blurLayer(100, 60, 3.5f), 128, 64, 100, 30, plan));
    EXPECT_NEAR(plan.passes[2].stepX, 0.5178f, 1e-4f);
    EXPECT_EQ(plan.passes[0].width, 50); // half
    EXPECT_EQ(plan.passes[1].width, 25); // quarter, beside the layer in its own target
    // The quarter starts right after the layer's 100 columns and ends at 125, within the target's
    // 128.
    EXPECT_EQ(plan.passes[1].x, 100);
    EXPECT_FLOAT_EQ(plan.passes[3].sourceWidth, 25.0f);
}

TEST(BlurPlan, SmallLevelsThatDoNotFitBesideTheLayerGoOverIt) {
    qz::BlurPlan plan;
    ASSERT_TRUE(qz::planBlurPasses(blurLayer(120, 60, 3.5f), 128, 64, 120, 30, plan));
    // Beside the layer the quarter would end at 120 + 30 = 150, past the target's width of 128, so
    // it is written over the layer from x = 0. The layer has already been halved into the scratch
    // target by then.
    EXPECT_EQ(plan.passes[1].destination, 0);
    EXPECT_EQ(plan.passes[1].x, 0);
    EXPECT_EQ(plan.passes[1].width, 30);
}

TEST(BlurPlan, RefusesTargetsTooSmall) {
    qz::BlurPlan plan;
    EXPECT_FALSE(qz::planBlurPasses(blurLayer(100, 60, 3.5f), 64, 64, 100, 30, plan));  // layer target
    // The first halving needs 50 x 30 in the scratch target, so 40 is too narrow here, and 20 is
    // too low in the next case.
    EXPECT_FALSE(qz::planBlurPasses(blurLayer(100, 60, 3.5f), 128, 64, 40, 30, plan));  // scratch width
    EXPECT_FALSE(qz::planBlurPasses(blurLayer(100, 60, 3.5f), 128, 64, 100, 20, plan)); // scratch height
    EXPECT_FALSE(qz::planBlurPasses(blurLayer(0, 60, 3.5f), 128, 64, 100, 30, plan));
}

TEST(BlurPlan, ConstantsNormaliseBySourceTargetAndMirrorWhenUpsideDown) {
    qz::BlurPlan plan;
    ASSERT_TRUE(qz::planBlurPasses(blurLayer(100, 60, 1.5f), 128, 64, 100, 60, plan));
    // At radius 1.5 there are no resamples, so pass 0 reads the 100 x 60 layer from its 128 x 64
    // target. Values are divided by the size of that target. Those at 6 and 9 lie half a texel
    // inside the content, which keeps samples off the unused border.
    const qz::BlurConstants c = qz::blurPassConstants(plan, 0, false); // layer -> scratch, horizontal
    EXPECT_FLOAT_EQ(c.values[0], plan.passes[0].stepX / 128.0f);
    EXPECT_FLOAT_EQ(c.values[2], 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(c.values[3], 60.0f / 64.0f);
    EXPECT_FLOAT_EQ(c.values[6], 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(c.values[9], 59.5f / 64.0f);
    // Upside down, the 60 rows of content start 64 - 60 = 4 rows into the target. The offset
    // becomes 4 / 64, and the lower clamp lies half a texel further in, at 4.5 / 64. The viewport
    // of the pass that writes back to the layer target moves by the same 4 rows.
    const qz::BlurConstants flipped = qz::blurPassConstants(plan, 0, true);
    EXPECT_FLOAT_EQ(flipped.values[5], 4.0f / 64.0f);
    EXPECT_FLOAT_EQ(flipped.values[7], 4.5f / 64.0f);
    const qz::BlurViewport v = qz::blurPassViewport(plan, 1, true);
    EXPECT_EQ(v.y, 4);
    EXPECT_EQ(v.height, 60);
}

} // namespace
