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

void QZRenderScaleContainer::setScale(double value) {
    scale = std::isnan(value) ? 0.000001 : std::max(value, 0.000001);
    RenderTransform t;
    t.scale = float(scale);
    setRenderTransform(t);
}

void QZRenderScaleContainer::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                                 const jx::RectT<int32_t>& clip, QZWidget* first) {
    PaintProps all = props;
    all.paintEverything = 1;
    QZWidget::paintChildrenOffset(list, all, clip, first);
}

double GridLines::stepFor(double span, double pixels, double spacing) {
    return std::exp2(std::ceil(std::log2(spacing * std::max(span, 1.0) / std::max(pixels, 1.0))));
}

void GridLines::paint(DrawList* list, jx::RectT<double> window, const jx::RectT<int32_t>& r, DpiRatio ratio) const {
    if (r.w <= 0 || r.h <= 0) return;
    // A spacing of 0 would give a step of 0; at least one pixel keeps the walk finite.
    const double spacing = std::max(1.0, double(ratio.scaleFloat(float(minSpacing))));
    for (int axis = 0; axis < 2; ++axis) {
        const double x0 = axis == 0 ? window.x : window.y;
        const double span = std::max(axis == 0 ? window.w : window.h, 1.0);
        const double pixels = axis == 0 ? r.w : r.h;
        const double t = stepFor(span, pixels, spacing);
        if (!std::isfinite(t) || !std::isfinite(x0) || t <= 0.0) continue;
        // Lines are walked by index, so that a deep zoom (x0 far larger than t) still advances.
        const double first = std::floor(x0 / t);
        if (!std::isfinite(first) || std::fabs(first) > 9.0e15) continue;
        const int64_t k0 = int64_t(first);
        const int64_t count = int64_t(pixels / spacing) + 2;
        for (int level = 0; level < 3; ++level) {
            const int32_t w = std::max(1, int32_t(std::lround(ratio.scaleFloat(levels[level].width))));
            for (int64_t k = k0; k <= k0 + count; ++k) {
                const int64_t m = ((k % 16) + 16) % 16;
                const int lineLevel = m == 0 ? 2 : (m % 4 == 0 ? 1 : 0);
                if (lineLevel != level) continue;
                const double at = (double(k) * t - x0) * pixels / span;
                if (at < -w || at > pixels + w) continue;
                const int32_t c = int32_t(std::lround(at)) - w / 2;
                jx::RectT<int32_t> line = axis == 0 ? jx::RectT<int32_t>{r.x + c, r.y, w, r.h} : jx::RectT<int32_t>{r.x, r.y + c, r.w, w};
                const int32_t left = std::max(line.x, r.x), top = std::max(line.y, r.y);
                const int32_t right = std::min(line.x + line.w, r.x + r.w), bottom = std::min(line.y + line.h, r.y + r.h);
                if (right <= left || bottom <= top) continue;
                list->fillRectI({left, top, right - left, bottom - top}, levels[level].color);
            }
        }
    }
}

QZGridScrollContainer::QZGridScrollContainer() {
    clipAlways = 1;
    addCssClass(jx::hashId("padding"));
    addCssClass(jx::hashId("large"));
}

QZRenderScaleContainer* QZGridScrollContainer::getScaledContent() const { return typedCast<QZRenderScaleContainer>(getContent()); }

ZoomInfo QZGridScrollContainer::getZoom() const {
    const QZRenderScaleContainer* content = getScaledContent();
    if (!content) return QZScrollContainer::getZoom();
    const double s = content->getRenderScale();
    return {{0.05, 20.0, s, 0.05, 20.0, s}, true};
}

void QZGridScrollContainer::applyZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t>, bool, bool& changed) {
    QZRenderScaleContainer* content = getScaledContent();
    if (!content || double(content->getRenderScale()) == zoom.x) return;
    content->setRenderScale(float(zoom.x));
    changed = true;
    WidgetEvent event(EventType::Custom);
    event.id = jx::hashId("zoom");
    dispatchEvent(this, event);
}

bool QZGridScrollContainer::onEvent(const WidgetEvent& event) {
    // Control + arrows belong to the parent (moving the canvas's items, for instance).
    if (event.type == EventType::KeyDown && event.modifiers == KeyModifier::Ctrl &&
        (event.specialKey == KeyCode::Left || event.specialKey == KeyCode::Right || event.specialKey == KeyCode::Up ||
         event.specialKey == KeyCode::Down))
        return false;
    return QZScrollContainer::onEvent(event);
}

void QZGridScrollContainer::paintContentBackground(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> r = root.getPaddingRect();
    if (grid.background >> 24) list->fillRectI(r, grid.background);
    double x0 = r.x, y0 = r.y;
    if (const QZWidget* content = getContent()) {
        x0 = double(scrollInfo.x) - content->rect.x;
        y0 = double(scrollInfo.y) - content->rect.y;
    }
    double w = r.w, h = r.h;
    if (const QZRenderScaleContainer* scaled = getScaledContent()) {
        const double s = scaled->getRenderScale();
        if (s > 0.0 && s != 1.0) {
            x0 /= s;
            y0 /= s;
            w /= s;
            h /= s;
        }
    }
    grid.paint(list, {x0, y0, w, h}, r, getDpiRatio());
}

} // namespace qz
