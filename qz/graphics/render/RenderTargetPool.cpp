// Surface reuse, eviction and the byte budget of the render-target pool.
#include "qz/graphics/render/RenderTargetPool.h"

#include <algorithm>

namespace qz {
namespace {

// Hands out offscreen surfaces from a fixed table of entries, so that one drawn in an earlier
// frame can serve again. A layer request first looks for content kept under its key, then falls
// back to the general search: a fitting idle surface, a free slot, the least recently used slot.
// Entries taken in the current frame are closed to both searches until collectUnused advances the
// frame counter; only scratch requests share one within a frame. The operations must be set first,
// and a layer's key is recorded through setContent after drawing.
constexpr uint32_t kSurfaceGrain = 64;
constexpr int32_t kLayerTextureFlags = 0x56; // linear without mip blending, clamped in U and V
constexpr uint32_t kKeepForKey = 0x2;
constexpr uint32_t kKeepMask = 0x3;
constexpr uint32_t kStencilFlag = 0x4;

// 65536 does not fit 16 bits, hence the cap: 65 becomes 128, 65472 stays, 65473 becomes 65535.
uint16_t roundUp(uint32_t size) {
    const uint32_t rounded = (size + kSurfaceGrain - 1) / kSurfaceGrain * kSurfaceGrain;
    return rounded > 65472 ? 65535 : uint16_t(rounded);
}

} // namespace

// Built at the first call. Its destruction frees no surfaces, so releaseAll has to run while the
// renderer operations still work.
RenderTargetPool& RenderTargetPool::instance() {
    static RenderTargetPool pool;
    return pool;
}

bool RenderTargetPool::acquireLayer(void* user, uint16_t width, uint16_t height, uint32_t layerFlags,
                                    uint64_t key, uint16_t* entry, uint16_t* texture, bool* reused) {
    RenderTargetPool& pool = *static_cast<RenderTargetPool*>(user);
    const uint8_t stencil = (layerFlags & kStencilFlag) ? 1 : 0;
    *reused = false;
    if ((layerFlags & kKeepMask) == kKeepForKey && key) {
        for (uint32_t i = 0; i < kEntryCount; ++i) {
            Entry& e = pool.entries_[i];
            // The content size must match exactly, unlike in acquire, because the caller gets the
            // pixels as they were drawn.
            if (!pool.isLive(i) || e.key != key || e.contentWidth != width || e.contentHeight != height ||
                e.stencil != stencil || e.acquired == pool.frame_)
                continue;
            e.lastUsed = e.acquired = pool.frame_;
            *entry = uint16_t(i);
            *texture = e.texture;
            *reused = true;
            return true;
        }
    }
    const uint16_t index = pool.acquire(width, height, stencil != 0);
    if (index == kNone) {
        ++pool.failures_;
        return false;
    }
    Entry& e = pool.entries_[index];
    // The key stays 0 until setContent, so a layer that was never drawn is not mistaken for kept
    // content.
    e.key = 0;
    e.contentWidth = width;
    e.contentHeight = height;
    *entry = index;
    *texture = e.texture;
    return true;
}

uint16_t RenderTargetPool::acquire(uint16_t width, uint16_t height, bool stencil) {
    if (width == 0 || height == 0) return kNone;
    // Bounds the waste: width 100 accepts surfaces 100 to 200 wide. Width 20 accepts up to 64, not
    // 40, or the surface createSurface rounds up for it could not be found again.
    const uint32_t maxW = std::max<uint32_t>(roundUp(width), 2u * width);
    const uint32_t maxH = std::max<uint32_t>(roundUp(height), 2u * height);
    uint32_t best = kNone;
    uint64_t bestArea = UINT64_MAX;
    bool bestRecentKept = true;
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        const Entry& e = entries_[i];
        if (!isLive(i) || e.stencil != (stencil ? 1 : 0) || e.acquired == frame_ || e.width < width ||
            e.height < height || e.width > maxW || e.height > maxH)
            continue;
        // A kept surface drawn last frame is likely wanted again: take it only when nothing else fits.
        const bool recentKept = e.key != 0 && e.lastUsed + 1 == frame_;
        const uint64_t area = uint64_t(e.width) * e.height;
        // A surface not kept from last frame beats one that is, whatever their areas; between
        // equals the smaller area wins.
        if (best == kNone || (bestRecentKept && !recentKept) ||
            (recentKept == bestRecentKept && area < bestArea)) {
            best = i;
            bestArea = area;
            bestRecentKept = recentKept;
        }
    }
    if (best == kNone) {
        for (uint32_t i = 0; i < kEntryCount && best == kNone; ++i)
            if (!isLive(i)) best = i;
        if (best == kNone) {
            // With every slot live the least recently used one gives way. If all were acquired
            // this frame the request fails, as their content may still be needed.
            for (uint32_t i = 0; i < kEntryCount; ++i)
                if (entries_[i].acquired != frame_ &&
                    (best == kNone || entries_[i].lastUsed < entries_[best].lastUsed))
                    best = i;
            if (best == kNone) return kNone;
            destroy(best);
        }
        if (!createSurface(best, width, height, stencil)) return kNone;
    }
    Entry& e = entries_[best];
    e.lastUsed = e.acquired = frame_;
    e.key = 0;
    return uint16_t(best);
}

