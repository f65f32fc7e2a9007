// The renderer's device: pipeline objects, textures, swap chains, viewport rendering and read-back, and
// the recovery after a lost device.
#include "qz/graphics/gpu/RendererDX11.h"

#include "ShaderText.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/graphics/gpu/PipelineShaders.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/TextureAtlas.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace qz {
namespace {

// Kind 0 alpha, 1 RGBA, 2 and 3 two channels; larger kinds have no format (null).
bool textureFormat(uint32_t kind, gpu::PixelFormat& format) {
    // On false, format is left untouched; callers must test the result before they read it.
    switch (kind) {
    case 0:
        format = gpu::PixelFormat::Alpha8;
        return true;
    case 1:
        format = gpu::PixelFormat::RGBA8;
        return true;
    case 2:
    case 3:
        format = gpu::PixelFormat::RG8;
        return true;
    default:
        return false;
    }
}

// Taken by each renderer when its device is created.
bool stencilMaskingSwitch = true;

// Counts up before returning, so the first id is 1. The atomic keeps ids distinct when renderers
// are constructed on different threads.
uint32_t nextRendererId() {
    static std::atomic<uint32_t> last{0};
    return ++last;
}

} // namespace

// A running renderer keeps the value it copied in createDevice; a change here reaches it only if
// createDevice runs again.
void RendererDX11::setStencilMasking(bool on) {
    stencilMaskingSwitch = on;
}

RendererDX11::RendererDX11() : id_(nextRendererId()) {}

// Takes ownership of a ready device. createDevice then keeps it and ignores forceWarp, but must
// still be called to build the pipeline.
RendererDX11::RendererDX11(std::unique_ptr<gpu::GpuDeviceI> device)
    : device_(std::move(device)), id_(nextRendererId()) {}

RendererDX11::~RendererDX11() {
    // Goes first, even without a device: the pool gives back its surfaces while the target table
    // and device still exist, and keeps no operations that lead to this object.
    setLayerPool(nullptr);
    if (!device_) return;
    // Handles are the slot index plus one, so slot 0 is destroyed as handle 1. Empty slots are
    // skipped.
    for (uint16_t i = 0; i < targets_.size(); ++i)
        if (targets_[i].texture) destroyRenderTarget(uint16_t(i + 1));
    for (uint16_t i = 0; i < shaders_.size(); ++i)
        if (shaders_[i].program) destroyCustomShader(uint16_t(i + 1));
    // Records left in other contexts name this renderer, so no later renderer takes their handles.
    pmw::Context* current = pmw::Context::current();
    if (current) releaseBuffers(current);
    // The watched context is skipped when it is also the current one, so its buffers are released
    // once.
    if (watched_ && watched_ != current) releaseBuffers(watched_);
    // Each release erases its own map entry, which would invalidate a range loop's iterator.
    // Taking the first entry until the map is empty avoids that.
    while (!retained_.empty())
        releaseRetainedGeometry(retained_.begin()->first);
    // Writes through record->viewport, so a viewport that still has a record must outlive the
    // renderer. One that goes earlier must pass through releaseSwapChain first.
    for (ViewportRecord* record : viewports_) {
        device_->release(record->chain);
        releaseStencilSurface(record->depthStencil);
        record->viewport->target = nullptr;
        delete record;
    }
    releasePipeline();
}

bool RendererDX11::createDevice(bool forceWarp) {
    if (!device_) device_ = createD3D11Device(forceWarp);
    if (!device_) return false;
    // Must be copied before the first swap chain is made, since createStencilSurface reads it to
    // decide whether there is a surface at all.
    stencilMasking_ = stencilMaskingSwitch;
    // A pool chosen earlier through setLayerPool stays; the shared instance is only the default.
    if (!pool_) setLayerPool(&RenderTargetPool::instance());
    return createPipeline();
}

void RendererDX11::setLayerPool(RenderTargetPool* pool) {
    if (pool_ == pool) return;
    if (pool_) {
        // The old pool must release its surfaces while its operations still lead to this renderer.
        // Clearing the operations first would leave it no way to free them here.
        pool_->releaseAll();
        pool_->setOperations(RenderTargetOps());
    }
    pool_ = pool;
    if (pool_) pool_->setOperations(renderTargetOps());
}

