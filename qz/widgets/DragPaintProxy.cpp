// The paint proxy: the target painted through its cached path at the proxy's origin.
#include "qz/widgets/DragPaintProxy.h"

#include "qz/core/PaintProps.h"
#include "qz/core/RenderTransform.h"
#include "qz/graphics/render/DrawList.h"

namespace qz {

void DragPaintProxy::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    QZWidget* widget = target.get();
    if (!widget) return;
    const uint32_t visibility = widget->getVisibility();
    // The widget is made visible just for this paint, and its old value is put back after the list
    // is restored.
    if (visibility != 0) widget->setVisibility(0);
    jx::Vec2T<float> shift{float(widget->getRect().x), float(widget->getRect().y)};
    if (const RenderTransform* transform = widget->getRenderTransform()) {
        shift.x += transform->translate.x;
        shift.y += transform->translate.y;
    }
    list->save();
    // Cancels the widget's own position and transform translation: at x 40 with a translation of
    // 5, the list moves by -45 and the widget lands on the proxy's origin.
    list->translate(-shift.x, -shift.y);
    PaintProps forced = props;
    forced.paintEverything = 1;
    widget->paintCached(list, forced);
    list->restore();
    if (visibility != 0) widget->setVisibility(visibility);
}

} // namespace qz