bool RenderTargetPool::createSurface(uint32_t i, uint16_t width, uint16_t height, bool stencil) {
    const uint16_t w = roundUp(width), h = roundUp(height);
    const uint32_t bytes = surfaceBytes(w, h, stencil);
    // Over budget, every surface not acquired this frame goes, kept ones included. The sum is
    // 64-bit so that it cannot wrap. Example: 100 x 50 with stencil becomes 128 x 64 at 5 bytes,
    // 40960 in all.
    if (uint64_t(bytes_) + bytes > budget_)
        for (uint32_t j = 0; j < kEntryCount; ++j)
            if (isLive(j) && entries_[j].acquired != frame_) destroy(j);
    if (uint64_t(bytes_) + bytes > budget_ || !ops_.create) return false;
    RenderTargetDesc desc;
    desc.width = w;
    desc.height = h;
    desc.kind = 1;
    desc.wantStencil = stencil;
    desc.textureFlags = kLayerTextureFlags;
    const uint16_t target = ops_.create(ops_.user, &desc);
    if (target == kNone || target == 0) return false;
    Entry& e = entries_[i];
    e = Entry();
    e.target = target;
    e.texture = ops_.texture ? ops_.texture(ops_.user, target) : kNone;
    e.width = w;
    e.height = h;
    e.stencil = stencil ? 1 : 0;
    bytes_ += bytes;
    return true;
}

void RenderTargetPool::destroy(uint32_t i) {
    Entry& e = entries_[i];
    if (e.target == kNone) return;
    if (ops_.destroy) ops_.destroy(ops_.user, e.target);
    bytes_ -= std::min(bytes_, surfaceBytes(e.width, e.height, e.stencil != 0));
    // Otherwise a new surface placed in this slot could pass for the frame's scratch surface.
    if (scratchEntry_ == i) scratchEntry_ = kNone;
    e = Entry();
}

uint16_t RenderTargetPool::acquireScratch(uint16_t width, uint16_t height) {
    // Requests in one frame share the surface, so each may overwrite the previous one's pixels. A
    // larger request moves the scratch role to another entry.
    if (scratchEntry_ != kNone && scratchFrame_ == frame_ && isLive(scratchEntry_) &&
        entries_[scratchEntry_].width >= width && entries_[scratchEntry_].height >= height)
        return scratchEntry_;
    const uint16_t index = acquire(width, height, false);
    if (index == kNone) return kNone;
    Entry& e = entries_[index];
    e.key = 0;
    e.contentWidth = width;
    e.contentHeight = height;
    scratchEntry_ = index;
    scratchFrame_ = frame_;
    return index;
}

void RenderTargetPool::setContent(uint16_t entry, uint64_t key, uint16_t width, uint16_t height) {
    if (entry >= kEntryCount || !isLive(entry)) return;
    Entry& e = entries_[entry];
    e.key = key;
    e.contentWidth = width;
    e.contentHeight = height;
}

SurfaceSize RenderTargetPool::surfaceSize(uint16_t entry) const {
    if (entry >= kEntryCount) return {0, 0};
    return {entries_[entry].width, entries_[entry].height};
}

uint16_t RenderTargetPool::targetHandle(uint16_t entry) const {
    return entry < kEntryCount ? entries_[entry].target : kNone;
}

void RenderTargetPool::collectUnused() {
    ++frame_;
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        if (!isLive(i)) continue;
        const uint32_t age = frame_ - entries_[i].lastUsed;
        // A plain surface last used in frame 10 survives frame 12 and goes in frame 13; a kept one
        // goes in frame 131.
        if (age > (entries_[i].key ? kKeptAge : kPlainAge)) destroy(i);
    }
}

void RenderTargetPool::releaseAll() {
    for (uint32_t i = 0; i < kEntryCount; ++i)
        destroy(i);
    bytes_ = 0;
}

} // namespace qz