bool RendererDX11::createPipeline() {
    bool complete = true;
    for (const gpu::PipelineSetSource& s : gpu::kPipelineSetSources) {
        gpu::ProgramDesc desc;
        desc.source = gpu::kPipelineHlsl;
        // The length leaves out the text's terminating zero.
        desc.length = sizeof(gpu::kPipelineHlsl) - 1;
        desc.vertexEntry = s.vertexEntry;
        desc.pixelEntry = s.pixelEntry;
        desc.vertexTarget = gpu::kPipelineVertexTarget;
        desc.pixelTarget = gpu::kPipelinePixelTarget;
        sets_[s.group][s.set] = device_->createProgram(desc);
        // One failed program makes the result false, yet the loop goes on, so the remaining sets
        // are still created.
        complete = complete && sets_[s.group][s.set] != gpu::kNone;
    }
    vertexConstants_ = device_->createBuffer(gpu::BufferKind::Constant, sizeof(gpu::VertexConstants));
    pixelConstants_ = device_->createBuffer(gpu::BufferKind::Constant, sizeof(gpu::PixelConstants));
    gpu::BlendDesc blend;
    blend.factors[2] = 9; // alpha: inverse destination alpha, one
    blend.factors[3] = 1;
    defaultBlend_ = device_->createBlendState(blend);
    gpu::BlendDesc noWrite;
    noWrite.enabled = false;
    noWrite.writesColor = false;
    noWriteBlend_ = device_->createBlendState(noWrite);
    const uint32_t defaultFactors[4] = {6, 7, 1, 7};
    // Seeds the map, so a lookup with these four factors finds a state already made. The key and
    // BlendDesc's defaults must describe the same blend; change them together.
    blendStates_[gpu::blendKey(defaultFactors)] = device_->createBlendState(gpu::BlendDesc());
    // Made up front because bindDefaultPipeline selects key 2 for each list. Other keys get their
    // sampler in createTexture when a texture first needs one.
    samplers_[2] = device_->createSampler(gpu::SamplerDesc{2, false});
    return complete && vertexConstants_ && pixelConstants_ && defaultBlend_ && samplers_[2];
}

void RendererDX11::releasePipeline() {
    // Zeroes the handle after release, so a handle dropped twice is released once and one never
    // created is skipped.
    auto drop = [&](gpu::Handle& h) {
        if (h) device_->release(h);
        h = gpu::kNone;
    };
    for (auto& group : sets_)
        for (gpu::Handle& h : group)
            drop(h);
    for (gpu::Handle& h : samplers_)
        drop(h);
    for (auto& entry : blendStates_)
        drop(entry.second);
    blendStates_.clear();
    // A new single pipeline handle has to be added to this list, or it stays unreleased when the
    // renderer is destroyed.
    for (gpu::Handle* h : {&vertexConstants_, &pixelConstants_, &defaultBlend_, &noWriteBlend_, &blurProgram_,
                           &blurConstants_, &blurSampler_, &opaqueBlend_, &customSampler_, &customOpaque_,
                           &customPremultiplied_, &customAdd_, &customMultiply_})
        drop(*h);
}

// ---- Textures ----

void* RendererDX11::createTexture(const pmw::ContextTexture* texture, const void* pixels) {
    gpu::PixelFormat format;
    // The format test comes last in the chain and must pass before format is read, as the variable
    // starts uninitialised.
    if (!device_ || !texture || !textureFormat(texture->format, format)) return nullptr;
    gpu::TextureDesc desc;
    desc.width = texture->width;
    desc.height = texture->height;
    desc.format = format;
    // Rows are taken as tightly packed: an RGBA8 texture 100 pixels wide is read with a pitch of
    // 400 bytes.
    const gpu::Handle handle =
        device_->createTexture(desc, pixels, uint32_t(texture->width) * gpu::bytesPerPixel(format));
    if (!handle) return nullptr;
    // Textures whose flags give the same key share one sampler; the first of them creates it.
    const uint8_t key = gpu::samplerKey(texture->flags, 0);
    if (!samplers_[key]) samplers_[key] = device_->createSampler(gpu::SamplerDesc{key, false});
    // The caller holds this object and gives it back through deleteTexture. The size is kept in it
    // because updateTexture checks its box against it.
    return new TextureObject{handle, format, texture->width, texture->height};
}

