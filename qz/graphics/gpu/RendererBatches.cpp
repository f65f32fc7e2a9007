// Drawing a frame's batches: geometry upload, the per-batch state with its cache, retained geometry,
// masks in the stencil, offscreen layers with their backdrop pass, and the blur passes.
#include "qz/graphics/gpu/RendererDX11.h"

#include "ShaderText.h"
#include "qz/graphics/render/BlurPlan.h"
#include "qz/graphics/render/Paint.h"

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

// The key that gpu::skipLayers gives to layers without an enclosing layer. Layers use their own
// index as key, so the two must not coincide.
constexpr uint32_t kMainKey = 255;
// Headroom added when a buffer is made, so that slightly larger later frames still fit without
// making it again.
constexpr uint32_t kSpareVertices = 5000;
constexpr uint32_t kSpareIndices = 5000;

} // namespace

// Uploads the frame, gives its arrays back, draws the offscreen layers and then the main target.
// The handle of the frame's indices is cleared first, so that a frame whose upload fails draws
// nothing instead of using the indices of the frame before.
void RendererDX11::renderBatches(pmw::Context* context) {
    if (!context) return;
    frameIndices_ = gpu::kNone;
    if (device_) uploadGeometry(*context);
    // The GPU buffers hold copies now (also where there was no device to copy to): the context's arrays
    // go back to its pools for the next frame.
    pmw::releaseDrawnBuffers(*context);
    if (!device_) return;
    // Layers come before the main pass because that pass draws their composite quads, which need
    // finished layer targets.
    if (context->frame.compositeCount && pool_) drawLayers(*context);
    drawBatches(*context, 0, context->batchCount, kMainKey);
}

// Several renderers may have records in one context, so only those carrying this renderer's id are
// touched. Without a device the handles are just forgotten.
void RendererDX11::releaseBuffers(pmw::Context* context) {
    if (!context) return;
    for (auto* records : {&context->rendererBlocks, &context->rendererIndexSlots})
        for (pmw::RendererBufferRecord& record : *records) {
            if (record.owner != id_) continue;
            if (device_)
                for (uint32_t h : record.buffers)
                    if (h) device_->release(h);
            record = pmw::RendererBufferRecord();
        }
}

// ---- Geometry ----

pmw::RendererBufferRecord& RendererDX11::ownRecord(pmw::RendererBufferRecord& record) {
    // Handles stored under another id are dropped without a release, since they do not belong to
    // this renderer. The reset also sets the capacity back, which makes the caller create buffers
    // of its own.
    if (record.owner != id_) {
        record = pmw::RendererBufferRecord();
        record.owner = id_;
    }
    return record;
}

