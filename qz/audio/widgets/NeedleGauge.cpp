// The needle gauge: angle of a value, meter ballistics, and the face, scale, texts, needle and pivot.
#include "qz/audio/widgets/NeedleGauge.h"

#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

namespace {

// Maps a value to a needle angle, eases the shown value towards a target, and draws the dial from
// back to front. The setters store the target and time constants, step moves the shown value part
// of the way, and paint only reads it, so the needle moves only if the owner keeps calling step.
// Ticks and needle share one pivot and one angle mapping, which keeps the needle lined up with the
// scale.
constexpr float kNeedlePi = 3.1415927f;
constexpr uint32_t kNeedleFill = 4;
constexpr uint32_t kNeedleStroke = 21;
constexpr uint32_t kNeedleText = TextDrawParams::kAlignCenter | TextDrawParams::kLineBoxTop;
// Radii of the parts as fractions of the needle's reference length.
constexpr float kMajorInner = 0.8f, kMinorInner = 0.855f, kTickOuter = 0.885f, kLabelRadius = 0.735f;
constexpr float kNeedleInner = 0.1f, kNeedleOuter = 0.845f;

struct Pivot {
    float x, y, length;
};

// With the default ratios the pivot lies below the gauge: for bounds 100 high at y 0 it is at y
// 106 with length 92, so an upright needle ends 77.74 above it, at y 28.26.
Pivot pivotOf(const NeedleGauge& g) {
    return {g.bounds.x + 0.5f * g.bounds.w, g.bounds.y + g.bounds.h * g.pivotYRatio,
            g.bounds.h * g.needleLengthRatio};
}

void radialLine(DrawList& list, const Pivot& p, float angle, float inner, float outer, uint32_t color,
                float width) {
    // Angle 0 points straight up, so sine drives x and cosine is subtracted from y, which grows
    // downwards.
    const float s = std::sin(angle), c = std::cos(angle);
    list.beginPath();
    list.moveTo(p.x + inner * s, p.y - inner * c);
    list.lineTo(p.x + outer * s, p.y - outer * c);
    list.stroke(color, width, kNeedleStroke);
}

void centredText(DrawList& list, Font* font, uint32_t color, float x, float y, std::string_view text) {
    TextDrawParams params(font, color, kNeedleText);
    drawText(list, params, x, y, text);
}

} // namespace

void needleTickLabel(float value, char (&out)[16]) {
    // 2.5 prints as "2.5", 3 as "3" and 12.7 as "13". The test looks at the value before rounding,
    // so 9.96 prints as "10.0".
    const bool fraction = std::fabs(value) < 10.0f && value != std::floor(value);
    std::snprintf(out, sizeof out, fraction ? "%.1f" : "%.0f", double(value));
}

NeedleGauge::~NeedleGauge() {
    setFont(nullptr);
}

void NeedleGauge::setFont(Font* f) {
    if (f == font) return;
    if (f) f->addRef();
    if (font) GlyphRunSource::release(font);
    font = f;
}

void NeedleGauge::setRange(float min, float max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return;
    minValue = min;
    // Equal ends are spread so that valueToAngle has a width to divide by. A min above max is kept
    // and runs the scale backwards.
    maxValue = max == min ? min + 1.0f : max;
}

void NeedleGauge::setBallistics(float riseMilliseconds, float fallMilliseconds) {
    if (!std::isfinite(riseMilliseconds) || !std::isfinite(fallMilliseconds)) return;
    riseMs = std::max(1.0f, riseMilliseconds);
    fallMs = std::max(1.0f, fallMilliseconds);
}

void NeedleGauge::setTarget(float value) {
    if (!std::isfinite(value)) return;
    target = value;
}

void NeedleGauge::jumpTo(float value) {
    if (!std::isfinite(value)) return;
    target = shown = value;
}

void NeedleGauge::step(float seconds) {
    // Written as a negation so that a NaN time is refused along with zero and negative ones.
    if (!(seconds > 0.0f)) return;
    const float tau = target > shown ? riseMs : fallMs;
    // Exponential approach: after one time constant about 63 % of the gap is closed. From 0
    // towards 10 with riseMs 120, step(0.12) gives e = 0.368 and shows 6.32.
    const float e = std::exp(-seconds / (tau * 0.001f));
    shown = shown + (1.0f - e) * (target - shown);
}

bool NeedleGauge::atRest() const {
    constexpr float kRestFraction = 1e-5f;
    return std::fabs(target - shown) <= kRestFraction * std::fabs(maxValue - minValue);
}

float NeedleGauge::valueToAngle(float value) const {
    float t = (value - minValue) / (maxValue - minValue);
    // The range fields are public and may be equal, which makes 0/0 for a value at min; clamp
    // would let that NaN through.
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    if (reversed) t = 1.0f - t;
    // With the default arc and range, 15 gives t = 0.75 and 19 degrees, about 0.33 radians.
    const float degrees = startDeg + (endDeg - startDeg) * t;
    return degrees * kNeedlePi / 180.0f;
}

void NeedleGauge::paintTick(DrawList& list, float value, bool major) const {
    const Pivot p = pivotOf(*this);
    const float a = valueToAngle(value);
    radialLine(list, p, a, (major ? kMajorInner : kMinorInner) * p.length, kTickOuter * p.length, tickColor,
               major ? 2.0f : 1.0f);
    if (!major || !font) return;
    char text[16];
    needleTickLabel(value, text);
    const float r = kLabelRadius * p.length;
    centredText(list, font, textColor, p.x + r * std::sin(a), p.y - r * std::cos(a) - 0.5f * tickLabelHeight,
                text);
}

void NeedleGauge::paint(DrawList& list) const {
    const float x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    const Pivot p = pivotOf(*this);
    list.beginPath();
    list.roundedRect(x, y, w, h, 0.05f * h);
    list.fill(faceColor, kNeedleFill);
    list.beginPath();
    list.roundedRect(x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 0.05f * h);
    list.stroke(rimColor, 1.5f, kNeedleStroke);
    for (size_t i = 0; i < ticks.size(); ++i) {
        paintTick(list, ticks[i], true);
        if (minorTicks <= 0 || i + 1 >= ticks.size()) continue;
        for (int32_t j = 1; j <= minorTicks; ++j) {
            // The gap is cut into minorTicks + 1 parts: one minor tick between 0 and 10 falls on
            // 5.
            const float v = ticks[i] + (ticks[i + 1] - ticks[i]) * float(j) / float(minorTicks + 1);
            radialLine(list, p, valueToAngle(v), kMinorInner * p.length, kTickOuter * p.length, tickColor,
                       1.0f);
        }
    }
    if (font) {
        if (!label.view().empty()) centredText(list, font, textColor, p.x, y + h * labelYRatio, label.view());
        if (!unit.view().empty()) centredText(list, font, textColor, p.x, y + h * unitYRatio, unit.view());
    }
    radialLine(list, p, valueToAngle(shown), kNeedleInner * p.length, kNeedleOuter * p.length, needleColor,
               1.8f);
    list.beginPath();
    list.circle(p.x, p.y, 0.055f * h);
    list.fill(pivotColor, kNeedleFill);
}

} // namespace qz