bool RendererDX11::deleteTexture(void* object) {
    if (!object) return false;
    // The cast is unchecked: object must come from createTexture and must not be used again after
    // this call.
    auto* texture = static_cast<TextureObject*>(object);
    if (device_) device_->release(texture->texture);
    delete texture;
    return true;
}

bool RendererDX11::updateTexture(const pmw::ContextTexture* texture, int32_t x, int32_t y, int32_t w,
                                 int32_t h, int32_t rowPitch, const void* pixels) {
    if (!device_ || !texture || !texture->object || w <= 0 || h <= 0 || !pixels || rowPitch <= 0)
        return false;
    const auto* object = static_cast<const TextureObject*>(texture->object);
    // A box outside the texture would write past it.
    if (x < 0 || y < 0 || int64_t(x) + w > object->width || int64_t(y) + h > object->height) return false;
    if (x == 0 && y == 0 && w == object->width && h == object->height)
        return device_->updateTexture(object->texture, nullptr, pixels, uint32_t(rowPitch));
    // Right and bottom are exclusive. x = 10, y = 20, w = 5, h = 4 gives the box 10, 20, 15, 24.
    const gpu::TextureBox box{uint32_t(x), uint32_t(y), uint32_t(x + w), uint32_t(y + h)};
    return device_->updateTexture(object->texture, &box, pixels, uint32_t(rowPitch));
}

// ---- Retained geometry ----

uintptr_t RendererDX11::createRetainedGeometry(const pmw::RetainedGeometryDesc* desc) {
    // The count limits keep the byte sizes below within 32 bits: 536870911 vertices times 8 is
    // 4294967288, while one more would wrap to 0. Indices must form whole triangles, and a refusal
    // returns 0.
    if (!device_ || !desc || !desc->positions || !desc->colors || !desc->indices || desc->vertexCount == 0 ||
        desc->indexCount == 0 || desc->indexCount % 3 != 0 || desc->vertexCount > UINT32_MAX / 8 ||
        desc->indexCount > UINT32_MAX / 4)
        return 0;
    // Indices are checked once, here, against the vertex count: with 4 vertices, 3 passes and 4 is
    // refused. The copy below is what gets uploaded, so later changes to the caller's array don't
    // matter.
    for (uint32_t i = 0; i < desc->indexCount; ++i)
        if (desc->indices[i] >= desc->vertexCount) return 0;
    auto geometry = std::make_unique<RetainedGeometry>();
    // Two floats per vertex, widened to size_t before doubling. These copies are the source for
    // uploadRetained, both now and after a lost device.
    geometry->positionData.assign(desc->positions, desc->positions + size_t(desc->vertexCount) * 2);
    geometry->colorData.assign(desc->colors, desc->colors + desc->vertexCount);
    geometry->indexData.assign(desc->indices, desc->indices + desc->indexCount);
    geometry->positions = device_->createBuffer(gpu::BufferKind::Vertex, desc->vertexCount * 8);
    geometry->colors = device_->createBuffer(gpu::BufferKind::Vertex, desc->vertexCount * 4);
    geometry->indices = device_->createBuffer(gpu::BufferKind::Index, desc->indexCount * 4);
    // The handle is the object's address. It stays valid when the pointer moves into the map,
    // because only the owner changes and not the object.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(geometry.get());
    const bool made =
        geometry->positions && geometry->colors && geometry->indices && uploadRetained(*geometry);
    // Entered in the map even when creation failed, so releaseRetainedGeometry can clean up a
    // partly made geometry the same way as a finished one.
    retained_.emplace(handle, std::move(geometry));
    if (made) return handle;
    releaseRetainedGeometry(handle);
    return 0;
}

