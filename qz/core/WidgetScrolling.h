// The widget-side scroll helpers: scrolling a widget by a delta, to a position, so that a rectangle or a
// descendant becomes visible, along a chain of nested scrollable ancestors, animated through the widget's
// kinetic scroller unless animations are suspended; and the reveal that follows a keyboard focus change.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

class QZWidget;
struct KineticScrollState;

// The widget's own kinetic-scroll state, or null.
KineticScrollState* findKineticScroller(QZWidget* widget);
// The running (not idle) kinetic scroller of the widget or its nearest ancestor that has one running.
KineticScrollState* findActiveKineticScroller(QZWidget* widget);
// The active kinetic scroller, else the scroller (created on demand) of the nearest widget from `widget` up
// that can still scroll toward the signs of (scrollX, scrollY); null when none can.
KineticScrollState* getScrollerForDirection(QZWidget* widget, int32_t scrollX, int32_t scrollY);
// The nearest widget from `widget` up whose content can scroll along either axis (an ancestor only when it
// scrolls for the widget); null when none.
QZWidget* findScrollableAncestor(QZWidget* widget);

// setScrollPosition at the current position plus the delta, at once.
void scrollByDelta(QZWidget* widget, jx::Vec2T<int64_t> delta, bool flag);
// Scrolls by a delta (clamped to the range), animated unless animations are suspended; false when the
// clamped delta is zero.
bool scrollBy(QZWidget* widget, jx::Vec2T<int64_t> delta, jx::Vec2T<double> timing);
// Scrolls to a position; false when already there.
bool scrollToPosition(QZWidget* widget, jx::Vec2T<int64_t> position);
// Scrolls the least that shows `rect` (the widget's content coordinates) in the padding area.
void scrollRectIntoView(QZWidget* widget, const jx::RectT<int32_t>& rect, bool animate);
// Brings a descendant into the container's view; placement modes per axis (ScrollIntoViewMode).
void scrollWidgetIntoViewNow(QZWidget* container, QZWidget* widget, int32_t xMode, int32_t yMode);
// The same, kept up while the container's kinetic scroller animates, when it has one.
void scrollWidgetIntoView(QZWidget* container, QZWidget* widget, int32_t xMode, int32_t yMode);
// Scrolls the widget, then its ancestors, by what each could not absorb; what the last one did not absorb.
jx::Vec2T<int64_t> scrollIntoViewChain(QZWidget* widget, jx::Vec2T<int64_t> delta);
// scrollIntoViewChain unless an ancestor takes the request (takeScrollIntoView); the delta left over.
jx::Vec2T<int64_t> scrollChildIntoView(QZWidget* widget, jx::Vec2T<int64_t> delta);
// Lays out each ancestor at once and scrolls it so the widget shows (after a keyboard focus change).
void revealInAncestors(QZWidget* widget);
// Stops the active kinetic scroller, settling it first when asked; its state before (0 when none). A
// scroller still moving after settling (springing back) keeps running.
int32_t stopKineticScroll(QZWidget* widget, bool settle);
// Ends the widget's kinetic drag with a fling.
void releaseKineticDrag(QZWidget* widget);

} // namespace qz
