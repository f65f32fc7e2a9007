// Batch opening and geometry emission: vertex blocks, the frame index buffer, batch extension, mask
// geometry, and the quads of images, glyphs and layer composites.
#include "qz/graphics/render/Executor.h"

#include <algorithm>
#include <cmath>

namespace pmw {
namespace {

// Saturates instead of converting an out-of-range float, which would be undefined. The negated
// test also catches NaN and turns it into -32768. Values in range lose their fraction toward zero:
// 10.9 gives 10 and -0.5 gives 0.
int16_t toI16(float value) {
    if (!(value > -32768.0f)) return -32768;
    if (value > 32767.0f) return 32767;
    return int16_t(int32_t(value));
}

// The block that takes `vertexCount` more vertices: the last one, or a new one; null when memory ran out.
VertexBlock* currentBlock(Context& context, uint32_t vertexCount) {
    FrameGeometry& g = context.frame;
    // A request that fills the block exactly still fits: with a limit of 1000 and 990 used, 10
    // more stay and 12 open a new block. The count is only tested here; the emitting function
    // advances it after writing.
    if (g.blockCount > 0 && g.blocks[g.blockCount - 1].count + vertexCount <= context.config.verticesPerBlock)
        return &g.blocks[g.blockCount - 1];
    VertexBlock* block = context.openVertexBlock();
    if (!block) return nullptr;
    // A batch draws from a single block, so neither the last draw batch nor the last mask batch
    // can continue into the new one.
    g.newBatch = true;
    g.newMaskBatch = true;
    return block;
}

// Reserves `count` indices of the frame's index buffer; false when it cannot grow.
bool reserveIndices(Context& context, uint32_t count, uint32_t& first) {
    if (!context.reserveIndexRoom(count)) return false;
    // Unlike vertices, indices are claimed at once. The caller must fill the whole range, which
    // starts where the previous reservation ended.
    first = context.frame.indexCount;
    context.frame.indexCount += count;
    return true;
}

// A range can extend a batch only when it follows the batch's vertices and indices directly.
bool followsOn(const FrameGeometry& g, const DrawBatch& batch, uint32_t indexStart) {
    // For a batch holding vertices 0 to 7 and indices 0 to 11, the block must count 8 and the new
    // range must start at 12. If mask geometry has added vertices in between, the block counts
    // more and a new batch is needed.
    return batch.block == g.blockCount - 1 &&
           batch.firstVertex + batch.vertexCount == g.blocks[batch.block].count &&
           batch.firstIndex + batch.indexCount == indexStart;
}

DrawBatch& appendBatch(std::vector<DrawBatch>& batches, uint32_t& count) {
    // Growing moves the vector's elements, so a batch reference or pointer taken earlier must not
    // be used after another append. The live count is kept apart from the vector's size, which
    // lets storage be reused between frames.
    if (batches.size() <= count) batches.resize(std::max<size_t>(32, batches.size() * 2));
    DrawBatch& batch = batches[count++];
    // The slot may still hold a batch from before a reset, so it goes back to default values.
    batch = DrawBatch();
    return batch;
}

// Mask geometry extends the last mask batch until a new one is asked for.
DrawBatch* openMaskBatch(Context& context, uint32_t vertexCount, uint32_t indexCount) {
    FrameGeometry& g = context.frame;
    uint32_t firstIndex = 0;
    if (!currentBlock(context, vertexCount) || !reserveIndices(context, indexCount, firstIndex))
        return nullptr;
    // Scissor and sampler flags are not compared here. A change in either takes effect only if
    // newMaskBatch has been raised.
    if (!g.newMaskBatch && g.maskBatchCount > 0 &&
        followsOn(g, g.maskBatches[g.maskBatchCount - 1], firstIndex))
        return &g.maskBatches[g.maskBatchCount - 1];
    DrawBatch& batch = appendBatch(g.maskBatches, g.maskBatchCount);
    batch.kind = kBatchMask;
    batch.block = g.blockCount - 1;
    // The vertices are not counted yet, so the block's current count is where this batch will
    // begin.
    batch.firstVertex = g.blocks[batch.block].count;
    batch.firstIndex = firstIndex;
    setScissorFromState(batch, context.state());
    batch.samplerFlags = uint16_t(context.state().samplerFlags);
    g.newMaskBatch = false;
    return &batch;
}

} // namespace

uint32_t scaleAlpha(uint32_t color, float alpha) {
    // Clamping keeps the result within 0 to 255, so the shift cannot spill. 0x80FFFFFF at alpha
    // 0.5 becomes 0x40FFFFFF, since 128 * 0.5 = 64; halves round up, so 255 at 0.5 gives 128.
    const float a = float(color >> 24) * std::clamp(alpha, 0.0f, 1.0f);
    return (color & 0x00FFFFFFu) | (uint32_t(std::lround(a)) << 24);
}

void setScissorFromState(DrawBatch& batch, const ContextState& state) {
    // Position and size are truncated separately: x 10.7 with width 20.6 is stored as 10 and 20.
    batch.scissor[0] = toI16(state.scissorX);
    batch.scissor[1] = toI16(state.scissorY);
    batch.scissor[2] = toI16(state.scissorW);
    batch.scissor[3] = toI16(state.scissorH);
}

namespace {

// What a batch keeps of the state it was recorded under: scissor, sampler, rounded clip, blend and masks.
void takeDrawState(DrawBatch& batch, const ContextState& s, const FrameGeometry& g) {
    setScissorFromState(batch, s);
    batch.samplerFlags = uint16_t(s.samplerFlags);
    batch.roundedClip = g.currentClip;
    std::copy(s.blend, s.blend + 4, batch.blend);
    batch.maskMode = g.maskModeValue;
    batch.firstMaskBatch = g.firstMaskBatch;
    batch.maskBatchCount = g.maskCount;
}

} // namespace

// Returns a batch with room reserved but its counts unchanged. The caller writes vertices at the
// block's count and indices at the batch's end, then advances both, as emitMesh and emitQuads do.
// The pointer holds only until another batch is appended.
DrawBatch* Context::openBatch(uint32_t vertexCount, uint32_t indexCount, uint32_t kind, uint16_t resource) {
    FrameGeometry& g = frame;
    uint32_t firstIndex = 0;
    if (!currentBlock(*this, vertexCount) || !reserveIndices(*this, indexCount, firstIndex)) return nullptr;
    if (!g.newBatch && batchCount > 0) {
        DrawBatch& last = g.batches[batchCount - 1];
        // Only kind, resource and rounded clip are compared. Scissor, sampler, blend and masks
        // were copied when the batch opened, so a change in those needs newBatch raised to be
        // seen.
        if (last.kind == kind && last.resource == resource && last.roundedClip == g.currentClip &&
            followsOn(g, last, firstIndex))
            return &last;
    }
    DrawBatch& batch = appendBatch(g.batches, batchCount);
    const ContextState& s = state();
    batch.kind = kind;
    batch.resource = resource;
    batch.block = g.blockCount - 1;
    batch.firstVertex = g.blocks[batch.block].count;
    batch.firstIndex = firstIndex;
    takeDrawState(batch, s, g);
    g.newBatch = false;
    return &batch;
}

void drawRetained(Context& context, uintptr_t geometry, uint32_t firstIndex, uint32_t indexCount) {
    FrameGeometry& g = context.frame;
    const ContextState& s = context.state();
    if (!g.newBatch && context.batchCount > 0) {
        DrawBatch& last = g.batches[context.batchCount - 1];
        const float m[6] = {s.matrix.a, s.matrix.b, s.matrix.c, s.matrix.d, s.matrix.e, s.matrix.f};
        // A batch stores one matrix and one alpha, so both must match exactly before a range is
        // merged. Ranges starting at 0 and 30 with 30 indices each then become one batch of 60.
        if (last.kind == kBatchRetained && last.retained == geometry && last.roundedClip == g.currentClip &&
            last.firstIndex + last.indexCount == firstIndex && last.alpha == s.alpha &&
            std::equal(m, m + 6, last.matrix)) {
            last.indexCount += indexCount;
            return;
        }
    }
    // The batch takes no vertices or indices of the frame, so batches after it never extend it: their
    // kind differs. The new-batch flag is left to the next retained range.
    DrawBatch& batch = appendBatch(g.batches, context.batchCount);
    batch.kind = kBatchRetained;
    // Without any block, blockCount - 1 would wrap to a huge unsigned number, so 0 stands in.
    batch.block = g.blockCount ? g.blockCount - 1 : 0;
    batch.firstIndex = firstIndex;
    batch.indexCount = indexCount;
    takeDrawState(batch, s, g);
    batch.retained = geometry;
    batch.matrix[0] = s.matrix.a, batch.matrix[1] = s.matrix.b, batch.matrix[2] = s.matrix.c;
    batch.matrix[3] = s.matrix.d, batch.matrix[4] = s.matrix.e, batch.matrix[5] = s.matrix.f;
    batch.alpha = s.alpha;
    g.newBatch = false;
}

void emitMesh(Context& context, const MeshBatch& mesh, const EmitStyle& style) {
    // A mesh is never split between blocks, so one larger than a block is dropped, as are empty
    // ones.
    if (mesh.vertexCount == 0 || mesh.indexCount == 0 || mesh.vertexCount > context.config.verticesPerBlock)
        return;
    FrameGeometry& g = context.frame;
    // A batch has room for one set of dash values, so a mesh that differs in the first three must
    // not join the last dashed batch. This has to precede openBatch, which reads the flag.
    if (style.kind == kBatchDashed && style.dash && !style.mask && context.batchCount > 0) {
        const DrawBatch& last = g.batches[context.batchCount - 1];
        const float* d = reinterpret_cast<const float*>(style.dash);
        if (last.kind == kBatchDashed && !std::equal(d, d + 3, last.extra)) g.newBatch = true;
    }
    // Masks and visible meshes go to separate batch lists but share the vertex blocks and the
    // index buffer.
    DrawBatch* batch = style.mask
                           ? openMaskBatch(context, mesh.vertexCount, mesh.indexCount)
                           : context.openBatch(mesh.vertexCount, mesh.indexCount, style.kind, style.resource);
    if (!batch) return;
    VertexBlock& block = g.blocks[batch->block];
    const uint32_t base = block.count;
    float* positions = block.positions.data() + size_t(base) * 2;
    if (style.transform)
        transformPoints(mesh.positions, mesh.vertexCount, positions, *style.transform);
    else
        std::copy(mesh.positions, mesh.positions + size_t(mesh.vertexCount) * 2, positions);
    // Mask geometry needs positions only; its uvs and colours are left unwritten.
    if (!style.mask) {
        const float white[2] = {context.whiteTexelU, context.whiteTexelV};
        // Every vertex points at the white texel, leaving the colour to the per-vertex values or
        // to the style's single colour.
        fillVec2(block.uvs.data() + size_t(base) * 2, mesh.vertexCount, white);
        uint32_t* colors = block.colors.data() + base;
        if (mesh.colors)
            std::copy(mesh.colors, mesh.colors + mesh.vertexCount, colors);
        else
            fillColors(colors, mesh.vertexCount, &style.color);
        if (style.kind == kBatchDashed) {
            // If the extra array cannot be added, the distances are skipped but the mesh is still
            // emitted.
            if (context.addExtraArray(block)) {
                float* extra = block.extra.data() + base;
                if (mesh.distances)
                    std::copy(mesh.distances, mesh.distances + mesh.vertexCount, extra);
                else
                    std::fill(extra, extra + mesh.vertexCount, 0.0f);
            }
            if (style.dash) std::memcpy(batch->extra, style.dash, sizeof(batch->extra));
        }
    }
    // Indices are rebased to the batch's first vertex: with base 100 and firstVertex 60, 0, 1, 2
    // become 40, 41, 42. They go at the batch's end, which is where the range just reserved
    // begins.
    offsetIndices(mesh.indices, mesh.indexCount, g.indices.data() + batch->firstIndex + batch->indexCount,
                  uint16_t(base - batch->firstVertex));
    // The counts move last because the lines above use the old values. All three must advance
    // together, or followsOn would judge the next range wrongly.
    block.count += mesh.vertexCount;
    batch->vertexCount += mesh.vertexCount;
    batch->indexCount += mesh.indexCount;
}

void emitQuads(Context& context, const float* quads, uint32_t count, const Transform& matrix, uint32_t color,
               uint16_t texture) {
    FrameGeometry& g = context.frame;
    // A block of 1000 vertices takes 250 quads, so 600 quads go out as 250, 250 and 100. The
    // minimum of 1 keeps the loop advancing.
    const uint32_t perChunk = std::max<uint32_t>(1, context.config.verticesPerBlock / 4);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(perChunk, count - done);
        DrawBatch* batch = context.openBatch(n * 4, n * 6, kBatchTextured, texture);
        // Chunks already emitted stay in the frame when a later one finds no room.
        if (!batch) return;
        VertexBlock& block = g.blocks[batch->block];
        const uint32_t base = block.count;
        // A quad is eight floats: the first four give its rectangle, the last four its uv corners.
        const float* q = quads + size_t(done) * 8;
        transformRectCorners(q, n, matrix, block.positions.data() + size_t(base) * 2);
        float* uv = block.uvs.data() + size_t(base) * 2;
        for (uint32_t i = 0; i < n; ++i, q += 8, uv += 8) {
            const float u0 = q[4], v0 = q[5], u1 = q[6], v1 = q[7];
            const float corners[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
            std::copy(corners, corners + 8, uv);
        }
        fillColors(block.colors.data() + base, n * 4, &color);
        // Each quad has 4 vertices and 6 indices, matching the amounts reserved above.
        writeQuadIndices(g.indices.data() + batch->firstIndex + batch->indexCount, n,
                         uint16_t(base - batch->firstVertex));
        block.count += n * 4;
        batch->vertexCount += n * 4;
        batch->indexCount += n * 6;
        done += n;
    }
}

void resetFrameGeometry(Context& context, bool midFrame) {
    FrameGeometry& g = context.frame;
    context.recycleFrameBuffers();
    context.batchCount = 0;
    // With the batch counts at zero there is nothing to extend, so both flags ask for fresh
    // batches.
    g.newBatch = true;
    g.newMaskBatch = true;
    g.quadCount = 0;
    g.quadFamily = 0;
    g.pathTransformed = false;
    g.maskBatchCount = 0;
    g.firstMaskBatch = -1;
    g.maskCount = 0;
    g.layerCount = 0;
    g.compositeCount = 0;
    if (midFrame) {
        // The drawn batches are gone: open layers now draw directly into what follows.
        for (uint32_t i = 0; i < g.layerDepth; ++i) {
            g.layerStack[i].layer = kNoLayer;
            // Saved mask ranges refer to the mask batches just dropped, so they are emptied; -1
            // marks no first batch.
            g.layerStack[i].firstMaskBatch = -1;
            g.layerStack[i].maskBatchCount = 0;
        }
        return;
    }
    // A mid-frame reset has returned by now, so clips, mask mode and layer depth outlive it and
    // later pops still find their entries. Only a full reset clears them.
    g.maskMode = false;
    g.maskModeValue = 0;
    g.clips.clear();
    g.clipDepth = 0;
    g.clipsIgnored = 0;
    g.currentClip = 0;
    g.layerDepth = 0;
    g.directGroups = 0;
    g.savesIgnored = 0;
}

} // namespace pmw
