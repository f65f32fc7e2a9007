// The context's texture table, its renderer callbacks, the atlas texture slots and the frame
// bookkeeping (atlas upload, statistics).
#include "qz/graphics/render/Context.h"

#include "qz/graphics/render/Executor.h"
#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace pmw {
namespace {

// Keeps the texture records behind 16-bit handles, up to four atlas texture slots, and the order
// of work at the start and end of a frame. Each renderer operation goes through the callback
// table, and a missing callback skips its step. beginFrame prepares the atlas slots and resets the
// state; flushBatches and endFrame upload changed atlas pixels and then render the recorded
// batches. resetCounters closes the statistics of the frame, so it belongs after endFrame.
constexpr uint32_t kRecordAlignment = 16;
constexpr uint32_t kMinTextureGrowth = 4;

} // namespace

uint32_t textureBytesPerPixel(uint32_t format) {
    switch (format) {
    case 0:
        return 1;
    case 1:
        return 4;
    // Covers every code other than 0 and 1, unknown ones too.
    default:
        return 2;
    }
}

// Grows by at least four records: with 4 records, a need of 5 gives 8. The array may move, so a
// ContextTexture pointer must not be kept across the creation of another texture.
bool Context::growTextureRecords(uint32_t needed) {
    if (needed <= textureRecordCount) return true;
    const uint32_t count = std::max(needed, textureRecordCount + kMinTextureGrowth);
    void* grown =
        allocator->realloc(textures, size_t(count) * sizeof(ContextTexture), kRecordAlignment, nullptr, 0);
    if (!grown) return false;
    textures = static_cast<ContextTexture*>(grown);
    // The added memory is raw, so the new records are constructed in place; the older ones keep
    // their contents.
    for (uint32_t i = textureRecordCount; i < count; ++i)
        new (&textures[i]) ContextTexture();
    textureRecordCount = count;
    return true;
}

uint16_t Context::newTextureRecord() {
    const uint16_t handle = textureHandles.allocate();
    if (handle == kNoHandle) return kNoHandle;
    if (!growTextureRecords(uint32_t(handle) + 1)) {
        // Without a record behind it the handle must not stay live, since lookups index `textures`
        // by any live handle.
        textureHandles.release(handle);
        return kNoHandle;
    }
    textures[handle] = ContextTexture();
    return handle;
}

uint16_t Context::createTexture(uint16_t width, uint16_t height, uint32_t flags, uint32_t format,
                                const void* pixels) {
    const uint16_t handle = newTextureRecord();
    if (handle == kNoHandle) return kNoHandle;
    ContextTexture& texture = textures[handle];
    texture.width = width;
    texture.height = height;
    texture.flags = flags;
    texture.format = format;
    texture.owned = 1;
    // The record is filled first because the callback reads it. Without a callback, or when it
    // answers null, the handle is still live and its object stays null.
    if (callbacks.createTexture) texture.object = callbacks.createTexture(callbacks.user, &texture, pixels);
    return handle;
}

uint16_t Context::wrapTexture(uint32_t flags, uint32_t format, void* object) {
    const uint16_t handle = newTextureRecord();
    if (handle == kNoHandle) return kNoHandle;
    ContextTexture& texture = textures[handle];
    texture.width = 0xFFFF;
    texture.height = 0xFFFF;
    texture.flags = flags;
    texture.format = format;
    // `owned` stays 0 from the fresh record, so releasing the handle later leaves the object
    // alone.
    texture.object = object;
    return handle;
}

void Context::deleteTextureObject(ContextTexture& texture) {
    if (texture.owned && texture.object && callbacks.deleteTexture)
        callbacks.deleteTexture(callbacks.user, texture.object);
    texture = ContextTexture();
}

void Context::releaseTexture(uint16_t handle) {
    if (!textureHandles.isLive(handle)) return;
    // The object goes while the handle is still live; the record is then blank for the next user
    // of the handle.
    deleteTextureObject(textures[handle]);
    textureHandles.release(handle);
}

ContextTexture* Context::texture(uint16_t handle) {
    return textureHandles.isLive(handle) ? &textures[handle] : nullptr;
}

TextureSize Context::textureSize(uint16_t handle) const {
    if (handle == kNoHandle) return {0xFFFF, 0xFFFF};
    if (!textureHandles.isLive(handle)) return {0, 0};
    return {textures[handle].width, textures[handle].height};
}

