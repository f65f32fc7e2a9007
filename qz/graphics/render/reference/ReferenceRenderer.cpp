// The reference renderer: texture and target storage, the layer pass, the blur passes and the
// triangle rasteriser with the shading of every batch kind.
#include "qz/graphics/render/reference/ReferenceRenderer.h"

#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/render/BlurPlan.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/Paint.h"
#include "qz/graphics/render/reference/ReferencePrograms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz::reference {
namespace {

// Stands for the main target where a layer index is expected. drawLayer and drawBatches turn
// pmw::kNoLayer into it, so both sides of their comparison use the same number.
constexpr uint32_t kMainKey = 255;

// Red sits in the lowest byte and alpha in the highest: 0x80FF0000 gives r 0, g 0, b 1 and a
// 128/255, about 0.502.
Rgba unpack(uint32_t c) {
    return {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f,
            float(c >> 24) / 255.0f};
}

// Sampler key bits: 0 point, 1 linear without mips, 2 clamp U, 3 clamp V; from texture flags 0, 2, 4,
// 6 after the batch's override nibbles.
uint32_t samplerKey(uint32_t textureFlags, uint32_t override) {
    uint32_t flags = textureFlags;
    // A nibble of zero in the override leaves the texture's own nibble standing; a nonzero one
    // replaces it whole. Texture flags 0x01 with override 0x50 become 0x51.
    if (override & 0xF) flags = (flags & ~0xFu) | (override & 0xF);
    if (override & 0xF0) flags = (flags & ~0xF0u) | (override & 0xF0);
    // Packs flags 0, 2, 4 and 6 into four adjacent bits. For 0x51 the flags 0, 4 and 6 are set,
    // which gives 1 | 4 | 8 = 13: point sampling, clamped both ways.
    return (flags & 1) | ((flags >> 1) & 2) | ((flags >> 2) & 4) | ((flags >> 3) & 8);
}

// Splits the texel coordinate t into two neighbouring indices, both brought into 0 … size - 1, and
// returns the weight of the second. With t = -0.5 and size 4, wrapping gives texels 3 and 0 with
// weight 0.5, while clamping gives texel 0 twice. The size must be at least 1, which sample
// checks.
float address(float t, int32_t size, bool clamp, int32_t& i0, int32_t& i1) {
    const float f = std::floor(t);
    i0 = int32_t(f);
    i1 = i0 + 1;
    auto fix = [&](int32_t i) {
        if (clamp) return std::clamp(i, 0, size - 1);
        // The remainder takes the sign of i in C++, so -1 % 4 is -1 and needs size added to land
        // on texel 3.
        const int32_t m = i % size;
        return m < 0 ? m + size : m;
    };
    i0 = fix(i0);
    i1 = fix(i1);
    return t - f;
}

Rgba sample(const ReferenceRenderer::Texture& texture, float u, float v, uint32_t key) {
    const FloatImage& image = texture.image;
    // An infinite or NaN coordinate has no valid conversion to an integer index, and an empty
    // image has no texel to read, so both give the default colour.
    if (image.width == 0 || image.height == 0 || !std::isfinite(u) || !std::isfinite(v)) return {};
    const bool clampU = key & 4, clampV = key & 8;
    const float x = u * float(image.width), y = v * float(image.height);
    int32_t x0, x1, y0, y1;
    // Point sampling takes the texel that contains the coordinate, so there is no half-texel shift
    // here and the second index of each pair goes unused.
    if (key & 1) {
        address(x, int32_t(image.width), clampU, x0, x1);
        address(y, int32_t(image.height), clampV, y0, y1);
        return image.at(uint32_t(x0), uint32_t(y0));
    }
    // Texel centres lie at half positions, so the shift makes a coordinate on a centre return that
    // texel unmixed. In an image 4 wide, u = 0.5 gives x = 2, then 1.5: texels 1 and 2 in equal
    // parts.
    const float fx = address(x - 0.5f, int32_t(image.width), clampU, x0, x1);
    const float fy = address(y - 0.5f, int32_t(image.height), clampV, y0, y1);
    const Rgba a = image.at(x0, y0), b = image.at(x1, y0), c = image.at(x0, y1), d = image.at(x1, y1);
    auto mix = [&](float p, float q, float r, float s) {
        return (p * (1 - fx) + q * fx) * (1 - fy) + (r * (1 - fx) + s * fx) * fy;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
            mix(a.a, b.a, c.a, d.a)};
}

// Halves move away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3. A plain floor(v +
// 0.5) would turn -2.5 into -2 and shift scissors with negative edges.
float roundHalfAway(float v) {
    return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f);
}

} // namespace

// The state of one walk over a range of batches into one target. drawBatches hands it to drawBatch
// for the whole range, and writeMaskGroup keeps the current mask group in it, so a new walk starts
// with a fresh Pass.
struct ReferenceRenderer::Pass {
    FloatImage* target = nullptr;
    StencilPlane* stencil = nullptr; // null: masks are not applied in this target
    float originX = 0, originY = 0;  // subtracted from positions and scissors (backdrop passes)
    bool backdrop = false;
    // The mask group whose entries the stencil holds, under its reference value.
    int32_t maskFirst = -1;
    uint32_t maskCount = 0;
    uint8_t maskReference = 0;
};

// The renderer's own copy of retained geometry. Positions take two floats per vertex and colours
// one entry, so colors.size() serves as the vertex count in drawBatch's index check.
struct ReferenceRenderer::Retained {
    std::vector<float> positions;
    std::vector<uint32_t> colors;
    std::vector<uint32_t> indices;
};

// ---- Images ----

void FloatImage::clear(const Rgba& c) {
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = c.r, rgba[i + 1] = c.g, rgba[i + 2] = c.b, rgba[i + 3] = c.a;
}