void RendererDX11::uploadGeometry(pmw::Context& context) {
    const pmw::FrameGeometry& frame = context.frame;
    if (context.rendererBlocks.size() < frame.blockCount) context.rendererBlocks.resize(frame.blocks.size());
    uint32_t& vertexBytes = context.stats.counters[pmw::kStatVertexBytesUploaded];
    for (uint32_t i = 0; i < frame.blockCount; ++i) {
        const pmw::VertexBlock& block = frame.blocks[i];
        const uint32_t count = block.count;
        if (count == 0) continue;
        pmw::RendererBufferRecord& record = ownRecord(context.rendererBlocks[i]);
        uint32_t* buffers = record.buffers; // positions, texture coordinates, colours, extra values
        // A block that outgrew its buffers loses all four, because they share one capacity. With
        // 3000 vertices the new capacity is 8000, or 6000 if verticesPerBlock is 6000; a block of
        // 7000 under that limit still gets 7000.
        if (record.capacity < count) {
            for (int b = 0; b < 4; ++b) {
                if (buffers[b]) device_->release(buffers[b]);
                buffers[b] = gpu::kNone;
            }
            record.capacity =
                std::max(std::min(count + kSpareVertices, context.config.verticesPerBlock), count);
        }
        const uint32_t capacity = record.capacity;
        const uint32_t bytesPerVertex[4] = {8, 8, 4, 8};
        // Creates only what is absent, so a creation that failed is tried again next frame. The
        // fourth buffer can also appear later than the others, once the block first has extra
        // values.
        for (int b = 0; b < 4; ++b)
            if (!buffers[b] && (b < 3 || block.hasExtra))
                buffers[b] = device_->createBuffer(gpu::BufferKind::Vertex, capacity * bytesPerVertex[b]);
        if (buffers[0]) device_->writeBuffer(buffers[0], block.positions.data(), count * 8);
        if (buffers[1]) device_->writeBuffer(buffers[1], block.uvs.data(), count * 8);
        if (buffers[2]) device_->writeBuffer(buffers[2], block.colors.data(), count * 4);
        // Two floats of position, two of texture coordinate and four colour bytes make 20 bytes
        // per vertex.
        vertexBytes += 20 * count;
        if (block.hasExtra && buffers[3]) {
            // The stroke distance goes up as (distance, 0) pairs: the texture-coordinate layout.
            extraScratch_.assign(size_t(count) * 2, 0.0f);
            // The extra array may be shorter than the block; the vertices beyond it keep the
            // distance 0 from the assign above.
            const uint32_t known = std::min<uint32_t>(count, uint32_t(block.extra.size()));
            for (uint32_t v = 0; v < known; ++v)
                extraScratch_[2 * v] = block.extra[v];
            device_->writeBuffer(buffers[3], extraScratch_.data(), count * 8);
            vertexBytes += 8 * count;
        }
    }
    const uint32_t indexCount = frame.indexCount;
    // Without indices frameIndices_ stays kNone, which draw() and writeMaskGroup() take as a
    // reason to draw nothing.
    if (indexCount == 0 || frame.indexBuffer == UINT32_MAX) return;
    if (context.rendererIndexSlots.size() <= frame.indexBuffer)
        context.rendererIndexSlots.resize(frame.indexBuffer + 1);
    pmw::RendererBufferRecord& record = ownRecord(context.rendererIndexSlots[frame.indexBuffer]);
    uint32_t& indices = record.buffers[0];
    const uint32_t cpuCapacity = std::max<uint32_t>(uint32_t(frame.indices.size()), indexCount);
    // Sized by the CPU array, not by this frame's count, so the buffer is not remade each time the
    // count rises. An array of 12000 indices gives a capacity of 17000, or 34000 bytes, and
    // equality already makes a new one.
    if (record.capacity <= cpuCapacity) {
        if (indices) device_->release(indices);
        record.capacity = cpuCapacity + kSpareIndices;
        indices = device_->createBuffer(gpu::BufferKind::Index, 2 * record.capacity);
        // With the capacity left in place, the next frame would find it large enough and would not
        // try to create the buffer again.
        if (!indices) record.capacity = 0;
    }
    // The handle is published only after a successful write, so batches cannot read indices of an
    // earlier frame.
    if (indices && device_->writeBuffer(indices, frame.indices.data(), indexCount * 2)) {
        context.stats.counters[pmw::kStatIndexBytesUploaded] += indexCount * 2;
        frameIndices_ = indices;
    }
}

// ---- Batches ----

void RendererDX11::drawBatches(pmw::Context& context, uint32_t first, uint32_t end, uint32_t key) {
    end = std::min(end, context.batchCount);
    maskFirst_ = -1; // this pass has written no mask group yet
    maskCount_ = 0;
    for (uint32_t i = first; i < end; ++i) {
        // A layer's batches went into its own target; its composite quad follows them.
        const uint32_t skipTo = gpu::skipLayers(context.frame, i, key);
        if (skipTo != i) {
            // The loop's increment lands on skipTo itself, where the test runs again because
            // another layer may start there. For a layer of batches 3 to 6, skipTo is 7 and i
            // becomes 6.
            i = skipTo - 1;
            continue;
        }
        drawBatch(context, context.frame.batches[i]);
    }
}

