// Offscreen render targets (registered as context textures so lists can draw them) and custom shaders
// compiled from shader text and run over a target.
#include "qz/graphics/gpu/RendererDX11.h"

#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

// A kind with no case here falls back to RGBA8 instead of failing. Create and resize both pick the
// format through this mapping, and the target keeps its kind, so a resized target keeps its
// format.
gpu::PixelFormat targetFormat(int32_t kind) {
    if (kind == 0) return gpu::PixelFormat::R8;
    if (kind == 3) return gpu::PixelFormat::RG8;
    if (kind == kFloatTargetKind) return gpu::PixelFormat::RGBA16F;
    return gpu::PixelFormat::RGBA8;
}

// Handles are the index plus 1; 0 and 0xFFFF are never valid.
template <typename Record>
const Record* liveRecord(const std::vector<Record>& records, uint16_t handle, gpu::Handle Record::*first) {
    // The subtraction wraps in 16 bits, so one comparison rejects both invalid handles: 0 becomes
    // 0xFFFF and 0xFFFF becomes 0xFFFE, both above 0xFFFD. A freed slot stays in the vector with
    // its first handle at kNone, which the last test catches.
    const uint16_t index = uint16_t(handle - 1);
    if (index > 0xFFFD || index >= records.size() || !(records[index].*first)) return nullptr;
    return &records[index];
}

// Freed slots are reused last in, first out, before the vector grows, so a destroyed handle's
// number can later name a new record. Growing may move the records, so a pointer from liveTarget
// or liveShader must not be kept across a create call.
template <typename Record>
uint16_t placeRecord(std::vector<Record>& records, std::vector<uint16_t>& freeList, const Record& record) {
    if (!freeList.empty()) {
        const uint16_t index = freeList.back();
        freeList.pop_back();
        records[index] = record;
        return uint16_t(index + 1);
    }
    records.push_back(record);
    // The size after the push is already index plus 1: the first record lands at index 0 and gets
    // handle 1.
    return uint16_t(records.size());
}

} // namespace

const RendererDX11::Target* RendererDX11::liveTarget(uint16_t handle) const {
    return liveRecord(targets_, handle, &Target::texture);
}

const RendererDX11::CustomShader* RendererDX11::liveShader(uint16_t handle) const {
    return liveRecord(shaders_, handle, &CustomShader::program);
}

// Gives kNone both for a handle the context does not know and for a texture that has no renderer
// object yet.
gpu::Handle RendererDX11::textureOf(pmw::Context& context, uint16_t handle) {
    const pmw::ContextTexture* texture = context.texture(handle);
    return texture && texture->object ? static_cast<const TextureObject*>(texture->object)->texture
                                      : gpu::kNone;
}

// The callbacks capture nothing and get the renderer back through user, so the renderer must
// outlive every use of the returned operations.
RenderTargetOps RendererDX11::renderTargetOps() {
    RenderTargetOps ops;
    ops.user = this;
    ops.create = [](void* user, const RenderTargetDesc* desc) {
        return static_cast<RendererDX11*>(user)->createRenderTarget(desc);
    };
    ops.destroy = [](void* user, uint16_t target) {
        return static_cast<RendererDX11*>(user)->destroyRenderTarget(target);
    };
    ops.texture = [](void* user, uint16_t target) {
        return static_cast<RendererDX11*>(user)->renderTargetTexture(target);
    };
    return ops;
}

// ---- Render targets ----

