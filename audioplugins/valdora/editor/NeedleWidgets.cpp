// The sprite needle's ballistics and images.
#include "audioplugins/valdora/editor/NeedleWidgets.h"

#include "audioplugins/valdora/ValdoraDSP.h"

#include "qz/core/ToolkitContext.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace valdora {

namespace needle_widgets {

constexpr uint32_t kOpaqueWhite = 0xffffffffu;
// A frame that comes late advances the ballistics by at most this much.
constexpr double kMaxStepSeconds = 0.25;
constexpr float kSwingDegrees = 76.0f;
// The needle's design frame.
constexpr float kDesignWidth = 624.0f;
constexpr float kDesignHeight = 396.0f;

// The state image of `widget` turned by `degrees` about (px, py) and drawn whole into {x, y, w, h}.
void drawTurned(qz::DrawList* list, const qz::QZWidget* widget, float degrees, float px, float py, float x,
                float y, float w, float h) {
    const qz::BitmapFragment* image = widget ? widget->getStateImage() : nullptr;
    if (image == nullptr) return;
    list->save();
    list->translate(px, py);
    list->rotateDegrees(degrees);
    list->translate(-px, -py);
    list->drawImage(image->imageHandle(), x, y, w, h, kOpaqueWhite, 0);
    list->restore();
}

} // namespace needle_widgets

float gainReductionOf(const ValdoraDSP* meterSource) {
    return meterSource ? meterSource->gainReduction.load(std::memory_order_relaxed) : 0.0f;
}

SpriteNeedle::SpriteNeedle() {
    gauge.setRange(0.0f, 20.0f);
    gauge.setBallistics(90.0f, 420.0f);
}

float SpriteNeedle::needleAngle() const {
    float t = 0.0f;
    if (gauge.minValue < gauge.maxValue)
        t = std::clamp((gauge.shown - gauge.minValue) / (gauge.maxValue - gauge.minValue), 0.0f, 1.0f);
    return (t - 0.5f) * needle_widgets::kSwingDegrees;
}

void SpriteNeedle::onPaint(qz::DrawList* list, const qz::PaintProps&, const jx::RectT<int32_t>&) {
    gauge.setTarget(gainReductionOf(meterSource));
    const double now = qz::currentTimeSeconds();
    if (lastPaintTime < 0.0)
        gauge.jumpTo(gauge.target);
    else
        gauge.step(float(std::min(now - lastPaintTime, needle_widgets::kMaxStepSeconds)));
    lastPaintTime = now;
    const float angle = needleAngle();
    const float w = float(rect.w), h = float(rect.h);
    const float sx = w / needle_widgets::kDesignWidth, sy = h / needle_widgets::kDesignHeight;
    list->pushRoundedClip(0.0f, 0.0f, w, h, 0.0f, 0.0f, 0.0f, 0.0f);
    // The shadow turns about its own pivot, 8 units right of and 22 below the needle's.
    needle_widgets::drawTurned(list, shadowHolder, angle, 320.0f * sx, 537.0f * sy, 258.0f * sx, 50.0f * sy,
                               108.0f * sx, 348.0f * sy);
    needle_widgets::drawTurned(list, this, angle, 312.0f * sx, 515.0f * sy, 307.0f * sx, 93.0f * sy,
                               10.0f * sx, 306.0f * sy);
    list->popRoundedClip();
    if (!gauge.atRest()) invalidatePaint();
}

void SpriteNeedle::followDsp() {
    const float gainReduction = gainReductionOf(meterSource);
    // A moving needle repaints itself; the gauge ignores a value that is not finite.
    if (!std::isfinite(gainReduction) || gainReduction == gauge.target) return;
    // A needle at rest starts moving now, not from its last paint long ago.
    if (lastPaintTime >= 0.0 && gauge.atRest()) lastPaintTime = qz::currentTimeSeconds();
    invalidatePaint();
}

int32_t SpriteNeedle::hitTest(jx::Vec2T<int32_t>, bool) {
    return qz::HitCode::Miss;
}

} // namespace valdora
