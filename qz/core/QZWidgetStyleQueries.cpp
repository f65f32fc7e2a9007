// What widget classes read from their matched style: the CSS gaps, the state image and the custom
// properties of the style context.
#include "qz/core/QZWidget.h"

#include "jx/Hash.h"
#include "qz/core/RenderTransform.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/StyleContext.h"

namespace qz {

namespace {

// The entry the gaps are read from: variants differ in gaps only where they differ in size values, so
// the default entry serves every state otherwise.
const css::ComputedStyle* gapEntry(const QZWidget& widget) {
    const css::ComputedStyle* entry = widget.defaultStyleEntry(); // null unless current
    if (entry && (widget.styleKey.styleNode->changeFlags & css::StyleTable::SizeConstraintsDiffer))
        return widget.getCurrentStyleEntry();
    return entry;
}

int32_t scaledGap(const QZWidget& widget, float css::ComputedStyle::*gap, uint8_t css::ComputedStyle::*set) {
    const css::ComputedStyle* entry = gapEntry(widget);
    if (!entry || !(entry->*set)) return kUnsetSize;
    return roundToInt32(double(entry->*gap) * widget.getScaleFactor());
}

} // namespace

int32_t QZWidget::getCssColumnGap() const {
    return scaledGap(*this, &css::ComputedStyle::columnGap, &css::ComputedStyle::columnGapSet);
}

int32_t QZWidget::getCssRowGap() const {
    return scaledGap(*this, &css::ComputedStyle::rowGap, &css::ComputedStyle::rowGapSet);
}

BitmapFragment* QZWidget::getStateImage() const {
    css::StyleContext* context = styleKey.context;
    if (!context) return nullptr;
    const css::ComputedStyle* entry = getCurrentStyleEntry();
    if (!entry || entry->backgroundImage == 0) return nullptr;
    return context->imageTable().find(entry->backgroundImage);
}

uint32_t QZWidget::getCSSVarColor(const char* name, uint32_t defaultColor) const {
    return getCSSVarColorByHash(jx::hashId(name), defaultColor);
}

uint32_t QZWidget::getCSSVarColorByHash(uint32_t nameHash, uint32_t defaultColor) const {
    // Without a context of its own the widget answers the default, not the toolkit's default context.
    if (!styleKey.context) return defaultColor;
    return css::varColor(styleKey.context, nameHash, defaultColor);
}

float QZWidget::getCSSVarFloat(const char* name, float defaultValue) const {
    if (!styleKey.context) return defaultValue;
    return css::varFloat(styleKey.context, jx::hashId(name), defaultValue);
}

} // namespace qz
