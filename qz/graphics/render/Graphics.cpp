// Forwarders from the toolkit's texture calls to the calling thread's context.
#include "qz/graphics/render/Graphics.h"

#include "qz/graphics/render/Context.h"

namespace qz {

// Looks up the calling thread's current context afresh on every call and passes the request on,
// keeping no state of its own, so a thread without a context gets each call's empty answer: no
// handle, a zero extent, false, or nothing done.
uint16_t createTexture(uint16_t width, uint16_t height, const void* pixels, uint32_t format, uint32_t flags) {
    pmw::Context* context = pmw::Context::current();
    // The context takes flags before format and the pixels last. Both numbers are uint32_t here,
    // so passing them in this function's own order would compile without complaint.
    return context ? context->createTexture(width, height, flags, format, pixels) : pmw::kNoHandle;
}

uint16_t createTextureV(jx::Vec2T<int32_t> size, const void* pixels, uint32_t format, uint32_t flags) {
    // Narrowing would turn 65536 into 0 and -1 into 65535.
    if (size.x < 1 || size.x > 0xFFFF || size.y < 1 || size.y > 0xFFFF) return pmw::kNoHandle;
    return createTexture(uint16_t(size.x), uint16_t(size.y), pixels, format, flags);
}

void releaseTexture(uint16_t handle) {
    if (pmw::Context* context = pmw::Context::current()) context->releaseTexture(handle);
}

TextureExtent textureSize(uint16_t handle) {
    pmw::Context* context = pmw::Context::current();
    if (!context || handle == pmw::kNoHandle) return {0, 0};
    const pmw::TextureSize size = context->textureSize(handle);
    return {size.width, size.height};
}

bool updateTexture(uint16_t handle, int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels) {
    pmw::Context* context = pmw::Context::current();
    return context && context->updateTexture(handle, x, y, width, height, pixels);
}

} // namespace qz
