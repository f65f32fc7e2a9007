#include "qz/widgets/listviews/Plot.h"

#include "qz/graphics/render/DrawList.h"

namespace qz {

namespace {
// Bevel joins, square caps, anti-aliased, width in path units.
constexpr uint32_t kPlotStrokeFlags = 26;
constexpr float kPlotLineWidth = 3.0f; // at 96 dpi
} // namespace

void Plot::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    if (sampleCount < 1 || !data) return;
    const float width = kPlotLineWidth * getScaleFactor();
    const float scale = rangeMax == rangeMin ? 0.0f : 1.0f / (rangeMax - rangeMin);
    const jx::RectT<int32_t> pad = getPaddingRect();
    // A single sample stands at the left edge.
    const float step = sampleCount > 1 ? float(pad.w) / float(sampleCount - 1) : 0.0f;
    const int64_t start = ((int64_t(oldestIndex) % sampleCount) + sampleCount) % sampleCount;
    list->beginPath();
    for (int32_t i = 0; i < sampleCount; ++i) {
        const float s = data[(start + i) % sampleCount];
        // Clamped into the range; a sample that is not a number sits at the bottom.
        const float u = (s - rangeMin) * scale;
        const float v = u > 1.0f ? 1.0f : (u >= 0.0f ? u : 0.0f);
        const jx::Vec2T<float> p{float(pad.x) + step * float(i), float(pad.y) + float(pad.h) * (1.0f - v)};
        if (i == 0) list->moveToV(p);
        list->lineToV(p);
    }
    list->stroke(lineColor.toWord(), width, kPlotStrokeFlags);
}

} // namespace qz
