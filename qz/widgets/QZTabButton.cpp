// Tab buttons: their size against the container's tab widths and their animations in the strip; the
// strip's own size and the drop marker it paints while a tab is dragged.
#include "qz/widgets/QZTabButton.h"

#include "qz/core/PaintProps.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZTabContainer.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// This alpha replaces the one in the marker's colour. 0xDC is 220 of 255, slightly translucent.
constexpr uint32_t kMarkerAlpha = 0xDC000000u;
constexpr uint32_t kMarkerDefaultColor = 0xFFFFFFFFu;

// Rounds to the nearest pixel, halves away from zero: 75 at scale 1.5 is 112.5 and gives 113.
int32_t scaledTabWidth(int32_t width, float scale) {
    return int32_t(std::lround(double(width) * double(scale)));
}

} // namespace

// The button's own handling runs only when the container leaves the event unconsumed. A lifted tab
// still finds its container here, because ofTabButton also accepts the container as direct parent.
bool QZTabButton::onEvent(const WidgetEvent& event) {
    if (QZTabContainer* container = QZTabContainer::ofTabButton(this);
        container && container->handleEvent(event))
        return true;
    return QZButton::onEvent(event);
}

bool QZTabButton::animateShow() {
    auto* strip = typedCast<QZTabButtonLayout>(getParent());
    if (!strip) return false;
    const UIDefaults& defaults = currentDefaults();
    strip->showChildAnimated(this, true, jx::Easing(uint32_t(defaults.tabEasing[0])),
                             defaults.tabShowDuration);
    return true;
}

// The strip gets LayoutEndAction::Delete, so the tab's life ends with the animation and pointers
// to it must not be kept. Outside a strip nothing starts and the result is false.
bool QZTabButton::animateHide() {
    auto* strip = typedCast<QZTabButtonLayout>(getParent());
    if (!strip) return false;
    const UIDefaults& defaults = currentDefaults();
    strip->hideChildAnimated(this, LayoutEndAction::Delete, jx::Easing(uint32_t(defaults.tabEasing[1])),
                             defaults.tabHideDuration);
    return true;
}

// Sets one length v for minimum and preferred. With label length 80, maximum 200 and shrink
// minimum 100, v is 100; with label length 300 and the same limits, v is 200.
PreferredSize QZTabButton::getPreferredSize(uint32_t available) {
    PreferredSize r = QZWidget::getPreferredSize(available);
    auto* strip = typedCast<QZTabButtonLayout>(getParent());
    QZTabContainer* container = strip ? strip->getContainer() : nullptr;
    if (!container) return r;
    // The strip's text direction, not its axis, decides whether widths or heights are limited.
    const bool widths = strip->getTextDirection() == 0;
    int32_t& minimum = widths ? r.minWidth : r.minHeight;
    int32_t& preferred = widths ? r.prefWidth : r.prefHeight;
    int32_t& maximum = widths ? r.maxWidth : r.maxHeight;
    const float s = getScaleFactor();
    const int32_t cap =
        container->getMaxTabWidth() > 0 ? scaledTabWidth(container->getMaxTabWidth(), s) : preferred;
    const int32_t floor = container->getTabOverflow() == TabOverflowMode::Shrink
                              ? scaledTabWidth(container->getMinTabWidth(), s)
                              : 0;
    const int32_t v = cap >= preferred ? std::max(preferred, std::min(floor, cap)) : cap;
    minimum = v;
    preferred = v;
    // Keeps the maximum from falling below the preferred length just set.
    maximum = std::max(maximum, v);
    return r;
}

QZTabContainer* QZTabButtonLayout::getContainer() const {
    QZWidget* rootLayout = getParent();
    return rootLayout ? typedCast<QZTabContainer>(rootLayout->getParent()) : nullptr;
}

// The stored value also serves tabs made later, which createTabButton aligns from it.
void QZTabButtonLayout::setTextAlign(int32_t align) {
    if (align == textAlign) return;
    textAlign = align;
    for (QZWidget* w = firstChild(); w; w = w->nextInList())
        if (w->groupId == groupId && !w->isDying() && typedCast<QZButton>(w)) w->setTextAlign(align);
}

