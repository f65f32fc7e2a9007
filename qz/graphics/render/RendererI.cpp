// The context callbacks that forward to qz::RendererI.
#include "qz/graphics/render/RendererI.h"

namespace qz {
namespace {

// Connects the context's callback table to a renderer object: each callback turns its user pointer
// back into the renderer and passes the call on. The cast is valid only for a pointer stored as
// RendererI*, which the table builder guarantees by taking that type.
RendererI* rendererOf(void* user) {
    return static_cast<RendererI*>(user);
}

} // namespace

pmw::RendererCallbacks rendererCallbacks(RendererI* renderer) {
    pmw::RendererCallbacks table;
    // The table borrows the renderer, which must outlive every use of the callbacks.
    table.user = renderer;
    table.createTexture = [](void* user, const pmw::ContextTexture* texture, const void* pixels) {
        return rendererOf(user)->createTexture(texture, pixels);
    };
    table.deleteTexture = [](void* user, void* object) { return rendererOf(user)->deleteTexture(object); };
    table.updateTexture = [](void* user, const pmw::ContextTexture* texture, int32_t x, int32_t y, int32_t w,
                             int32_t h, int32_t pitch, const void* pixels) {
        return rendererOf(user)->updateTexture(texture, x, y, w, h, pitch, pixels);
    };
    table.maxTextureSize = [](void* user, const pmw::RendererCallbacks*) {
        return rendererOf(user)->maxTextureSize();
    };
    table.render = [](void* user, pmw::Context* context) { rendererOf(user)->renderBatches(context); };
    table.release = [](void* user, pmw::Context* context) { rendererOf(user)->releaseBuffers(context); };
    table.createRetainedGeometry = [](void* user, const pmw::RetainedGeometryDesc* desc) {
        return rendererOf(user)->createRetainedGeometry(desc);
    };
    // The third argument is dropped, since the renderer releases geometry by handle alone.
    table.releaseRetainedGeometry = [](void* user, uintptr_t handle, uint16_t) {
        rendererOf(user)->releaseRetainedGeometry(handle);
    };
    return table;
}

} // namespace qz
