// Text selection across widgets: sources joining and leaving, their document order, drags running from
// one source to the next, auto-scroll, select all, clear and copy.
#include "qz/widgets/TextSelectArea.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/Clipboard.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/core/WidgetServices.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qz {

namespace {

constexpr double kAutoScrollLimit = 16777216.0; // 2^24 px: a stalled frame must not overflow the step

// The last pixel inside is x + w - 1, so a rectangle at x 10 with width 5 gives 10 to 14. An empty
// rectangle yields its own corner, because std::clamp needs a low bound that is not above the high
// one.
jx::Vec2T<int32_t> clampInto(jx::Vec2T<int32_t> p, const jx::RectT<int>& r) {
    return {std::clamp(p.x, r.x, r.x + std::max(r.w - 1, 0)),
            std::clamp(p.y, r.y, r.y + std::max(r.h - 1, 0))};
}

} // namespace

// The speed grows with the square of the distance outside low..high, measured in dpi units so that
// it does not depend on the display scale. At 96 dpi, 48 px outside is 0.5, and with a frame delta
// of 0.01 the step is 0.01 x 12000 x 0.25 = 30 px. The sign gives the direction, and 0 means the
// coordinate is within the limits, both ends included.
int32_t autoScrollSpeed(int32_t coordinate, int32_t low, int32_t high, int32_t dpi) {
    double d;
    if (coordinate < low)
        d = double(low) - coordinate;
    else if (coordinate > high)
        d = double(coordinate) - high;
    else
        return 0;
    const double scaled = d / double(std::max(dpi, 1));
    const double raw = std::round(currentFrameDelta() * 12000.0 * scaled * scaled);
    // The lower bound of 1 keeps a pointer just outside from rounding to no movement; the upper
    // one keeps the value within int32_t for the cast.
    const int32_t s = int32_t(std::clamp(raw, 1.0, kAutoScrollLimit));
    return coordinate < low ? -s : s;
}

// ---- TextSelectSource ----

TextSelectSource::~TextSelectSource() {
    // The area holds raw pointers to this source as anchor, focus and order entry, so it must drop
    // them before the object goes. A derived part is already destroyed when the area makes its
    // calls from here.
    if (area) area->unregisterSource(this);
}

void TextSelectSource::setSelectArea(TextSelectArea* next) {
    // Joining the same area again must do nothing: a leave and rejoin would drop the source as
    // anchor or focus and move it to the end of the registration list.
    if (next == area) return;
    if (area) area->unregisterSource(this);
    // Set before registerSource, so the source already knows its area when onSelectAreaAcquired
    // runs. The old area has reset the field by then in unregisterSource.
    area = next;
    if (area) area->registerSource(this);
}

// The innermost area is the one whose beginLayout came last and has not been ended. With no area
// being laid out, the source leaves the one it had.
bool TextSelectSource::joinInnermostArea() {
    std::vector<TextSelectArea*>& stack = currentTextSelectAreaStack();
    setSelectArea(stack.empty() ? nullptr : stack.back());
    return area != nullptr;
}

bool TextSelectSource::areaSelectAll() {
    if (!area) return false;
    area->selectAll();
    return true;
}

bool TextSelectSource::areaCopy() {
    if (!area) return false;
    // The answer says that an area took the request, not that text reached the clipboard: copy()
    // may find nothing to copy.
    area->copy();
    return true;
}

bool TextSelectSource::areaClear() {
    if (!area) return false;
    area->clearSelection();
    return true;
}

bool TextSelectSource::beginAreaSelection(int32_t from, int32_t to, bool extend) {
    return area && area->startFromSource(this, from, to, extend);
}

// ---- Sources joining and leaving ----

TextSelectArea::~TextSelectArea() {
    // Set first, because the steps below call out to sources and hooks; handleRootEvent swallows
    // whatever arrives from here on. The selection is cleared while the sources are still
    // registered, since clearSelection reaches them through that list.
    dying = true;
    unlinkListener();
    onDragEnded();
    dragging = false;
    scrollWidget.reset();
    clearSelection();
    releaseAllSources();
}

