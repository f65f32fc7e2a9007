// The meter scale widget: the decibel mapping and labels, the style colours and the font of its scale.
#include "qz/audio/widgets/QZMeterScale.h"

#include "jx/Hash.h"
#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"

#include <cmath>

namespace qz {

namespace {

jx::RectT<float> meterScaleBounds(const jx::RectT<int32_t>& r) {
    return {float(r.x), float(r.y), float(r.w), float(r.h)};
}

} // namespace

QZMeterScale::QZMeterScale() {
    scale.bounds = meterScaleBounds(getPaddingRect());
    scale.ticks = {-60.0f, -48.0f, -36.0f, -24.0f, -12.0f, 0.0f};
    // Maps decibels linearly to a fraction: −60 gives 0, −24 gives 36/60 = 0.6 and 0 gives 1.
    // Nothing is clamped here, so a tick at 6 would land at 1.1.
    scale.positionFn = [](float v) { return (v + 60.0f) / 60.0f; };
    // Truncation drops the fraction toward zero: −12 reads "-12", and a tick at −0.5 would read
    // "0".
    scale.labelFn = [](float v) {
        return v == 0.0f ? std::string("0") : std::to_string(int64_t(std::trunc(v)));
    };
}

void QZMeterScale::onResized(int32_t oldWidth, int32_t) {
    scale.bounds = meterScaleBounds(getPaddingRect());
    // A change of height alone updates the bounds without marking the layout dirty.
    if (rect.w != oldWidth) scale.layoutDirty = true;
}

void QZMeterScale::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    Font* font = toolkitContext()->fonts.getFont(resolvedFont,
                                                 FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
    scale.setFont(font);
    if (font) GlyphRunSource::release(font); // the registry's answer is counted; the scale holds its own
    // Looks the colours up again only when the key reports a change; a property the style leaves
    // unset takes the widget's text colour.
    if (colorKey.refresh(styleKey.appliedGeneration, props)) {
        static const uint32_t tick = jx::hashId("--qz-meter-scale-tick"),
                              text = jx::hashId("--qz-meter-scale-text");
        scale.tickColor = getCSSVarColorByHash(tick, props.textColor);
        scale.textColor = getCSSVarColorByHash(text, props.textColor);
    }
    // Labels and layout are brought up to date after setFont and before paintLabels, so the
    // drawing uses this paint's font.
    scale.updateLabels();
    scale.updateLayout();
    list->save();
    scale.paintLabels(*list);
    list->restore();
}

} // namespace qz
