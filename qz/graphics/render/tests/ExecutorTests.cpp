// Command execution: batching, the state stack, paints, masks, rounded clips, groups and layers, and
// lists that misuse them.
#include "qz/graphics/render/GeometryCache.h"
#include "qz/graphics/render/Paint.h"
#include "qz/graphics/render/tests/ExecutorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using executor_test::appendNested;
using executor_test::ExecutorFixture;
using executor_test::Recorder;
using executor_test::rectPath;
using pmw::DrawBatch;

// Each test records a short list of drawing commands, executes it as a 200 x 200 frame and
// compares what the frame then holds (batches, vertices, paints, clips, layers) with values worked
// out by hand. The frame is left open on purpose, because the fixture's readers index straight
// into its vertex blocks. Tables of cases reuse one list, so a row clears it before recording.
// Later tests overfill or unbalance the state stack, clips, groups and nesting, and check that the
// counters come back to zero and that the next frame is unaffected. Layer tests replace the
// surface callback with one whose answers they control.
constexpr uint32_t kOpaqueRed = 0xFF0000FFu;
// Colours are packed with alpha in the top byte and red in the lowest, so 0xFFFF0000 is blue at
// full alpha and 0xFF0000FF is red.
constexpr uint32_t kOpaqueBlue = 0xFFFF0000u;

class Executor : public ExecutorFixture {};