uint16_t RendererDX11::createRenderTarget(const RenderTargetDesc* desc) {
    // The target is registered in the calling thread's current context, so without one creation
    // fails before anything is allocated. From here on each failure path releases what the earlier
    // steps made and returns 0xFFFF.
    pmw::Context* context = pmw::Context::current();
    if (!device_ || !desc || desc->width == 0 || desc->height == 0 || !context) return 0xFFFF;
    gpu::TextureDesc textureDesc;
    textureDesc.width = desc->width;
    textureDesc.height = desc->height;
    textureDesc.format = targetFormat(desc->kind);
    textureDesc.renderTarget = true;
    Target target;
    target.texture = device_->createTexture(textureDesc, nullptr, 0);
    if (!target.texture) return 0xFFFF;
    // A stencil surface is made only when the caller asks and masking is on. If it cannot be made
    // the whole target fails, so a caller never gets a target that silently lacks its stencil.
    if (desc->wantStencil && stencilMasking_) {
        target.depthStencil = createStencilSurface(desc->width, desc->height);
        if (!target.depthStencil) {
            device_->release(target.texture);
            return 0xFFFF;
        }
    }
    target.object = new TextureObject{target.texture, textureDesc.format, desc->width, desc->height};
    target.contextTexture =
        context->wrapTexture(uint32_t(desc->textureFlags), uint32_t(desc->kind), target.object);
    pmw::ContextTexture* registered = context->texture(target.contextTexture);
    if (!registered) {
        device_->release(target.texture);
        releaseStencilSurface(target.depthStencil);
        delete target.object;
        return 0xFFFF;
    }
    // wrapTexture is given only the flags, kind and object, so the size is written into the
    // context's entry here.
    registered->width = desc->width;
    registered->height = desc->height;
    target.width = desc->width;
    target.height = desc->height;
    target.kind = desc->kind;
    target.flags = desc->textureFlags;
    // Remembered so that destroy and resize touch the registration only while this same context is
    // current.
    target.context = context;
    return placeRecord(targets_, freeTargets_, target);
}

bool RendererDX11::destroyRenderTarget(uint16_t handle) {
    if (!liveTarget(handle)) return false;
    Target& target = targets_[handle - 1];
    // The registration belongs to the context that made the target; another thread's is left alone.
    if (target.contextTexture != 0xFFFF && target.context == pmw::Context::current() && target.context)
        target.context->releaseTexture(target.contextTexture);
    if (device_) device_->release(target.texture);
    releaseStencilSurface(target.depthStencil);
    delete target.object;
    // Clearing the record sets its texture to kNone, which makes the handle dead. A second destroy
    // then returns false at the top, and the index cannot enter the free list twice.
    target = Target();
    freeTargets_.push_back(uint16_t(handle - 1));
    return true;
}

bool RendererDX11::resizeRenderTarget(uint16_t handle, uint16_t width, uint16_t height) {
    if (!liveTarget(handle) || width == 0 || height == 0) return false;
    Target& target = targets_[handle - 1];
    // An unchanged size keeps the surfaces and their contents. Any other size gives new surfaces,
    // and the old pixels are not copied over.
    if (target.width == width && target.height == height) return true;
    gpu::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = targetFormat(target.kind);
    desc.renderTarget = true;
    // The replacements are created before anything old is released, so a failure at either step
    // leaves the target whole and usable at its old size.
    const gpu::Handle texture = device_->createTexture(desc, nullptr, 0);
    if (!texture) return false;
    if (target.depthStencil) {
        const gpu::Handle depthStencil = createStencilSurface(width, height);
        if (!depthStencil) {
            device_->release(texture);
            return false;
        }
        releaseStencilSurface(target.depthStencil);
        target.depthStencil = depthStencil;
    }
    // The texture object is then overwritten in place, not replaced: the context's entry points at
    // it, so the target's handle and its context texture handle both stay the same across a
    // resize.
    device_->release(target.texture);
    target.texture = texture;
    target.width = width;
    target.height = height;
    *target.object = TextureObject{texture, desc.format, width, height};
    if (target.context == pmw::Context::current() && target.context)
        if (pmw::ContextTexture* registered = target.context->texture(target.contextTexture)) {
            registered->width = width;
            registered->height = height;
        }
    return true;
}

RenderTargetSize RendererDX11::renderTargetSize(uint16_t handle) {
    const Target* target = liveTarget(handle);
    return target ? RenderTargetSize{target->width, target->height} : RenderTargetSize{0, 0};
}

uint16_t RendererDX11::renderTargetTexture(uint16_t handle) {
    const Target* target = liveTarget(handle);
    return target ? target->contextTexture : 0xFFFF;
}