bool RendererDX11::uploadRetained(RetainedGeometry& geometry) {
    // Fills existing buffers and creates none. The three results are kept apart so that one failed
    // write doesn't stop the other two.
    const bool positions = device_->writeBuffer(geometry.positions, geometry.positionData.data(),
                                                uint32_t(geometry.positionData.size() * sizeof(float)));
    const bool colors = device_->writeBuffer(geometry.colors, geometry.colorData.data(),
                                             uint32_t(geometry.colorData.size() * sizeof(uint32_t)));
    const bool indices = device_->writeBuffer(geometry.indices, geometry.indexData.data(),
                                              uint32_t(geometry.indexData.size() * sizeof(uint32_t)));
    return positions && colors && indices;
}

void RendererDX11::releaseRetainedGeometry(uintptr_t handle) {
    auto found = retained_.find(handle);
    // Zero, an unknown handle and one already released all end here without effect.
    if (found == retained_.end()) return;
    if (device_)
        for (gpu::Handle h : {found->second->positions, found->second->colors, found->second->indices})
            if (h) device_->release(h);
    retained_.erase(found);
}

// ---- Viewports ----

void RendererDX11::createSwapChain(Viewport* viewport) {
    // A viewport that already has a target is left alone, so a repeated call doesn't replace, and
    // so leak, its record.
    if (!device_ || !viewport || viewport->target) return;
    auto* record = new ViewportRecord();
    record->viewport = viewport;
    record->width = viewport->width;
    record->height = viewport->height;
    // Transparent windows take the window swap chain, whose clear shows through.
    const bool composition = (viewport->flags & ViewportFlags::Transparency) == 0;
    // The record is kept even if no chain comes back; renderViewportTarget and present test the
    // chain before using it.
    record->chain =
        device_->createSwapChain(viewport->nativeWindow, viewport->width, viewport->height, composition);
    record->depthStencil = createStencilSurface(viewport->width, viewport->height);
    viewport->target = record;
    // The record is now reachable from both the viewport and this list. releaseSwapChain has to
    // clear both before deleting it.
    viewports_.push_back(record);
}

gpu::Handle RendererDX11::swapChainOf(const Viewport* viewport) const {
    return viewport && viewport->target ? static_cast<const ViewportRecord*>(viewport->target)->chain
                                        : gpu::kNone;
}

void RendererDX11::releaseSwapChain(Viewport* viewport) {
    if (!viewport || !viewport->target) return;
    auto* record = static_cast<ViewportRecord*>(viewport->target);
    viewport->target = nullptr;
    if (device_) device_->release(record->chain);
    // Releasing a chain clears the device's bindings.
    resetStateCache();
    releaseStencilSurface(record->depthStencil);
    std::erase(viewports_, record);
    delete record;
}

void RendererDX11::platformSetWindowSize(Viewport* viewport, int32_t width, int32_t height) {
    if (!device_ || !viewport || !viewport->target) return;
    auto* record = static_cast<ViewportRecord*>(viewport->target);
    // A repeated call with the recorded size stops here, so neither the buffers nor the stencil
    // surface are remade for nothing.
    if (record->width == width && record->height == height) return;
    record->width = width;
    record->height = height;
    resetStateCache();
    // Direct3D 11 wants a depth-stencil surface of the same size as the target it is bound with,
    // so it is remade along with the chain. A record without one stays without.
    if (record->depthStencil) {
        releaseStencilSurface(record->depthStencil);
        record->depthStencil = createStencilSurface(width, height);
    }
    const uint32_t code = device_->resizeSwapChain(record->chain, width, height);
    if (code == 0) return;
    char line[176];
    std::snprintf(line, sizeof(line), "QZR DX11: ResizeBuffers FAILED hr=%08lX reason=%08lX size=%dx%d\n",
                  (unsigned long)code, (unsigned long)code, width, height);
    device_->debugOutput(line);
}