// The same red rectangle is filled before and after the step under test, so the batch count shows
// whether that step stopped the second fill from joining the first.
TEST_F(Executor, BatchesExtendOnlyWhileKindTextureClipScissorAndBlendAgree) {
    struct Case {
        const char* name;
        Recorder between; // recorded between two red rectangle fills
        size_t batches;
    };
    // Agreement is judged when something is drawn, not when state is touched: a translation that
    // is saved and restored leaves one batch. A clip, blend mode, sampler flag or rounded clip
    // still in force at the second fill gives two.
    const Case cases[] = {
        {"nothing", [](qz::DrawList&) {}, 1},
        {"save and restore that change nothing",
         [](qz::DrawList& d) {
             d.save();
             d.restore();
         },
         1},
        {"save, translate, restore",
         [](qz::DrawList& d) {
             d.save();
             d.translate(3, 4);
             d.restore();
         },
         1},
        {"another colour",
         [](qz::DrawList& d) {
             // The colour is stored per vertex, so a blue fill can share the batch of the red
             // ones.
             rectPath(d, 0, 0, 5, 5);
             d.fill(kOpaqueBlue, 0);
         },
         1},
        {"a clip", [](qz::DrawList& d) { d.intersectClip(0, 0, 50, 50); }, 2},
        {"a blend mode", [](qz::DrawList& d) { d.setBlendMode(2); }, 2},
        {"sampler flags", [](qz::DrawList& d) { d.setSamplerFlags(1); }, 2},
        {"a rounded clip", [](qz::DrawList& d) { d.pushRoundedClip(0, 0, 50, 50, 4, 4, 4, 4); }, 2},
        {"a gradient fill",
         [](qz::DrawList& d) {
             // The gradient needs a batch of another kind, and the last red fill must not jump
             // back over it into the first batch, as that would change the drawing order. Hence
             // three: plain, paint, plain.
             const uint32_t paint = d.linearGradient(0, 0, 10, 0, kOpaqueRed, kOpaqueBlue);
             rectPath(d, 0, 0, 5, 5);
             d.fillPaint(paint, 0);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A DrawList appends to its list, so without clearing the commands of earlier rows would
        // run again and add to the count.
        context->clearList(list);
        record([&](qz::DrawList& d) {
            rectPath(d, 10, 10, 20, 20);
            d.fill(kOpaqueRed, 0);
            c.between(d);
            rectPath(d, 40, 40, 20, 20);
            d.fill(kOpaqueRed, 0);
        });
        frame();
        EXPECT_EQ(batches().size(), c.batches);
    }
}

// The translation is applied after the scale, so x becomes 2x + 5. The rectangle's edges at 1 and
// 11 land on 7 and 27. Had the order been swapped, they would land on 12 and 32.
TEST_F(Executor, FillWritesTransformedVerticesOnTheWhiteTexel) {
    record([](qz::DrawList& d) {
        d.translate(5, 7);
        d.scale(2, 2);
        rectPath(d, 1, 1, 10, 10);
        d.fill(kOpaqueRed, 0);
    });
    frame();
    ASSERT_EQ(batches().size(), 1u);
    const DrawBatch b = batches()[0];
    EXPECT_EQ(b.kind, pmw::kBatchTextured);
    EXPECT_EQ(b.resource, context->currentAtlasTexture());
    EXPECT_EQ(b.indexCount % 3, 0u);
    const std::vector<float> p = positionsOf(b);
    // The starting values lie far outside the frame, so the first vertex replaces both.
    float minX = 1e9f, maxX = -1e9f;
    for (size_t i = 0; i < p.size(); i += 2)
        minX = std::min(minX, p[i]), maxX = std::max(maxX, p[i]);
    EXPECT_FLOAT_EQ(minX, 7.0f);
    EXPECT_FLOAT_EQ(maxX, 27.0f);
    // Every coordinate only has to equal one of the two white texel values; which of them is u and
    // which is v is not checked here.
    for (float uv : uvsOf(b))
        EXPECT_TRUE(uv == context->whiteTexelU || uv == context->whiteTexelV);
    for (uint32_t c : colorsOf(b))
        EXPECT_EQ(c, kOpaqueRed);
    // These are the factors in force when a list sets no blending, the same four that composite
    // operation 0 gives further down.
    const uint32_t expectedBlend[4] = {6, 7, 1, 7};
    EXPECT_TRUE(std::equal(b.blend, b.blend + 4, expectedBlend));
    // Without a clip the scissor covers the frame, so its third entry is the frame's width of 200.
    EXPECT_EQ(b.scissor[2], 200);
}

// Below one pixel the width stays at one and the alpha takes the loss: 0.5 squared x 255 = 63.75,
// stored as 64, and 0.25 squared x 255 = 15.9, stored as 16. From one pixel up the alpha stays at
// 255.
TEST_F(Executor, ThinAntiAliasedStrokeIsDrawnOnePixelWideWithItsAlphaScaledByTheWidthSquared) {
    struct Case {
        float width;
        uint32_t alpha;
        float span; // across the stroke: its width plus the fringe, the hairline one pixel each side
    };
    // The span adds one pixel in total to the drawn width, half on either side: 1 + 1 = 2 and 3 +
    // 1 = 4. The two thinner strokes are drawn as one pixel wide, so they span 2 as well.
    const Case cases[] = {{0.5f, 64, 2.0f}, {0.25f, 16, 2.0f}, {1.0f, 255, 2.0f}, {3.0f, 255, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        context->clearList(list);
        record([&](qz::DrawList& d) {
            d.beginPath();
            d.moveTo(10, 10);
            d.lineTo(100, 10);
            d.stroke(0xFFFFFFFFu, c.width, pmw::kStrokeAntiAlias);
        });
        frame();
        ASSERT_EQ(batches().size(), 1u);
        // Vertices of the fringe can be fainter than the core, so the largest alpha stands for the
        // stroke.
        EXPECT_EQ(maxAlpha(colorsOf(batches()[0])), c.alpha);
        const std::vector<float> p = positionsOf(batches()[0]);
        float top = 1e9f, bottom = -1e9f;
        // Positions are x, y pairs and the line is horizontal, so the loop starts at 1 and reads
        // only y.
        for (size_t i = 1; i < p.size(); i += 2)
            top = std::min(top, p[i]), bottom = std::max(bottom, p[i]);
        EXPECT_NEAR(bottom - top, c.span, 1e-4f);
    }
}

// Half of 255 is 127.5, stored as 0x80, while the red byte stays 0xFF: vertex colours are not
// premultiplied. Both the path fill and the direct rectangle must follow the alpha.
TEST_F(Executor, GlobalAlphaScalesVertexColoursAndZeroAlphaDrawsNothing) {
    record([](qz::DrawList& d) {
        d.multiplyAlpha(0.5f);
        rectPath(d, 0, 0, 10, 10);
        d.fill(kOpaqueRed, 0);
        d.fillRect(20, 20, 5, 5, kOpaqueRed);
        // Alpha factors accumulate, 0.5 x 0 = 0, and no later call could bring the alpha back up.
        // Shapes drawn from here on would show up as vertices with alpha 0 and fail the colour
        // check if they were emitted at all.
        d.multiplyAlpha(0.0f);
        rectPath(d, 30, 30, 10, 10);
        d.fill(kOpaqueRed, 0);
        d.fillRect(50, 50, 5, 5, kOpaqueRed);
    });
    frame();
    ASSERT_EQ(batches().size(), 1u);
    for (uint32_t c : colorsOf(batches()[0]))
        EXPECT_EQ(c, 0x800000FFu);
}

// Paints are numbered as they are recorded but created only as they are executed. The list records
// four (red, green, image, blue), and the group holding the middle two lies at 500, 500, outside
// the frame, so it is skipped. Blue was recorded fourth but must resolve to slot 1, which needs
// the base shifted by the two paints that were passed over.
TEST_F(Executor, CulledGroupMovesTheScopedPaintBaseSoLaterGradientsResolveToTheirOwnSlots) {
    uint32_t after = 0;
    record([&](qz::DrawList& d) {
        d.linearGradient(0, 0, 1, 0, kOpaqueRed, kOpaqueRed);
        pmw::GroupDesc outside;
        outside.x = 500, outside.y = 500, outside.w = 10, outside.h = 10;
        d.beginGroup(outside);
        d.linearGradient(0, 0, 1, 0, 0xFF00FF00u, 0xFF00FF00u);
        d.imagePattern(0, 0, 4, 4, 0, context->currentAtlasTexture());
        d.endGroup();
        after = d.linearGradient(0, 0, 1, 0, kOpaqueBlue, kOpaqueBlue);
        rectPath(d, 0, 0, 10, 10);
        d.fillPaint(after, 0);
    });
    frame();
    // Only red and blue were created; the two paints inside the culled group take no slot in the
    // frame.
    ASSERT_EQ(context->paintCount, 2u);
    ASSERT_EQ(batches().size(), 1u);
    const DrawBatch b = batches()[0];
    EXPECT_EQ(b.kind, pmw::kBatchPaint);
    ASSERT_EQ(b.resource, 1u);
    EXPECT_FLOAT_EQ(context->paints[1].inner[0], 0.0f); // blue: no red
    EXPECT_FLOAT_EQ(context->paints[1].inner[2], 1.0f);
}

// In contrast to a culled group, a paint command that is executed and yields nothing still uses up
// its slot. Otherwise blue would slide from slot 1 to slot 0 and each later paint of the list
// would be off by one.
TEST_F(Executor, PaintThatCreatesNothingKeepsItsSlotAndDrawsNothing) {
    uint32_t empty = 0, blue = 0;
    record([&](qz::DrawList& d) {
        // With zero stops there is nothing to build a gradient from, so the null arrays have no
        // elements to read.
        empty = d.linearGradientStops(0, 0, 1, 0, nullptr, nullptr, 0, 0);
        blue = d.linearGradient(0, 0, 1, 0, kOpaqueBlue, kOpaqueBlue);
        rectPath(d, 0, 0, 10, 10);
        d.fillPaint(empty, 0);
        d.fillPaint(blue, 0);
    });
    frame();
    ASSERT_EQ(context->paintCount, 2u);
    // The fill with the empty paint is dropped, so the single batch is the blue one.
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].resource, 1u);
}

// One command sets all four factors, so a row compares the complete set.
TEST_F(Executor, CompositeOperationsSetTheFourBlendFactors) {
    struct Case {
        uint32_t op;
        uint32_t factors[4];
    };
    // Operation 99 is outside the rows that differ from the default and ends on the same factors
    // as operation 0, so an unknown number falls back to ordinary blending.
    const Case cases[] = {{1, {8, 0, 8, 0}},  {3, {8, 7, 8, 7}}, {8, {6, 1, 1, 1}},
                          {10, {9, 7, 9, 7}}, {0, {6, 7, 1, 7}}, {99, {6, 7, 1, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        context->clearList(list);
        // The command is written by hand and has to come before the rectangle, since it affects
        // only what is drawn after it. Copying the bytes avoids assuming how the payload is
        // aligned.
        uint8_t* payload = context->appendCommand(list, pmw::Cmd::CompositeOperation, 4);
        std::memcpy(payload, &c.op, 4);
        record([](qz::DrawList& d) { d.fillRect(0, 0, 4, 4, kOpaqueRed); });
        frame();
        ASSERT_EQ(batches().size(), 1u);
        EXPECT_TRUE(std::equal(c.factors, c.factors + 4, batches()[0].blend));
    }
}

// Shapes between beginMask and endMask are kept apart from the visible batches. The blue
// rectangles are identical, so it is only the mask that keeps them in two batches: the first is
// drawn under it, the second after popMask.
TEST_F(Executor, MaskGeometryGoesToMaskBatchesAndLaterBatchesCarryTheMask) {
    record([](qz::DrawList& d) {
        d.beginMask(1);
        rectPath(d, 0, 0, 50, 50);
        d.fill(kOpaqueRed, pmw::kFillAntiAlias);
        rectPath(d, 60, 0, 50, 50);
        d.fill(kOpaqueRed, 0);
        d.endMask();
        d.fillRect(0, 0, 10, 10, kOpaqueBlue);
        d.popMask();
        d.fillRect(0, 0, 10, 10, kOpaqueBlue);
    });
    frame();
    EXPECT_EQ(context->frame.maskBatchCount, 1u);
    EXPECT_EQ(context->frame.maskBatches[0].kind, pmw::kBatchMask);
    // Each rectangle is two triangles, 6 indices, so 12 in all. The first fill asked for
    // anti-aliasing, but a fringe would have added more, so the flag has no effect inside a mask.
    EXPECT_EQ(context->frame.maskBatches[0].indexCount, 12u); // two plain rectangles
    ASSERT_EQ(batches().size(), 2u);
    // A batch names its masks as a range: first index 0, count 1. A first index of -1 means that
    // no mask applies.
    EXPECT_EQ(batches()[0].firstMaskBatch, 0);
    EXPECT_EQ(batches()[0].maskBatchCount, 1u);
    EXPECT_EQ(batches()[0].maskMode, 1u);
    EXPECT_EQ(batches()[1].firstMaskBatch, -1);
}

// The first clip covers 0 to 100 both ways, the second 50 to 150 across and -10 to 50 down. They
// share 50 to 100 across and 0 to 50 down, which has its centre at 75, 25 and half sizes of 25.
TEST_F(Executor, NestedRoundedClipsIntersectAndKeepRadiiOfTheirOwnCorners) {
    record([](qz::DrawList& d) {
        d.pushRoundedClip(0, 0, 100, 100, 10, 10, 10, 10);
        d.pushRoundedClip(50, -10, 100, 60, 4, 4, 4, 4);
        d.fillRect(0, 0, 10, 10, kOpaqueRed);
    });
    frame();
    ASSERT_EQ(context->frame.clips.size(), 2u);
    const pmw::RoundedClipRecord& inner = context->frame.clips[1];
    EXPECT_FLOAT_EQ(inner.cx, 75.0f);
    EXPECT_FLOAT_EQ(inner.cy, 25.0f);
    EXPECT_FLOAT_EQ(inner.hw, 25.0f);
    EXPECT_FLOAT_EQ(inner.hh, 25.0f);
    // Top-left: left edge is the clip's own, top the enclosing one's: square. Top-right: both enclosing.
    // Bottom-right: right enclosing, bottom own: square. Bottom-left: both own.
    EXPECT_FLOAT_EQ(inner.radii[0], 0.0f);
    EXPECT_FLOAT_EQ(inner.radii[1], 10.0f);
    EXPECT_FLOAT_EQ(inner.radii[2], 0.0f);
    EXPECT_FLOAT_EQ(inner.radii[3], 4.0f);
    ASSERT_EQ(batches().size(), 1u);
    // Batches count clips from one, so 2 means the record at index 1 and 0 is left for no rounded
    // clip.
    EXPECT_EQ(batches()[0].roundedClip, 2u);
}

// ---- Groups and layers ----

struct LayerCalls {
    int calls = 0;
    // Returned by the callback. False refuses the surface, and the group is then drawn directly.
    bool answer = true;
    // When true, the surface is reported as already holding the group, so its contents are not
    // drawn again.
    bool reused = false;
    uint16_t texture = pmw::kNoHandle;
    uint32_t lastFlags = 0;
};

class ExecutorLayers : public ExecutorFixture {
protected:
    // The fixture calls this before it makes the context, so the callback is part of the
    // configuration from the start. The context keeps the address of layerCalls, and tests change
    // the answers through it between frames.
    void adjust(pmw::ContextConfig& config) override {
        config.layerSurfaceUser = &layerCalls;
        // The lambda captures nothing and reaches the test's record only through the user pointer.
        config.layerSurface = [](void* user, uint16_t, uint16_t, uint32_t flags, uint64_t, uint16_t* entry,
                                 uint16_t* texture, bool* reused) {
            auto& calls = *static_cast<LayerCalls*>(user);
            ++calls.calls;
            calls.lastFlags = flags;
            *entry = 3;
            *texture = calls.texture;
            *reused = calls.reused;
            // The outputs are filled in even for a refusal, so a caller has to look at this result
            // before using them.
            return calls.answer;
        };
    }
    static pmw::GroupDesc group(float x, float y, float w, float h, float opacity = 1.0f) {
        pmw::GroupDesc g;
        g.x = x, g.y = y, g.w = w, g.h = h, g.opacity = opacity;
        return g;
    }
    LayerCalls layerCalls;
};

// The group starts at 10.5 and is 100 wide, so it reaches 110.5. A layer covers whole pixels, from
// 10 to 111, which makes it 101 wide. Vertically 20 to 50 is already whole and stays 30. The half
// pixel is kept inside the layer, where the rectangle starts at 0.5.
TEST_F(ExecutorLayers, GroupDrawsIntoALayerAndCompositesItWithPremultipliedBlending) {
    // The texture is larger than the layer, so the composite has to sample only the part that was
    // drawn, not the full 0 to 1 range.
    layerCalls.texture = context->createTexture(128, 64, 0x56, 1, nullptr);
    record([](qz::DrawList& d) {
        d.translate(10.5f, 20);
        d.beginGroup(group(0, 0, 100, 30, 0.5f));
        d.fillRect(0, 0, 10, 10, kOpaqueRed);
        d.endGroup();
    });
    frame();
    ASSERT_EQ(context->frame.layerCount, 1u);
    const pmw::LayerRecord& layer = context->frame.layers[0];
    EXPECT_EQ(layer.x, 10);
    EXPECT_EQ(layer.y, 20);
    EXPECT_EQ(layer.width, 101);
    EXPECT_EQ(layer.height, 30);
    // The layer owns the batches from 0 up to but not including 1. The composite quad follows at
    // index 1 and belongs to what encloses the layer.
    EXPECT_EQ(layer.firstBatch, 0u);
    EXPECT_EQ(layer.endBatch, 1u);
    EXPECT_EQ(context->frame.compositeCount, 1u);
    ASSERT_EQ(batches().size(), 2u);
    // Inside the layer the group's origin is moved to the layer's corner.
    EXPECT_FLOAT_EQ(positionsOf(batches()[0])[0], 0.5f);
    const DrawBatch composite = batches()[1];
    const uint32_t premultiplied[4] = {1, 7, 1, 7};
    EXPECT_TRUE(std::equal(premultiplied, premultiplied + 4, composite.blend));
    EXPECT_EQ(composite.resource, layerCalls.texture);
    // The layer's content is premultiplied, so the opacity of 0.5 scales all four channels to
    // 0x80, not the alpha alone.
    EXPECT_EQ(colorsOf(composite)[0], 0x80808080u);
    const std::vector<float> uv = uvsOf(composite);
    // Entries 4 and 5 are the third vertex, the corner opposite the first: 101 of 128 texels
    // across and 30 of 64 down.
    EXPECT_FLOAT_EQ(uv[4], 101.0f / 128.0f);
    EXPECT_FLOAT_EQ(uv[5], 30.0f / 64.0f);
}

// A fresh surface gives the group's rectangle and the composite quad, a reused one the quad alone,
// and a refused one the rectangle alone with no layer.
TEST_F(ExecutorLayers, ReusedSurfaceSkipsTheGroupAndRefusedSurfaceDrawsItDirectly) {
    struct Case {
        bool answer;
        bool reused;
        size_t batches; // with the composite quad when there is a layer
        uint32_t layers;
    };
    const Case cases[] = {{true, false, 2, 1}, {true, true, 1, 1}, {false, false, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << c.reused);
        layerCalls.answer = c.answer;
        layerCalls.reused = c.reused;
        context->clearList(list);
        record([](qz::DrawList& d) {
            d.beginGroup(group(0, 0, 50, 50, 0.5f));
            d.fillRect(0, 0, 10, 10, kOpaqueRed);
            d.endGroup();
        });
        frame();
        EXPECT_EQ(batches().size(), c.batches);
        EXPECT_EQ(context->frame.layerCount, c.layers);
        // With no quad to carry the opacity of 0.5, it has to go into the vertices of the group's
        // own content, so red arrives with alpha 0x80.
        if (!c.answer) {
            EXPECT_EQ(colorsOf(batches()[0])[0], 0x800000FFu);
        }
    }
}

// Ten groups are opened and only the outer eight become layers. The two innermost are counted as
// direct, and because ends arrive innermost first, the first two ends must settle those before any
// layer is closed. Mixing them up would close a layer too early or leave one open.
TEST_F(ExecutorLayers, GroupsBeyondEightDeepAreDrawnDirectlyAndTheirEndsPopState) {
    record([](qz::DrawList& d) {
        for (int i = 0; i < 10; ++i)
            d.beginGroup(group(0, 0, 50, 50));
        for (int i = 0; i < 10; ++i)
            d.endGroup();
        d.fillRect(1, 1, 1, 1, kOpaqueRed);
    });
    frame();
    // The depth is checked before a surface is asked for, so the callback never hears of the last
    // two groups.
    EXPECT_EQ(layerCalls.calls, 8);
    EXPECT_EQ(context->frame.layerCount, 8u);
    EXPECT_EQ(context->frame.layerDepth, 0u);
    EXPECT_EQ(context->frame.directGroups, 0u);
    EXPECT_EQ(context->stateIndex, 0u);
    // Inner layers composite before the outer ones.
    EXPECT_EQ(context->frame.compositeOrder[0], 7u);
    EXPECT_EQ(context->frame.compositeOrder[7], 0u);
    // Layers are numbered in the order they open, so the innermost, 7, lies directly inside 6.
    EXPECT_EQ(context->frame.layers[7].enclosing, 6u);
}

// Even a mask without geometry counts. Only this one bit of the request is tested, so other flags
// may be set beside it.
TEST_F(ExecutorLayers, GroupWithMasksAsksForAStencil) {
    record([](qz::DrawList& d) {
        d.beginGroup(group(0, 0, 50, 50));
        d.beginMask(0);
        d.endMask();
        d.endGroup();
    });
    frame();
    EXPECT_EQ(layerCalls.lastFlags & 4, 4u);
}

// ---- Lists that misuse the stack, clips, nesting and meshes ----

TEST_F(Executor, UnbalancedSavesAndRestoresKeepTheStackInBounds) {
    // Saves that find the stack full must be remembered and matched by the restores that follow.
    // After 300 saves and 290 restores ten translations remain, so x is 10. If surplus saves were
    // simply forgotten, the restores could pop too far and leave a smaller x.
    struct Case {
        const char* name;
        int saves;
        int restores;
        float expectedX; // where a rectangle at 0 lands after them
    };
    // Each save is followed by a translation of 1; restores undo them, a surplus does nothing.
    const Case cases[] = {{"300 restores at depth 0", 0, 300, 0.0f},
                          {"300 saves", 300, 0, 300.0f},
                          {"300 saves then 300 restores", 300, 300, 0.0f},
                          {"300 saves then 290 restores", 300, 290, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->clearList(list);
        record([&](qz::DrawList& d) {
            for (int i = 0; i < c.saves; ++i) {
                d.save();
                d.translate(1, 0);
            }
            for (int i = 0; i < c.restores; ++i)
                d.restore();
            d.fillRect(0, 0, 1, 1, kOpaqueRed);
        });
        frame();
        ASSERT_EQ(batches().size(), 1u);
        EXPECT_FLOAT_EQ(positionsOf(batches()[0])[0], c.expectedX);
        // The index has to stay inside the array even right after 300 saves with no restore.
        EXPECT_LT(context->stateIndex, context->config.stateEntries);
    }
    // The last row leaves ten saves open. Starting a frame must clear them, and the count of
    // ignored saves too, or the imbalance would leak into the next frame.
    context->beginFrame(200, 200, 1);
    EXPECT_EQ(context->stateIndex, 0u);
    EXPECT_EQ(context->frame.savesIgnored, 0u);
}

// Sixteen clips fit. The first pop belongs to the ignored seventeenth push, so clip 16 still
// applies to the first rectangle; only the second pop returns to clip 15. Without that pairing the
// first rectangle would already be drawn under 15.
TEST_F(Executor, SeventeenthRoundedClipIsIgnoredAndItsPopSwallowed) {
    record([](qz::DrawList& d) {
        for (int i = 0; i < 17; ++i)
            d.pushRoundedClip(float(i), 0, 100, 100, 1, 1, 1, 1);
        d.popRoundedClip();
        d.fillRect(0, 0, 1, 1, kOpaqueRed);
        d.popRoundedClip();
        d.fillRect(0, 0, 1, 1, kOpaqueRed);
    });
    frame();
    // Popping does not remove records, because batches already made still refer to them by number.
    EXPECT_EQ(context->frame.clips.size(), 16u);
    ASSERT_EQ(batches().size(), 2u);
    EXPECT_EQ(batches()[0].roundedClip, 16u);
    EXPECT_EQ(batches()[1].roundedClip, 15u);
}

TEST_F(Executor, NestingStopsAtTheConfiguredDepthAndDeepCachedListsExecuteWithoutACache) {
    // Seventy lists, each drawing one rectangle and nesting the next; all keep geometry caches.
    std::vector<uint16_t> lists(70);
    // Built from the last list to the first, because a list records the handle of the next one and
    // makeList runs the recorder at once. Counting upwards would nest handles that do not exist
    // yet.
    for (int i = 69; i >= 0; --i)
        lists[i] = makeList(
            [&, i](qz::DrawList& d) {
                d.fillRect(float(i), 0, 1, 1, kOpaqueRed);
                rectPath(d, float(i), 10, 1, 1);
                d.fill(kOpaqueRed, 0);
                if (i < 69) appendNested(*context, d.listHandle, lists[i + 1]);
            },
            pmw::kListKeepGeometryCache);
    frame(lists[0]);
    // Two quads (a rectangle and a filled path) per executed list, in one batch.
    ASSERT_EQ(batches().size(), 1u);
    // Execution stops at 64 levels, so lists 64 to 69 add nothing: 64 x 8 = 512 vertices.
    EXPECT_EQ(batches()[0].vertexCount, 64u * 8u);
    EXPECT_EQ(context->executionDepth, 0u);
    for (int i = 0; i < 70; ++i) {
        SCOPED_TRACE(i);
        // Only the outermost levels record a cache. Deeper lists run their commands directly,
        // although they carry the same flag.
        const bool cached = i < int(pmw::kCacheRecordingDepth);
        EXPECT_EQ(context->list(lists[i])->geometryCache != nullptr, cached);
    }
    frame(lists[0]);
    EXPECT_EQ(batches()[0].vertexCount, 64u * 8u); // replayed and executed alike
}

// The nested list ends with its group open and a translation of 100, 100 in force. Closing the
// group at that point puts its batches in order: content, composite, then the parent's rectangle.
// Left open, it would draw the parent's rectangle into the layer, and moved.
TEST_F(ExecutorLayers, GroupLeftOpenAtTheEndOfANestedListIsClosedThere) {
    const uint16_t inner = makeList([](qz::DrawList& d) {
        d.beginGroup(group(20, 20, 50, 50));
        d.translate(100, 100);
        d.fillRect(0, 0, 5, 5, kOpaqueRed);
    });
    record([&](qz::DrawList& d) {
        appendNested(*context, d.listHandle, inner);
        d.fillRect(0, 0, 5, 5, kOpaqueBlue);
    });
    frame();
    EXPECT_EQ(context->frame.layerDepth, 0u);
    EXPECT_EQ(context->stateIndex, 0u);
    EXPECT_EQ(context->frame.compositeCount, 1u);
    const std::vector<DrawBatch> b = batches();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_FLOAT_EQ(positionsOf(b[2])[0], 0.0f); // the parent's rectangle is not translated
}

TEST_F(Executor, BadMeshesAreDroppedWhole) {
    const float positions[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    const uint32_t color = kOpaqueRed;
    struct Case {
        const char* name;
        uint32_t vertices;
        std::vector<uint16_t> indices;
        bool drawn;
    };
    // With four vertices the valid indices are 0 to 3, so 4 is one too far. The row with four
    // indices contains a usable first triangle, but nothing of it is drawn: a mesh is accepted or
    // dropped as a unit.
    const Case cases[] = {{"a good mesh", 4, {0, 1, 2, 0, 2, 3}, true},
                          {"an index at the vertex count", 4, {0, 1, 4}, false},
                          {"an index count not a multiple of 3", 4, {0, 1, 2, 3}, false},
                          {"no indices", 4, {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->clearList(list);
        record([&](qz::DrawList& d) {
            d.drawMesh(positions, nullptr, c.vertices, &color, 1, c.indices.data(),
                       uint32_t(c.indices.size()), 0xFFFF);
        });
        frame();
        EXPECT_EQ(batches().size(), c.drawn ? 1u : 0u);
    }
    // More vertices than a block holds.
    std::vector<float> many(2 * (context->config.verticesPerBlock + 1), 1.0f);
    // These indices are valid, so the vertex count alone, one above the block's capacity, gets the
    // mesh dropped.
    const uint16_t tri[3] = {0, 1, 2};
    context->clearList(list);
    record([&](qz::DrawList& d) {
        d.drawMesh(many.data(), nullptr, uint32_t(many.size() / 2), &color, 1, tri, 3, 0xFFFF);
    });
    frame();
    EXPECT_TRUE(batches().empty());
}

// The bad list leaves nearly everything open at once: saves, rounded clips, a group, a mask and a
// translation. The good list is drawn before and after it, and the two results have to match.
TEST_F(Executor, FrameAfterABadListEqualsAFrameAfterACleanOne) {
    const Recorder clean = [](qz::DrawList& d) {
        rectPath(d, 10, 10, 30, 30);
        d.fill(kOpaqueRed, pmw::kFillAntiAlias);
        d.fillRect(50, 50, 20, 20, kOpaqueBlue);
    };
    const uint16_t bad = makeList([](qz::DrawList& d) {
        for (int i = 0; i < 300; ++i)
            d.save();
        for (int i = 0; i < 17; ++i)
            d.pushRoundedClip(0, 0, 10, 10, 1, 1, 1, 1);
        d.beginGroup(pmw::GroupDesc{0, 0, 10, 10, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0});
        d.beginMask(1);
        d.translate(7, 7);
    });
    const uint16_t good = makeList(clean);
    frame(good);
    // Copied out now, because the next frame reuses the context's batch and vertex storage.
    const std::vector<DrawBatch> expected = batches();
    const std::vector<float> expectedPositions = positionsOf(expected[0]);
    // What the bad list draws is not examined; it matters only for the state it could leave
    // behind.
    frame(bad);
    frame(good);
    const std::vector<DrawBatch> again = batches();
    ASSERT_EQ(again.size(), expected.size());
    EXPECT_EQ(positionsOf(again[0]), expectedPositions);
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].indexCount, expected[i].indexCount);
        EXPECT_EQ(again[i].roundedClip, 0u);
        EXPECT_EQ(again[i].firstMaskBatch, -1);
    }
}

// The two rectangles have the same state and would share a batch, so three batches show that the
// custom draw sits between them and keeps its place in the order.
TEST_F(Executor, CustomDrawStandsAloneBetweenBatches) {
    static int calls = 0;
    const pmw::CustomDrawFn fn = [](pmw::Context*, uint64_t a, uint64_t b) { calls += int(a + b); };
    record([&](qz::DrawList& d) {
        d.fillRect(0, 0, 1, 1, kOpaqueRed);
        // The 24 bytes are the function pointer in the first 8 and the two values in the 16 after
        // it.
        uint8_t* payload = context->appendCommand(d.listHandle, pmw::Cmd::CustomDraw, 24);
        const uint64_t values[2] = {2, 3};
        std::memcpy(payload, &fn, 8);
        std::memcpy(payload + 8, values, 16);
        d.fillRect(0, 0, 1, 1, kOpaqueRed);
    });
    frame();
    const std::vector<DrawBatch> b = batches();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1].kind, pmw::kBatchCustom);
    // Executing the list only stores the callback with its values. The test calls it here, and the
    // total of 2 + 3 = 5 also shows that it had not run before.
    b[1].callback(context, b[1].values[0], b[1].values[1]);
    EXPECT_EQ(calls, 5);
}

// The second shadow is fully transparent: it takes a slot, so the paint count is 2, but makes no
// batch. The paints after it keep their numbers in this way.
TEST_F(Executor, BoxShadowTakesAPaintSlotAndDrawsAGrownQuad) {
    record([](qz::DrawList& d) {
        d.drawBoxShadow(10, 10, 20, 20, 2, 4, 0xFF000000u, 0, 0, 0, 0, 0, 0);
        d.drawBoxShadow(10, 10, 20, 20, 2, 4, 0x00000000u, 0, 0, 0, 0, 0, 0);
    });
    frame();
    EXPECT_EQ(context->paintCount, 2u);
    ASSERT_EQ(batches().size(), 1u);
    const DrawBatch b = batches()[0];
    EXPECT_EQ(b.kind, pmw::kBatchBoxShadow);
    EXPECT_EQ(b.resource, 0u);
    // The box spans 10 to 30 and the quad is 13 larger on each side, from -3 to 43. The first
    // vertex gives the left edge, the third the right one.
    EXPECT_FLOAT_EQ(positionsOf(b)[0], 10.0f - 13.0f);
    EXPECT_FLOAT_EQ(positionsOf(b)[4], 30.0f + 13.0f);
}

} // namespace
