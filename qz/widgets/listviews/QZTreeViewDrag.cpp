// The tree view's drag and drop: starting a row drag (through the view's qz::TreeDragHandler, or a
// "drag_start" event without one), drop positions within a row, the handler's answers with redirects to
// parents, the drop-target marking and the marker line between rows, spring-loaded expansion of a collapsed
// item the drag stays on, and auto-scrolling near the top and bottom edges.
#include "qz/core/QZDragHandlerWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/listengine/AutoScroll.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include <algorithm>
#include <memory>
#include <string>

namespace qz {

namespace {

const QZID kBadgeClass = jx::hashId("badge");
const QZID kDropMarkerClass = jx::hashId("drop-marker");
const QZID kDropTargetClass = jx::hashId("tree-drop-target");
// Set and cleared on the inner row together with kDropTargetClass, so both must change in step
// wherever a target is marked or unmarked.
constexpr uint32_t kDropTargetState = 0x20000;
// Caps the climb in findDropTarget: a handler that keeps answering with a redirect is asked at
// most 65 times for one event, the first question included.
constexpr int32_t kMaxDropRedirects = 64;
// In seconds, measured against currentTimeSeconds() in dragLayoutStep.
constexpr double kSpringDelay = 0.5;

// The search starts at the widget itself and gives null for a null widget. The row found may
// belong to another tree view, so the caller has to compare its view.
QZVirtualTreeRow* dragRowAtOrAbove(QZWidget* widget) {
    for (QZWidget* w = widget; w; w = w->getParent())
        if (auto* row = typedCast<QZVirtualTreeRow>(w)) return row;
    return nullptr;
}

} // namespace

// The event's coordinates are relative to its target, so they are converted to this row and then
// measured from the top of the inner row. Drop mode 1 allows only Into, and mode 2 splits the row
// at half its height. Otherwise the quarters decide: with a height of 40, y below 10 is Before, 10
// to 30 is Into and above 30 is After.
int32_t QZVirtualTreeRow::dropPositionIn(const WidgetEvent& event) const {
    const QZWidget* from = event.target ? event.target : this;
    const int32_t y = from->convertToAncestor({event.x, event.y}, this).y - innerRow.getRect().y;
    int32_t h = innerRow.getRect().h;
    if (h <= 0) h = getRect().h;
    if (view.dropMode == 1) return TreeDropPosition::Into;
    if (view.dropMode == 2) return y < h / 2 ? TreeDropPosition::Before : TreeDropPosition::After;
    if (y < h / 4) return TreeDropPosition::Before;
    if (y > 3 * h / 4) return TreeDropPosition::After;
    return TreeDropPosition::Into;
}

// The position is worked out before updateRowsNow(), because the event's target and coordinates
// belong to the rows as they stand now. The update may destroy the row, hence the safe pointer and
// the second check. On false, position may already have been written.
bool QZTreeView::dropTargetAt(const WidgetEvent& event, ItemIndex& item, int32_t& position) {
    QZVirtualTreeRow* found = dragRowAtOrAbove(event.target);
    if (!found || &found->view != this) return false;
    position = found->dropPositionIn(event);
    WidgetSafePtrT<QZVirtualTreeRow> row(found);
    updateRowsNow();
    if (!row || !row->index.isValid()) return false;
    item = row->index;
    return true;
}

// Only a selected item can be dragged, and only while some widget holds the capture. True means
// that a drag took over: the capture has changed hands or the view no longer exists.
bool QZTreeView::dragFromRow(const WidgetEvent& event, QZVirtualTreeRow* row) {
    UIContext* context = currentUIContext();
    QZWidget* captured = getCapturedWidget();
    if (!context || !captured || !row->index.isValid() || !selection.isSelected(row->index)) return false;
    const bool touch = event.source == 1;
    // A mouse drag waits while a platform drag is over the window; a touch drag does not.
    if (!touch && context->dragState.externalDrag) return false;
    const UIDefaults& defaults = context->defaults();
    // The threshold is squared to match pointerTravelSquared: a scaled distance of 10 needs a
    // squared travel of at least 100.
    const int64_t distance = getDpiRatio().scale(touch ? defaults.dragDistanceY : defaults.dragDistanceX);
    if (context->pointerTravelSquared < distance * distance) return false;
    if (dragHandler) return startRowDrag(row->index, touch);
    WidgetEvent drag(EventType::Custom);
    drag.id = jx::hashId("drag_start");
    drag.count = 1;
    drag.source = event.source;
    drag.item = row->index;
    // Listeners of the event may delete the view, so the capture is read only if it is still
    // alive. If the capture is still with the event's target, nobody started a drag.
    WidgetSafePtrT<QZTreeView> alive(this);
    dispatchEvent(this, drag);
    return !alive || getCapturedWidget() != event.target;
}

// The handler can stop the drag twice: by refusing in canStartDrag or by collecting no items.
// Nothing has been allocated by then.
bool QZTreeView::startRowDrag(const ItemIndex& item, bool fromTouch) {
    (void)fromTouch;
    if (!dragHandler || !item.isValid() || !dragHandler->canStartDrag(this, item)) return false;
    std::vector<ItemIndex> items;
    dragHandler->collectDragItems(this, item, items);
    if (items.empty()) return false;
    auto data = std::make_unique<TreeDragData>();
    data->sourceView.set(this);
    // Starting out as its own target lets dragLayoutStep auto-scroll this view before any row has
    // accepted the drag.
    data->targetView.set(this);
    for (const ItemIndex& i : items)
        data->items.push_back(ItemReference::fromIndex(i));
    jx::ImmutableString text;
    dragHandler->dragLabelText(text, items, int32_t(items.size()));
    // Used when the handler leaves the text empty: three items give "3 items", a single one gives
    // its own text.
    if (text.empty() && items.size() >= 2) {
        const std::string count = std::to_string(items.size()) + " items";
        text = jx::ImmutableString(count.c_str(), count.size());
    } else if (text.empty()) {
        text = ItemSource::itemText(items.front(), 0);
    }
    auto* badge = new QZLabel();
    badge->addCssClass(kBadgeClass);
    badge->setText(text);
    badge->setOpacity(0.85f);
    // Must come before beginDrag, which takes over the payload; after the move, data no longer
    // points to it.
    dragHandler->onDragStarted(data.get());
    WidgetSafePtrT<QZTreeView> alive(this);
    QZDragHandlerWidget::beginDrag(this, std::move(data), badge, {0, 0});
    return !alive || getCapturedWidget() != this;
}

// On success, item and position describe the target the handler finally accepted, which after
// redirects is an ancestor of the row under the pointer. Callers must use these values and not the
// row of the event.
bool QZTreeView::findDropTarget(const WidgetEvent& event, TreeDragData* data, TreeDropAnswer& answer,
                                ItemIndex& item, int32_t& position) {
    if (!dropTargetAt(event, item, position)) return false;
    // The drag event carries the keyboard modifiers of the moment.
    const uint32_t modifiers = event.modifiers;
    answer = {};
    dragHandler->checkDrop(answer, data, item, position, modifiers);
    // Each redirect moves to the parent and asks for Into, so a drop before a child can become a
    // drop into its parent. The answer is reset each time so that no field carries over from the
    // previous question. The root item is not offered: the climb stops below it and the last
    // answer's accept counts.
    for (int32_t redirects = 0; answer.redirect == 1 && redirects < kMaxDropRedirects; ++redirects) {
        const ItemIndex parent = item.source->parent(item);
        if (!parent.isValid() || parent == rootItemIndex()) break;
        item = parent;
        position = TreeDropPosition::Into;
        answer = {};
        dragHandler->checkDrop(answer, data, item, position, modifiers);
    }
    return answer.accept != 0;
}

// False means the drag is not a row drag or no handler is set, and nothing has been touched. Row
// drags return true even when the drop is refused, since the refusal is shown through the drop
// effect.
bool QZTreeView::handleDragEvent(const WidgetEvent& event) {
    DragData* drag = event.getDragData();
    auto* data = drag ? typedCast<TreeDragData>(drag->payload.get()) : nullptr;
    if (!dragHandler || !data) return false;
    // Besides the marking, this ends the hover branch of dragLayoutStep and cancels a pending
    // expansion.
    const auto clearHover = [&] {
        clearDropTarget();
        drag->setDropEffect(DropEffect::None);
        dragHoverActive = 0;
        dragHoverItem.release();
    };
    if (event.type == EventType::DragLeave) {
        clearHover();
        return true;
    }
    TreeDropAnswer answer;
    ItemIndex item;
    int32_t position = TreeDropPosition::Into;
    // A drop is judged afresh from its own position and modifiers, not from the last hover answer.
    const bool accepted = findDropTarget(event, data, answer, item, position);
    if (event.type == EventType::DragDrop) {
        // onDragEnded below follows whether or not the drop was accepted.
        if (accepted) dragHandler->drop(data, item, position, event.modifiers);
        clearDropTarget();
        dragHoverActive = 0;
        dragHoverItem.release();
        dragHandler->onDragEnded();
        return true;
    }
    if (!accepted) {
        clearHover();
        return true;
    }
    drag->setDropEffect(answer.dropEffect);
    dragHoverActive = 1;
    data->targetView.set(this);
    // May be null when the item has no row at the moment; setDropTarget then just removes the
    // marking, and no expansion is timed.
    QZVirtualTreeRow* row = rowForItem(item);
    setDropTarget(row, position);
    const bool springs = answer.expandOnHover && position == TreeDropPosition::Into && row &&
                         !row->expanded && canExpandForKeys(item);
    // The clock starts only when the item changes, so further moves over the same row do not
    // restart the wait. A hover begun at 10.0 expands at the first layout step from 10.5 on.
    if (!springs) {
        dragHoverItem.release();
    } else if (dragHoverItem.index() != item) {
        dragHoverItem.assign(item);
        dragHoverStart = currentTimeSeconds();
    }
    invalidate(1, true);
    return true;
}

// Removes both kinds of feedback, the row marking and the marker line, and does nothing if neither
// is there.
void QZTreeView::clearDropTarget() {
    if (QZVirtualTreeRow* row = dropTargetRow.get()) {
        row->innerRow.changeState(kDropTargetState, false);
        row->innerRow.removeClass(kDropTargetClass);
        if (row->childContainer) row->childContainer->removeClass(kDropTargetClass);
    }
    dropTargetRow.reset();
    if (QZWidget* marker = dropMarker.get()) {
        // The member lets go of the marker before it is removed and destroyed, so nothing can
        // reach it through the view meanwhile.
        dropMarker.reset();
        if (QZWidget* parent = marker->getParent()) parent->removeChild(marker, 0);
        QZWidget::die(marker);
    }
}

// Before and After show the marker line, Into marks the row itself; switching from one to the
// other removes the first. A null row clears everything.
void QZTreeView::setDropTarget(QZVirtualTreeRow* row, int32_t position) {
    QZWidget* content = container.getParent();
    if (position == TreeDropPosition::Before || position == TreeDropPosition::After) {
        if (QZVirtualTreeRow* old = dropTargetRow.get()) {
            old->innerRow.changeState(kDropTargetState, false);
            old->innerRow.removeClass(kDropTargetClass);
            if (old->childContainer) old->childContainer->removeClass(kDropTargetClass);
            dropTargetRow.reset();
        }
        if (!row) {
            clearDropTarget();
            return;
        }
        QZWidget* marker = dropMarker.get();
        if (!marker) {
            marker = new QZWidget();
            // Without this the line could sit under the pointer and catch the input meant for the
            // rows.
            marker->changeFlags(WidgetFlags::IgnoreInput, 0);
            marker->addCssClass(kDropMarkerClass);
            content->insertChildRelative(marker, ChildRelation::Before, nullptr, 0);
            dropMarker.set(marker);
        }
        const auto innerTop = [&](const QZVirtualTreeRow* r) {
            return r->innerRow.convertToAncestor({0, 0}, content).y;
        };
        const jx::RectT<int32_t> inner = row->innerRow.getRect();
        const int32_t top = innerTop(row), bottom = top + inner.h;
        int32_t centre;
        if (position == TreeDropPosition::Before) {
            const QZVirtualTreeRow* previous =
                engine.nextShownRow(nullptr) == row ? nullptr : row->previousRow(true);
            centre = previous ? (top + innerTop(previous) + previous->innerRow.getRect().h) / 2 : top;
        } else {
            const QZVirtualTreeRow* next = row->nextRow(true);
            centre = next ? (bottom + innerTop(next)) / 2 : bottom;
        }
        const int32_t h = getDpiRatio().scale(2);
        const int32_t x = row->innerRow.convertToAncestor({0, 0}, content).x;
        marker->setRect({x, centre - h / 2, inner.w, h});
        return;
    }
    if (QZWidget* marker = dropMarker.get()) {
        dropMarker.reset();
        if (QZWidget* parent = marker->getParent()) parent->removeChild(marker, 0);
        QZWidget::die(marker);
    }
    // The marker has to be gone before this early return, since the row may already be the marked
    // one.
    if (row == dropTargetRow.get()) return;
    QZVirtualTreeRow* keep = row;
    clearDropTarget();
    if (!keep) return;
    keep->innerRow.changeState(kDropTargetState, true);
    keep->innerRow.addCssClass(kDropTargetClass);
    if (keep->childContainer) keep->childContainer->addCssClass(kDropTargetClass);
    dropTargetRow.set(keep);
}

// Works from the stored pointer position and not from an event, so scrolling continues while the
// pointer rests near an edge. With a padding rect from 0 to 300 and a scaled margin of 30, the
// limits passed on are 30 and 270.
void QZTreeView::dragAutoScroll() {
    UIContext* context = currentUIContext();
    if (!context || !getCapturedWidget()) return;
    QZWidget* content = container.getParent();
    const jx::Vec2T<int32_t> p = content->convertFromRoot(context->pointerRootPosition);
    const int32_t m = getDpiRatio().scale(30);
    const jx::RectT<int32_t> pad = content->getPaddingRect();
    const int32_t step = autoScrollStep(p.y, pad.y + m, pad.y + pad.h - m, m);
    if (step != 0) scrollByDelta(this, {0, step}, true);
    invalidate(1, true);
}

// While a drop is accepted, this scrolls and runs the expansion timer. Otherwise it still scrolls
// if the drag in progress names this view as its target, so refusing rows do not stop the
// scrolling.
void QZTreeView::dragLayoutStep() {
    if (dragHoverActive) {
        dragAutoScroll();
        if (dragHoverItem.isValid() && currentTimeSeconds() - dragHoverStart >= kSpringDelay) {
            const ItemIndex item = dragHoverItem.index();
            // Released before expanding, so one hover expands the item once.
            dragHoverItem.release();
            if (tree) setItemExpanded(item, true);
        }
        return;
    }
    if (!dragHandler) return;
    auto* handler = typedCast<QZDragHandlerWidget>(getCapturedWidget());
    auto* data = handler ? typedCast<TreeDragData>(handler->dragData().payload.get()) : nullptr;
    if (data && data->targetView.get() == this) dragAutoScroll();
}

} // namespace qz
