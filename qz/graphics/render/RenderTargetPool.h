// qz::RenderTargetPool: the process-wide pool of offscreen surfaces for group layers and blur scratch
// targets. It creates render targets through three renderer operations set once (the renderer
// connects them), keeps surfaces across frames for reuse, keeps a layer's content for its key when
// asked, and stays under a byte budget. Application thread only.
#pragma once

#include "qz/graphics/render/RendererI.h"

#include <cstdint>

namespace qz {

// How the pool reaches the renderer's render targets; `user` comes first in every call.
struct RenderTargetOps {
    void* user = nullptr;
    uint16_t (*create)(void* user, const RenderTargetDesc* desc) = nullptr; // 0xFFFF on failure
    bool (*destroy)(void* user, uint16_t target) = nullptr;
    uint16_t (*texture)(void* user, uint16_t target) = nullptr; // context texture handle of a target
};

struct SurfaceSize {
    uint16_t width;
    uint16_t height;
};

class RenderTargetPool {
public:
    static constexpr uint32_t kEntryCount = 24;
    static constexpr uint32_t kDefaultBudget = 48u << 20;
    static constexpr uint32_t kKeptAge = 120; // frames a kept surface survives unused
    static constexpr uint32_t kPlainAge = 2;  // frames any other surface survives unused
    static constexpr uint16_t kNone = 0xFFFF;

    struct Entry {
        uint16_t target = kNone; // render-target handle, 0xFFFF free
        uint16_t texture = kNone;
        uint64_t key = 0; // 0: the content is not kept
        uint32_t lastUsed = 0;
        uint32_t acquired = 0;
        uint16_t width = 0, height = 0;               // the surface
        uint16_t contentWidth = 0, contentHeight = 0; // last asked for or rendered
        uint8_t stencil = 0;
    };

    RenderTargetPool() = default;
    RenderTargetPool(const RenderTargetPool&) = delete;
    RenderTargetPool& operator=(const RenderTargetPool&) = delete;

    // The toolkit's pool.
    static RenderTargetPool& instance();
    void setOperations(const RenderTargetOps& ops) { ops_ = ops; }

    // The context's layer-surface callback, `user` being the pool: true with the entry, its texture and
    // whether the entry still holds the content rendered for `key`.
    static bool acquireLayer(void* user, uint16_t width, uint16_t height, uint32_t layerFlags, uint64_t key,
                             uint16_t* entry, uint16_t* texture, bool* reused);
    // An entry at least width x height (not more than twice, or the next multiple of 64), or 0xFFFF.
    uint16_t acquire(uint16_t width, uint16_t height, bool stencil);
    // The frame's blur scratch surface, reused while it is large enough.
    uint16_t acquireScratch(uint16_t width, uint16_t height);
    // After a layer was drawn: keeps `key` (null: not kept) and the content size. Bad entries are ignored.
    void setContent(uint16_t entry, uint64_t key, uint16_t width, uint16_t height);
    SurfaceSize surfaceSize(uint16_t entry) const;
    uint16_t targetHandle(uint16_t entry) const;
    // Once per frame: the frame counter rises and surfaces unused for too long go.
    void collectUnused();
    // Shutdown: every surface goes.
    void releaseAll();

    const Entry& entry(uint16_t index) const { return entries_[index]; }
    uint32_t frame() const { return frame_; }
    uint32_t bytesInUse() const { return bytes_; }
    uint32_t failures() const { return failures_; }
    void setBudget(uint32_t bytes) { budget_ = bytes; }

    static uint32_t surfaceBytes(uint16_t width, uint16_t height, bool stencil) {
        return (4u + (stencil ? 1u : 0u)) * width * height;
    }

private:
    bool isLive(uint32_t i) const { return entries_[i].target != kNone; }
    void destroy(uint32_t i);
    bool createSurface(uint32_t i, uint16_t width, uint16_t height, bool stencil);

    RenderTargetOps ops_;
    Entry entries_[kEntryCount];
    uint32_t frame_ = 1;
    uint32_t bytes_ = 0;
    uint32_t budget_ = kDefaultBudget;
    uint32_t failures_ = 0;
    uint32_t scratchFrame_ = 0;
    uint16_t scratchEntry_ = kNone;
};

} // namespace qz
