// The needle meter widget: frame timing of the ballistics, the colour lookup, and its resource keys.
#include "qz/audio/widgets/QZNeedleMeter.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// The longest step between two frames: a meter that was not painted for a while resumes smoothly.
constexpr double kMaxStepSeconds = 0.25;

} // namespace

QZNeedleMeter::QZNeedleMeter() {
    gauge.ticks = {0, 4, 8, 12, 16, 20};
}

void QZNeedleMeter::setValueDouble(double value) {
    if (!std::isfinite(value)) return;
    // A needle at rest was not painted for a while: its ballistics start from now, not from its last paint.
    if (lastPaintTime >= 0.0 && gauge.atRest() && float(value) != gauge.target)
        lastPaintTime = currentTimeSeconds();
    gauge.setTarget(float(value));
    invalidatePaint();
}

void QZNeedleMeter::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    gauge.bounds = {0.0f, 0.0f, float(rect.w), float(rect.h)};
}

void QZNeedleMeter::updateColors(const PaintProps& props) {
    if (!colorKey.refresh(styleKey.appliedGeneration, props)) return;
    static const uint32_t face = jx::hashId("--qz-needle-meter-face"),
                          rim = jx::hashId("--qz-needle-meter-rim"),
                          tick = jx::hashId("--qz-needle-meter-tick"),
                          text = jx::hashId("--qz-needle-meter-text"),
                          needle = jx::hashId("--qz-needle-meter-needle"),
                          pivot = jx::hashId("--qz-needle-meter-pivot");
    // The owner's colours (and ones taken from the style before) are the defaults, so they stay unless
    // the style names the property.
    gauge.faceColor = getCSSVarColorByHash(face, gauge.faceColor);
    gauge.rimColor = getCSSVarColorByHash(rim, gauge.rimColor);
    gauge.tickColor = getCSSVarColorByHash(tick, props.textColor);
    gauge.textColor = getCSSVarColorByHash(text, props.textColor);
    gauge.needleColor = getCSSVarColorByHash(needle, gauge.needleColor);
    gauge.pivotColor = getCSSVarColorByHash(pivot, gauge.pivotColor);
}

void QZNeedleMeter::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    Font* font = toolkitContext()->fonts.getFont(resolvedFont,
                                                 FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
    gauge.setFont(font);
    if (font) GlyphRunSource::release(font); // the registry's answer is counted; the gauge holds its own
    gauge.bounds = {0.0f, 0.0f, float(rect.w), float(rect.h)};
    const double now = currentTimeSeconds();
    if (lastPaintTime < 0.0)
        gauge.shown = gauge.target;
    else
        gauge.step(float(std::min(now - lastPaintTime, kMaxStepSeconds)));
    lastPaintTime = now;
    updateColors(props);
    gauge.paint(*list);
    // Repainted every frame while the needle moves: the paints drive the ballistics. A needle at rest
    // waits for its next value, so an idle meter costs no frames.
    if (!gauge.atRest()) invalidatePaint();
}

void QZNeedleMeter::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        if (QZNode* range = node->getNodeFollowRefs("range", logger)) {
            const float max = range->getValueFloat("max", gauge.maxValue, logger);
            const float min = range->getValueFloat("min", gauge.minValue, logger);
            gauge.setRange(min, max);
        }
        if (QZNode* ballistics = node->getNodeFollowRefs("ballistics", logger)) {
            const float fall = ballistics->getValueFloat("fall-ms", 380.0f, logger);
            const float rise = ballistics->getValueFloat("rise-ms", 120.0f, logger);
            gauge.setBallistics(rise, fall);
        }
        if (QZNode* sweep = node->getNodeFollowRefs("sweep", logger)) {
            const float end = sweep->getValueFloat("end-deg", 38.0f, logger);
            const float start = sweep->getValueFloat("start-deg", -38.0f, logger);
            if (std::isfinite(start) && std::isfinite(end)) {
                gauge.endDeg = end;
                gauge.startDeg = start;
            }
        }
        gauge.reversed = node->getValueBool("reversed", false, logger);
        gauge.minorTicks = node->getValueInt("minor-ticks", 1, logger);
        const jx::ImmutableString label = node->getValueStringOrEmpty("label", logger);
        if (!label.view().empty()) gauge.label = label;
        const jx::ImmutableString unit = node->getValueStringOrEmpty("unit", logger);
        if (!unit.view().empty()) gauge.unit = unit;
    }
    QZWidget::onInflate(context);
}

} // namespace qz
