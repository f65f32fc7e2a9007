// The volume meter: level entry, colours from the style, and the bar and scale drawn in a frame turned a
// quarter to the left, so that the bar grows upwards.
#include "qz/audio/widgets/QZVolumeMeter.h"

#include "jx/Hash.h"
#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

namespace {

// Draws a level bar whose filled length follows a decibel value, with an optional scale of ticks
// and labels. Each paint first calls refresh, which renews the held font and, when the style key
// reports a change, looks the colours up again. The bar and the scale then share the same length
// and thickness, computed in onPaint from the rectangle that onResized stores.
constexpr float kQuarterTurn = -1.57079632679489661923f;
constexpr uint32_t kMeterLabelFlags = 17;

} // namespace

QZVolumeMeter::QZVolumeMeter() {
    // Replaces the header's default rectangle with the padding rectangle at once, so the members
    // are valid before the first resize. The two arguments are ignored.
    onResized(0, 0);
}

QZVolumeMeter::~QZVolumeMeter() {
    if (font) GlyphRunSource::release(font);
}

void QZVolumeMeter::onResized(int32_t, int32_t) {
    const jx::RectT<int32_t> r = getPaddingRect();
    x = float(r.x);
    y = float(r.y);
    w = float(r.w);
    h = float(r.h);
}

void QZVolumeMeter::setValueDouble(double v) {
    if (std::isnan(v)) return;
    // The 10 dB above maxDb let the value stay over the top of the scale: with the defaults, 15 is
    // stored as 10. Nested min and max also remain defined if the range is reversed, which
    // std::clamp does not allow.
    value = std::min(std::max(float(v), minDb), maxDb + 10.0f);
    invalidatePaint();
}

void QZVolumeMeter::refresh(const PaintProps& props) {
    Font* now = toolkitContext()->fonts.getFont(resolvedFont,
                                                FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
    // The old use is released only after the new one is obtained, so a font returned twice in a
    // row never drops to zero uses in between.
    if (font) GlyphRunSource::release(font);
    font = now; // the registry's answer is the counted use
    if (!colorKey.refresh(styleKey.appliedGeneration, props)) return;
    // Hashed once and kept for all meters. The positions must match the indices used in the
    // lookups below.
    static const uint32_t names[9] = {
        jx::hashId("--qz-volume-meter-background"),    jx::hashId("--qz-volume-meter-overload"),
        jx::hashId("--qz-volume-meter-overload-clip"), jx::hashId("--qz-volume-meter-grad-start"),
        jx::hashId("--qz-volume-meter-grad-mid"),      jx::hashId("--qz-volume-meter-grad-end"),
        jx::hashId("--qz-volume-meter-stroke-major"),  jx::hashId("--qz-volume-meter-stroke-minor"),
        jx::hashId("--qz-volume-meter-text")};
    const uint32_t c = props.textColor;
    background = getCSSVarColorByHash(names[0], uint32_t(props.textAlign));
    overload = getCSSVarColorByHash(names[1], withAlpha(c, 0x66));
    // This and the three gradient lookups pass the member's current value as the fallback, so they
    // start from the header's defaults.
    overloadClip = getCSSVarColorByHash(names[2], overloadClip);
    gradStart = getCSSVarColorByHash(names[3], gradStart);
    gradMid = getCSSVarColorByHash(names[4], gradMid);
    gradEnd = getCSSVarColorByHash(names[5], gradEnd);
    majorColor = getCSSVarColorByHash(names[6], withAlpha(c, 0x80));
    minorColor = getCSSVarColorByHash(names[7], withAlpha(c, 0x4d));
    labelColor = getCSSVarColorByHash(names[8], withAlpha(c, 0xcc));
}

void QZVolumeMeter::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    refresh(props);
    float T = showScale ? w - 20.0f : w;
    // A rectangle too small for the bar falls back to the default sizes, 6 thick and 148 - 8 = 140
    // long.
    if (T <= 0.0f) T = 6.0f;
    float L = h - 8.0f;
    if (L <= 0.0f) L = 140.0f;
    list->save();
    list->translate(0.0f, h);
    list->rotate(kQuarterTurn);
    list->fillRect(x, y + 4.0f, T, L, background);
    list->fillRect(x, y + L, T, 4.0f, value >= maxDb ? overloadClip : overload);
    // An empty or reversed range counts as level 0 and avoids the division. With -60..0, a value
    // of -15 gives 0.75, and L = 140 then makes the fill 0.75 * 136 = 102 long. The clamp is
    // needed because the value may exceed maxDb; at 1 the fill ends exactly where the clip box
    // begins.
    const float p = maxDb > minDb ? (value - minDb) / (maxDb - minDb) : 0.0f;
    const float length = std::clamp(p, 0.0f, 1.0f) * (L - 4.0f);
    if (length > 0.0f) {
        // The gradient spans the whole bar rather than the filled part, so a given level keeps its
        // colour as the fill grows.
        const uint32_t paint = list->linearGradient(x, y + 4.0f, x, y + L, gradStart, gradEnd);
        list->beginPath();
        list->rect(x, y + 4.0f, T, length);
        list->fillPaint(paint, 4);
    }
    list->restore();
    if (!showScale) return;
    list->save();
    list->translate(0.0f, h);
    list->rotate(kQuarterTurn);
    paintScale(list, L, T);
    list->restore();
}

// A tick every 3 dB, a longer one with a label every 6 dB, labelled from the top of the range down.
void QZVolumeMeter::paintScale(DrawList* list, float L, float T) const {
    const double span = std::trunc(double(maxDb) - double(minDb));
    // Written as a negation so that a NaN span is rejected too, which also keeps n above zero for
    // the division below.
    if (!(span > 0.0)) return;
    // The cap is applied before the conversion, so a huge range cannot overflow the integer.
    const int32_t n = span > 1.0e6 ? 1000000 : int32_t(span);
    const float step = (L - 4.0f) / float(n);
    char text[16];
    for (int32_t b = 0; b <= n; b += 3) {
        const float pos = y + 4.0f + float(b) * step;
        const bool major = b % 6 == 0;
        const float length = major ? 5.0f : 2.0f;
        list->fillRect(pos, T + x + 2.0f, 1.0f, length, major ? majorColor : minorColor);
        if (!major || !font) continue;
        // The number is the distance below the top of the range, without a sign: over 60 dB, the
        // tick at b = 0 reads 60 and the one at b = 60 reads 0.
        std::snprintf(text, sizeof text, "%d", n - b);
        list->save();
        list->translate(0.0f, h);
        list->rotate(kQuarterTurn);
        TextDrawParams params(font, labelColor, kMeterLabelFlags);
        drawText(*list, params, T + x + 2.0f + length + 2.0f, pos + 2.0f, text);
        list->restore();
    }
}

} // namespace qz