bool Context::updateTexture(uint16_t handle, int32_t x, int32_t y, int32_t w, int32_t h, const void* pixels) {
    ContextTexture* target = texture(handle);
    if (!target || !callbacks.updateTexture || !pixels) return false;
    // A region outside the texture would make the renderer read or write past its memory.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > target->width ||
        int64_t(y) + h > target->height)
        return false;
    // Rows are a full texture width apart even for a narrow region: format 1 at 256 wide gives
    // 1024 bytes.
    const int32_t pitch = int32_t(textureBytesPerPixel(target->format)) * target->width;
    return callbacks.updateTexture(callbacks.user, target, x, y, w, h, pitch, pixels);
}

// ---- Renderer connection and atlas slots ----

uint16_t Context::createAtlasTexture() {
    return createTexture(uint16_t(atlas->width()), uint16_t(atlas->height()), config.atlasTextureFlags,
                         atlas->bytesPerPixel() == 4 ? 1 : 0, nullptr);
}

void Context::releaseAtlasSlot(uint32_t slot) {
    releaseTexture(atlasSlots[slot]);
    atlasSlots[slot] = kNoHandle;
}

void Context::updateWhiteTexel() {
    const ContextTexture* slotTexture = texture(atlasSlots[atlasSlot]);
    const float width = slotTexture && slotTexture->width ? slotTexture->width : float(atlas->width());
    const float height = slotTexture && slotTexture->height ? slotTexture->height : float(atlas->height());
    // Half a texel in from the corner, the centre of texel (0, 0): a width of 256 gives
    // 0.001953125. The slot texture's size counts rather than the atlas's, as the two can differ.
    whiteTexelU = 0.5f / width;
    whiteTexelV = 0.5f / height;
}

void Context::setRendererCallbacks(const RendererCallbacks& table) {
    // The old atlas textures are deleted while the old table is still in place, by the renderer
    // that made them.
    for (uint32_t slot = 0; slot < 4; ++slot)
        releaseAtlasSlot(slot);
    callbacks = table;
    if (callbacks.maxTextureSize) {
        const int32_t side = callbacks.maxTextureSize(callbacks.user, &callbacks);
        // The limit is set before createAtlasTexture reads the atlas size.
        if (side > 0) atlas->setMaxSize(uint32_t(side));
    }
    atlasSlot = 0;
    atlasResets = 0;
    // The new texture holds nothing yet: everything the atlas has goes up with the next upload.
    atlas->markAllDirty();
    atlasSlots[0] = createAtlasTexture();
    updateWhiteTexel();
}

void Context::releaseAllTextures() {
    for (uint32_t slot = 0; slot < 4; ++slot)
        releaseAtlasSlot(slot);
    // Goes from the last position down because releaseTexture drops handles from the table during
    // the walk. Wrapped textures keep their records.
    for (int32_t position = int32_t(textureHandles.count()) - 1; position >= 0; --position) {
        const uint16_t handle = textureHandles.handleAt(uint16_t(position));
        if (textures[handle].owned) releaseTexture(handle);
    }
    releaseRetainedGeometry(true);
    if (callbacks.release) callbacks.release(callbacks.user, this);
    // Comes last, since the steps above still call through the table.
    callbacks = RendererCallbacks();
}

// Moves the current atlas texture to slot 0, releases those smaller than the atlas in either
// direction and closes the gaps. If the atlas has grown to 512 by 512, a 256 by 256 texture in
// slot 0 is released and a 512 by 512 one in slot 1 takes its place.
void Context::prepareAtlasTextures() {
    if (atlasSlot != 0) {
        std::swap(atlasSlots[0], atlasSlots[atlasSlot]);
        atlasSlot = 0;
    }
    uint16_t kept[4];
    uint32_t keptCount = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const ContextTexture* slotTexture = texture(atlasSlots[slot]);
        if (!slotTexture) continue;
        if (slotTexture->width < atlas->width() || slotTexture->height < atlas->height()) {
            releaseTexture(atlasSlots[slot]);
            continue;
        }
        kept[keptCount++] = atlasSlots[slot];
    }
    for (uint32_t slot = 0; slot < 4; ++slot)
        atlasSlots[slot] = slot < keptCount ? kept[slot] : kNoHandle;
    if (atlasSlots[0] == kNoHandle && callbacks.createTexture) {
        // A new texture is created without pixels, so the whole atlas has to go up with the next
        // upload.
        atlas->markAllDirty();
        atlasSlots[0] = createAtlasTexture();
    }
    updateWhiteTexel();
}

