// The colour swatch paints its padding rectangle in its colour.
#include "qz/widgets/QZColorSwatch.h"

#include "qz/graphics/render/DrawList.h"

namespace qz {

void QZColorSwatch::setColor(jx::Color value) {
    if (value == color) return;
    color = value;
    invalidatePaint();
}

void QZColorSwatch::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZWidget::onPaint(list, props, clip);
    const jx::RectT<int32_t> r = getPaddingRect();
    if (!list || r.w <= 0 || r.h <= 0) return;
    list->fillRectI(r, color.toWord());
}

} // namespace qz
