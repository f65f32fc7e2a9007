// The LED: its value, the three-frame strip with an additive glow, and the procedural disc.
#include "qz/audio/widgets/QZLed.h"

#include "qz/audio/widgets/StripFrameSize.h"
#include "qz/core/WidgetEvent.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Shows a value from 0 to 1 as a lamp, from a strip image when the style has a usable one and as a
// painted disc otherwise. A new value is stored before the repaint and the Changed event, so a
// handler already reads it. Both ways of painting draw the lamp first and then add a glow scaled
// by value times glowGain.
constexpr int32_t kLedAdditiveBlend = 2; // source times source alpha added to the destination
constexpr uint32_t kLedFill = 4;
constexpr uint32_t kLedStroke = 25;

uint32_t ledChannel(uint32_t color, int shift) {
    return (color >> shift) & 0xffu;
}

} // namespace

QZLed::QZLed() {
    flags &= ~WidgetFlags::Focusable;
    flags |= WidgetFlags::IgnoreDirectInput;
}

void QZLed::setValueDouble(double x) {
    if (std::isnan(x)) return; // a NaN would survive the clamp and reach the paint's integer conversions
    const double v = std::clamp(x, 0.0, 1.0);
    if (v == value) return;
    value = v;
    invalidatePaint();
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(this, changed);
}

void QZLed::setLitThreshold(float t) {
    litThreshold = t;
    invalidatePaint();
}

void QZLed::setGlowGain(float g) {
    glowGain = g;
    invalidatePaint();
}

void QZLed::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> r = getPaddingRect();
    const BitmapFragment* image = getStateImage();
    if (!image || image->width <= 0 || image->height <= 0) {
        paintProcedural(list, r);
        return;
    }
    const float w = float(image->width);
    // The frames are stacked: in an image 90 pixels high, off starts at 0, on at 30 and glow at
    // 60.
    const float f = float(image->height) / 3.0f;
    list->drawImageRegion(image->imageHandle(), float(r.x), float(r.y), float(r.w), float(r.h), 0.0f,
                          value >= double(litThreshold) ? f : 0.0f, w, f, 0xffffffffu, 0);
    const double g = std::min(value * double(glowGain), 1.0);
    // Written as a negation so that a NaN gain stops here too, as zero and negative ones do,
    // before the conversion to unsigned.
    if (!(g > 0.0)) return;
    // Rounds to the nearest step: 0.5 gives 128, and the tint below carries it in all four bytes
    // as 0x80808080.
    const auto level = uint32_t(std::trunc(g * 255.0 + 0.5));
    list->save();
    list->setBlendMode(kLedAdditiveBlend);
    list->drawImageRegion(image->imageHandle(), float(r.x), float(r.y), float(r.w), float(r.h), 0.0f,
                          2.0f * f, w, f, level | level << 8 | level << 16 | level << 24, 0);
    list->restore();
}

void QZLed::paintProcedural(DrawList* list, const jx::RectT<int32_t>& r) const {
    const float m = float(std::min(r.w, r.h));
    if (m <= 2.0f) return;
    const float cx = float(r.x) + float(r.w) / 2.0f;
    const float cy = float(r.y) + float(r.h) / 2.0f;
    const float radius = m / 2.0f;
    const float rim = std::max(1.0f, 0.22f * radius);
    // A stroke lies half on each side of its path, so the path moves in by half the rim and the
    // outer edge meets the radius: radius 10 gives rim 2.2 and disc 8.9.
    const float disc = radius - rim / 2.0f;
    const double t = std::clamp(value, 0.0, 1.0);
    uint32_t color = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double off = ledChannel(offColor, shift), lit = ledChannel(onColor, shift);
        // Each channel is blended by itself and rounded: red from 34 to 255 at half value gives
        // 145. Alpha stays opaque whatever the two colours carry.
        color |= uint32_t(std::trunc(off + (lit - off) * t + 0.5)) << shift;
    }
    list->beginPath();
    list->circle(cx, cy, disc);
    list->fill(color, kLedFill);
    list->beginPath();
    list->circle(cx, cy, disc);
    list->stroke(rimColor, rim, kLedStroke);
    const double b = std::min(t * double(glowGain), 1.0);
    if (!(b > 0.0)) return;
    list->save();
    list->setBlendMode(kLedAdditiveBlend);
    list->beginPath();
    list->circle(cx, cy, 1.35f * radius);
    // The glow takes its own alpha in place of onColor's, at most 110 of 255.
    list->fill((onColor & 0x00ffffffu) | uint32_t(std::trunc(b * 110.0 + 0.5)) << 24, kLedFill);
    list->restore();
}

void QZLed::updateSizeFromImage() {
    sizeToStripFrame(*this, 3);
}

void QZLed::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZWidget::onPaddingRectChanged(oldPaddingRect);
    updateSizeFromImage();
}

void QZLed::onScaleFactorChanged(float oldScale) {
    QZWidget::onScaleFactorChanged(oldScale);
    updateSizeFromImage();
}

} // namespace qz