// Custom batches are handled before any state is set. The others get their scissor and blend here,
// and then each kind packs its constants, picks a program group and set, and leaves the drawing to
// draw(). A batch whose resource does not exist is skipped.
void RendererDX11::drawBatch(pmw::Context& context, const pmw::DrawBatch& batch) {
    using namespace pmw;
    if (batch.kind == kBatchCustom) {
        // The batches of a backdrop pass are drawn again for the enclosing target, and the
        // callback runs there; calling it here as well would run it twice.
        if (backdropPass_) return;
        // Callbacks draw unmasked: the stencil test of the batch before them is not left on.
        setStencil(gpu::StencilMode::Off, 0);
        if (batch.callback) batch.callback(&context, batch.values[0], batch.values[1]);
        resetStateCache(); // the callback may have changed any device state
        return;
    }
    const gpu::ScissorRect r = gpu::scissorRect(batch.scissor, originX_, originY_);
    device_->setScissor(r.left, r.top, r.right, r.bottom);
    setBlend(batch.blend);
    if (batch.kind == kBatchRetained) {
        drawRetained(context, batch);
        return;
    }
    // Comes after the retained case, which finds its geometry through batch.retained and not
    // through the resource. Dashed batches pass this test too, although their case does not read
    // the resource.
    if (batch.resource == 0xFFFF) return;
    switch (batch.kind) {
    case kBatchTextured: {
        const ContextTexture* texture = context.texture(batch.resource);
        if (!texture || !texture->object) return;
        const auto* object = static_cast<const TextureObject*>(texture->object);
        setSamplerKey(gpu::samplerKey(texture->flags, batch.samplerFlags));
        // Group 1 holds the program for Alpha8 textures, group 0 the one for the other formats.
        draw(context, batch, object->format == gpu::PixelFormat::Alpha8 ? 1 : 0, 0, object->texture, false);
        return;
    }
    case kBatchPaint:
        if (batch.resource >= context.paintCount) return;
        gpu::packPaint(context.paints[batch.resource], 1e-6f, vertex_, pixel_);
        cache_.vertexDirty = cache_.pixelDirty = true;
        draw(context, batch, 0, 1, gpu::kNone, false);
        return;
    case kBatchImagePattern: {
        if (batch.resource >= context.patternCount) return;
        const ImagePatternRecord& pattern = context.patterns[batch.resource];
        const ContextTexture* texture = context.texture(uint16_t(pattern.texture & 0xFFFF));
        if (!texture || !texture->object) return;
        gpu::packPattern(pattern, vertex_);
        cache_.vertexDirty = true;
        setSamplerKey(gpu::samplerKey(texture->flags, batch.samplerFlags));
        draw(context, batch, 0, 2, static_cast<const TextureObject*>(texture->object)->texture, false);
        return;
    }
    case kBatchDashed:
        gpu::packDash(batch.extra, pixel_);
        cache_.pixelDirty = true;
        // The last argument swaps the texture coordinates for the stroke distances, so a block
        // uploaded without extra values draws no dashes.
        draw(context, batch, 0, 5, gpu::kNone, true);
        return;
    case kBatchBoxShadow:
        if (batch.resource >= context.paintCount) return;
        gpu::packPaint(context.paints[batch.resource], 1e-4f, vertex_, pixel_);
        // The shadow borrows the dash constants for its two extra values. Dashed batches rewrite
        // all four through packDash, so neither kind sees the other's leftovers.
        pixel_.dashParams[0] = batch.extra[0];
        pixel_.dashParams[1] = batch.extra[1];
        pixel_.dashParams[2] = pixel_.dashParams[3] = 0.0f;
        cache_.vertexDirty = cache_.pixelDirty = true;
        draw(context, batch, 0, 6, gpu::kNone, false);
        return;
    default: // masks and unknown kinds draw nothing here
        return;
    }
}

// All checks come before the first device call, so a batch that cannot be drawn leaves the bound
// state alone. The stream in the texture-coordinate slot is buffer 3 for dashes and buffer 1
// otherwise.
void RendererDX11::draw(pmw::Context& context, const pmw::DrawBatch& batch, uint32_t group, uint32_t set,
                        gpu::Handle texture, bool extraStream) {
    if (batch.indexCount == 0 || batch.block >= context.rendererBlocks.size() || !frameIndices_) return;
    const pmw::RendererBufferRecord& block = context.rendererBlocks[batch.block];
    const gpu::Handle positions = block.buffers[0], colors = block.buffers[2];
    const gpu::Handle uvs = block.buffers[extraStream ? 3 : 1];
    if (block.owner != id_ || !positions || !colors || !uvs) return;
    // Must run before uploadConstants(), because clipGroup() also packs the clip into the pixel
    // constants.
    const gpu::Handle program = sets_[clipGroup(context, batch, group, set)][set];
    if (!program) return;
    // Must come before setProgram(), since writing a mask group draws with the mask program and
    // would leave that one bound.
    applyMask(context, batch);
    setProgram(program);
    bindPipeline();
    uploadConstants();
    // A draw without a texture leaves the slot as it is, so the cached handle stays true and the
    // next textured batch can skip the bind.
    if (texture && texture != cache_.texture) {
        device_->setTextures(&texture, 1);
        cache_.texture = texture;
    }
    device_->setVertexStreams(positions, colors, uvs, batch.firstVertex);
    device_->setIndexBuffer(frameIndices_, batch.firstIndex, false);
    device_->drawIndexed(batch.indexCount);
    context.stats.counters[pmw::kStatTriangles] += batch.indexCount / 3;
}