void TextSelectArea::releaseAllSources() {
    // Takes the first source afresh each time, because setSelectArea(nullptr) comes back through
    // unregisterSource and removes it from the list. That removal is also what ends the loop.
    while (TextSelectSource* s = registered.first())
        s->setSelectArea(nullptr);
}

void TextSelectArea::registerSource(TextSelectSource* source) {
    orderDirty = true;
    registered.addLast(source);
    onSourceAdded(source);
    source->onSelectAreaAcquired(this);
}

void TextSelectArea::unregisterSource(TextSelectSource* source) {
    // The hook runs while the source is still registered and linked to the area;
    // onSelectAreaReleased runs last, when both links are gone.
    onSourceRemoved(source);
    orderDirty = true;
    if (anchorSource == source) anchorSource = nullptr;
    if (focusSource == source) focusSource = nullptr;
    // The entry is blanked, not erased, so that anchorIndex, focusIndex and loops over the order
    // keep their positions until the next rebuild. Code that reads the order must therefore expect
    // a null source or widget.
    for (Entry& e : ordered)
        if (e.source == source) {
            e.source = nullptr;
            e.widget.reset();
        }
    registered.remove(source);
    source->area = nullptr;
    source->onSelectAreaReleased(this);
}

void TextSelectArea::beginLayout(bool active) {
    if (!active) return;
    currentTextSelectAreaStack().push_back(this);
    layingOut = true;
}

void TextSelectArea::endLayout() {
    QZWidget* root = getRootWidget();
    // Layout can move text under a resting pointer, so a running drag is brought up to date here
    // as well as on mouse moves. Auto-scroll gets its step from here too, after the focus is
    // current.
    if (dragging && anchorSource && focusSource && root) {
        const UIContext* context = currentUIContext();
        const jx::Vec2T<int32_t> pointer = context ? context->pointerRootPosition : jx::Vec2T<int32_t>{};
        updateDrag(pointer);
        // Tested again because updateDrag calls into sources, which may have ended the drag. The
        // order must be fresh for autoScroll, which looks at the neighbours of focusIndex.
        if (dragging) {
            if (orderDirty) rebuildSourceOrder();
            autoScroll(pointer);
        }
    }
    // A source at one end of the drag has left its area, so the selection has lost that end and
    // cannot be continued.
    if (dragging && (!anchorSource || !focusSource)) {
        stopDrag();
        clearSelection();
    }
    if (dragging && root) root->invalidate(1, true);
    // Only a layout that was begun as active has pushed this area, so endLayout may follow an
    // inactive beginLayout without popping an outer area.
    if (layingOut) {
        std::vector<TextSelectArea*>& stack = currentTextSelectAreaStack();
        if (!stack.empty() && stack.back() == this) stack.pop_back();
        layingOut = false;
    }
}

// ---- Order ----

bool TextSelectArea::isUsable(const QZWidget* widget) {
    QZWidget* root = getRootWidget();
    return widget && widget->isVisibleInTree() && isEnabledInTree(widget) && root &&
           isAncestorOf(root, widget);
}

// Takes an index outside the list as well, so callers can pass focusIndex - 1 or focusIndex + 1
// without a check of their own.
bool TextSelectArea::isUsableEntry(int32_t index) {
    if (index < 0 || index >= int32_t(ordered.size())) return false;
    const Entry& e = ordered[size_t(index)];
    return e.source && isUsable(e.widget.get());
}

void TextSelectArea::rebuildSourceOrder() {
    // Tells the next setFocusPoint that the old indices mean nothing now, so it must set each
    // source in the order instead of only the difference.
    orderRebuilt = true;
    orderDirty = false;
    // An index stays -1 when its source is hidden, disabled or outside the root. The source
    // pointer is kept, so the end still exists but has no place in the order.
    anchorIndex = focusIndex = -1;
    ordered.clear();
    jx::LinkListOf<TextSelectSource>::Iterator it(registered);
    while (TextSelectSource* s = it.getAndStep()) {
        QZWidget* w = s->getWidget();
        if (!isUsable(w)) continue;
        Entry e;
        e.rootRect = w->getRootRect();
        e.widget.set(w);
        e.source = s;
        ordered.push_back(std::move(e));
    }
    // Insertion sort into document order (a widget after its ancestors, later branches after earlier
    // ones: the paint order within the root's tree); the sources mostly arrive in order already.
    for (size_t i = 1; i < ordered.size(); ++i) {
        for (size_t j = i; j > 0 && QZWidget::isAbove(ordered[j - 1].widget.get(), ordered[j].widget.get());
             --j)
            std::swap(ordered[j - 1], ordered[j]);
    }
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (ordered[i].source == anchorSource) anchorIndex = int32_t(i);
        if (ordered[i].source == focusSource) focusIndex = int32_t(i);
    }
}