void RendererDX11::renderViewportTarget(Viewport* viewport) {
    if (!device_ || !viewport || !viewport->target) return;
    auto* record = static_cast<ViewportRecord*>(viewport->target);
    if (!record->chain) return;
    device_->bindTarget(record->chain, record->depthStencil);
    float clear[4] = {0, 0, 0, 0};
    // A transparent window is always cleared to zero. Others are cleared only when the colour's
    // top byte is set: 0xFF102030 clears, 0x00102030 does not.
    if (viewport->flags & ViewportFlags::Transparency)
        device_->clearTarget(record->chain, clear);
    else if (viewport->clearColour >> 24) {
        gpu::colorFloats(viewport->clearColour, clear);
        device_->clearTarget(record->chain, clear);
    }
    if (record->depthStencil) clearStencil(record->depthStencil, 255);
    // Must be set before renderViewport, which takes its target and stencil surface from binding_
    // and not from the viewport.
    binding_.target = record->chain;
    binding_.depthStencil = record->depthStencil;
    renderViewport(viewport);
}

void RendererDX11::present(Viewport* viewport, uint8_t vsync) {
    if (!device_ || !viewport || !viewport->target) return;
    auto* record = static_cast<ViewportRecord*>(viewport->target);
    if (!record->chain) return;
    const gpu::PresentStatus status = device_->present(record->chain, vsync);
    if (status.result != gpu::PresentResult::DeviceLost) return;
    char line[160];
    std::snprintf(line, sizeof(line), "QZR DX11: Present device lost hr=%08lX reason=%08lX\n",
                  (unsigned long)status.code, (unsigned long)status.reason);
    device_->debugOutput(line);
    // Recovery runs inside present, so contexts may have a new texture generation and a repaint
    // request when this returns.
    recoverDevice();
}

// Draws the viewport's retained list into whatever binding_ names. The caller has already bound
// and cleared that target; an early return leaves just the clear.
void RendererDX11::renderViewport(Viewport* viewport) {
    if (!device_ || !viewport || viewport->width <= 0 || viewport->height <= 0 || !viewport->context) return;
    const RetainedListEntry* entry = viewport->context->retainedLists.entry(viewport->paintList);
    if (!entry || entry->list.listHandle == 0xFFFF) return;
    pmw::Context* context = pmw::Context::current();
    // The list handle is looked up in the current context, since that is the one that will execute
    // it.
    if (!context || !context->list(entry->list.listHandle)) return;
    float rows[16];
    gpu::projection(rows, 0, 0, float(viewport->width), float(viewport->height), true);
    // Covers the renderer's own record of the target, while saveState covers the device. Both are
    // put back so that a render nested in another leaves the outer one's target in place.
    const Binding saved = binding_;
    bind(binding_.target, binding_.depthStencil, float(viewport->width), float(viewport->height), rows);
    device_->saveState();
    bindDefaultPipeline(float(viewport->width), float(viewport->height));
    renderList(context, entry->list.listHandle, viewport->width, viewport->height, 1.0f);
    device_->restoreState();
    binding_ = saved;
}

void RendererDX11::bind(gpu::Handle target, gpu::Handle depthStencil, float width, float height,
                        const float* projectionRows) {
    // Records the target but doesn't bind it on the device; callers do that through bindTarget.
    // The projection goes both to binding_ and to the vertex constants used for drawing.
    binding_.target = target;
    binding_.depthStencil = depthStencil;
    binding_.width = width;
    binding_.height = height;
    std::memcpy(binding_.projection, projectionRows, sizeof(binding_.projection));
    std::memcpy(vertex_.projection, projectionRows, sizeof(vertex_.projection));
    // Cached state belongs to the previous target, so it is forgotten and set again by the next
    // draws.
    resetStateCache();
}

void RendererDX11::bindDefaultPipeline(float width, float height) {
    device_->setViewport(0, 0, width, height);
    setProgram(sets_[0][0]);
    device_->setTopology(false);
    device_->setConstants(vertexConstants_, pixelConstants_);
    setSamplerKey(2);
    device_->setBlendState(defaultBlend_);
    device_->setRasterizer();
    setStencil(gpu::StencilMode::Off, 0);
    // Set last, once the steps above have put the pipeline in place. It has to follow bind, whose
    // cache reset comes before this call in renderViewport.
    cache_.pipeline = true;
}

// ---- Stencil surfaces ----

gpu::Handle RendererDX11::createStencilSurface(int32_t width, int32_t height) {
    // With masking off there is no surface, so callers test the handle before clearing it.
    if (!stencilMasking_) return gpu::kNone;
    const gpu::Handle surface = device_->createDepthStencil(width, height);
    if (surface) stencils_[surface] = StencilPlane();
    return surface;
}

