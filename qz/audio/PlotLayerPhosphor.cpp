// The phosphor layer's paint of its finished image.
#include "qz/audio/PlotLayerPhosphor.h"

#include "qz/core/RendererPassThrough.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>

namespace qz {

namespace {

// Turns the layer's settings and the frame's size into one uniform record, and paints the screen
// target over the plot. makeUniform picks the data range, maps it to pixels and clamps the
// settings; paintOverlay draws only when a target exists.
constexpr float kNoPersistence = 0.000001f;

} // namespace

void PlotLayerPhosphor::render() {}

ViewportUniform PlotLayerPhosphor::makeUniform(uint32_t width, uint32_t height, uint32_t n, double frameDelta,
                                               float yMin, float yMax) const {
    // At least 1, so zero or one point still gives a usable span.
    double xmin = 0.0, xmax = std::max(double(n) - 1.0, 1.0), ymin = yMin, ymax = yMax;
    if (xyMode) {
        const double z = std::clamp(double(xyRange), 0.01, 100.0);
        // Widens the longer side to keep the scale equal: at 800 by 400 with range 1, x spans 4
        // and y spans 2, both 200 pixels per unit.
        const double ax = width > height ? double(width) / height : 1.0;
        const double ay = height > width ? double(height) / width : 1.0;
        xmin = -z * ax, xmax = z * ax, ymin = -z * ay, ymax = z * ay;
    }
    const double spanX = xmax - xmin != 0.0 ? xmax - xmin : 1.0;
    const double spanY = ymax - ymin != 0.0 ? ymax - ymin : 1.0;
    ViewportUniform u;
    u.transform[0][0] = float(width / spanX);
    u.transform[1][1] = float(height / spanY);
    u.transform[2][0] = float(-xmin * width / spanX);
    u.transform[2][1] = float(-ymin * height / spanY);
    u.transform[2][2] = 1.0f;
    u.resolution[0] = width;
    u.resolution[1] = height;
    u.beamRadius = std::max(beamWidth * 0.5f, 0.5f);
    u.intensity = intensity;
    u.gamma = std::max(gamma, 0.01f);
    // Tiny persistence skips the division and yields 0. Otherwise a 0.02 s frame at persistence
    // 0.01 gives 2.
    u.screenDecay = persistence <= kNoPersistence ? 0.0f : float(std::max(frameDelta / persistence, 0.0));
    u.decayPerSample = n > 0 ? float(double(u.screenDecay) / n) : 0.0f;
    u.numSamples = n;
    u.bloom = std::max(bloom, 0.0f);
    u.bloomSize = std::max(bloomSize, 1.0f);
    u.persistBlur = std::max(persistBlur, 0.0f);
    return u;
}

void PlotLayerPhosphor::paintOverlay(DrawList& list, const jx::RectT<int>& rect) {
    if (rect.w <= 0 || rect.h <= 0 || screenTarget == kNoHandle) return;
    list.drawTexture(float(rect.x), float(rect.y), float(rect.w), float(rect.h), 0.0f, 0.0f, float(targetWidth),
                     float(targetHeight), renderTargetTexture(screenTarget));
}

} // namespace qz
