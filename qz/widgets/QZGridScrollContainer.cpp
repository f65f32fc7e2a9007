// The grid canvas: render-scale content, zoom between 0.05 and 20, and the grid painted under the content.
#include "qz/widgets/QZGridScrollContainer.h"

#include "jx/Hash.h"
#include "qz/core/PaintProps.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz {

// Scales a content subtree through its render transform and paints a line grid that follows it.
// Zooming changes the content's render scale and announces it with an event; painting divides the
// scroll position and view size by that scale to find the visible part of the grid. Without a
// render-scale container as content, zoom requests are ignored here. The setter turns NaN, zero
// and negative values into 0.000001, keeping the scale positive.
void QZRenderScaleContainer::setScale(double value) {
    scale = std::isnan(value) ? 0.000001 : std::max(value, 0.000001);
    RenderTransform t;
    t.scale = float(scale);
    setRenderTransform(t);
}

void QZRenderScaleContainer::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                                 const jx::RectT<int32_t>& clip, QZWidget* first) {
    // Works on a copy, so the flag reaches only this subtree. At scale 0.5 a child laid out at
    // 1500 is drawn at 750, so its layout rectangle cannot decide visibility.
    PaintProps all = props;
    all.paintEverything = 1;
    QZWidget::paintChildrenOffset(list, all, clip, first);
}

QZGridScrollContainer::QZGridScrollContainer() {
    clipAlways = 1;
    addCssClass(jx::hashId("padding"));
    addCssClass(jx::hashId("large"));
}

QZRenderScaleContainer* QZGridScrollContainer::getScaledContent() const {
    return typedCast<QZRenderScaleContainer>(getContent());
}

ZoomInfo QZGridScrollContainer::getZoom() const {
    const QZRenderScaleContainer* content = getScaledContent();
    if (!content) return QZScrollContainer::getZoom();
    const double s = content->getRenderScale();
    return {{0.05, 20.0, s, 0.05, 20.0, s}, true};
}

void QZGridScrollContainer::applyZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t>, bool, bool& changed) {
    QZRenderScaleContainer* content = getScaledContent();
    // Only the horizontal factor counts, as the scale is uniform. An equal one sends no event and
    // leaves `changed` alone.
    if (!content || double(content->getRenderScale()) == zoom.x) return;
    content->setRenderScale(float(zoom.x));
    changed = true;
    WidgetEvent event(EventType::Custom);
    event.id = jx::hashId("zoom");
    dispatchEvent(this, event);
}

// The modifier test is exact: Control + Shift + arrow still reaches the base.
bool QZGridScrollContainer::onEvent(const WidgetEvent& event) {
    // Control + arrows belong to the parent (moving the canvas's items, for instance).
    if (event.type == EventType::KeyDown && event.modifiers == KeyModifier::Ctrl &&
        (event.specialKey == KeyCode::Left || event.specialKey == KeyCode::Right ||
         event.specialKey == KeyCode::Up || event.specialKey == KeyCode::Down))
        return false;
    return QZScrollContainer::onEvent(event);
}

void QZGridScrollContainer::paintContentBackground(DrawList* list, const PaintProps&,
                                                   const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> r = root.getPaddingRect();
    if (background >> 24) list->fillRectI(r, background);
    double x0 = r.x, y0 = r.y;
    if (const QZWidget* content = getContent()) {
        // With scroll 300 and the content at 20, the view starts at 280 on the canvas.
        x0 = double(scrollInfo.x) - content->rect.x;
        y0 = double(scrollInfo.y) - content->rect.y;
    }
    double w = r.w, h = r.h;
    if (const QZRenderScaleContainer* scaled = getScaledContent()) {
        const double s = scaled->getRenderScale();
        // At scale 2 that 280 becomes 140, and a width of 800 covers 400 canvas units.
        if (s > 0.0 && s != 1.0) {
            x0 /= s;
            y0 /= s;
            w /= s;
            h /= s;
        }
    }
    grid.paint(list, {x0, y0, x0 + w, y0 + h}, r, getDpiRatio());
}

} // namespace qz