// Returns the clipped twin of a program group, 0 to 2 or 1 to 3, and packs the clip as a side
// effect. batch.roundedClip counts from one, with 0 for no clip. An index past the list or a
// missing clipped program falls back to the unclipped group.
uint32_t RendererDX11::clipGroup(const pmw::Context& context, const pmw::DrawBatch& batch, uint32_t group,
                                 uint32_t set) {
    const std::vector<pmw::RoundedClipRecord>& clips = context.frame.clips;
    if (!batch.roundedClip || batch.roundedClip > clips.size() || !sets_[group + 2][set]) return group;
    gpu::packClip(clips[batch.roundedClip - 1], pixel_);
    cache_.pixelDirty = true;
    return group + 2;
}

void RendererDX11::drawRetained(pmw::Context& context, const pmw::DrawBatch& batch) {
    auto found = retained_.find(batch.retained);
    if (found == retained_.end() || batch.indexCount == 0) return;
    const RetainedGeometry& geometry = *found->second;
    // The sum is taken in 64 bits, so a large firstIndex cannot wrap around and pass the check.
    if (uint64_t(batch.firstIndex) + batch.indexCount > geometry.indexData.size()) return;
    const gpu::Handle program = sets_[clipGroup(context, batch, 0, 7)][7];
    if (!program) return;
    // The geometry is in list space: the batch's matrix and alpha take the paint rows.
    float* rows = vertex_.paint;
    // The rows are cleared first because a paint batch may have left its matrix there. The six
    // matrix values fill the x axis, y axis and translation rows, and the alpha goes to the start
    // of the fourth row.
    std::fill(rows, rows + 16, 0.0f);
    rows[0] = batch.matrix[0], rows[1] = batch.matrix[1];
    rows[4] = batch.matrix[2], rows[5] = batch.matrix[3];
    rows[8] = batch.matrix[4], rows[9] = batch.matrix[5];
    rows[12] = batch.alpha;
    cache_.vertexDirty = true;
    applyMask(context, batch);
    setProgram(program);
    bindPipeline();
    uploadConstants();
    // No texture coordinates: the position stream stands in for them.
    device_->setVertexStreams(geometry.positions, geometry.colors, geometry.positions, 0);
    device_->setIndexBuffer(geometry.indices, batch.firstIndex, true);
    device_->drawIndexed(batch.indexCount);
    context.stats.counters[pmw::kStatTriangles] += batch.indexCount / 3;
}

// Sets the state that all pipeline batches share once, until resetStateCache() is called after
// code that binds its own, such as callbacks and blur passes.
void RendererDX11::bindPipeline() {
    if (cache_.pipeline) return;
    device_->setRasterizer();
    device_->setTopology(false);
    device_->setConstants(vertexConstants_, pixelConstants_);
    cache_.pipeline = true;
}

// A block whose write failed stays dirty and is written again at the next draw.
void RendererDX11::uploadConstants() {
    if (cache_.vertexDirty && device_->writeBuffer(vertexConstants_, &vertex_, sizeof(vertex_)))
        cache_.vertexDirty = false;
    if (cache_.pixelDirty && device_->writeBuffer(pixelConstants_, &pixel_, sizeof(pixel_)))
        cache_.pixelDirty = false;
}

// ---- Masks ----