bool TextSelectArea::isPointInSource(TextSelectSource* source, jx::Vec2T<int32_t> rootPoint, QZWidget*) {
    if (!source) return false;
    QZWidget* w = source->getWidget();
    if (!isUsable(w)) return false;
    const jx::Vec2T<int32_t> p = w->convertFromRoot(rootPoint);
    return p.x >= 0 && p.x < w->getRect().w && p.y >= 0 && p.y < w->getRect().h;
}

// Reading order: a point comes before a widget when it is above it, or left of it and not below
// it. For a widget 100 wide and 20 high, (500, -1) and (-5, 10) are before it, while (-5, 25) is
// not.
bool TextSelectArea::isBefore(QZWidget* widget, jx::Vec2T<int32_t> rootPoint) {
    const jx::Vec2T<int32_t> p = widget->convertFromRoot(rootPoint);
    return p.y < 0 || (p.x < 0 && p.y < widget->getRect().h);
}

// A source under the point wins, the lowest index first. Otherwise the search looks for the last
// usable source that the point is not before, starting from the hint when it is usable. The result
// is -1 for an empty order.
int32_t TextSelectArea::findSourceIndexAt(jx::Vec2T<int32_t> rootPoint, int32_t hint) {
    if (orderDirty && dragging && anchorSource) rebuildSourceOrder();
    const int32_t n = int32_t(ordered.size());
    if (n == 0) return -1;
    QZWidget* root = getRootWidget();
    for (int32_t i = 0; i < n; ++i)
        if (isPointInSource(ordered[size_t(i)].source, rootPoint, root)) return i;
    if (!isUsableEntry(hint)) hint = -1;
    int32_t chosen = -1;
    if (hint >= 0) {
        if (isBefore(ordered[size_t(hint)].widget.get(), rootPoint)) {
            int32_t e = hint;
            // Walks back over the sources that the point is also before; the next loop then steps
            // to the usable one ahead of them. With sources at y 0-20, 30-50 and 60-80, a point at
            // y 25 and hint 2, the walk stops at 1 and the answer is 0. If none lies ahead, the
            // walk's own end is taken.
            while (e > 0 && isUsableEntry(e - 1) && isBefore(ordered[size_t(e - 1)].widget.get(), rootPoint))
                --e;
            chosen = e;
            for (int32_t i = e - 1; i >= 0; --i)
                if (isUsableEntry(i)) {
                    chosen = i;
                    break;
                }
        } else {
            chosen = hint;
            for (int32_t i = hint + 1; i < n; ++i)
                if (isUsableEntry(i) && !isBefore(ordered[size_t(i)].widget.get(), rootPoint)) chosen = i;
        }
    } else {
        for (int32_t i = 0; i < n; ++i)
            if (isUsableEntry(i) && !isBefore(ordered[size_t(i)].widget.get(), rootPoint)) chosen = i;
    }
    // Reached without a choice only when there is no usable hint and the point precedes each
    // usable source.
    if (chosen < 0 && ordered[0].widget.get() && isBefore(ordered[0].widget.get(), rootPoint)) return 0;
    return chosen >= 0 ? chosen : hint;
}

// ---- Starting and dragging ----

bool TextSelectArea::startFromSource(TextSelectSource* source, int32_t from, int32_t to, bool extend) {
    // A source that reacts to a selection change by asking for a new selection is turned away
    // here, so calls cannot nest.
    if (busyDepth > 0) return false;
    ++busyDepth;
    if (extend) {
        jx::LinkListOf<TextSelectSource>::Iterator it(registered);
        while (TextSelectSource* s = it.getAndStep())
            if (s != source) s->selectNone();
    }
    // The range is put in order, so anchorFrom is not above anchorTo whichever way the source
    // reported it.
    const bool taken = beginSelection(source, std::min(from, to), std::max(from, to), extend);
    --busyDepth;
    return taken;
}