// Zero stays zero, so a strip without content asks for nothing, while a wish of 640 becomes 1.
PreferredSize QZTabButtonLayout::getPreferredContentSize(uint32_t available) {
    PreferredSize r = QZBoxLayout::getPreferredContentSize(available);
    int32_t& minimum = getAxis() == 0 ? r.minWidth : r.minHeight;
    int32_t& preferred = getAxis() == 0 ? r.prefWidth : r.prefHeight;
    if (minimum > 0) minimum = 1;
    if (preferred > 0) preferred = 1;
    return r;
}

jx::RectT<int32_t> QZTabButtonLayout::getDropMarker(int32_t position) const {
    QZTabContainer* container = getContainer();
    if (!container || position < 0) return {};
    const QZWidget* placeholder = container->getTabDrag().placeholder.get();
    const QZWidget* at = nullptr;
    const QZWidget* last = nullptr;
    int32_t index = 0;
    for (QZWidget* w = firstChild(); w; w = w->nextInList()) {
        // The placeholder of the dragged tab is not counted, so positions refer to the remaining
        // tabs. With three of them, position 1 marks the leading edge of the second and position 3
        // the trailing edge of the last.
        if (w == placeholder || !container->isTabButton(w)) continue;
        if (index++ == position) at = w;
        last = w;
    }
    const QZWidget* tab = at ? at : last;
    if (!tab) return {};
    const jx::RectT<int32_t> r = tab->getRect();
    if (r.w <= 0 || r.h <= 0) return {};
    // Scale 1 gives d = 96, thickness 3 and offset 1; scale 1.5 gives 144, 4 and 2. At scale 0.5
    // the division yields 1, so the fixed 2 and 1 apply.
    const int32_t d = int32_t(std::lround(96.0 * double(getScaleFactor())));
    const int32_t thickness = d / 32 > 1 ? d / 32 : 2;
    const int32_t offset = d / 32 > 1 ? d / 64 : 1;
    const bool x = getAxis() == 0;
    const int32_t edge = x ? (at ? r.x : r.x + r.w) : (at ? r.y : r.y + r.h);
    return x ? jx::RectT<int32_t>{edge - offset, r.y, thickness, r.h}
             : jx::RectT<int32_t>{r.x, edge - offset, r.w, thickness};
}

void QZTabButtonLayout::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                            const jx::RectT<int32_t>& clip, QZWidget* first) {
    // The children are painted first so that the marker lies on top of the tabs.
    QZBoxLayout::paintChildrenOffset(list, props, clip, first);
    QZTabContainer* container = getContainer();
    if (!container) return;
    const QZTabContainer::TabDrag& drag = container->getTabDrag();
    if (!drag.lifted || drag.detaching) return;
    jx::RectT<int32_t> marker = getDropMarker(drag.dropIndex);
    if (marker.w <= 0) return;
    // The marker is in content coordinates; the child offset moves it to where the tabs were
    // painted.
    const jx::Vec2T<int32_t> shift = getChildOffset();
    marker.x += shift.x;
    marker.y += shift.y;
    const jx::RectT<int32_t> pad = getPaddingRect();
    // Cuts the marker to the padding rectangle. With padding starting at 0, a marker at -1 of
    // width 3 is painted from 0 to 2; one scrolled out of view is dropped.
    const int32_t left = std::max(marker.x, pad.x), top = std::max(marker.y, pad.y);
    const int32_t right = std::min(marker.x + marker.w, pad.x + pad.w);
    const int32_t bottom = std::min(marker.y + marker.h, pad.y + pad.h);
    if (right <= left || bottom <= top) return;
    const uint32_t color = props.textColor ? props.textColor : kMarkerDefaultColor;
    list->fillRectI({left, top, right - left, bottom - top}, (color & 0x00FFFFFFu) | kMarkerAlpha);
}

} // namespace qz
