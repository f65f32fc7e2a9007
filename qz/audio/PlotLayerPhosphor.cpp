// The phosphor layer's paint of its finished image.
#include "qz/audio/PlotLayerPhosphor.h"

#include "qz/core/RendererPassThrough.h"
#include "qz/graphics/render/DrawList.h"

namespace qz {

void PlotLayerPhosphor::render() {}

void PlotLayerPhosphor::paintOverlay(DrawList& list, const jx::RectT<int>& rect) {
    if (rect.w <= 0 || rect.h <= 0 || screenTarget == kNoHandle) return;
    list.drawTexture(float(rect.x), float(rect.y), float(rect.w), float(rect.h), 0.0f, 0.0f, float(targetWidth),
                     float(targetHeight), renderTargetTexture(screenTarget));
}

} // namespace qz