void TextSelectArea::listenToRoot(QZWidget* root) {
    if (!linkList()) root->addListener(this);
}

void TextSelectArea::takeCaptureFrom(QZWidget* root) {
    QZWidget* captured = QZWidget::getCapturedWidget();
    // Remembered before the capture moves to the root, so that the mouse-up handler can still give
    // this widget its click. The press position is saved and put back around the change, because
    // click handling and extending rely on the original press.
    pressedWidget.set(captured);
    UIContext* context = currentUIContext();
    const jx::Vec2T<int32_t> press = context ? context->pressRootPosition : jx::Vec2T<int32_t>{};
    QZWidget::releaseCapture(captured);
    QZWidget::setCapturedWidget(root, 1, false);
    if (context) context->pressRootPosition = press;
}

bool TextSelectArea::beginSelection(TextSelectSource* source, int32_t from, int32_t to, bool extend) {
    QZWidget* root = getRootWidget();
    QZWidget* captured = QZWidget::getCapturedWidget();
    // A selection starts only during a press that some widget other than the root has captured;
    // that widget is the one whose capture is taken over.
    if (!root || !captured || captured == root) return false;
    UIContext* context = currentUIContext();
    // Extending keeps the old anchor and only moves the focus to the press position. The order is
    // rebuilt before updateDrag, which needs valid indices to tell the direction.
    if (extend && hasSelection()) {
        dragging = true;
        rebuildSourceOrder();
        listenToRoot(root);
        takeCaptureFrom(root);
        updateDrag(context ? context->pressRootPosition : jx::Vec2T<int32_t>{});
        onSelectionStarted(source, from, to, extend);
        root->invalidate(1, true);
        return true;
    }
    if (dragging) stopDrag();
    clearSelection();
    dragging = true;
    // The indices are unknown here; rebuildSourceOrder fills them in by matching these source
    // pointers, so both ends must be set before it runs.
    setAnchor(-1, source, from, to);
    setSelectionFocus(-1, source, from);
    backwards = false;
    rebuildSourceOrder();
    listenToRoot(root);
    takeCaptureFrom(root);
    onSelectionStarted(source, from, to, extend);
    root->invalidate(1, true);
    return true;
}

// Ends the gesture only: anchor and focus stay, so the selection can still be copied or extended.
void TextSelectArea::stopDrag() {
    unlinkListener();
    onDragEnded();
    dragging = false;
    scrollWidget.reset();
}

void TextSelectArea::updateDrag(jx::Vec2T<int32_t> rootPoint) {
    QZWidget* root = getRootWidget();
    if (!root) return;
    // A pointer outside the root counts as being at its nearest edge pixel, so the drag goes on
    // when the pointer leaves.
    const jx::Vec2T<int32_t> p = clampInto(rootPoint, root->getRootRect());
    if (isPointInSource(focusSource, p, root)) {
        setFocusPoint(focusSource, focusIndex, backwards, p);
    } else if (isPointInSource(anchorSource, p, root)) {
        setFocusPoint(anchorSource, anchorIndex, false, p);
    } else {
        const int32_t index = findSourceIndexAt(p, focusIndex);
        if (index >= 0 && index != focusIndex && ordered[size_t(index)].source) {
            // The focus lies backwards when its source comes before the anchor's. With the anchor
            // missing from the order there is nothing to compare, so the last direction is kept.
            const bool back = anchorIndex < 0 ? backwards : index < anchorIndex;
            setFocusPoint(ordered[size_t(index)].source, index, back, p);
        } else if (focusSource) {
            setFocusPoint(focusSource, focusIndex, backwards, p);
        }
    }
}

