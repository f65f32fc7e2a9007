// qz::DragPaintProxy: paints another widget in its own place, even while that widget is hidden. A dragged
// tab's floating preview is one.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/core/WidgetSafePtr.h"

namespace qz {

// Application thread only.
class DragPaintProxy : public QZWidget {
    QZOBJECT(DragPaintProxy, QZWidget)

public:
    explicit DragPaintProxy(QZWidget* target) : target(target) {}

    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    QZWidget* getTarget() const noexcept { return target.get(); }

private:
    WidgetSafePtrT<QZWidget> target;
};

} // namespace qz