void RendererDX11::applyMask(pmw::Context& context, const pmw::DrawBatch& batch) {
    // Without a stencil in the target a mask cannot apply: the batch draws unmasked.
    if (batch.firstMaskBatch < 0 || !binding_.depthStencil) {
        setStencil(gpu::StencilMode::Off, 0);
        return;
    }
    // Consecutive batches with the same mask group reuse the stencil already written.
    // drawBatches() sets maskFirst_ to -1, so the first masked batch of each pass writes its group
    // anew.
    if (batch.firstMaskBatch != maskFirst_ || batch.maskBatchCount != maskCount_) {
        writeMaskGroup(context, batch);
        // Writing the group left the scissor of its last mask batch and a blend without colour
        // writes, so both are set again for the batch itself.
        const gpu::ScissorRect r = gpu::scissorRect(batch.scissor, originX_, originY_);
        device_->setScissor(r.left, r.top, r.right, r.bottom);
        setBlend(batch.blend);
    }
    // A non-zero maskMode inverts the mask: the batch then shows only where the group did not
    // draw.
    setStencil(batch.maskMode ? gpu::StencilMode::NotEqual : gpu::StencilMode::Equal, maskReference_);
}

// Draws a group of mask batches into the stencil under a reference of its own. Pixels of earlier
// groups hold other values and fail the test, so no clear is needed between groups.
void RendererDX11::writeMaskGroup(pmw::Context& context, const pmw::DrawBatch& batch) {
    maskFirst_ = batch.firstMaskBatch;
    maskCount_ = batch.maskBatchCount;
    StencilPlane& plane = stencils_[binding_.depthStencil];
    // When the references run out the stencil starts again, so no pixel keeps an older group's value.
    if (plane.lastReference >= 254) clearStencil(binding_.depthStencil, plane.clearValue);
    // After reference 5 the next group gets 6. A last reference of 253 still gives 254; from 254
    // on, the clear above comes first.
    maskReference_ = ++stencils_[binding_.depthStencil].lastReference;
    setStencil(gpu::StencilMode::Write, maskReference_);
    device_->setBlendState(noWriteBlend_);
    // The blend state was bound past setBlend(), so the cache must hold a key that no batch can
    // have; otherwise the next setBlend() could skip its bind and colours would stay unwritten.
    cache_.blend = gpu::kNoBlendKey;
    setProgram(sets_[0][3]);
    bindPipeline();
    uploadConstants();
    const pmw::FrameGeometry& frame = context.frame;
    // The sum is made in 64 bits and cut at the frame's mask count, so a range running past the
    // list ends with the list.
    const uint64_t end = std::min<uint64_t>(uint64_t(uint32_t(batch.firstMaskBatch)) + batch.maskBatchCount,
                                            frame.maskBatchCount);
    for (uint64_t m = uint32_t(batch.firstMaskBatch); m < end; ++m) {
        const pmw::DrawBatch& entry = frame.maskBatches[m];
        // The same conditions as in draw(): a mask batch without usable buffers adds nothing to
        // the stencil, and the rest of the group is still drawn.
        if (entry.indexCount == 0 || entry.block >= context.rendererBlocks.size() || !frameIndices_) continue;
        const pmw::RendererBufferRecord& block = context.rendererBlocks[entry.block];
        if (block.owner != id_ || !block.buffers[0] || !block.buffers[1] || !block.buffers[2]) continue;
        const gpu::ScissorRect r = gpu::scissorRect(entry.scissor, originX_, originY_);
        device_->setScissor(r.left, r.top, r.right, r.bottom);
        device_->setVertexStreams(block.buffers[0], block.buffers[2], block.buffers[1], entry.firstVertex);
        device_->setIndexBuffer(frameIndices_, entry.firstIndex, false);
        device_->drawIndexed(entry.indexCount);
    }
}

void RendererDX11::setStencil(gpu::StencilMode mode, uint8_t reference) {
    if (cache_.stencilMode == int32_t(mode) && cache_.stencilReference == reference) return;
    device_->setStencil(mode, reference);
    cache_.stencilMode = int32_t(mode);
    cache_.stencilReference = reference;
}

// Creates each blend state at its first use and keeps it by key. Factors above 10 are folded to 1
// just as in blendKey(), so equal keys describe equal states. When creation fails, the cache keeps
// the key of the state that is still bound.
void RendererDX11::setBlend(const uint32_t factors[4]) {
    const uint32_t key = gpu::blendKey(factors);
    if (key == cache_.blend) return;
    gpu::Handle& state = blendStates_[key];
    if (!state) {
        gpu::BlendDesc desc;
        for (int i = 0; i < 4; ++i)
            desc.factors[i] = uint8_t(factors[i] <= 10 ? factors[i] : 1);
        state = device_->createBlendState(desc); // a failure is tried again at the next use
        if (!state) return;
    }
    device_->setBlendState(state);
    cache_.blend = key;
}