// Moves the focus end and tells the sources what changed: the two ends get partial ranges, sources
// strictly between them are selected whole and those outside are cleared. Without a full pass only
// the difference between old and new range is sent.
void TextSelectArea::setFocusPoint(TextSelectSource* source, int32_t index, bool back,
                                   jx::Vec2T<int32_t> rootPoint) {
    if (!source || !anchorSource) return;
    // While this is raised, selectAll, clearSelection and startFromSource return at once, so a
    // source's reaction cannot change anchor or focus halfway through.
    ++busyDepth;
    const int32_t n = int32_t(ordered.size());
    // The difference can be used only if the old focus index still names the old focus source;
    // otherwise each source between and outside the ends is set again.
    const bool full = orderRebuilt || (focusIndex == -1 && index != -1) || focusIndex >= n ||
                      (focusIndex >= 0 && ordered[size_t(focusIndex)].source != focusSource);
    orderRebuilt = false;
    const auto clampIndex = [n](int32_t i) { return std::clamp(i, 0, std::max(n - 1, 0)); };
    const int32_t oldFirst = clampIndex(backwards ? focusIndex : anchorIndex);
    const int32_t oldLast = std::max(clampIndex(backwards ? anchorIndex : focusIndex), oldFirst);
    const int32_t newFirst = clampIndex(back ? index : anchorIndex);
    int32_t newLast = back ? anchorIndex : index;
    // An end without a place in the order is taken as running to the last entry.
    if (newLast == -1) newLast = n - 1;
    newLast = std::max(newLast, newFirst);
    backwards = back;
    if (full) {
        for (int32_t i = 0; i < n; ++i) {
            TextSelectSource* s = ordered[size_t(i)].source;
            if (!s || s == anchorSource || s == source) continue;
            if (i < newFirst || i > newLast)
                s->selectNone();
            else
                s->selectAll();
        }
    }
    const auto hitIn = [&](TextSelectSource* s) {
        QZWidget* w = s->getWidget();
        return w ? s->hitTest(w->convertFromRoot(rootPoint)) : 0;
    };
    const int32_t h = hitIn(source);
    int32_t offset = -1;
    int32_t from = -1, to = -1;
    if (source == anchorSource) {
        // The range first pressed stays selected whatever the pointer does. With an anchor of 4 to
        // 9, a hit at 2 gives 2 to 9 with focus 2, a hit at 12 gives 4 to 12 with focus 12, and a
        // hit at 6 leaves 4 to 9.
        const int32_t lo = std::min(anchorFrom, h), hi = std::max(anchorTo, h);
        anchorSource->selectRange(lo, hi);
        offset = lo != anchorFrom ? lo : hi;
    } else if (back) {
        if (anchorTo < 0)
            anchorSource->selectAll();
        else
            anchorSource->selectRange(0, anchorTo);
        source->selectFrom(h);
        // The focus offset is read back instead of using the hit, so it matches the range the
        // source really took.
        source->getSelection(from, to);
        offset = from;
    } else {
        if (anchorFrom < 0)
            anchorSource->selectAll();
        else
            anchorSource->selectFrom(anchorFrom);
        source->selectRange(0, h);
        source->getSelection(from, to);
        offset = to;
    }
    const bool changedSource = source != focusSource;
    setSelectionFocus(index, source, offset);
    if (!full && changedSource) {
        const auto tell = [&](int32_t i, bool all) {
            if (i < 0 || i >= n) return;
            TextSelectSource* s = ordered[size_t(i)].source;
            if (!s || s == anchorSource || s == source) return;
            if (all)
                s->selectAll();
            else
                s->selectNone();
        };
        // With the anchor at 1, moving the focus from 5 to 3 clears 4 and 5, and moving it from 3
        // to 5 selects 3 and 4. Source 3 is included because it was only partly selected as the
        // old focus. The two ends are skipped, as their ranges are already set.
        for (int32_t i = oldFirst; i < newFirst; ++i)
            tell(i, false);
        for (int32_t i = newLast + 1; i <= oldLast; ++i)
            tell(i, false);
        for (int32_t i = newFirst + 1; i < std::min(oldFirst, newLast - 1) + 1 && i < newLast; ++i)
            tell(i, true);
        for (int32_t i = std::max(oldLast, newFirst + 1); i < newLast; ++i)
            tell(i, true);
    }
    --busyDepth;
}