// Takes the handle by reference and zeroes the caller's copy, so a second call does nothing. The
// plane record goes with the surface.
void RendererDX11::releaseStencilSurface(gpu::Handle& depthStencil) {
    if (!depthStencil) return;
    if (device_) device_->release(depthStencil);
    stencils_.erase(depthStencil);
    depthStencil = gpu::kNone;
}

void RendererDX11::clearStencil(gpu::Handle depthStencil, uint8_t value) {
    device_->clearStencil(depthStencil, value);
    // The record must change together with the surface, or it would no longer tell what the
    // stencil holds.
    stencils_[depthStencil] = StencilPlane{value, 0};
}

void RendererDX11::renderList(pmw::Context* context, uint16_t list, int32_t width, int32_t height,
                              float ratio) {
    // Sizes are cast to 16 bits, so they must not exceed 65535: 70000 would arrive as 4464.
    context->beginFrame(uint16_t(width), uint16_t(height), ratio);
    context->executeList(list);
    context->endFrame();
}

// Renders the viewport into a temporary texture and copies that to the bitmap, leaving the swap
// chain alone. With no list to draw it still succeeds, and the bitmap holds the clear colour.
bool RendererDX11::readViewport(Viewport* viewport, BitmapData* bitmap) {
    if (!device_ || !viewport || !bitmap || viewport->width <= 0 || viewport->height <= 0) return false;
    gpu::TextureDesc desc;
    desc.width = uint16_t(viewport->width);
    desc.height = uint16_t(viewport->height);
    desc.renderTarget = true;
    const gpu::Handle texture = device_->createTexture(desc, nullptr, 0);
    if (!texture) return false;
    gpu::Handle depthStencil = createStencilSurface(viewport->width, viewport->height);
    const Binding saved = binding_;
    device_->saveState();
    device_->bindTarget(texture, depthStencil);
    // Starts from opaque black, unlike the on-screen path, and is cleared in every case because
    // the texture is new and has no content.
    float clear[4] = {0, 0, 0, 1};
    if (viewport->clearColour >> 24) gpu::colorFloats(viewport->clearColour, clear);
    device_->clearTarget(texture, clear);
    if (depthStencil) clearStencil(depthStencil, 255);
    binding_.target = texture;
    binding_.depthStencil = depthStencil;
    renderViewport(viewport);
    device_->restoreState();
    binding_ = saved;
    // Released only after restoreState has put the earlier target back, so the surface isn't freed
    // while bound.
    releaseStencilSurface(depthStencil);
    // The resize comes first because the read writes into bitmap->pixels. The result is held in a
    // variable so that the texture is released on failure too.
    bool read =
        bitmap->resize(viewport->width, viewport->height, 0) &&
        device_->readTexture(texture, bitmap->pixels, uint32_t(viewport->width), uint32_t(viewport->height));
    device_->release(texture);
    return read;
}

void RendererDX11::endFrame() {
    if (pmw::Context* context = pmw::Context::current()) context->resetCounters();
}

// ---- Device loss ----

void RendererDX11::recoverDevice() {
    // On failure nothing else is touched; the next present that reports a lost device tries again.
    if (!device_->recreate()) return;
    ++recreations_;
    resetStateCache();
    // Retained geometry has no other copy: its buffers are filled again.
    for (auto& entry : retained_)
        uploadRetained(*entry.second);
    // Layer surfaces lost what they kept for their keys; the pool makes them again when next asked.
    if (pool_) pool_->releaseAll();
    // The textures came back empty: owners compare the generation and upload again, the atlas goes up whole.
    pmw::Context* contexts[2] = {pmw::Context::current(), watched_};
    for (int i = 0; i < 2; ++i) {
        pmw::Context* context = contexts[i];
        // The watched context may also be the current one; skipping it then keeps its generation
        // from rising twice for a single loss.
        if (!context || (i == 1 && context == contexts[0])) continue;
        ++context->textureGeneration;
        if (context->atlas) context->atlas->markAllDirty();
        // The swap chains came back empty too.
        context->repaintRequested = 1;
    }
}

} // namespace qz