void RendererDX11::renderToTarget(DrawList* list, uint16_t handle, RenderTargetSize size, float pixelRatio,
                                  uint32_t clearColor) {
    const Target* target = liveTarget(handle);
    pmw::Context* context = pmw::Context::current();
    if (!device_ || !list || !target || !context) return;
    // The given size counts only when both sides are at least 1; otherwise both come from the
    // target. For a 200 by 100 target, a size of 0 by 50 gives 200 by 100, not 200 by 50.
    const int32_t width = size.width >= 1 && size.height >= 1 ? size.width : target->width;
    const int32_t height = size.width >= 1 && size.height >= 1 ? size.height : target->height;
    const gpu::Handle texture = target->texture;
    // saveState covers the device, while binding_ is the renderer's own note of where it is
    // drawing. Both are put back at the end, so a call made during another pass lets that pass go
    // on with its target and projection.
    const Binding saved = binding_;
    device_->saveState();
    const gpu::Handle depthStencil = target->depthStencil;
    device_->bindTarget(texture, depthStencil);
    // A clear colour of 0 means keep the pixels already there, so a list can be drawn over an
    // earlier result.
    if (clearColor) {
        float clear[4];
        gpu::colorFloats(clearColor, clear);
        device_->clearTarget(texture, clear);
    }
    // Also when the colour is kept: references of an earlier render must not match this one's masks.
    if (depthStencil) clearStencil(depthStencil, 255);
    float rows[16];
    gpu::projection(rows, 0, 0, float(width), float(height), false);
    bind(texture, depthStencil, float(width), float(height), rows);
    bindDefaultPipeline(float(width), float(height));
    context->setOffscreen(true);
    renderList(context, list->listHandle, width, height, pixelRatio);
    context->setOffscreen(false);
    device_->restoreState();
    binding_ = saved;
    // After the restore the device no longer matches what cache_ says was last set. Without this
    // reset, later draws could skip state changes they need.
    resetStateCache();
}

// ---- Custom shaders ----

uint16_t RendererDX11::createCustomShader(const CustomShaderDesc* desc) {
    if (!device_ || !desc || !desc->source || desc->sourceLength == 0 || !desc->vertexEntry ||
        !desc->pixelEntry)
        return 0xFFFF;
    gpu::ProgramDesc programDesc;
    programDesc.source = desc->source;
    programDesc.length = desc->sourceLength;
    programDesc.vertexEntry = desc->vertexEntry;
    programDesc.pixelEntry = desc->pixelEntry;
    programDesc.vertexTarget = "vs_5_0";
    programDesc.pixelTarget = "ps_5_0";
    // runCustomShader binds no vertex buffer and only passes a vertex count, so the vertex entry
    // has to produce its vertices without input attributes.
    programDesc.vertexInput = false;
    CustomShader shader;
    shader.program = device_->createProgram(programDesc);
    if (!shader.program) return 0xFFFF;
    if (desc->constantBytes) {
        // Direct3D 11 wants constant buffer sizes in multiples of 16, so the size is rounded up:
        // 20 becomes 35 and then 32, while 16 stays 16.
        shader.constantBytes = uint16_t((uint32_t(desc->constantBytes) + 15) & ~15u);
        shader.constants = device_->createBuffer(gpu::BufferKind::Constant, shader.constantBytes);
        if (!shader.constants) {
            device_->release(shader.program);
            return 0xFFFF;
        }
    }
    shader.textureCount = desc->textureCount;
    shader.premultiplied = desc->premultipliedBlend;
    shader.blendMode = desc->blendMode;
    shader.bufferVertex = desc->bufferVertex;
    // The sampler and the four blend states are shared by all custom shaders, so they are made on
    // first need and are not released with a shader. One that is still kNone is tried again by the
    // next createCustomShader.
    if (!customSampler_) customSampler_ = device_->createSampler(gpu::SamplerDesc{4 | 8, true});
    if (!customOpaque_) {
        gpu::BlendDesc opaque;
        opaque.enabled = false;
        customOpaque_ = device_->createBlendState(opaque);
    }
    if (!customPremultiplied_) {
        gpu::BlendDesc premultiplied;
        premultiplied.factors[0] = premultiplied.factors[2] = 1;
        premultiplied.factors[1] = premultiplied.factors[3] = 7;
        customPremultiplied_ = device_->createBlendState(premultiplied);
    }
    if (!customAdd_) {
        gpu::BlendDesc add;
        add.factors[0] = add.factors[1] = add.factors[2] = add.factors[3] = 1;
        customAdd_ = device_->createBlendState(add);
    }
    if (!customMultiply_) {
        gpu::BlendDesc multiply;
        multiply.factors[0] = multiply.factors[2] = 0;
        multiply.factors[1] = multiply.factors[3] = 6;
        customMultiply_ = device_->createBlendState(multiply);
    }
    return placeRecord(shaders_, freeShaders_, shader);
}