// Samplers are made on first use, indexed by the key from samplerKey(). If creation fails, the
// earlier sampler stays bound and the cache still names it.
void RendererDX11::setSamplerKey(uint8_t key) {
    if (int32_t(key) == cache_.sampler) return;
    if (!samplers_[key]) samplers_[key] = device_->createSampler(gpu::SamplerDesc{key, false});
    if (!samplers_[key]) return;
    device_->setSampler(samplers_[key]);
    cache_.sampler = key;
}

void RendererDX11::setProgram(gpu::Handle program) {
    if (program == cache_.program) return;
    device_->setProgram(program);
    cache_.program = program;
}

// ---- Layers ----

void RendererDX11::drawLayers(pmw::Context& context) {
    // A copy, because each layer changes binding_. The main pass that follows needs the target,
    // viewport and projection back.
    const Binding saved = binding_;
    const pmw::FrameGeometry& frame = context.frame;
    for (uint32_t i = 0; i < frame.compositeCount; ++i)
        drawLayer(context, frame.compositeOrder[i]);
    device_->bindTarget(saved.target, saved.depthStencil);
    device_->setViewport(0, 0, saved.width, saved.height);
    bind(saved.target, saved.depthStencil, saved.width, saved.height, saved.projection);
}

// Draws one layer into its pool target. With a backdrop, the enclosing content is drawn and
// blurred first and the layer's own batches go sharp on top; without one, the layer's own content
// is blurred after drawing.
void RendererDX11::drawLayer(pmw::Context& context, uint8_t index) {
    const pmw::LayerRecord& layer = context.frame.layers[index];
    // A reused layer keeps the pixels its target already has, so it must not be cleared.
    if (layer.reused) return;
    const uint16_t handle = pool_->targetHandle(layer.poolEntry);
    const Target* target = liveTarget(handle);
    if (!target) return;
    // The handles are copied because blurLayer() may create a scratch target, after which the
    // record behind the pointer may no longer be valid.
    const gpu::Handle texture = target->texture, depthStencil = target->depthStencil;
    const float width = layer.width, height = layer.height;
    float rows[16];
    device_->bindTarget(texture, depthStencil);
    device_->setViewport(0, 0, width, height);
    const float transparent[4] = {0, 0, 0, 0};
    device_->clearTarget(texture, transparent);
    if (depthStencil) clearStencil(depthStencil, 0);
    const bool backdrop = layer.flags & 1;
    if (backdrop) {
        // What the enclosing target holds under the layer, drawn at the layer's origin.
        gpu::projection(rows, layer.x, layer.y, width, height, false);
        bind(texture, depthStencil, width, height, rows);
        // Scissors are stored relative to the enclosing target, so the origin moves them with the
        // projection: an x of 120 under a layer at 100 becomes 20.
        originX_ = layer.x;
        originY_ = layer.y;
        backdropPass_ = true;
        drawBatches(context, layer.enclosingFirstBatch, layer.firstBatch,
                    layer.enclosing == pmw::kNoLayer ? kMainKey : layer.enclosing);
        // The layer's own batches are drawn with a projection from 0, 0, so their scissors must
        // not be shifted.
        originX_ = originY_ = 0;
        backdropPass_ = false;
        if (layer.blurRadius > 0.5f) blurLayer(layer, handle);
        // The blur passes bind other targets and viewports, so the layer's own are bound again
        // before its batches are drawn.
        device_->bindTarget(texture, depthStencil);
        device_->setViewport(0, 0, width, height);
    }
    gpu::projection(rows, 0, 0, width, height, false);
    bind(texture, depthStencil, width, height, rows);
    drawBatches(context, layer.firstBatch, layer.endBatch, index);
    if (!backdrop && layer.blurRadius > 0.5f) blurLayer(layer, handle);
    // The key is stored only for a layer with flag bit 1 and no backdrop. A backdrop's pixels also
    // depend on what lies beneath, so such a layer stores 0.
    pool_->setContent(layer.poolEntry, !backdrop && (layer.flags & 2) ? layer.key : 0, layer.width,
                      layer.height);
}