void Context::uploadAtlas() {
    if (!atlas->isDirty()) return;
    int32_t rect[4];
    // Copied before clearDirty. The values are left, top, right and bottom, with the last two
    // exclusive.
    std::memcpy(rect, atlas->dirty(), sizeof(rect));
    // Cleared even when nothing can be uploaded below; the places that create an atlas texture
    // mark the whole atlas dirty to make up for it.
    atlas->clearDirty();
    const ContextTexture* target = texture(atlasSlots[atlasSlot]);
    if (!target || !callbacks.updateTexture) return;
    // The pixels are read from the atlas bitmap, so its rows set the pitch; a texture made before the
    // atlas grew takes only the part that fits it.
    rect[2] = std::min<int32_t>(rect[2], target->width);
    rect[3] = std::min<int32_t>(rect[3], target->height);
    if (rect[0] >= rect[2] || rect[1] >= rect[3]) return;
    const uint32_t bytesPerPixel = atlas->bytesPerPixel();
    const int32_t pitch = int32_t(bytesPerPixel * atlas->width());
    // With an atlas 256 wide at 4 bytes per pixel, a rectangle starting at (10, 20) begins at byte
    // 20 * 1024 + 40 = 20520.
    const uint8_t* first =
        atlas->pixels() + size_t(rect[1]) * size_t(pitch) + size_t(rect[0]) * bytesPerPixel;
    callbacks.updateTexture(callbacks.user, target, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1],
                            pitch, first);
}

// ---- Frame ----

void Context::beginFrame(uint16_t width, uint16_t height, float ratio) {
    // Written as a negated comparison so that NaN is caught too; zero, negative and infinite
    // ratios also become 1.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) ratio = 1.0f;
    pixelRatio = ratio;
    // Both shrink as the ratio grows, to stay the same in device pixels: a ratio of 2 gives 0.125
    // here and 0.5 for the fringe.
    tolerance = 0.25f / ratio;
    fringe = 1.0f / ratio;
    viewportWidth = width;
    viewportHeight = height;
    executionDepth = 0;
    prepareAtlasTextures();
    resetFrameGeometry(*this, false);
    frame.cacheRebuilds = 0;
    stateIndex = 0;
    ContextState& current = state();
    current = ContextState();
    current.scissorW = width;
    current.scissorH = height;
    // Replaces the source alpha factor that a default ContextState holds, 6, for the frame's base
    // state.
    current.blend[2] = 1;
    paintCount = 0;
    patternCount = 0;
    batchCount = 0;
}

void Context::renderPendingBatches(bool midFrame) {
    // Comes before batchCount is read, so that batches added by the flush are drawn too. The atlas
    // upload follows even when there are none, and precedes the render callback, whose batches may
    // sample it.
    flushQuads(*this);
    uploadAtlas();
    if (batchCount == 0) return;
    stats.counters[kStatBatches] += batchCount;
    if (callbacks.render) {
        // Done before the callback because the renderer may give buffers back while it runs.
        handOverFrameBuffers();
        callbacks.render(callbacks.user, this);
    }
    resetFrameGeometry(*this, midFrame);
}

void Context::flushBatches() {
    renderPendingBatches(true);
}

void Context::endFrame() {
    renderPendingBatches(false);
}

void Context::resetCounters() {
    atlasResets = 0;
    prepareAtlasTextures();
    atlas->releaseSpare();
    // The copy must precede the zeroing below. Counters not listed there, such as memory totals
    // and cache rebuilds, carry on across frames.
    lastFrame = stats;
    ++framesEnded;
    static constexpr StatCounter perFrame[] = {kStatVertexBytesUploaded,
                                               kStatIndexBytesUploaded,
                                               kStatBatches,
                                               kStatTriangles,
                                               kStatRetainedBytesUploaded,
                                               kStatRetainedDraws,
                                               kStatCacheRebuildsDeferred};
    for (StatCounter counter : perFrame)
        stats.counters[counter] = 0;
}

} // namespace pmw
