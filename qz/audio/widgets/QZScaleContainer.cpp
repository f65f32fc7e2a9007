// The scale container: fitting, the children's design rectangles (kept in their parent-data value) and
// their pixel rectangles.
#include "qz/audio/widgets/QZScaleContainer.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qz {

namespace {

// One child's design rectangle, owned by the child's parent-data value.
class RectDBox : public TypedObject {
    QZOBJECT(RectDBox, TypedObject)

public:
    explicit RectDBox(const jx::RectT<double>& r) : rect(r) {}
    jx::RectT<double> rect;
};

// Null stands for no record, whether the value is unset or holds something other than an object.
RectDBox* boxOf(const QZWidget* child) {
    if (child->attachedValue.type() != Value::kObject) return nullptr;
    return typedCast<RectDBox>(child->attachedValue.getObject());
}

// Rounds half away from zero; not finite or outside 32 bits gives 0.
int32_t roundToPixel(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::round(v);
    if (r < double(INT32_MIN) || r > double(INT32_MAX)) return 0;
    return int32_t(r);
}

} // namespace

bool QZScaleContainer::getDesignRect(const QZWidget* child, jx::RectT<double>& out) {
    const RectDBox* box = child ? boxOf(child) : nullptr;
    if (!box) return false;
    out = box->rect;
    return true;
}

void QZScaleContainer::fit() {
    // The negated comparisons also turn away NaN. A side under 2 pixels keeps the last scale, so a
    // container without a usable size does not shrink its children to nothing.
    if (!(designWidth > 0.0) || !(designHeight > 0.0) || rect.w < 2 || rect.h < 2) return;
    // The smaller ratio keeps the whole design inside: 400 by 200 in 600 by 500 gives min(2.5,
    // 1.5) = 1.5.
    setScale(std::min(double(rect.h) / designHeight, double(rect.w) / designWidth));
}

void QZScaleContainer::setDesignSize(double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    if (width == designWidth && height == designHeight) return;
    designWidth = width;
    designHeight = height;
    fit();
}

void QZScaleContainer::setScale(double s) {
    if (!std::isfinite(s)) return;
    s = std::max(s, kMinScale);
    if (s == uniformScale) return;
    uniformScale = s;
    // The new factor goes to the children before the second loop places them, so setRect already
    // runs under it.
    for (QZWidget* child = firstChild(); child; child = child->nextInList())
        child->setScaleFactor(getScaleFactor(), false);
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        jx::RectT<double> r;
        // A child without a record has its present pixel rectangle taken as design units.
        // placeChild then records it, so later scales start from that same rectangle.
        if (!getDesignRect(child, r)) {
            const jx::RectT<int32_t> px = child->getRect();
            r = {double(px.x), double(px.y), double(px.w), double(px.h)};
        }
        placeChild(child, r);
    }
}

void QZScaleContainer::placeChild(QZWidget* child, const jx::RectT<double>& r) {
    if (!child) return;
    if (RectDBox* box = boxOf(child))
        box->rect = r;
    else
        child->attachedValue.setObject(new RectDBox(r));
    const double k = uniformScale;
    // Edges are rounded, not the width, so neighbours that share a design edge share a pixel edge.
    // At scale 1.5, x 1 and width 1 give 2 to 3, and a neighbour at x 2 starts at 3.
    const int32_t left = roundToPixel(k * r.x), top = roundToPixel(k * r.y);
    const int32_t right = roundToPixel(k * (r.x + r.w)), bottom = roundToPixel(k * (r.y + r.h));
    child->setRect({left, top, right - left, bottom - top});
}

void QZScaleContainer::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    fit();
}

void QZScaleContainer::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        const double height = node->getValueDouble("design-height", designHeight, context.logger);
        const double width = node->getValueDouble("design-width", designWidth, context.logger);
        setDesignSize(width, height);
        // Read after the fit: without the key the fitted scale is the default and stays, while a
        // given scale replaces it until the next fit.
        setScale(node->getValueDouble("scale", uniformScale, context.logger));
    }
    QZWidget::onInflate(context);
}

} // namespace qz