bool RendererDX11::createBlurPipeline() {
    gpu::ProgramDesc desc;
    desc.source = gpu::kBlurHlsl;
    // The array's terminating zero is not part of the shader text.
    desc.length = sizeof(gpu::kBlurHlsl) - 1;
    desc.vertexEntry = "vs_blur";
    desc.pixelEntry = "fs_blur";
    desc.vertexTarget = "vs_5_0";
    desc.pixelTarget = "ps_5_0";
    desc.vertexInput = false;
    blurProgram_ = device_->createProgram(desc);
    blurConstants_ = device_->createBuffer(gpu::BufferKind::Constant, sizeof(BlurConstants));
    // Key 14 is linear filtering without mip blending, clamped in U and V; the second field clamps
    // W as well.
    blurSampler_ = device_->createSampler(gpu::SamplerDesc{2 | 4 | 8, true});
    gpu::BlendDesc opaque;
    // Each pass replaces the destination's pixels instead of blending with them.
    opaque.enabled = false;
    opaqueBlend_ = device_->createBlendState(opaque);
    return blurProgram_ && blurConstants_ && blurSampler_ && opaqueBlend_;
}

// Blurs a layer's target in place by running the planned passes between it and a scratch target
// from the pool. Without a pipeline, a scratch target or a plan it returns early and the layer
// stays unblurred.
void RendererDX11::blurLayer(const pmw::LayerRecord& layer, uint16_t targetHandle) {
    if (blurFailed_) return;
    if (!blurProgram_ && !createBlurPipeline()) {
        // Remembered, so that a device that cannot build the pipeline is not asked again for each
        // blurred layer.
        blurFailed_ = true;
        return;
    }
    uint16_t scratchWidth = 0, scratchHeight = 0;
    blurScratchSize(layer.width, layer.height, layer.blurRadius, scratchWidth, scratchHeight);
    // Acquiring the scratch may create a target, so records are looked up after it.
    const uint16_t scratchEntry = pool_->acquireScratch(scratchWidth, scratchHeight);
    const Target* layerTarget = liveTarget(targetHandle);
    const Target* scratch = liveTarget(pool_->targetHandle(scratchEntry));
    if (!layerTarget || !scratch) return;
    BlurPlan plan;
    if (!planBlurPasses(layer, layerTarget->width, layerTarget->height, scratch->width, scratch->height,
                        plan))
        return;
    // The order matters: a pass's source and destination flags pick index 0, the layer, or index
    // 1, the scratch.
    const gpu::Handle textures[2] = {layerTarget->texture, scratch->texture};
    const gpu::Handle none = gpu::kNone;
    const float transparent[4] = {0, 0, 0, 0};
    for (uint32_t p = 0; p < plan.passCount; ++p) {
        const BlurPass& pass = plan.passes[p];
        const BlurConstants constants = blurPassConstants(plan, p, false);
        const BlurViewport view = blurPassViewport(plan, p, false);
        const gpu::Handle destination = textures[pass.destination ? 1 : 0];
        // The new destination may be the source of the pass before, and Direct3D 11 does not allow
        // a texture to be read and drawn to at once, so the slot is emptied before the bind.
        device_->setTextures(&none, 1);
        device_->bindTarget(destination, gpu::kNone);
        if (pass.clear) device_->clearTarget(destination, transparent);
        device_->setViewport(view.x, view.y, view.width, view.height);
        device_->setScissor(view.x, view.y, view.x + view.width, view.y + view.height);
        device_->writeBuffer(blurConstants_, constants.values, sizeof(constants.values));
        // These calls go straight to the device, past the state cache, which is why the cache is
        // reset after the last pass.
        device_->setProgram(blurProgram_);
        device_->setTopology(false);
        device_->setBlendState(opaqueBlend_);
        device_->setConstants(blurConstants_, blurConstants_);
        device_->setSampler(blurSampler_);
        device_->setTextures(&textures[pass.source ? 1 : 0], 1);
        // The blur program takes no vertex streams; its three vertices come from the vertex index.
        device_->draw(3);
    }
    // The last source may be the layer's own texture, which the caller can bind as a target next.
    device_->setTextures(&none, 1);
    resetStateCache();
}

} // namespace qz