bool RendererDX11::destroyCustomShader(uint16_t handle) {
    if (!liveShader(handle)) return false;
    CustomShader& shader = shaders_[handle - 1];
    if (device_) {
        device_->release(shader.program);
        if (shader.constants) device_->release(shader.constants);
    }
    shader = CustomShader();
    freeShaders_.push_back(uint16_t(handle - 1));
    return true;
}

// The premultiplied flag wins over the blend mode, and a mode that is neither add nor multiply
// draws opaque.
gpu::Handle RendererDX11::customBlendState(const CustomShader& shader) const {
    if (shader.premultiplied) return customPremultiplied_;
    if (shader.blendMode == kCustomBlendAdd) return customAdd_;
    if (shader.blendMode == kCustomBlendMultiply) return customMultiply_;
    return customOpaque_;
}

void RendererDX11::runCustomShader(const CustomShaderRun* run) {
    pmw::Context* context = pmw::Context::current();
    const CustomShader* shader = run ? liveShader(run->shader) : nullptr;
    if (!device_ || !shader || !context) return;
    device_->saveState();
    // Target 0 or 0xFFFF draws into whatever is bound now, with its viewport and scissor; the
    // clear colour is then ignored.
    if (run->target != 0 && run->target != 0xFFFF) {
        const Target* target = liveTarget(run->target);
        if (!target) {
            // The state was saved above, so this early exit must restore it to keep saves and
            // restores paired.
            device_->restoreState();
            return;
        }
        device_->bindTarget(target->texture, gpu::kNone);
        device_->setViewport(0, 0, target->width, target->height);
        device_->setScissor(0, 0, target->width, target->height);
        if (run->clearColor) {
            float clear[4];
            gpu::colorFloats(run->clearColor, clear);
            device_->clearTarget(target->texture, clear);
        }
    }
    device_->setTopology(run->topology == 1);
    device_->setProgram(shader->program);
    device_->setBlendState(customBlendState(*shader));
    // Only live context textures are bound; 0xFFFF and dead handles leave their slot empty.
    const uint32_t count =
        std::min<uint32_t>({run->textures ? run->textureCount : 0u, shader->textureCount, 4u});
    // The count is the smallest of the run's textures, the shader's textures and these 4 slots: 6
    // textures given to a shader that takes 3 bind 3. A null texture list counts as 0.
    gpu::Handle views[4] = {};
    for (uint32_t i = 0; i < count; ++i)
        views[i] = run->textures[i] == 0xFFFF ? gpu::kNone : textureOf(*context, run->textures[i]);
    if (count) device_->setTextures(views, count);
    if (count && shader->bufferVertex) device_->setVertexTextures(views, count);
    device_->setSampler(customSampler_);
    if (shader->constants && run->constants && run->constantBytes) {
        // The run's data is clamped to the buffer; the rest of the buffer reads as zero.
        std::vector<uint8_t> data(shader->constantBytes, 0);
        std::memcpy(data.data(), run->constants,
                    std::min<uint32_t>(run->constantBytes, shader->constantBytes));
        // The whole buffer is written each time, so a run with less data than the last one does
        // not see the earlier values.
        device_->writeBuffer(shader->constants, data.data(), shader->constantBytes);
        device_->setConstants(shader->constants, shader->constants);
    }
    device_->draw(run->vertexCount);
    if (count) {
        // Direct3D 11 does not let a texture be read and drawn into at once, so the slots are
        // emptied in case a later pass uses one of these textures as its target.
        const gpu::Handle none[4] = {};
        device_->setTextures(none, count);
        if (shader->bufferVertex) device_->setVertexTextures(none, count);
    }
    device_->restoreState();
    resetStateCache();
}

} // namespace qz
