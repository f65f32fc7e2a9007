// Dragging tabs: the press, the lift past the drag threshold, the drop position and its marker, the strip's
// auto-scroll near its ends, detaching with a floating preview, and the drop that reorders or detaches.
#include "qz/widgets/QZTabContainer.h"

#include "qz/base/ThreadState.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/DragPaintProxy.h"
#include "qz/widgets/QZWindow.h"

#include <algorithm>
#include <cstdlib>

namespace qz {

namespace {

constexpr float kDraggedTabOpacity = 0.5f;
constexpr double kGapDuration = 0.18;
constexpr int32_t kAutoScrollZone = 24; // at 96 DPI
constexpr int32_t kAutoScrollStep = 8;  // per layout pass, at 96 DPI
// A tab moved between the strip and the container is not shown anew.
constexpr uint32_t kTabMove = 1;

RenderTransform centredTranslation(jx::Vec2T<float> translate) {
    RenderTransform transform;
    transform.translate = translate;
    transform.relativeCenter = {0.5f, 0.5f};
    return transform;
}

// The constraints in units of 96 DPI; unset values stay unset.
int32_t unscaled(int32_t value, int32_t dpi) {
    // The division truncates: 100 at 144 DPI becomes 66. An unknown DPI of zero or less leaves the
    // value as it is instead of dividing by it.
    return value == kUnsetSize || dpi <= 0 ? value : value * 96 / dpi;
}

} // namespace

bool QZTabContainer::isPointerHeld() const {
    return isPointerDragged() || getCapturedWidget() != nullptr;
}

// The return value says whether the event belonged to a tab drag; consumed separately carries
// whether it is used up. A press only records state and returns false, so it goes on to other
// handling. A release of a tab that was never lifted returns true with consumed false.
bool QZTabContainer::handleDragEvent(const WidgetEvent& event, bool& consumed) {
    UIContext* context = currentUIContext();
    switch (event.type) {
    case EventType::MouseDown:
        if (event.button == 1 && isTabButton(event.target)) {
            drag.pressedTab.set(event.target);
            // The tab index recorded here is later passed to getPageAt, so the strip and the
            // content root must keep the same order.
            drag.startIndex = drag.dropIndex = getTabButtonIndex(event.target);
            drag.pressPosition = context->pointerRootPosition;
            drag.lifted = 0;
            drag.swallowClick = 0;
        }
        return false;
    case EventType::MouseMove:
        if (!drag.pressedTab.get() || !isCountedTarget(event.target) || !isPointerHeld()) return false;
        dragMove(context->pointerRootPosition);
        consumed = true;
        return true;
    case EventType::MouseUp:
        if (!drag.pressedTab.get() || !isCountedTarget(event.target)) return false;
        consumed = dropTab(DropMode::Commit, context->pointerRootPosition);
        return true;
    default:
        return false;
    }
}

// Works from the total travel since the press, not from the last move. The first call past the
// threshold on either axis lifts the tab; later calls shift it by render transform and recompute
// the drop index.
void QZTabContainer::dragMove(jx::Vec2T<int32_t> rootPosition) {
    const jx::Vec2T<int32_t> d{rootPosition.x - drag.pressPosition.x, rootPosition.y - drag.pressPosition.y};
    if (!drag.lifted) {
        const int32_t threshold = strip.getDpiRatio().scale(currentDefaults().dragDistanceX);
        if (std::abs(d.x) < threshold && std::abs(d.y) < threshold) return;
        liftTab();
    }
    QZWidget* tab = drag.pressedTab.get();
    if (!tab) return;
    const bool x = strip.getAxis() == 0;
    // While detaching, the tab in the container stays unshifted, because the preview window
    // follows the pointer instead.
    const int32_t along = drag.detaching ? 0 : (x ? d.x : d.y);
    tab->setRenderTransform(
        centredTranslation(x ? jx::Vec2T<float>{float(along), 0} : jx::Vec2T<float>{0, float(along)}));

    const jx::RectT<int32_t> r = tab->getRect();
    jx::Vec2T<int32_t> centre{r.x + r.w / 2, r.y + r.h / 2};
    if (drag.detaching) {
        centre = {centre.x + d.x, centre.y + d.y};
    } else if (x) {
        centre.x += d.x;
    } else {
        centre.y += d.y;
    }
    // The lifted tab is a child of the container, so its centre must be converted before it can be
    // compared with tab rects in the strip.
    const jx::Vec2T<int32_t> inStrip = convertToWidget(tab->getParent(), centre, &strip);
    const int32_t point = x ? inStrip.x : inStrip.y;
    int32_t count = 0;
    // Counts the tabs whose centre is at or before the dragged centre. The lifted tab has left the
    // strip and the placeholder is skipped, so the count is the index the tab will have after the
    // drop: with A, B, C, D and A dragged past C, only B and C count, giving 2.
    for (QZWidget* w = strip.firstChild(); w; w = w->nextInList()) {
        if (!isTabButton(w)) continue;
        const jx::RectT<int32_t> t = w->getRect();
        if ((x ? t.x + t.w / 2 : t.y + t.h / 2) > point) break;
        ++count;
    }
    if (count != drag.dropIndex) {
        drag.dropIndex = count;
        strip.invalidatePaint();
    }
    if (detachableTabs) updateDetaching(rootPosition, d);
    onTabDragMoved(rootPosition);
}

// Swaps the tab for a placeholder with the same size constraints and makes the tab a direct child
// of the container, at the same spot. Does nothing unless the tab is still in the strip, and then
// lifted stays 0.
void QZTabContainer::liftTab() {
    QZWidget* tab = drag.pressedTab.get();
    if (!tab || tab->getParent() != &strip) return;
    const jx::RectT<int32_t> r = tab->getRect();
    // Taken while the tab is still in the strip, since its rect is relative to that parent.
    const jx::Vec2T<int32_t> at = convertToWidget(&strip, {r.x, r.y}, this);

    const int32_t dpi = strip.getDpiRatio().to;
    const PreferredSize c = tab->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    auto* placeholder = new QZWidget;
    placeholder->setLayoutParams({unscaled(c.minWidth, dpi), unscaled(c.prefWidth, dpi),
                                  unscaled(c.maxWidth, dpi), unscaled(c.minHeight, dpi),
                                  unscaled(c.prefHeight, dpi), unscaled(c.maxHeight, dpi)});
    drag.placeholder.set(placeholder);
    strip.replaceChild(placeholder, tab, kTabMove);
    if (movableTabsAnimation) {
        strip.layoutNow();
        // The placeholder is deleted when its gap has closed, possibly long before the drop, so
        // later code must go through drag.placeholder and expect null. Without animation it keeps
        // the gap open until dropTab removes it.
        strip.hideChildAnimated(placeholder, LayoutEndAction::Delete, jx::Easing::Default, kGapDuration);
    }
    tab->setRect({at.x, at.y, r.w, r.h});
    insertChildRelative(tab, ChildRelation::Before, nullptr, kTabMove);
    drag.lifted = 1;
    drag.savedOpacity = tab->opacity;
    tab->setOpacity(kDraggedTabOpacity);
    tab->setRenderTransform(centredTranslation({0, 0}));
    invalidate(1, true);
}

// Switches between sliding in the strip and floating in a preview, judged by the pointer's
// distance across the strip, and then creates, moves or deletes the preview to match.
void QZTabContainer::updateDetaching(jx::Vec2T<int32_t> rootPosition, jx::Vec2T<int32_t> d) {
    QZWidget* tab = drag.pressedTab.get();
    const jx::RectT<int32_t> s = strip.getRootRect();
    const bool x = strip.getAxis() == 0;
    const int32_t p = x ? rootPosition.y : rootPosition.x;
    const int32_t start = x ? s.y : s.x;
    const int32_t end = start + (x ? s.h : s.w);
    const int32_t outside = p < start ? start - p : (p > end ? p - end : 0);
    // The tab detaches once the pointer is a full strip thickness outside: for a strip from y 0 to
    // 30, at y 60 or y -30, but not at 59. The minimum of 1 keeps a strip of zero thickness from
    // detaching with the pointer on it.
    const bool detaching = outside >= std::max(x ? s.h : s.w, 1);
    if (detaching != (drag.detaching != 0)) {
        drag.detaching = detaching ? 1 : 0;
        if (detaching) {
            currentWidgetAnimationManager().abortWidgetAnimations(tab);
            tab->setVisibility(1);
        } else {
            tab->setVisibility(0);
            tab->setOpacity(kDraggedTabOpacity);
        }
        strip.invalidatePaint();
    }
    if (!drag.detaching) {
        if (QZWindow* preview = drag.preview.get()) delete preview;
        return;
    }
    if (!getViewport()) return;
    const jx::RectT<int32_t> r = tab->getRootRect();
    // The tab's rect is not updated during the drag, so the whole travel since the press is added:
    // a tab at 100, 0 with travel 40, 60 puts the preview at 140, 60.
    const jx::RectT<int32_t> place{r.x + d.x, r.y + d.y, r.w, r.h};
    if (QZWindow* preview = drag.preview.get()) {
        if (preview->getViewport()) {
            preview->setViewportPosition({place.x, place.y});
        } else {
            const jx::RectT<int32_t> now = preview->getRect();
            preview->setRect({place.x, place.y, now.w, now.h});
        }
        return;
    }
    auto* proxy = new DragPaintProxy(tab);
    const int32_t dpi = tab->getDpiRatio().to;
    const PreferredSize c = tab->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    proxy->setLayoutParams({unscaled(c.minWidth, dpi), unscaled(c.prefWidth, dpi), unscaled(c.maxWidth, dpi),
                            unscaled(c.minHeight, dpi), unscaled(c.prefHeight, dpi),
                            unscaled(c.maxHeight, dpi)});
    proxy->setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    auto* window = new QZWindow;
    WindowDesc desc;
    desc.nativeMode = 1;
    desc.kind = WindowKind::Overlay;
    desc.options = WindowOptions::Resizable;
    desc.x = place.x;
    desc.y = place.y;
    desc.width = place.w;
    desc.height = place.h;
    desc.hasSize = desc.hasPosition = 1;
    desc.parent = getRoot();
    desc.content = proxy;
    QZWindow::open(window, desc);
    drag.preview.set(window);
}

void QZTabContainer::removePlaceholder() {
    if (QZWidget* placeholder = drag.placeholder.get()) delete placeholder;
}

// Ends the drag for a release or a cancel. A lifted tab either leaves with its page, when
// onTabDetach accepts, or returns to the strip; a refused detach falls through to an ordinary drop
// at dropIndex. Cancel uses startIndex, so the page order stays as it was.
bool QZTabContainer::dropTab(DropMode mode, jx::Vec2T<int32_t> rootPosition) {
    // onTabDetach is overridable and may delete this container; after it, no member may be touched
    // until the guard has been checked.
    WidgetSafePtrT<QZWidget> guard(this);
    auto* tab = typedCast<QZButton>(drag.pressedTab.get());
    const bool lifted = drag.lifted != 0;
    if (!tab) {
        // Nothing goes back into the strip: the gap it kept must not stay as an empty tab.
        removePlaceholder();
        resetDrag();
        return false;
    }
    tab->setOpacity(drag.savedOpacity);
    tab->setVisibility(0);
    if (!lifted) {
        resetDrag();
        return false;
    }
    tab->setRenderTransform(centredTranslation({0, 0}));
    if (QZWidget* parent = tab->getParent()) parent->removeChild(tab, kTabMove);

    if (mode == DropMode::Commit && drag.detaching && detachableTabs) {
        QZWidget* page = getPageAt(drag.startIndex);
        WidgetSafePtrT<QZWidget> pageGuard(page);
        if (page && onTabDetach(page, rootPosition)) {
            if (!guard) return true;
            // Read again through the guard, since onTabDetach may have deleted the page. It may
            // also have moved it elsewhere, hence the parent check before removal.
            page = pageGuard.get();
            const bool wasCurrent = page && page == current.get();
            if (page && page->getParent() == &content) content.removeChild(page, kInvokeTemporary);
            if (wasCurrent) {
                current.reset();
                const int32_t n = getTabCount();
                // Selects the page that moved into the freed index, or the last one: with three
                // pages, detaching index 1 selects index 1, and detaching index 2 selects index 1.
                if (n > 0) setCurrentIndex(std::clamp(drag.startIndex, 0, n - 1), true);
            }
            delete tab;
            removePlaceholder();
            drag.swallowClick = 1;
            resetDrag();
            return true;
        }
        if (!guard) return true;
    }

    const int32_t g = mode == DropMode::Commit ? drag.dropIndex : drag.startIndex;
    // The tab is out of the strip here, so the index counts the remaining tabs. Cancelling a drag
    // of B in A, B, C finds C at index 1 and puts B back before it.
    QZWidget* before = g >= 0 ? liveTabAt(g) : nullptr;
    strip.insertChildRelative(tab, ChildRelation::Before, before, kTabMove);
    if (!movableTabsAnimation)
        removePlaceholder();
    else if (before)
        strip.showChildAnimated(tab, true, jx::Easing::Default, kGapDuration);

    if (mode == DropMode::Commit && g >= 0 && g != drag.startIndex) {
        QZWidget* moved = getPageAt(drag.startIndex);
        // Both pages are looked up before either moves, so g indexes the full list, unlike the
        // strip lookup above. That is why a forward move inserts after the anchor: moving A from 0
        // to 2 in A, B, C, D anchors on C and gives B, C, A, D. Moving D from 3 to 1 inserts
        // before B and gives A, D, B, C.
        QZWidget* anchor = getPageAt(g);
        if (moved) {
            content.removeChild(moved, kInvokeTemporary);
            if (anchor)
                content.insertChildRelative(
                    moved, drag.startIndex < g ? ChildRelation::After : ChildRelation::Before, anchor,
                    kInvokeTemporary);
            else
                content.insertChildRelative(moved, ChildRelation::Before, nullptr, kInvokeTemporary);
            setTabButtonOf(moved, tab);
        }
        invalidateCachedIndex();
        drag.swallowClick = 1;
        // Reset comes first, so onTabsReordered sees the new order with no drag in progress.
        resetDrag();
        onTabsReordered();
        return true;
    }
    resetDrag();
    return true;
}

// onTabDragEnded runs before the fields are cleared, so an override can still read the drag; it
// also runs after a press that never lifted. The placeholder is only forgotten here, not deleted.
// swallowClick is left alone because dropTab sets it just before this call; the next press on a
// tab clears it.
void QZTabContainer::resetDrag() {
    if (QZWindow* preview = drag.preview.get()) delete preview;
    onTabDragEnded();
    drag.pressedTab.reset();
    drag.placeholder.reset();
    drag.startIndex = -1;
    drag.dropIndex = -1;
    drag.savedOpacity = 1.0f;
    drag.lifted = 0;
    drag.detaching = 0;
}

// Covers what pointer events may not deliver: it commits the drop when the pointer is no longer
// held, and scrolls the strip while the pointer rests near an end. It still runs when a lifted tab
// has been deleted, so that dropTab can clear the placeholder and state.
void QZTabContainer::stepDragInLayout() {
    if (!drag.pressedTab.get() && !drag.lifted) return;
    UIContext* context = currentUIContext();
    if (!isPointerHeld()) {
        dropTab(DropMode::Commit, context->pointerRootPosition);
        return;
    }
    // Keep the passes coming while a tab is held: a release elsewhere and the auto-scroll run here.
    invalidate(1, true);
    if (!drag.lifted || drag.detaching) return;
    const bool x = strip.getAxis() == 0;
    const jx::Vec2T<int32_t> inStrip = strip.convertFromRoot(context->pointerRootPosition);
    // Taking off the scroll offset makes the position comparable with the padding rect, which
    // marks the visible ends.
    const int32_t p = (x ? inStrip.x : inStrip.y) - strip.getScrollOffset();
    const jx::RectT<int32_t> pad = strip.getPaddingRect();
    const int32_t s = x ? pad.x : pad.y;
    const int32_t e = s + (x ? pad.w : pad.h);
    const DpiRatio ratio = strip.getDpiRatio();
    const int32_t zone = ratio.scale(kAutoScrollZone);
    const int32_t step = ratio.scale(kAutoScrollStep);
    const int32_t offset = strip.getScrollOffset();
    // At 96 DPI with a padding rect from 0 to 300, positions 0 to 23 scroll back by 8 and 277 to
    // 300 scroll forward by 8. Beyond the ends nothing scrolls, and where the zones overlap in a
    // short strip the start wins.
    if (s <= p && p < s + zone)
        strip.setScrollOffset(int64_t(offset) - step, true);
    else if (e - zone < p && p <= e)
        strip.setScrollOffset(int64_t(offset) + step, true);
}

} // namespace qz