bool TextSelectArea::autoScroll(jx::Vec2T<int32_t> rootPoint) {
    QZWidget* root = getRootWidget();
    if (!root) return false;
    const jx::RectT<int> rootRect = root->getRootRect();
    const int32_t dpi = int32_t(std::lround(root->getScaleFactor() * 96.0f));
    const int32_t m = root->getDpiRatio().scale(10);
    QZWidget* focusWidget =
        focusSource && isUsable(focusSource->getWidget()) ? focusSource->getWidget() : nullptr;
    if (focusWidget) {
        QZWidget* prevW =
            isUsableEntry(focusIndex - 1) ? ordered[size_t(focusIndex - 1)].widget.get() : nullptr;
        QZWidget* nextW =
            isUsableEntry(focusIndex + 1) ? ordered[size_t(focusIndex + 1)].widget.get() : nullptr;
        // Climbs from the focus widget to the nearest scroller that can still move the wanted way.
        // It stops at a non-scrolling ancestor that is the root or also holds a neighbouring
        // source, and leaves the rest to the second search below.
        for (QZWidget* w = focusWidget; w; w = w->getParent()) {
            const ScrollInfo info = w->getScrollInfo();
            const bool canScroll = info.canScrollX() || info.canScrollY();
            if (!canScroll) {
                if (w == root || (prevW && isAncestorOf(w, prevW)) || (nextW && isAncestorOf(w, nextW)))
                    break;
                continue;
            }
            jx::RectT<int> part = w->getRootRect();
            const int32_t l = std::max(part.x, rootRect.x), t = std::max(part.y, rootRect.y);
            const int32_t r = std::min(part.x + part.w, rootRect.x + rootRect.w);
            const int32_t b = std::min(part.y + part.h, rootRect.y + rootRect.h);
            part = r > l && b > t ? jx::RectT<int>{l, t, r - l, b - t} : jx::RectT<int>{0, 0, 0, 0};
            // The margin lets scrolling begin before the pointer leaves the visible part: with y
            // 100, height 200 and a margin of 10, a pointer at 295 is past 290 and scrolls down.
            const int32_t sx = autoScrollSpeed(rootPoint.x, part.x + m, part.x + part.w - m, dpi);
            const int32_t sy = autoScrollSpeed(rootPoint.y, part.y + m, part.y + part.h - m, dpi);
            const bool moves = (sx < 0 && info.x > info.minX) || (sx > 0 && info.x < info.maxX) ||
                               (sy < 0 && info.y > info.minY) || (sy > 0 && info.y < info.maxY);
            if (!moves) continue;
            scrollWidget.set(w);
            scrollIntoViewChain(focusWidget, {sx, sy});
            // The text has moved under the pointer, so the focus offset is worked out again for
            // the same point.
            setFocusPoint(focusSource, focusIndex, backwards, rootPoint);
            return true;
        }
    }
    // Without room for both margins they are dropped, since the low limit would otherwise pass the
    // high one: a width of 18 with a margin of 10 would give limits of 10 and 8.
    const int32_t mx = m * 2 < rootRect.w ? m : 0, my = m * 2 < rootRect.h ? m : 0;
    const int32_t sx = autoScrollSpeed(rootPoint.x, rootRect.x + mx, rootRect.x + rootRect.w - mx, dpi);
    const int32_t sy = autoScrollSpeed(rootPoint.y, rootRect.y + my, rootRect.y + rootRect.h - my, dpi);
    // If the focus widget is no longer usable, the search starts from the widget scrolled last, so
    // scrolling can go on. It may climb past the root and scroll one of its ancestors.
    for (QZWidget* w = focusWidget ? focusWidget : scrollWidget.get(); w; w = w->getParent()) {
        const ScrollInfo info = w->getScrollInfo();
        const bool moves = (sx < 0 && info.x > info.minX) || (sx > 0 && info.x < info.maxX) ||
                           (sy < 0 && info.y > info.minY) || (sy > 0 && info.y < info.maxY);
        if (!moves) continue;
        scrollWidget.set(w);
        scrollByDelta(w, {sx, sy}, true);
        break;
    }
    return false;
}

// ---- Root events ----

void TextSelectArea::onWidgetDelete(QZWidget*) {
    stopDrag();
    // A bare caret, with both ends at one offset, is dropped entirely; a real selection outlives
    // the drag.
    if (!hasSelection()) clearSelection();
}

