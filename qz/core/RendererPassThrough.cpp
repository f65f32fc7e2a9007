// Each call forwards to the toolkit context's renderer.
#include "qz/core/RendererPassThrough.h"

#include "qz/core/ToolkitContext.h"
#include "qz/core/Viewport.h"

namespace qz {

void renderToTarget(DrawList* list, uint16_t target, RenderTargetSize size, float pixelRatio,
                    uint32_t clearColor) {
    RendererI* r = renderer();
    if (!r) return;
    // One zero dimension replaces both: 640 × 0 renders at the target's own width and height, not
    // at 640 by its height.
    if (size.width == 0 || size.height == 0) size = r->renderTargetSize(target);
    r->renderToTarget(list, target, size, pixelRatio, clearColor);
}

uint16_t renderTargetTexture(uint16_t target) {
    RendererI* r = renderer();
    return r ? r->renderTargetTexture(target) : uint16_t(0xFFFF);
}

bool resizeRenderTarget(uint16_t target, uint16_t width, uint16_t height) {
    RendererI* r = renderer();
    return r && r->resizeRenderTarget(target, width, height);
}

void writeGpuBuffer(uint16_t buffer, const float* data, uint32_t size, uint32_t offset) {
    if (RendererI* r = renderer()) r->writeGpuBuffer(buffer, data, size, offset);
}

bool captureViewportPixels(RendererI* renderer, Viewport* viewport, BitmapData* image) {
    // Works on the renderer passed in, which hides the free function renderer() here, so the
    // toolkit context's renderer is not consulted. The checks come first, so a null pointer or an
    // empty viewport never reaches the read-back.
    if (!renderer || !viewport || !image || viewport->width <= 0 || viewport->height <= 0) return false;
    return renderer->readViewport(viewport, image);
}

} // namespace qz
