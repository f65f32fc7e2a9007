// The toolkit's free functions over its renderer that widgets and the GUI driver call without holding
// the renderer: offscreen targets, GPU buffers and the read-back of a viewport. Without a renderer each
// answers failure and does nothing. Application thread only.
#pragma once

#include "qz/graphics/render/RendererI.h"

#include <cstdint>

namespace qz {

class DrawList;
struct BitmapData;
struct Viewport;

// Renders a draw list into a target; a size with width or height 0 renders at the target's own size.
void renderToTarget(DrawList* list, uint16_t target, RenderTargetSize size, float pixelRatio = 1.0f,
                    uint32_t clearColor = 0);
// The target's texture in the drawing context's table; 0xFFFF for a bad handle or without a renderer.
uint16_t renderTargetTexture(uint16_t target);
bool resizeRenderTarget(uint16_t target, uint16_t width, uint16_t height);
void writeGpuBuffer(uint16_t buffer, const float* data, uint32_t size, uint32_t offset);
// The viewport's pixels as 8-bit RGBA rows, top row first: false when either pointer is null or the
// viewport has no pixels, else the renderer's read-back.
bool captureViewportPixels(RendererI* renderer, Viewport* viewport, BitmapData* image);

} // namespace qz
