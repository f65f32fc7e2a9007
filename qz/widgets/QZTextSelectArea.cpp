// The container widget that hosts a text selection over its subtree.
#include "qz/core/InflateContext.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/TextSelectArea.h"

namespace qz {

namespace {

// Widget side of a select area: layout hands the active state to beginLayout, a drag shows the
// text beam, and deactivation or destruction releases the sources.
constexpr int32_t kSelectAreaTextBeam = 10;
constexpr int32_t kSelectAreaDefaultSide = 100;
constexpr int32_t kSelectAreaUnboundedMax = 10000;

} // namespace

QZTextSelectArea::QZTextSelectArea() {
    setGravity(15);
    flags |= WidgetFlags::Focusable;
}

QZTextSelectArea::~QZTextSelectArea() {
    // Set first, so that anything the next two calls reach already sees the area as going away.
    dying = true;
    unlinkListener();
    releaseAllSources();
}

void QZTextSelectArea::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Must precede the base call, which lays out the subtree.
    beginLayout(areaActive);
    QZWidget::onLayout(area, force, transformed);
}

MouseCursor QZTextSelectArea::getMouseCursor() const {
    return isDragging() ? MouseCursor{kSelectAreaTextBeam, 0, 0} : MouseCursor{};
}

PreferredSize QZTextSelectArea::getPreferredContentSize(uint32_t available) {
    // Only a childless area uses the fixed size: 100 scaled, so 150 at a ratio of 1.5.
    if (getChildCount() > 0) return QZWidget::getPreferredContentSize(available);
    PreferredSize s;
    s.prefWidth = s.prefHeight = getDpiRatio().scale(kSelectAreaDefaultSide);
    s.maxWidth = s.maxHeight = kSelectAreaUnboundedMax;
    return s;
}

void QZTextSelectArea::onInflate(InflateContext& context) {
    setAreaActive(readBoolKey(context.node, "area-active", areaActive, context.logger));
    QZWidget::onInflate(context);
}

void QZTextSelectArea::setAreaActive(bool on) {
    areaActive = on;
    // Switching off acts at once; switching on reaches beginLayout with the next layout.
    if (!on) releaseAllSources();
}

} // namespace qz