bool TextSelectArea::onWidgetDying(QZWidget* widget) {
    onWidgetDelete(widget);
    return false;
}

bool TextSelectArea::onWidgetEvent(QZWidget*, const WidgetEvent& event) {
    QZWidget* root = getRootWidget();
    if (!dragging) {
        unlinkListener();
        return false;
    }
    // The drag depends on the root holding the capture, so its loss ends the gesture just as a
    // mouse-up does.
    if (QZWidget::getCapturedWidget() != root) {
        stopDrag();
        if (!hasSelection()) clearSelection();
        return false;
    }
    if (event.target != root) return false;
    UIContext* context = currentUIContext();
    switch (event.type) {
    case EventType::MouseDown:
        return true;
    case EventType::MouseMove:
        updateDrag(context ? context->pointerRootPosition : root->convertToRoot({event.x, event.y}));
        return true;
    case EventType::MouseUp: {
        stopDrag();
        if (!hasSelection()) clearSelection();
        QZWidget* pressed = pressedWidget.get();
        pressedWidget.reset();
        // The root took the capture from the pressed widget, so a press that did not turn into a
        // drag gets its click sent from here, in that widget's own coordinates. The member is
        // emptied before the dispatch, because the click handler may start something new.
        if (pressed && pressed != root) {
            const jx::Vec2T<int32_t> p = pressed->convertFromRoot(root->convertToRoot({event.x, event.y}));
            const bool touch = event.source == 1;
            if (event.button == 1 && !QZWidget::isPointerDragged() &&
                QZWidget::isWithinClickTolerance(event.button, pressed, p, touch)) {
                WidgetEvent click(EventType::Click);
                click.x = p.x;
                click.y = p.y;
                click.button = event.button;
                click.modifiers = event.modifiers;
                click.source = event.source;
                dispatchEvent(pressed, click);
                QZWidget::setPointerDragged(true);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

bool TextSelectArea::runSelectionCommand(uint32_t id) {
    if (id == jx::hashId("selectall")) {
        selectAll();
        return true;
    }
    if (id == jx::hashId("copy")) {
        copy();
        return true;
    }
    return false;
}

bool TextSelectArea::handleRootEvent(const WidgetEvent& event) {
    if (dying) return true;
    QZWidget* root = getRootWidget();
    if (!root) return false;
    if (event.type == EventType::Shortcut && event.target && isAncestorOf(root, event.target) &&
        runSelectionCommand(event.id))
        return true;
    if (event.type == EventType::MouseDown && event.button == 1 && event.source != 1 && event.target &&
        isAncestorOf(root, event.target) &&
        (event.target->getFlags2() & WidgetFlags2::PressStartsSelection)) {
        // Mode 1 only drops the selection and lets the press go on to its target. Mode 2 starts a
        // selection at the source nearest in reading order, so a press in a gap between texts
        // works too.
        if (clickMode == 1) {
            if (dragging) stopDrag();
            clearSelection();
            return false;
        }
        if (clickMode == 2 && !dragging) {
            // findSourceIndexAt refreshes the order by itself only during a drag, so it has to be
            // built here first.
            rebuildSourceOrder();
            const jx::Vec2T<int32_t> press = event.target->convertToRoot({event.x, event.y});
            const int32_t index = findSourceIndexAt(press, -1);
            if (index >= 0 && ordered[size_t(index)].source && ordered[size_t(index)].widget.get()) {
                TextSelectSource* s = ordered[size_t(index)].source;
                const int32_t offset =
                    s->hitTest(ordered[size_t(index)].widget.get()->convertFromRoot(press));
                return beginSelection(s, offset, offset, event.modifiers & KeyModifier::Shift);
            }
        }
    }
    return false;
}

// ---- Select all, clear, copy ----

void TextSelectArea::setAnchor(int32_t index, TextSelectSource* source, int32_t from, int32_t to) {
    anchorIndex = index;
    anchorSource = source;
    anchorFrom = from;
    anchorTo = to;
}

void TextSelectArea::setSelectionFocus(int32_t index, TextSelectSource* source, int32_t offset) {
    focusIndex = index;
    focusSource = source;
    focusOffset = offset;
}

void TextSelectArea::selectAll() {
    if (busyDepth > 0) return;
    // Rebuilt even when the order is not marked dirty, because widgets may have been hidden or
    // disabled since. If no source is usable, the present selection is left alone.
    rebuildSourceOrder();
    if (ordered.empty()) return;
    ++busyDepth;
    jx::LinkListOf<TextSelectSource>::Iterator it(registered);
    while (TextSelectSource* s = it.getAndStep())
        s->selectAll();
    setAnchor(0, ordered.front().source, 0, 0);
    setSelectionFocus(int32_t(ordered.size()) - 1, ordered.back().source, -1);
    --busyDepth;
}

void TextSelectArea::clearSelection() {
    if (busyDepth > 0) return;
    scrollWidget.reset();
    // Both ends are forgotten before the sources are told, so hasSelection already answers false
    // when they react.
    setAnchor(-1, nullptr, -1, -1);
    setSelectionFocus(-1, nullptr, -1);
    backwards = false;
    ++busyDepth;
    jx::LinkListOf<TextSelectSource>::Iterator it(registered);
    while (TextSelectSource* s = it.getAndStep())
        s->selectNone();
    --busyDepth;
}

// Two different sources count as a selection even if no character lies between the ends. Within
// one source, a press that marked 4 to 9 with focus 4 counts, while 4 to 4 with focus 4 is only a
// caret.
bool TextSelectArea::hasSelection() const {
    return anchorSource && focusSource &&
           (anchorSource != focusSource || focusOffset != anchorFrom || focusOffset != anchorTo);
}

bool TextSelectArea::copy() {
    const jx::ImmutableString text = getSelectedText();
    // An empty result leaves the clipboard as it was.
    if (text.view().empty()) return false;
    setClipboardText(text);
    return true;
}

jx::ImmutableString TextSelectArea::getSelectedText() {
    if (!anchorSource || !focusSource) return {};
    // Offsets are bytes of the widget's text; a negative one means the start or the end. For
    // "hello", 1 and -1 give "ello", 2 and 9 give "llo", and a reversed pair gives nothing.
    const auto cut = [](std::string_view text, int32_t from, int32_t to) {
        const int32_t n = int32_t(text.size());
        from = from < 0 ? 0 : std::min(from, n);
        to = to < 0 ? n : std::min(to, n);
        return to > from ? text.substr(size_t(from), size_t(to - from)) : std::string_view{};
    };
    if (anchorSource == focusSource) {
        QZWidget* w = anchorSource->getWidget();
        if (!w || !w->isVisibleInTree()) return {};
        const jx::ImmutableString text = w->getText();
        const int32_t lo = std::min(anchorFrom, focusOffset), hi = std::max(focusOffset, anchorTo);
        const std::string_view part = cut(text.view(), lo, hi);
        return jx::ImmutableString(part.data(), part.size());
    }
    const int32_t n = int32_t(ordered.size());
    int32_t first, last, startOffset, endOffset;
    if (!backwards) {
        first = anchorIndex, last = focusIndex, startOffset = anchorFrom, endOffset = focusOffset;
    } else {
        // In a backward selection the text begins at the focus and ends at the far side of the
        // anchor range, so the range first pressed is copied whole.
        first = focusIndex, last = anchorIndex, startOffset = focusOffset, endOffset = anchorTo;
    }
    // An end that has no place in the order cannot cut the text, so the copy runs from the first
    // entry or to the last one, with that entry's text taken whole.
    if (first < 0) first = 0, startOffset = -1;
    if (last < 0) last = n - 1, endOffset = -1;
    std::string out;
    bool started = false;
    for (int32_t i = first; i <= last && i < n; ++i) {
        const Entry& e = ordered[size_t(i)];
        QZWidget* w = e.widget.get();
        if (!e.source || !w || !w->isVisibleInTree()) continue;
        const jx::ImmutableString text = w->getText();
        const int32_t from = i == first ? startOffset : 0;
        const int32_t to = i == last ? endOffset : -1;
        // Depends on what was written before, not on the index, so skipped entries add no line
        // break. A visible source with empty text still counts as a line.
        if (started) out += '\n';
        out += cut(text.view(), from, to);
        started = true;
    }
    return jx::ImmutableString(out.data(), out.size());
}

} // namespace qz