Rgba FloatImage::at(uint32_t x, uint32_t y) const {
    // Pixels are stored row by row, four floats each. There is no bounds check here or in set, so
    // callers must keep x and y inside the image.
    const float* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void FloatImage::set(uint32_t x, uint32_t y, const Rgba& c) {
    float* p = &rgba[(size_t(y) * width + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

std::vector<uint8_t> FloatImage::toBytes() const {
    std::vector<uint8_t> out(rgba.size());
    // Values are clamped before scaling so the result fits a byte, then rounded to the nearest
    // step: 0.5 becomes 127.5 and is stored as 128.
    for (size_t i = 0; i < rgba.size(); ++i)
        out[i] = uint8_t(std::lround(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f));
    return out;
}

// ---- Textures and targets ----

ReferenceRenderer::~ReferenceRenderer() = default;

// Connects the context, the pool and this renderer. The callbacks keep raw pointers to the
// renderer and the pool, so both must stay alive while the context or the pool can still call
// them.
void ReferenceRenderer::attach(pmw::Context& context, RenderTargetPool& pool) {
    context_ = &context;
    pool_ = &pool;
    context.setRendererCallbacks(rendererCallbacks(this));
    RenderTargetOps ops;
    ops.user = this;
    // A lambda without captures converts to a plain function pointer, so the renderer has to come
    // back through the user argument.
    ops.create = [](void* user, const RenderTargetDesc* desc) {
        return static_cast<ReferenceRenderer*>(user)->createRenderTarget(desc);
    };
    ops.destroy = [](void* user, uint16_t target) {
        return static_cast<ReferenceRenderer*>(user)->destroyRenderTarget(target);
    };
    ops.texture = [](void* user, uint16_t target) {
        return static_cast<ReferenceRenderer*>(user)->renderTargetTexture(target);
    };
    pool.setOperations(ops);
    context.config.layerSurface = RenderTargetPool::acquireLayer;
    context.config.layerSurfaceUser = &pool;
}

void ReferenceRenderer::beginViewport(uint16_t width, uint16_t height, const Rgba& clear) {
    main_.resize(width, height);
    main_.clear(clear);
    // The value 255 lies outside the references writeMaskGroup gives out, so at the start of a
    // viewport no pixel counts as covered by a mask.
    mainStencil_.clear(size_t(width) * height, 255);
}

// Draws the viewport's list as a frame of its own and copies the result into the bitmap. The frame
// goes through main_, so the current main image and stencil are put aside first and brought back
// before the copy.
bool ReferenceRenderer::readViewport(Viewport* viewport, BitmapData* bitmap) {
    ViewportContent content;
    if (!context_ || !contentSource_ || !viewport || !bitmap || !contentSource_(viewport, content))
        return false;
    // The frame size is passed on as 16-bit numbers, so larger sizes are turned down before the
    // casts could cut them: 65537 would become 1.
    if (content.width <= 0 || content.height <= 0 || content.width > 0xFFFF || content.height > 0xFFFF ||
        !context_->list(content.list))
        return false;
    // The swap parks the live image in readBack_ and gives beginViewport the older read-back
    // buffers to draw in. It must come before beginViewport, which overwrites main_.
    std::swap(main_, readBack_);
    std::swap(mainStencil_, readBackStencil_);
    // As the Direct3D 11 read-back: a clear colour without alpha leaves opaque black.
    const uint32_t c = content.clearColour >> 24 ? content.clearColour : 0xff000000;
    beginViewport(uint16_t(content.width), uint16_t(content.height),
                  Rgba{float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                       float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f});
    context_->beginFrame(uint16_t(content.width), uint16_t(content.height), 1.0f);
    context_->executeList(content.list);
    context_->endFrame();
    // After this second swap main_ holds its earlier picture again and readBack_ holds the one
    // just drawn.
    std::swap(main_, readBack_);
    std::swap(mainStencil_, readBackStencil_);
    const std::vector<uint8_t> bytes = readBack_.toBytes();
    // A bitmap that cannot take the size makes the call fail at this point, when main_ and its
    // stencil are already restored.
    if (!bitmap->resize(content.width, content.height, 0)) return false;
    // The rows are copied as one tight block with four bytes per pixel, so the bitmap's memory
    // must have that layout without padding between rows.
    std::memcpy(bitmap->pixels, bytes.data(), bytes.size());
    return true;
}

void ReferenceRenderer::endFrame() {
    if (pool_) pool_->collectUnused();
}

// Returns a raw pointer that the context keeps as the texture's object; deleteTexture frees it.
// Without pixels the image just gets its size, and updateTexture can fill it later.
void* ReferenceRenderer::createTexture(const pmw::ContextTexture* texture, const void* pixels) {
    auto* created = new Texture();
    created->format = texture->format;
    created->image.resize(texture->width, texture->height);
    if (pixels && texture->width && texture->height) {
        // The initial pixels are read as tight rows, so the pitch is width times bytes per pixel,
        // with no padding.
        const int32_t pitch = int32_t(pmw::textureBytesPerPixel(texture->format)) * texture->width;
        // updateTexture finds the image through the record's object, and the caller's record is
        // const and not yet tied to the new one. A local copy carries the pointer for this call.
        pmw::ContextTexture record = *texture;
        record.object = created;
        updateTexture(&record, 0, 0, texture->width, texture->height, pitch, pixels);
    }
    return created;
}

bool ReferenceRenderer::deleteTexture(void* object) {
    delete static_cast<Texture*>(object);
    return true;
}

bool ReferenceRenderer::updateTexture(const pmw::ContextTexture* texture, int32_t x, int32_t y, int32_t w,
                                      int32_t h, int32_t rowPitch, const void* pixels) {
    auto* target = static_cast<Texture*>(texture->object);
    // The rectangle is checked against the image before the first write, so a rejected update
    // leaves the texture as it was.
    if (!target || x < 0 || y < 0 || uint32_t(x + w) > target->image.width ||
        uint32_t(y + h) > target->image.height)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col) {
            Rgba c;
            // Format 1 has four bytes per pixel in the order red, green, blue, alpha. The offset
            // is widened to size_t before the multiplication, so large images do not overflow 32
            // bits.
            if (target->format == 1) {
                const uint8_t* p = bytes + size_t(row) * rowPitch + size_t(col) * 4;
                c = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
            } else if (target->format == 0) {
                // A format 0 byte is coverage and goes into alpha with white as the colour: 128
                // gives (1, 1, 1, 0.502).
                c.a = bytes[size_t(row) * rowPitch + col] / 255.0f;
                c.r = c.g = c.b = 1.0f;
            }
            target->image.set(uint32_t(x + col), uint32_t(y + row), c);
        }
    return true;
}

// Returns the slot index plus one, which leaves 0 free to mean no target; 0xFFFF reports failure.
// The colour image, the optional stencil and the context's texture record are made before the
// target enters a slot.
uint16_t ReferenceRenderer::createRenderTarget(const RenderTargetDesc* desc) {
    if (!context_ || !desc || desc->width == 0 || desc->height == 0) return 0xFFFF;
    Target target;
    target.texture = std::make_unique<Texture>();
    target.texture->image.resize(desc->width, desc->height);
    if (desc->wantStencil) {
        target.stencil = std::make_unique<StencilPlane>();
        target.stencil->clear(size_t(desc->width) * desc->height, 255);
    }
    // The context gets the address of the Texture itself, which lives on the heap. Moving the
    // Target into the vector, or growing the vector later, moves just the owning pointer, so this
    // address stays valid.
    target.contextTexture = context_->wrapTexture(uint32_t(desc->textureFlags), 1, target.texture.get());
    // wrapTexture is given no size, so the record's width and height are filled in here.
    // resizeRenderTarget has to keep them in step.
    if (pmw::ContextTexture* wrapped = context_->texture(target.contextTexture)) {
        wrapped->width = desc->width;
        wrapped->height = desc->height;
    }
    // A slot without a texture was freed by destroyRenderTarget and is used again first. With
    // targets 1 to 3 made and 1 destroyed, the next call returns 1 and not 4.
    for (size_t i = 0; i < targets_.size(); ++i)
        if (!targets_[i].texture) {
            targets_[i] = std::move(target);
            return uint16_t(i + 1);
        }
    targets_.push_back(std::move(target));
    return uint16_t(targets_.size());
}

bool ReferenceRenderer::destroyRenderTarget(uint16_t handle) {
    if (handle == 0 || handle > targets_.size() || !targets_[handle - 1].texture) return false;
    // The context's record points at the Texture, so it is released before the Texture is
    // destroyed.
    if (context_) context_->releaseTexture(targets_[handle - 1].contextTexture);
    // The slot is emptied but stays in the vector, because erasing it would shift the handles of
    // the targets behind it.
    targets_[handle - 1] = Target();
    return true;
}

// Changes the size in place: the handle, the Texture object and the context texture remain the
// same, so holders of these need no update.
bool ReferenceRenderer::resizeRenderTarget(uint16_t handle, uint16_t width, uint16_t height) {
    if (!context_ || handle == 0 || handle > targets_.size() || !targets_[handle - 1].texture || width == 0 ||
        height == 0)
        return false;
    Target& target = targets_[handle - 1];
    target.texture->image.resize(width, height);
    // The stencil is indexed with the image's width, so it must get the new size together with the
    // image.
    if (target.stencil) target.stencil->clear(size_t(width) * height, 255);
    if (pmw::ContextTexture* wrapped = context_->texture(target.contextTexture)) {
        wrapped->width = width;
        wrapped->height = height;
    }
    return true;
}

void ReferenceRenderer::renderToTarget(DrawList* list, uint16_t handle, RenderTargetSize size,
                                       float pixelRatio, uint32_t clearColor) {
    if (!context_ || !list || handle == 0 || handle > targets_.size() || !targets_[handle - 1].texture ||
        !context_->list(list->listHandle))
        return;
    Target& target = targets_[handle - 1];
    FloatImage& image = target.texture->image;
    // A size below 1 in either direction stands for the whole image: {0, 0} on a 512 x 256 target
    // gives a frame of 512 x 256. The size goes to the frame alone; the image is not resized.
    const bool sized = size.width >= 1 && size.height >= 1;
    const uint32_t width = std::min(sized ? uint32_t(size.width) : image.width, uint32_t(0xFFFF));
    const uint32_t height = std::min(sized ? uint32_t(size.height) : image.height, uint32_t(0xFFFF));
    // Zero means keep the present content, so a caller cannot ask for a clear to transparent black
    // by passing 0.
    if (clearColor) image.clear(unpack(clearColor));
    // Every render starts its masks afresh, as the main target's frames do.
    StencilPlane scratch;
    // A target made without a stencil borrows a temporary one for this call, so masks work in it
    // as well.
    StencilPlane& stencil = target.stencil ? *target.stencil : scratch;
    stencil.clear(size_t(image.width) * image.height, 255);
    // The batches draw into the main image: the target's image stands in for it during this frame.
    std::swap(main_, image);
    // Both swaps work on objects behind the target's pointers, not on the entry in targets_. They
    // stay valid when the frame's layers create targets and the vector grows.
    std::swap(mainStencil_, stencil);
    context_->setOffscreen(true);
    context_->beginFrame(uint16_t(width), uint16_t(height), pixelRatio);
    context_->executeList(list->listHandle);
    context_->endFrame();
    context_->setOffscreen(false);
    // Undoes the exchange after endFrame: the target receives the drawn picture and main_ gets its
    // own back. Leaving out either swap would mix the two images or their stencils.
    std::swap(main_, image);
    std::swap(mainStencil_, stencil);
}

RenderTargetSize ReferenceRenderer::renderTargetSize(uint16_t handle) {
    const FloatImage* image = targetImage(handle);
    return image ? RenderTargetSize{int32_t(image->width), int32_t(image->height)} : RenderTargetSize{0, 0};
}

uint16_t ReferenceRenderer::renderTargetTexture(uint16_t handle) {
    if (handle == 0 || handle > targets_.size() || !targets_[handle - 1].texture) return 0xFFFF;
    return targets_[handle - 1].contextTexture;
}

// ---- Custom shaders ----

uint16_t ReferenceRenderer::createCustomShader(const CustomShaderDesc* desc) {
    // A program without a twin is refused here, so a caller learns of it at creation and not from
    // a run that draws nothing.
    if (!desc || !hasProgramTwin(desc->program)) return 0xFFFF;
    Program record;
    record.program = desc->program;
    // Rounds up to a multiple of 16 bytes: 20 becomes 32, and 16 stays 16.
    record.constantBytes = uint16_t((uint32_t(desc->constantBytes) + 15) & ~15u);
    // Four is the length of ProgramInputs::textures, which runCustomShader fills up to this count.
    record.textureCount = std::min<uint8_t>(desc->textureCount, 4);
    record.blendMode = desc->blendMode;
    record.targetKind = desc->targetKind;
    // kNoCustomProgram marks a slot freed by destroyCustomShader. As with targets, handles are the
    // index plus one and freed slots are taken first.
    for (size_t i = 0; i < programs_.size(); ++i)
        if (programs_[i].program == kNoCustomProgram) {
            programs_[i] = record;
            return uint16_t(i + 1);
        }
    programs_.push_back(record);
    return uint16_t(programs_.size());
}

bool ReferenceRenderer::destroyCustomShader(uint16_t handle) {
    if (handle == 0 || handle > programs_.size() || programs_[handle - 1].program == kNoCustomProgram)
        return false;
    programs_[handle - 1] = Program{};
    return true;
}

// Resolves a context texture to its float image. Null covers a renderer that is not attached, an
// unknown texture and a record without an object; a twin sees that as an unbound input.
const FloatImage* ReferenceRenderer::textureImage(uint16_t contextTexture) const {
    if (!context_) return nullptr;
    const pmw::ContextTexture* texture = context_->texture(contextTexture);
    if (!texture || !texture->object) return nullptr;
    return &static_cast<const Texture*>(texture->object)->image;
}

void ReferenceRenderer::runCustomShader(const CustomShaderRun* run) {
    if (!run || run->shader == 0 || run->shader > programs_.size()) return;
    const Program& program = programs_[run->shader - 1];
    if (program.program == kNoCustomProgram) return;
    FloatImage* target = &main_;
    // Both 0 and 0xFFFF select the main image, as neither is the handle of a target. Another
    // handle without a live target ends the run before anything changes.
    if (run->target != 0 && run->target != 0xFFFF) {
        if (run->target > targets_.size() || !targets_[run->target - 1].texture) return;
        target = &targets_[run->target - 1].texture->image;
    }
    // The clear comes before the twin runs, so the blend mode meets the clear colour and not the
    // older content. Zero skips the clear.
    if (run->clearColor) {
        const uint32_t c = run->clearColor;
        target->clear({float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                       float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f});
    }
    ProgramInputs in;
    // The smaller of what the run offers and what the program declares: 3 bound textures for a
    // program with 2 gives 2. A null array counts as no textures.
    const uint32_t count = std::min<uint32_t>(run->textures ? run->textureCount : 0u, program.textureCount);
    for (uint32_t i = 0; i < count; ++i)
        if (run->textures[i] != 0xFFFF) in.textures[i] = textureImage(run->textures[i]);
    // As a constant buffer: the run's bytes clamped to the buffer, the rest zero. The scratch only grows, so
    // steady runs allocate nothing.
    if (constants_.size() < program.constantBytes) constants_.resize(program.constantBytes);
    // The buffer is shared between runs, so bytes of an earlier run are wiped first. A run that
    // supplies 20 bytes for a program with 32 leaves bytes 20 to 31 at zero.
    std::fill(constants_.begin(), constants_.begin() + program.constantBytes, uint8_t(0));
    if (run->constants)
        std::memcpy(constants_.data(), run->constants,
                    std::min<size_t>(run->constantBytes, program.constantBytes));
    // This points into the shared buffer, which the next run overwrites, so a twin must not keep
    // it after returning.
    in.constants = constants_.data();
    in.constantBytes = program.constantBytes;
    in.vertexCount = run->vertexCount;
    runProgramTwin(program.program, in, program.blendMode, program.targetKind, *target);
}

// The address leads to the image behind the target's pointer, so it survives growth of targets_
// but not destruction of the target.
const FloatImage* ReferenceRenderer::targetImage(uint16_t handle) const {
    if (handle == 0 || handle > targets_.size() || !targets_[handle - 1].texture) return nullptr;
    return &targets_[handle - 1].texture->image;
}

// Goes from the layer's pool entry to its handle and then to the slot. The result points into
// targets_ and may go stale once a target is created, so drawLayer takes the image and stencil
// addresses from it at once.
ReferenceRenderer::Target* ReferenceRenderer::layerTarget(const pmw::LayerRecord& layer) {
    if (!pool_) return nullptr;
    const uint16_t handle = pool_->targetHandle(layer.poolEntry);
    if (handle == 0 || handle > targets_.size() || !targets_[handle - 1].texture) return nullptr;
    return &targets_[handle - 1];
}

// ---- Frame ----

void ReferenceRenderer::renderBatches(pmw::Context* context) {
    const pmw::FrameGeometry& frame = context->frame;
    // Layers are drawn first because the quads that composite them read their finished textures.
    // The context's order decides which layer comes before which.
    for (uint32_t i = 0; i < frame.compositeCount; ++i)
        drawLayer(*context, frame.compositeOrder[i]);
    Pass pass;
    pass.target = &main_;
    pass.stencil = &mainStencil_;
    // Walks the full batch list as the main target's own; drawBatches leaves out the ranges that
    // belong to layers.
    drawBatches(*context, 0, context->batchCount, kMainKey, pass);
    // This comes last, since the layers and the main pass have been reading the frame's geometry
    // until here.
    pmw::releaseDrawnBuffers(*context);
}

void ReferenceRenderer::drawLayer(const pmw::Context& context, uint8_t index) {
    const pmw::LayerRecord& layer = context.frame.layers[index];
    // A reused layer keeps the picture from an earlier frame, so the function must leave before
    // the clear below would erase it.
    Target* surface = layer.reused ? nullptr : layerTarget(layer);
    if (!surface) return;
    FloatImage* target = &surface->texture->image;
    target->clear({});
    StencilPlane* stencil = surface->stencil.get();
    if (stencil) stencil->clear(size_t(target->width) * target->height, 0);
    if (layer.flags & 1) {
        // Backdrop: what the enclosing target holds under the layer, drawn (and blurred) first.
        Pass backdrop;
        backdrop.target = target;
        backdrop.stencil = stencil;
        // Batches under the layer are in the enclosing target's coordinates. Subtracting the
        // layer's corner maps them into the layer: with layer.x = 100, position 130 lands at 30.
        // The layer's own pass keeps an origin of zero.
        backdrop.originX = layer.x;
        backdrop.originY = layer.y;
        backdrop.backdrop = true;
        const uint32_t enclosingKey = layer.enclosing == pmw::kNoLayer ? kMainKey : layer.enclosing;
        // The range stops at the layer's first batch, so it holds what was drawn beneath it. The
        // enclosing key makes earlier layers in that range skip to their composites, just as in
        // the enclosing pass.
        drawBatches(context, layer.enclosingFirstBatch, layer.firstBatch, enclosingKey, backdrop);
        // Blurring before the layer's own batches are drawn keeps those sharp on top of a blurred
        // backdrop. A layer without a backdrop is blurred after them instead.
        if (layer.blurRadius > 0.5f) blurLayer(context, layer, *target);
    }
    // A new Pass forgets the backdrop's mask group, while the stencil keeps counting references. A
    // mask left over from the backdrop therefore does not match the next group.
    Pass own;
    own.target = target;
    own.stencil = stencil;
    drawBatches(context, layer.firstBatch, layer.endBatch, index, own);
    if (!(layer.flags & 1) && layer.blurRadius > 0.5f) blurLayer(context, layer, *target);
    // A key is stored just for layers with flag 2 and without a backdrop, and 0 otherwise. A
    // backdrop layer's picture also depends on what lies beneath it, so a key for its own content
    // would not describe it.
    pool_->setContent(layer.poolEntry, (layer.flags & 1) == 0 && (layer.flags & 2) ? layer.key : 0,
                      layer.width, layer.height);
}

// Draws the batches in [first, end) that belong directly to the target named by key. A layer
// inside the range is stepped over as a block, together with the layers nested in it.
void ReferenceRenderer::drawBatches(const pmw::Context& context, uint32_t first, uint32_t end, uint32_t key,
                                    Pass& pass) {
    const pmw::FrameGeometry& frame = context.frame;
    end = std::min(end, context.batchCount);
    for (uint32_t i = first; i < end; ++i) {
        // Batches of a layer drawn into its own target are replaced here by its composite quad.
        uint32_t skipTo = i;
        for (uint32_t l = 0; l < frame.layerCount; ++l) {
            const pmw::LayerRecord& layer = frame.layers[l];
            const uint32_t enclosing = layer.enclosing == pmw::kNoLayer ? kMainKey : layer.enclosing;
            // The enclosing key must match, so a layer does not skip its own batches when it is
            // drawn itself. If several layers start at the same batch, the farthest end wins; an
            // empty layer skips nothing.
            if (enclosing == key && layer.firstBatch == i && layer.endBatch > skipTo) skipTo = layer.endBatch;
        }
        if (skipTo != i) {
            // The loop's increment completes the step: for a layer over batches 3 to 6, endBatch
            // is 7, i becomes 6 and the next round looks at 7. Batch 7 is then checked again, as
            // another layer may start there.
            i = skipTo - 1;
            continue;
        }
        drawBatch(context, frame.batches[i], pass);
    }
}

// Runs the planned passes back and forth between the layer's target and one scratch surface from
// the pool. If the scratch or the plan cannot be had, the layer stays unblurred.
void ReferenceRenderer::blurLayer(const pmw::Context&, const pmw::LayerRecord& layer, FloatImage& target) {
    uint16_t scratchWidth = 0, scratchHeight = 0;
    blurScratchSize(layer.width, layer.height, layer.blurRadius, scratchWidth, scratchHeight);
    const uint16_t scratchEntry = pool_->acquireScratch(scratchWidth, scratchHeight);
    // targetImage returns a const view for readers outside; the image itself belongs to this
    // renderer and may be written. Acquiring the scratch can grow targets_, but the target
    // reference leads past the vector and stays good.
    FloatImage* scratch = const_cast<FloatImage*>(targetImage(pool_->targetHandle(scratchEntry)));
    if (!scratch) return;
    BlurPlan plan;
    // The plan uses the real dimensions of both surfaces, not the requested scratch size, because
    // texture coordinates depend on them.
    if (!planBlurPasses(layer, uint16_t(target.width), uint16_t(target.height), uint16_t(scratch->width),
                        uint16_t(scratch->height), plan))
        return;
    Texture source;
    for (uint32_t p = 0; p < plan.passCount; ++p) {
        const BlurPass& pass = plan.passes[p];
        const BlurConstants c = blurPassConstants(plan, p, false);
        const BlurViewport v = blurPassViewport(plan, p, false);
        FloatImage& from = pass.source ? *scratch : target;
        FloatImage& to = pass.destination ? *scratch : target;
        // The copy has to precede the clear below, and it also allows a pass to read and write the
        // same surface without seeing its own output.
        source.image = from; // the pass reads what the target held before it
        if (pass.clear) to.clear({});
        const float stepU = c.values[0], stepV = c.values[1];
        // The viewport is cut at the destination's edge, since set does no bounds check.
        for (uint32_t y = v.y; y < uint32_t(v.y + v.height) && y < to.height; ++y)
            for (uint32_t x = v.x; x < uint32_t(v.x + v.width) && x < to.width; ++x) {
                // Positions run from 0 to 1 over the viewport, taken at pixel centres: in a
                // viewport 4 wide the first pixel gives 0.125 and the last 0.875.
                const float u0 = (float(x - v.x) + 0.5f) / float(v.width),
                            v0 = (float(y - v.y) + 0.5f) / float(v.height);
                auto at = [&](float du, float dv) {
                    // Values 2 and 3 scale the position into the source, 4 and 5 shift it, and 6
                    // to 9 bound it. The bounds are applied after the tap offset, so taps near the
                    // edge repeat the border and do not pick up texels beyond it.
                    const float u = std::clamp(c.values[4] + u0 * c.values[2] + du, c.values[6], c.values[8]);
                    const float w = std::clamp(c.values[5] + v0 * c.values[3] + dv, c.values[7], c.values[9]);
                    // These bits ask for linear filtering, clamped in both directions. Without the
                    // point bit, a tap between two texels mixes them, which the fractional offsets
                    // depend on.
                    return sample(source, u, w, 2 | 4 | 8);
                };
                Rgba out;
                auto add = [&](const Rgba& s, float weight) {
                    out.r += s.r * weight, out.g += s.g * weight, out.b += s.b * weight,
                        out.a += s.a * weight;
                };
                // Mode 1 averages four taps placed diagonally around the position. The weights sum
                // to 1, so a flat area keeps its value.
                if (pass.mode == 1) {
                    add(at(-stepU, -stepV), 0.25f);
                    add(at(stepU, -stepV), 0.25f);
                    add(at(-stepU, stepV), 0.25f);
                    add(at(stepU, stepV), 0.25f);
                } else {
                    // Other modes take five taps on a line: the centre and two mirrored pairs. The
                    // two step values set the line's direction and scale, so one pass blurs along
                    // one line.
                    add(at(0, 0), kBlurCentreWeight);
                    for (int k = 0; k < 2; ++k) {
                        add(at(stepU * kBlurOffsets[k], stepV * kBlurOffsets[k]), kBlurWeights[k]);
                        add(at(-stepU * kBlurOffsets[k], -stepV * kBlurOffsets[k]), kBlurWeights[k]);
                    }
                }
                to.set(x, y, out);
            }
    }
}

// ---- Batches ----

namespace {

// The pixels whose centres a triangle covers (top-left rule), with the barycentric weights of its
// three vertices in the order given, inside the rectangle [left, right) x [top, bottom).
template <typename Fn>
void rasterTriangle(const float (&px)[3], const float (&py)[3], int32_t left, int32_t top, int32_t right,
                    int32_t bottom, Fn&& visit) {
    // Twice the signed area of a, b, c. It is positive when they run clockwise on screen, as y
    // points down: (0,0), (1,0), (0,1) gives 1.
    auto orient = [](float ax, float ay, float bx, float by, float cx, float cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    int order[3] = {0, 1, 2};
    float area = orient(px[0], py[0], px[1], py[1], px[2], py[2]);
    // A triangle without area covers nothing and would cause a division by zero in the weights.
    // NaN or infinite corners are caught here too, before they reach the integer casts.
    if (area == 0.0f || !std::isfinite(area)) return;
    // Swapping two vertices makes the winding positive, so one inside test serves both directions.
    // The order array remembers the swap for the weights handed out below.
    if (area < 0) {
        std::swap(order[1], order[2]);
        area = -area;
    }
    float x[3], y[3];
    for (int k = 0; k < 3; ++k)
        x[k] = px[order[k]], y[k] = py[order[k]];
    bool topLeft[3];
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3; // edge opposite vertex k
        const float dx = x[b] - x[a], dy = y[b] - y[a];
        // With positive winding a top edge runs to the right and a left edge runs upwards. Two
        // triangles sharing an edge walk it in opposite directions, so a pixel centre exactly on
        // it belongs to one of them and is not blended twice.
        topLeft[k] = (dy == 0.0f && dx > 0.0f) || dy < 0.0f;
    }
    // Limits the search to the triangle's bounding box within the given rectangle. The box is
    // rounded outwards and may be a little too large, which costs time but not correctness, as
    // each centre is tested.
    const int32_t x0 = std::max(left, int32_t(std::floor(std::min({x[0], x[1], x[2]}))));
    const int32_t x1 = std::min(right, int32_t(std::ceil(std::max({x[0], x[1], x[2]}))) + 1);
    const int32_t y0 = std::max(top, int32_t(std::floor(std::min({y[0], y[1], y[2]}))));
    const int32_t y1 = std::min(bottom, int32_t(std::ceil(std::max({y[0], y[1], y[2]}))) + 1);
    for (int32_t row = y0; row < y1; ++row)
        for (int32_t col = x0; col < x1; ++col) {
            const float cx = float(col) + 0.5f, cy = float(row) + 0.5f;
            float w[3];
            bool inside = true;
            // The loop stops at the first edge the centre lies outside of. The later entries of w
            // are then unset, so they may be read after the inside check alone.
            for (int k = 0; k < 3 && inside; ++k) {
                const int a = (k + 1) % 3, b = (k + 2) % 3;
                w[k] = orient(x[a], y[a], x[b], y[b], cx, cy);
                inside = w[k] > 0.0f || (w[k] == 0.0f && topLeft[k]);
            }
            if (!inside) continue;
            float weights[3];
            // Dividing by the area makes the weights sum to 1. They are stored through order, so
            // after a swap the value of sorted vertex 1 goes to the caller's vertex 2, where its
            // colour and texture coordinates are.
            for (int k = 0; k < 3; ++k)
                weights[order[k]] = w[k] / area;
            visit(col, row, weights);
        }
}

// Left and top belong to the box, right and bottom do not, so equal edges already mean empty.
struct ScissorBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

// The batch's scissor, rounded half away from zero, moved by the pass origin and clamped to the target.
ScissorBox scissorOf(const pmw::DrawBatch& batch, float originX, float originY, const FloatImage& dst) {
    const float sx = batch.scissor[0] - originX, sy = batch.scissor[1] - originY;
    ScissorBox box;
    box.left = std::max(int32_t(roundHalfAway(sx)), 0);
    box.top = std::max(int32_t(roundHalfAway(sy)), 0);
    // The far edge is rounded from the sum, not from a rounded width. A scissor at 10.5 with width
    // 20 covers 11 to 31, and a neighbour starting at 30.5 begins at 31, without gap or overlap.
    // An edge left of the start is raised to it, giving an empty box.
    box.right =
        std::min(std::max(int32_t(roundHalfAway(sx + batch.scissor[2])), box.left), int32_t(dst.width));
    box.bottom =
        std::min(std::max(int32_t(roundHalfAway(sy + batch.scissor[3])), box.top), int32_t(dst.height));
    return box;
}

} // namespace

// Copies the arrays, so the caller may free its own after the call. The result is a raw pointer
// that releaseRetainedGeometry deletes.
void* ReferenceRenderer::retainedObject(const pmw::RetainedGeometryDesc* desc) {
    if (!desc || !desc->positions || !desc->colors || !desc->indices) return nullptr;
    auto* geometry = new Retained();
    geometry->positions.assign(desc->positions, desc->positions + size_t(desc->vertexCount) * 2);
    geometry->colors.assign(desc->colors, desc->colors + desc->vertexCount);
    geometry->indices.assign(desc->indices, desc->indices + desc->indexCount);
    return geometry;
}

uintptr_t ReferenceRenderer::createRetainedGeometry(const pmw::RetainedGeometryDesc* desc) {
    // With keeping turned off the handle is zero, which releaseRetainedGeometry and drawBatch both
    // pass over.
    if (!keepsRetainedGeometry_) return 0;
    return reinterpret_cast<uintptr_t>(retainedObject(desc));
}

void ReferenceRenderer::releaseRetainedGeometry(uintptr_t handle) {
    if (!handle) return;
    delete reinterpret_cast<Retained*>(handle);
}

// Marks the pixels covered by the batch's mask group in the stencil with a reference of its own;
// drawBatch then compares against pass.maskReference. The pass must have a stencil.
void ReferenceRenderer::writeMaskGroup(const pmw::Context& context, const pmw::DrawBatch& batch, Pass& pass) {
    using namespace pmw;
    // Neighbouring batches under the same group share the marks already written, so neither a new
    // reference nor a second rasterisation is spent on them.
    if (pass.maskFirst == batch.firstMaskBatch && pass.maskCount == batch.maskBatchCount) return;
    pass.maskFirst = batch.firstMaskBatch;
    pass.maskCount = batch.maskBatchCount;
    StencilPlane& stencil = *pass.stencil;
    // References run 1..254, so neither clear value (255 in viewports, 0 in layers) is ever one; when
    // they run out the plane is cleared, so no pixel keeps the value of an older group.
    if (stencil.lastReference >= 254) stencil.clear(stencil.values.size(), stencil.clearValue);
    // A new number per group makes older marks stop matching without clearing the plane between
    // groups.
    pass.maskReference = ++stencil.lastReference;
    const FloatImage& dst = *pass.target;
    const FrameGeometry& frame = context.frame;
    // The sum is taken in 64 bits so it cannot wrap, then cut to the entries that exist. The first
    // index is not negative here, since drawBatch checks it before calling.
    const uint64_t end = std::min<uint64_t>(uint64_t(uint32_t(batch.firstMaskBatch)) + batch.maskBatchCount,
                                            frame.maskBatchCount);
    for (uint64_t m = uint32_t(batch.firstMaskBatch); m < end; ++m) {
        const DrawBatch& entry = frame.maskBatches[m];
        const ScissorBox box = scissorOf(entry, pass.originX, pass.originY, dst);
        if (box.empty() || entry.block >= frame.blockCount) continue;
        const VertexBlock& block = frame.blocks[entry.block];
        const uint16_t* indices = frame.indices.data() + entry.firstIndex;
        for (uint32_t t = 0; t + 2 < entry.indexCount; t += 3) {
            float px[3], py[3];
            bool valid = true;
            for (int k = 0; k < 3; ++k) {
                // Indices count from the entry's first vertex, and the sum is tested before the
                // positions are read. A bad index ends this entry: marks already made stay, and
                // the next entry goes on.
                const uint32_t v = entry.firstVertex + indices[t + k];
                valid = valid && v < block.count;
                if (!valid) break;
                px[k] = block.positions[2 * v] - pass.originX;
                py[k] = block.positions[2 * v + 1] - pass.originY;
            }
            if (!valid) break;
            rasterTriangle(px, py, box.left, box.top, box.right, box.bottom,
                           [&](int32_t x, int32_t y, const float*) {
                               // Triangles of a group may overlap freely, because writing the same
                               // reference twice changes nothing. The group's mask is thus the
                               // union of its triangles.
                               stencil.values[size_t(y) * dst.width + x] = pass.maskReference;
                           });
        }
    }
}

// Draws one batch in software: looks up what its kind needs, writes its mask group if necessary,
// then rasterises its triangles and shades, clips and blends the covered pixels. A missing
// resource or an empty scissor drops the batch before a pixel changes.
void ReferenceRenderer::drawBatch(const pmw::Context& context, const pmw::DrawBatch& batch, Pass& pass) {
    using namespace pmw;
    if (batch.kind == kBatchCustom || batch.kind == kBatchMask || batch.kind > 7 || batch.indexCount == 0)
        return;
    // Retained batches carry their geometry in a separate handle, so an unset resource is no
    // reason to drop them.
    if (batch.kind != kBatchRetained && batch.resource == 0xFFFF) return;
    FloatImage& dst = *pass.target;
    const ScissorBox box = scissorOf(batch, pass.originX, pass.originY, dst);
    if (box.empty()) return;

    Context& ctx = const_cast<Context&>(context);
    const Texture* texture = nullptr;
    uint32_t key = 0;
    const PaintRecord* paint = nullptr;
    const ImagePatternRecord* pattern = nullptr;
    const Retained* retained = nullptr;
    if (batch.kind == kBatchTextured || batch.kind == kBatchDashed) {
        const ContextTexture* t = ctx.texture(batch.resource);
        if (!t || !t->object) return;
        texture = static_cast<const Texture*>(t->object);
        key = samplerKey(t->flags, batch.samplerFlags);
    } else if (batch.kind == kBatchPaint || batch.kind == kBatchBoxShadow) {
        if (batch.resource >= ctx.paintCount) return;
        paint = &ctx.paints[batch.resource];
    } else if (batch.kind == kBatchImagePattern) {
        if (batch.resource >= ctx.patternCount) return;
        pattern = &ctx.patterns[batch.resource];
        // The low 16 bits of the pattern's texture field are the context texture's id.
        const ContextTexture* t = ctx.texture(uint16_t(pattern->texture & 0xFFFF));
        if (!t || !t->object) return;
        texture = static_cast<const Texture*>(t->object);
        key = samplerKey(t->flags, batch.samplerFlags);
    } else if (batch.kind == kBatchRetained) {
        retained = reinterpret_cast<const Retained*>(batch.retained);
        // The whole index range is checked once in 64 bits, so the loop can read the indices
        // directly. The vertices they name are still checked one by one.
        if (!retained || uint64_t(batch.firstIndex) + batch.indexCount > retained->indices.size()) return;
    }
    // The number counts from 1 so that 0 can mean no clip: 1 selects clips[0]. A number past the
    // end is treated as no clip.
    const RoundedClipRecord* clip = batch.roundedClip && batch.roundedClip <= context.frame.clips.size()
                                        ? &context.frame.clips[batch.roundedClip - 1]
                                        : nullptr;
    // A batch drawn under a mask reaches only the pixels whose stencil holds its group's reference (the
    // mask geometry covers them), or, inverted, only the others. Targets without a stencil draw unmasked.
    const bool masked = batch.firstMaskBatch >= 0 && pass.stencil && !pass.stencil->values.empty();
    // The marks must be in the stencil before the first triangle, because the visitor below reads
    // them per pixel.
    if (masked) writeMaskGroup(context, batch, pass);
    const bool maskInside = batch.maskMode == 0;
    const VertexBlock& block = context.frame.blocks[batch.block];
    // The phase arrives as a fraction of the period: a period of 8 and a fraction of 0.25 give a
    // phase of 2, in the same unit as the distance along the line.
    const float period = batch.extra[0], onFraction = batch.extra[1], phase = batch.extra[2] * batch.extra[0];

    for (uint32_t t = 0; t + 2 < batch.indexCount; t += 3) {
        uint32_t v[3];
        float px[3], py[3];
        Rgba colors[3];
        for (int k = 0; k < 3; ++k) {
            if (retained) {
                v[k] = retained->indices[batch.firstIndex + t + k];
                // A bad vertex ends the batch here, and the triangles drawn before it remain.
                if (v[k] >= retained->colors.size()) return;
                const float x = retained->positions[2 * v[k]], y = retained->positions[2 * v[k] + 1];
                const float* m = batch.matrix;
                // The matrix holds two columns and then the translation: with 1, 0, 0, 1, 10, 5
                // the point (2, 3) goes to (12, 8). The pass origin is taken off afterwards, in
                // target space.
                px[k] = m[0] * x + m[2] * y + m[4] - pass.originX;
                py[k] = m[1] * x + m[3] * y + m[5] - pass.originY;
                colors[k] = unpack(retained->colors[v[k]]);
                // The batch alpha scales the alpha channel alone; the colour channels are left as
                // they are.
                colors[k].a *= batch.alpha;
                continue;
            }
            v[k] = batch.firstVertex + context.frame.indices[batch.firstIndex + t + k];
            if (v[k] >= block.count) return;
            px[k] = block.positions[2 * v[k]] - pass.originX;
            py[k] = block.positions[2 * v[k] + 1] - pass.originY;
            colors[k] = unpack(block.colors[v[k]]);
        }
        rasterTriangle(
            px, py, box.left, box.top, box.right, box.bottom, [&](int32_t x, int32_t y, const float* l) {
                // A pixel is dropped when its match with the reference differs from what the mode
                // wants: a matching pixel stays in mode 0 and is dropped in the inverted modes.
                if (masked &&
                    (pass.stencil->values[size_t(y) * dst.width + x] == pass.maskReference) != maskInside)
                    return;
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                auto lerp = [&](float a, float b, float c) { return a * l[0] + b * l[1] + c * l[2]; };
                const Rgba vc{
                    lerp(colors[0].r, colors[1].r, colors[2].r), lerp(colors[0].g, colors[1].g, colors[2].g),
                    lerp(colors[0].b, colors[1].b, colors[2].b), lerp(colors[0].a, colors[1].a, colors[2].a)};
                // Paint coordinates come from the position plus half a pixel, as the shaders take them.
                const float ppx = cx + pass.originX + 0.5f, ppy = cy + pass.originY + 0.5f;
                Rgba out;
                switch (batch.kind) {
                case kBatchTextured:
                case kBatchDashed: {
                    const float u = lerp(block.uvs[2 * v[0]], block.uvs[2 * v[1]], block.uvs[2 * v[2]]);
                    const float tv =
                        lerp(block.uvs[2 * v[0] + 1], block.uvs[2 * v[1] + 1], block.uvs[2 * v[2] + 1]);
                    const Rgba s = sample(*texture, u, tv, key);
                    // A format 0 texture supplies coverage alone, so the colour comes from the
                    // vertices. Otherwise the texel is tinted channel by channel.
                    if (texture->format == 0)
                        out = {vc.r, vc.g, vc.b, s.a * vc.a};
                    else
                        out = {s.r * vc.r, s.g * vc.g, s.b * vc.b, s.a * vc.a};
                    if (batch.kind == kBatchDashed) {
                        const float dist = block.hasExtra
                                               ? lerp(block.extra[v[0]], block.extra[v[1]], block.extra[v[2]])
                                               : 0.0f;
                        const float coverage = dashCoverage(dist, period, onFraction, phase);
                        // A gap in the dashes leaves the pixel alone. Blending a zero alpha
                        // instead could still change the target under some blend factors.
                        if (coverage <= 0.0f) return;
                        out = {vc.r, vc.g, vc.b, coverage * vc.a};
                    }
                    break;
                }
                case kBatchPaint: {
                    float qx, qy;
                    paintSpacePoint(paint->inverse, ppx, ppy, qx, qy);
                    const float d =
                        roundedBoxDistance(qx, qy, paint->extent[0], paint->extent[1], paint->radius);
                    // The lower bound keeps the division finite for a hard edge. The mix then runs
                    // across the feather, centred on the box's border: with a feather of 10,
                    // distances of -5, 0 and 5 give 0, 0.5 and 1.
                    const float f = std::max(paint->feather, 1e-6f);
                    const float tt = saturate((d + f * 0.5f) / f);
                    const float* in = paint->inner;
                    const float* ou = paint->outer;
                    out = {in[0] + (ou[0] - in[0]) * tt, in[1] + (ou[1] - in[1]) * tt,
                           in[2] + (ou[2] - in[2]) * tt, (in[3] + (ou[3] - in[3]) * tt) * vc.a};
                    break;
                }
                case kBatchImagePattern: {
                    float qx, qy;
                    paintSpacePoint(pattern->inverse, ppx, ppy, qx, qy);
                    // The inverse transform leads straight to texture coordinates, so the point is
                    // sampled without further scaling.
                    const Rgba s = sample(*texture, qx, qy, key);
                    out = {s.r * vc.r, s.g * vc.g, s.b * vc.b, s.a * vc.a};
                    break;
                }
                case kBatchRetained:
                    out = vc;
                    break;
                default: { // box shadow
                    float qx, qy;
                    paintSpacePoint(paint->inverse, ppx, ppy, qx, qy);
                    const float d =
                        roundedBoxDistance(qx, qy, paint->extent[0], paint->extent[1], paint->radius);
                    const float shadow = shadowDensity(d, paint->feather);
                    float value = shadow;
                    if (paint->outer[0] > 0.5f) {
                        // Without a hole size, the shadow's own box limits the inverted shadow.
                        // Otherwise the hole has its own extent and radius, and is shifted by the
                        // batch's extra values.
                        const bool hole = paint->outer[1] > 0.0f && paint->outer[2] > 0.0f;
                        const float dh =
                            hole ? roundedBoxDistance(qx - batch.extra[0], qy - batch.extra[1],
                                                      paint->outer[1], paint->outer[2], paint->outer[3])
                                 : d;
                        // The inverted density is strongest where the shadow is weakest, and the
                        // first factor cuts it off outside the hole. That cut fades as dh goes
                        // from -0.5 to 0.5, one unit across the edge.
                        value = (1.0f - smoothstepUnit(saturate(dh + 0.5f))) * (1.0f - shadow);
                    }
                    out = {paint->inner[0], paint->inner[1], paint->inner[2], value * paint->inner[3] * vc.a};
                    break;
                }
                }
                // The clip is measured at the pixel's centre with the origin added back, without
                // the extra half pixel of the paint coordinates. It scales alpha alone, so its
                // effect on the target depends on the blend factors.
                if (clip) out.a *= clipCoverage(cx + pass.originX, cy + pass.originY, &clip->cx, clip->radii);
                const Rgba d = dst.at(uint32_t(x), uint32_t(y));
                // The first two factors weigh source and destination colour, the last two their
                // alpha. The destination was read before the write, so triangles in a batch blend
                // over one another in index order.
                const uint32_t* f = batch.blend;
                Rgba r;
                r.r = out.r * blendFactor(f[0], out, d, out.r, d.r, false) +
                      d.r * blendFactor(f[1], out, d, out.r, d.r, false);
                r.g = out.g * blendFactor(f[0], out, d, out.g, d.g, false) +
                      d.g * blendFactor(f[1], out, d, out.g, d.g, false);
                r.b = out.b * blendFactor(f[0], out, d, out.b, d.b, false) +
                      d.b * blendFactor(f[1], out, d, out.b, d.b, false);
                r.a = out.a * blendFactor(f[2], out, d, out.a, d.a, true) +
                      d.a * blendFactor(f[3], out, d, out.a, d.a, true);
                // Clamping after each blend keeps the sum within 0 … 1 for the next one: adding
                // 0.7 to 0.6 stores 1 and not 1.3.
                dst.set(uint32_t(x), uint32_t(y),
                        {saturate(r.r), saturate(r.g), saturate(r.b), saturate(r.a)});
            });
    }
}

} // namespace qz::reference
