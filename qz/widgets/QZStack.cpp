// The stack's placement of its children.
#include "qz/widgets/QZStack.h"

namespace qz {

namespace {

// Gives each child the whole padding rect, so the children overlap. Resizing places them at once,
// while an invalidation above level 1 sets a flag that the next onLayout acts on before the base
// class runs.
constexpr int32_t kEmptySize = 50; // at 96 DPI

} // namespace

void QZStack::placeChildren() {
    const jx::RectT<int32_t> p = getPaddingRect();
    for (QZWidget* child = firstChild(); child; child = child->nextInList())
        child->setOuterRect(p);
    layoutPending = 0;
}

void QZStack::onResized(int32_t, int32_t) {
    layoutPending = 1;
    placeChildren();
}

int32_t QZStack::invalidateLayoutLevel(int32_t level) {
    if (level > 1) layoutPending = 1;
    return QZWidget::invalidateLayoutLevel(level);
}

void QZStack::onLayout(const LayoutArea& area, bool force, bool transformed) {
    if (layoutPending) placeChildren();
    QZWidget::onLayout(area, force, transformed);
}

PreferredSize QZStack::getPreferredContentSize(uint32_t available) {
    if (firstChild()) return QZWidget::getPreferredContentSize(available);
    const int32_t dpi = getDpiRatio().to;
    // Adding half of 96 rounds to nearest: at 120 DPI, 62.5 becomes 63.
    const int32_t size = (kEmptySize * dpi + 48) / 96;
    return {0, size, 10000, 0, size, 10000, 0};
}

} // namespace qz
