// The virtual list view's interaction: keys, pointer presses and clicks by click mode, hover, selection by
// select mode and modifiers, activation, and the events that report them. Handlers that may end in code
// that deletes the view (a menu closing on activation) hold it through a weak pointer and stop when it died.
#include "qz/base/ThreadState.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/listviews/ClickSelection.h"
#include "qz/widgets/listviews/ListInputKinds.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"

#include <algorithm>

namespace qz {

namespace {

using namespace list_input;

bool isUnselectable(const ItemIndex& item) {
    // An invalid item counts as unselectable, so callers need no separate check.
    return !item.isValid() || (item.source->itemFlags(item) & ItemFlags::kUnselectableMask);
}

// The nearest list row at or above `widget`.
QZVirtualListRow* rowAtOrAbove(QZWidget* widget) {
    // The search includes the widget itself, so a press on the bare row and one on a cell inside
    // it find the same row.
    for (QZWidget* w = widget; w; w = w->getParent())
        if (auto* row = typedCast<QZVirtualListRow>(w)) return row;
    return nullptr;
}

QZListViewVirtual* viewAbove(QZWidget* widget) {
    // The search starts at the parent, so a view passed in gives the view around it, not itself.
    // Comparing the result with this tells a row of this list from a row of a list nested inside
    // it.
    for (QZWidget* w = widget ? widget->getParent() : nullptr; w; w = w->getParent())
        if (auto* view = typedCast<QZListViewVirtual>(w)) return view;
    return nullptr;
}

// The sibling to use instead of a list end that cannot be selected.
ItemIndex selectableOrNeighbour(const ItemIndex& item, bool forward) {
    // An invalid item comes back unchanged. If row 9 is the last and cannot be selected, a
    // backward search gives row 8, or the nearest selectable one before it. The result is invalid
    // when there is none, so callers check it.
    if (!item.isValid() || !(item.source->itemFlags(item) & ItemFlags::kUnselectableMask)) return item;
    return forward ? ItemSource::nextSelectable(item) : ItemSource::previousSelectable(item);
}

} // namespace

bool QZListViewVirtual::allowed(SelectReason reason) const {
    // selectRow, selectAll and moveBy use the source without a check of their own once this has
    // answered true, so it has to refuse a null source.
    return selectionAllowed(getSource(), &selection, selectMode, reason);
}

// --- Selection.

bool QZListViewVirtual::selectItemIfAllowed(const ItemIndex& index, SelectReason reason) {
    if (!allowed(reason)) return false;
    return select([&] { return selection.setCurrentItem(index, SelectOpReplace, reason, false); });
}

void QZListViewVirtual::selectRow(int32_t row, SelectReason reason) {
    if (!allowed(reason)) return;
    ItemSource* source = getSource();
    select([&] {
        return selection.setCurrentItem(source->child(row, rootIndex()), SelectOpReplace, reason, false);
    });
}

bool QZListViewVirtual::applyAnchorRange(const ItemIndex& item, SelectReason reason, bool extend) {
    const ItemIndex& anchor = selection.anchorItem();
    // Without an anchor the range is the item's row alone. With the anchor at row 7 and the item
    // at row 3 the range covers rows 3 to 7. The row number is copied here, before applySelection
    // can change the anchor.
    const int32_t from = anchor.isValid() ? anchor.row : item.row;
    SelectionRangeList ranges;
    ranges.add(SelectionRangeList::makeRange(rootIndex(), from, item.row));
    return selection.applySelection(ranges, SelectOpUnion, reason, extend);
}

bool QZListViewVirtual::selectByKey(const ItemIndex& item, uint32_t modifiers) {
    if (!allowed(SelectReasonKey)) return false;
    return select([&] { return selectByKeyNow(item, modifiers); });
}

bool QZListViewVirtual::selectByKeyNow(const ItemIndex& item, uint32_t modifiers) {
    // Modifiers are ignored in this mode, so Ctrl cannot move the current item away from the
    // selected one.
    if (selectMode == ItemSelectMode::SingleNoDeselect)
        return selection.setCurrentItem(item, SelectOpReplace, SelectReasonKey, false);
    // Alt is dropped, so Alt with an arrow selects like the arrow alone. Single mode also drops
    // Shift, which turns Ctrl+Shift into Ctrl and keeps ranges out of that mode.
    modifiers &= ~KeyModifier::Alt;
    if (selectMode == ItemSelectMode::Single) modifiers &= ~KeyModifier::Shift;
    switch (modifiers & kModifierMask) {
    case 0:
        return selection.setCurrentItem(item, SelectOpReplace, SelectReasonKey, false);
    case KeyModifier::Ctrl:
        // The current item moves, but the selection is not replaced as it is without Ctrl.
        return selection.setCurrentItem(item, SelectOpNone, SelectReasonKey, false);
    case KeyModifier::Shift:
        // The current item moves first and the range is built afterwards from the anchor, so this
        // call must leave the anchor where it was. With the anchor at row 2 and the current item
        // at row 5, Shift+Down gives the range 2 to 6. The result returned is that of the range.
        selection.setCurrentItem(item, SelectOpNone, SelectReasonKey, true);
        return applyAnchorRange(item, SelectReasonKey, true);
    case KeyModifier::Ctrl | KeyModifier::Shift:
        selection.setCurrentItem(item, SelectOpNone, SelectReasonKey, true);
        // Differs from plain Shift only in the extend flag handed to the selection.
        return applyAnchorRange(item, SelectReasonKey, false);
    // A modifier within the mask that is not handled above, alone or combined, selects nothing.
    default:
        return false;
    }
}

bool QZListViewVirtual::selectByClick(const ItemIndex& item, uint32_t modifiers) {
    if (!allowed(SelectReasonClick)) return false;
    return select([&] { return selectByClickNow(item, modifiers); });
}

bool QZListViewVirtual::selectByClickNow(const ItemIndex& item, uint32_t modifiers) {
    // Outside Multi mode all three modifiers are removed, so a click with Ctrl or Shift acts like
    // a plain click. In Multi mode only Alt is removed.
    modifiers &= selectMode == ItemSelectMode::Multi
                     ? ~KeyModifier::Alt
                     : ~(KeyModifier::Ctrl | KeyModifier::Shift | KeyModifier::Alt);
    return selectByClickModifiers(selection, item, modifiers & kModifierMask, [&](bool extend) {
        return applyAnchorRange(item, SelectReasonClick, extend);
    });
}

bool QZListViewVirtual::selectAll(SelectReason reason) {
    if (!allowed(reason)) return false;
    ItemSource* source = getSource();
    const ItemIndex r = rootIndex();
    if (selectMode == ItemSelectMode::Single || selectMode == ItemSelectMode::SingleNoDeselect) {
        // The single modes pick the first selectable child, and only when nothing is selected yet.
        // An existing selection gives false and stays as it is.
        if (!selection.isEmpty()) return false;
        if (r.isValid())
            select([&] {
                return selection.setCurrentItem(ItemSource::firstSelectableChild(r), SelectOpReplace, reason,
                                                false);
            });
        return true;
    }
    if (selectMode != ItemSelectMode::Multi) return false;
    // An empty list stops here; otherwise the range below would run from 0 to -1. With 5 children
    // it covers rows 0 to 4.
    if (!source->firstChild(r).isValid()) return false;
    SelectionRangeList ranges;
    ranges.add(SelectionRangeList::makeRange(r, 0, source->childCount(r) - 1));
    select([&] { return selection.applySelection(ranges, SelectOpReplace, reason, false); });
    return true;
}

// --- Activation.

bool QZListViewVirtual::activateItem(const ItemIndex& item, QZVirtualListRow* row, int32_t count,
                                     uint32_t modifiers) {
    if (!item.isValid()) return false;
    WidgetSafePtrT<QZListViewVirtual> alive(this);
    // The source is asked first. Its answer suppresses only the Click at the end; the callback
    // runs either way.
    const bool handled = item.source->activateItem(item, row, this, int32_t(modifiers));
    if (!alive) return true;
    if (activationCallback) {
        ActivationCallback callback = activationCallback; // the callback may replace itself
        callback(this, item, count > 1);
        if (!alive) return true;
    }
    if (!handled) {
        WidgetEvent click(EventType::Click);
        click.count = count;
        // The modifiers of the input went to the source only. The Click carries none.
        click.modifiers = 0;
        click.id = item.source->itemId(item);
        click.item = item;
        dispatchEvent(this, click);
    }
    return true;
}

bool QZListViewVirtual::activateItemAt(const ItemIndex& item, int32_t count) {
    if (!item.isValid()) return false;
    WidgetSafePtrT<QZListViewVirtual> alive(this);
    // Brings the row numbers up to date before the lookup by number. The row is null when the item
    // has no widget at present, and the activation goes on without it.
    syncRows();
    if (!alive) return true;
    return activateItem(item, container.rowForIndex(item), count, 0);
}

ItemIndex QZListViewVirtual::itemAtWidget(QZWidget* widget) {
    QZVirtualListRow* row = rowAtOrAbove(widget);
    if (!row || viewAbove(row) != this) return {};
    // syncRows may recycle or delete the row, so it is reached through a weak pointer afterwards.
    // A row that is gone gives an invalid item.
    WidgetSafePtrT<QZVirtualListRow> held(row);
    syncRows();
    return held ? held->item : ItemIndex{};
}

bool QZListViewVirtual::activateCurrent(const WidgetEvent& event) {
    if (!(flags & WidgetFlags::KeyClick)) return false;
    // Holding the key down activates once. The repeats are consumed, so they do not reach other
    // handlers as unhandled keys.
    if (event.keyFlags != 0) return true; // a repeated key
    syncRows();
    // The count of 2 makes a key activation arrive at the callback as a double one.
    return activateItem(selection.currentItem(), currentRow, 2, event.modifiers);
}

// --- Hover and selection reports.

void QZListViewVirtual::setHoverRow(QZVirtualListRow* row, bool fromTouch) {
    if ((flags & WidgetFlags::IgnoreInput) || row == hoverRow) return;
    if (hoverRow) hoverRow->changeState(StateBits::Hovered, false);
    // Touch gets no hover look, but the row is still recorded, and the item and selection steps
    // below still run for it.
    if (row && !fromTouch) row->changeState(StateBits::Hovered, true);
    // Stored before syncRows, which finds the hover row again from the view's state. The local
    // pointer is then read back through the weak pointer, because the row may not survive that
    // call.
    hoverRow = row;
    WidgetSafePtrT<QZVirtualListRow> held(row);
    syncRows();
    row = held.get();
    const bool usable = row && !(row->itemFlags & ItemFlags::kUnselectableMask);
    if (usable)
        hoverItem.assign(row->item);
    else
        hoverItem.release();
    // Leaving the rows, or hovering an unselectable one, leaves hoverItem invalid.
    // SingleNoDeselect then keeps its selection, while the other modes pass the invalid index on
    // as the new current item.
    if (selectOnHover && allowed(SelectReasonHover) &&
        (selectMode != ItemSelectMode::SingleNoDeselect || hoverItem.isValid()))
        select([&] {
            return selection.setCurrentItem(hoverItem.index(), SelectOpReplace, SelectReasonHover, false);
        });
}

void QZListViewVirtual::setRowsSelected(const SelectionRangeList& ranges, bool selected) {
    const ItemIndex r = rootIndex();
    bool matched = false;
    for (const SelectionRange& range : ranges) {
        if (range.parent.index() != r) {
            // Relies on the ranges of one parent standing next to each other: the first range of
            // another parent after a match ends the loop.
            if (matched) break;
            continue;
        }
        matched = true;
        // Only rows that have a widget are visited. For a range of 10 to 500 with widgets for rows
        // 40 to 60, the loop runs from 40 to 60. Rows without a widget have no state to set.
        const int32_t from = std::max(range.first, container.engine.firstRow);
        const int32_t to = std::min(range.last, container.engine.lastRow);
        for (int32_t row = from; row <= to; ++row)
            if (QZVirtualListRow* w = container.rowAt(row)) w->changeState(StateBits::Selected, selected);
    }
}

void QZListViewVirtual::sendSelectionChanged(SelectReason reason) {
    // Indexed by the numeric value of SelectReason, so the order here must follow the enum. A
    // reason outside 0 to 7 is sent with the id 0.
    static const QZID kReasonIds[] = {
        jx::hashId("SelectReasonUnknown"), jx::hashId("SelectReasonKey"),
        jx::hashId("SelectReasonClick"),   jx::hashId("SelectReasonHover"),
        jx::hashId("SelectReasonUnknown"), jx::hashId("SelectReasonUnknown"),
        jx::hashId("SelectReasonUnknown"), jx::hashId("SelectReasonItemsLoaded")};
    // The lead item is recorded now, because it may have changed again by the time the event goes
    // out.
    heldChanged.push_back({reason >= 0 && reason <= 7 ? kReasonIds[reason] : 0, selectionLeadItem.index()});
    if (selectionDepth == 0) // a selection call made by someone else: send at once
        finishSelection(true);
}

bool QZListViewVirtual::finishSelection(bool result) {
    if (selectionDepth > 0) --selectionDepth;
    // Only the outermost selection call sends. If one call is made inside another, the depth drops
    // from 2 to 1 and the events stay held until the outer call finishes.
    if (selectionDepth > 0 || heldChanged.empty()) return result;
    std::vector<HeldChanged> events;
    // The events are moved to a local vector first. A handler may select again, which fills
    // heldChanged and comes back through here, and the loop must not run over a vector that is
    // growing. The local also outlives the view.
    events.swap(heldChanged);
    WidgetSafePtrT<QZListViewVirtual> alive(this);
    for (const HeldChanged& held : events) {
        WidgetEvent changed(EventType::Changed);
        changed.count = 1;
        changed.item = held.item;
        changed.id = held.id;
        dispatchEvent(this, changed);
        // When a handler has deleted the view, the remaining events are dropped and no member is
        // touched any more.
        if (!alive) break;
    }
    // Hand the storage back so that the next selection change does not allocate again.
    if (alive && heldChanged.empty()) {
        events.clear();
        heldChanged.swap(events);
    }
    return result;
}

void QZListViewVirtual::onSelectionChanged(const SelectionRangeList& deselected,
                                           const SelectionRangeList& selected, SelectReason reason) {
    // A selection that works on another source, as can happen while sources are being swapped, has
    // no bearing on these rows.
    if (getSource() != selection.getSource()) return;
    if (selectionLeadItem.index() != selection.firstSelectedItem()) {
        selectionLeadItem.assign(selection.firstSelectedItem());
        // While inserts or removals are pending, row numbers and widgets do not match yet. The
        // item is stored at once, and syncRows finds its row after applying the changes.
        if (!changesPending()) updateSelectionLeadRow();
    }
    // Inserting, removing or sorting items moves the selection's rows without the user choosing
    // anything, so no Changed event is sent. The lead item above is still kept up to date.
    if (reason == SelectReasonItemsInserted || reason == SelectReasonItemsRemoved ||
        reason == SelectReasonItemsSorted)
        return;
    if (!changesPending()) {
        // Deselected ranges come first, so a row that appears in both lists ends up selected.
        setRowsSelected(deselected, false);
        setRowsSelected(selected, true);
    }
    sendSelectionChanged(reason);
}

void QZListViewVirtual::onCurrentItemChanged(const ItemIndex&, const ItemIndex& newIndex, SelectReason) {
    if (getSource() != selection.getSource() || newIndex == currentItem.index()) return;
    // The item is recorded even with changes pending; only the row lookup waits, as for the lead
    // item.
    currentItem.assign(newIndex);
    if (!changesPending()) updateCurrentRow();
}

void QZListViewVirtual::onFocusChanged(bool focused, int32_t reason) {
    QZListBoxBase::onFocusChanged(focused, reason);
    // The row that holds the current item shows the list's focus, so its state follows the view's.
    if (currentRow) currentRow->changeState(StateBits::Focused, focused);
}

// --- Events.

bool QZListViewVirtual::onEvent(const WidgetEvent& event) {
    if (!isAncestorOf(this, event.target)) return QZListBoxBase::onEvent(event);
    if (event.type == EventType::HoverChanged) {
        QZVirtualListRow* row = rowAtOrAbove(getHoveredWidget());
        QZWidget* captured = getCapturedWidget();
        // No row counts as hovered while a column is being resized, while a widget outside the
        // container holds the capture, or when the row found is not inside the container.
        if (row && (isResizingColumn() || (captured && !isAncestorOf(&container, captured)) ||
                    !isAncestorOf(&container, row)))
            row = nullptr;
        setHoverRow(row, event.source == 1);
        return true;
    }
    // Must come before handlePointer. Once the list has taken over a drag, the row under the
    // pointer must not also treat the move as its own.
    if (event.type == EventType::MouseMove && takeDragFromRow(event)) return true;
    if (isPointerEvent(event.type) && handlePointer(event)) return true;
    if (bool consumed = false; routeKeyEvent(event, consumed)) return consumed;
    return QZListBoxBase::onEvent(event);
}

bool QZListViewVirtual::takeDragFromRow(const WidgetEvent& event) {
    UIContext* context = currentUIContext();
    QZWidget* captured = getCapturedWidget();
    if (!context || !captured || captured == this) return false;
    KineticScrollPool& pool = context->kineticScroll;
    KineticScrollState* state = pool.get(pool.find(this));
    // The scroll may be tracked under the list itself or under its root widget, so the second is
    // tried when the first has no state.
    if (!state) state = pool.get(pool.find(&root));
    if (!state || state->mode != KineticScrollState::Dragging) return false;
    // A drag that began on a row becomes a scroll of the list.
    setCapturedWidget(this, 1, false);
    WidgetEvent copy(event);
    copy.target = this;
    // The event's own coordinates belong to the old target, so the pointer position is converted
    // again for the list.
    const jx::Vec2T<int32_t> p = convertFromRoot(context->pointerRootPosition);
    copy.x = p.x;
    copy.y = p.y;
    dispatchEvent(this, copy);
    return true;
}

bool QZListViewVirtual::handleViewKey(const WidgetEvent& event) {
    ItemSource* source = getSource();
    if (!source) return false;
    const bool selectable = source == selection.getSource() && int32_t(selectMode) > 1;
    if (event.type == EventType::Shortcut)
        return event.id == jx::hashId("selectall") && selectable && selectAll(SelectReasonKey);
    const uint32_t k = event.specialKey;
    const bool vertical = k == KeyCode::Up || k == KeyCode::Down || k == kGamepadUp || k == kGamepadDown;
    const bool horizontal =
        k == KeyCode::Left || k == KeyCode::Right || k == kGamepadLeft || k == kGamepadRight;
    // Without a current item there is nothing to move from. Pressing Up or Down selects the first
    // selectable child, whichever of the two it is; Left and Right never select.
    if (!selection.currentItem().isValid() && (vertical || horizontal)) {
        if (vertical && event.type == EventType::KeyDown && selectable && allowed(SelectReasonKey)) {
            const ItemIndex first = ItemSource::firstSelectableChild(rootIndex());
            select([&] { return selection.setCurrentItem(first, SelectOpReplace, SelectReasonKey, false); });
            if (first.isValid()) return true;
        }
        return consumeArrows;
    }
    const bool down = event.type == EventType::KeyDown;
    switch (k) {
    case KeyCode::Enter:
        return down ? activateCurrent(event) : false;
    case KeyCode::Space:
    case kGamepadFirst:
        // Space and the first gamepad key act on KeyPressed, while Enter acts on KeyDown. Other
        // event types of these keys are left unhandled.
        return event.type == EventType::KeyPressed ? activateCurrent(event) : false;
    case KeyCode::Up:
    case kGamepadUp:
        // With consumeArrows set, the release of an arrow key and a move that found no target are
        // consumed as well. Without it they stay available to others.
        return (down && moveBy(event, false)) || consumeArrows;
    case KeyCode::Down:
    case kGamepadDown:
        return (down && moveBy(event, true)) || consumeArrows;
    case KeyCode::Left:
    case KeyCode::Right:
    case kGamepadLeft:
    case kGamepadRight:
        return consumeArrows;
    case KeyCode::Home:
    case KeyCode::End: {
        if (!down) return false;
        const bool end = k == KeyCode::End;
        WidgetSafePtrT<QZListViewVirtual> alive(this);
        if (selectOnPageNav) {
            const ItemIndex r = rootIndex();
            // When the last child cannot be selected, End goes back to the nearest one before it
            // that can.
            const ItemIndex target = end ? selectableOrNeighbour(source->lastChild(r), false)
                                         : ItemSource::firstSelectableChild(r);
            if (target.isValid() && allowed(SelectReasonKey))
                select([&] {
                    return selection.setCurrentItem(target, SelectOpReplace, SelectReasonKey, false);
                });
        }
        if (!alive) return true;
        // Scrolls to the very end even when selection is off or the selected item lies short of
        // it. The range is read after the selection, whose handlers may have changed it.
        setScrollPosition(scrollInfo.x, end ? scrollInfo.maxY : 0, true);
        return true;
    }
    case KeyCode::PageUp:
    case KeyCode::PageDown:
        return down ? pageBy(k == KeyCode::PageDown) : false;
    default:
        return false;
    }
}

bool QZListViewVirtual::moveBy(const WidgetEvent& event, bool down) {
    if (!allowed(SelectReasonKey)) return false;
    syncRows();
    const ItemIndex current = selection.currentItem();
    // Both searches skip unselectable items and give an invalid index at the end of the list.
    ItemIndex target = down ? ItemSource::nextSelectable(current) : ItemSource::previousSelectable(current);
    const bool gamepad = event.specialKey >= kGamepadFirst && event.specialKey <= kGamepadLast;
    // Wrapping around has separate switches for keyboard and gamepad. On the last of 10 rows, Down
    // with keyCycle goes to row 0, or to the first selectable row after it.
    if (!target.isValid() && (gamepad ? gamepadCycle : keyCycle)) {
        const ItemIndex r = rootIndex();
        target = down ? selectableOrNeighbour(getSource()->firstChild(r), true)
                      : selectableOrNeighbour(getSource()->lastChild(r), false);
    }
    // A list with one selectable item wraps back to that item. That counts as no move, so the key
    // stays unhandled unless consumeArrows is set.
    if (!target.isValid() || target == current) return false;
    WidgetSafePtrT<QZListViewVirtual> alive(this);
    if (selectByKey(target, event.modifiers) && alive) {
        // The pointer may still rest on another row, whose hover look would compete with the new
        // current row. With selectOnHover the hover is left in place.
        if (!selectOnHover) setHoveredWidget(nullptr, 0);
        scrollToCurrentItem();
    }
    return true;
}

bool QZListViewVirtual::pageBy(bool down) {
    const int32_t h = container.getPaddingRect().h;
    WidgetSafePtrT<QZListViewVirtual> alive(this);
    if (selectOnPageNav) {
        syncRows();
        const VirtualRowEngine& e = container.engine;
        ItemIndex reference;
        if (down) {
            // Finds the last row whose top lies above the viewport's lower edge. With an origin of
            // -20, a viewport of 400 and rows of 50, slot 8 begins at 380 and is taken, while slot
            // 9 begins at 430 and is not.
            for (int32_t i = e.rowCount() - 1; i >= 0 && !reference.isValid(); --i)
                if (int64_t(e.rowOrigin) + e.slot(i).y < e.viewportHeight()) reference = e.slot(i).item;
            // No row begins above the lower edge, so the whole band lies below the viewport and
            // its first row is the nearest.
            if (!reference.isValid() && e.rowCount() > 0) reference = e.slot(0).item;
        } else {
            // Going up, the reference is the first row whose lower edge is still below the
            // viewport's top, even if only part of it shows.
            for (int32_t i = 0; i < e.rowCount() && !reference.isValid(); ++i)
                if (int64_t(e.rowOrigin) + e.slot(i).y + e.slot(i).height > 0) reference = e.slot(i).item;
            if (!reference.isValid() && e.rowCount() > 0) reference = e.slot(e.rowCount() - 1).item;
        }
        if (reference.isValid()) {
            ItemIndex target =
                down ? ItemSource::nextSelectable(reference) : ItemSource::previousSelectable(reference);
            // At the end of the list the reference row itself becomes the target. If it cannot be
            // selected, the next line searches back the other way.
            if (!target.isValid()) target = reference;
            target = selectableOrNeighbour(target, !down);
            if (target.isValid() && allowed(SelectReasonKey))
                select([&] {
                    return selection.setCurrentItem(target, SelectOpReplace, SelectReasonKey, false);
                });
        }
    }
    if (!alive) return true;
    // The page is scrolled whether or not an item was selected. The step is the container's inner
    // height, so an inner height of 400 moves the position by 400.
    setScrollPosition(scrollInfo.x, scrollInfo.y + (down ? h : -h), true);
    return true;
}

bool QZListViewVirtual::dragStarted(const WidgetEvent& event, const ItemIndex& item) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    // A mouse drag waits while a platform drag is over the window; a touch drag does not.
    if (event.source != 1 && context->dragState.externalDrag) return false;
    // The defaults' drag distances: the first for a mouse, the second for touch.
    const UIDefaults& defaults = context->defaults();
    const int64_t t =
        getDpiRatio().scale(event.source == 1 ? defaults.dragDistanceY : defaults.dragDistanceX);
    // Compares squares to avoid a square root. A drag distance of 4 at a DPI ratio of 2 gives a
    // threshold of 8, so the squared travel must reach 64.
    if (context->pointerTravelSquared < t * t) return false;
    WidgetEvent drag(EventType::Custom);
    drag.id = jx::hashId("drag_start");
    drag.count = 1;
    drag.source = event.source;
    drag.item = item;
    dispatchEvent(this, drag);
    return true;
}

bool QZListViewVirtual::handlePointer(const WidgetEvent& event) {
    // Events aimed at the list itself, such as the moves redirected by takeDragFromRow, concern no
    // row.
    if (event.target == this) return false;
    QZVirtualListRow* found = rowAtOrAbove(event.target);
    if (!found || viewAbove(found) != this) return false;
    WidgetSafePtrT<QZVirtualListRow> row(found);
    WidgetSafePtrT<QZListViewVirtual> alive(this);
    // Applies pending changes so that the row's item is current before it is used. This can
    // recycle the row or end in the view's deletion, hence the two weak pointers.
    syncRows();
    if (!alive) return true;
    if (!row) return false;
    // Only an item that is already selected can be dragged, and only while some widget holds the
    // capture.
    if (event.type == EventType::MouseMove && getCapturedWidget() && selection.isSelected(row->item) &&
        dragStarted(event, row->item)) {
        // If the capture is still with the event's target after the drag event, no handler took
        // over and the move goes on like any other.
        if (!alive || getCapturedWidget() != event.target)
            return true; // a handler took the capture to run the drag
    }
    if (!alive || !row) return true;
    // A copy, because the row may be bound to another item or deleted by the handlers that run
    // below.
    const ItemIndex item = row->item;
    const bool s = allowed(SelectReasonClick) && !isUnselectable(item);
    const bool primary = event.button == 1;
    // Presses are paired: counts 2 and 4 are double presses, while a count of 3 is neither single
    // nor double and does nothing on press.
    const bool doublePress = event.type == EventType::MouseDown && primary && event.count % 2 == 0;
    const bool singlePress = event.type == EventType::MouseDown && primary && event.count == 1;
    bool select = false, once = false, twice = false;
    // The target is a widget inside the row and not the bare row. In ContentDown mode this decides
    // whether the press acts at once or the row waits for the Click.
    const bool onCell = event.target != row.get();
    if (clickMode == ListClickMode::Down || (clickMode == ListClickMode::ContentDown && onCell)) {
        select = once = singlePress;
        twice = doublePress;
    } else if (!selectOnHover) {
        twice = doublePress;
        // Each Click activates, but only the first one of a series, made with the primary button,
        // also selects.
        once = event.type == EventType::Click;
        select = once && event.count == 1 && primary;
    } else {
        twice = doublePress;
        select = singlePress;
        // Hover has already done the selecting, so activation waits for the release, and a release
        // that ends a drag does not activate.
        once = event.type == EventType::MouseUp && !isPointerDragged();
    }
    bool result = false;
    // The selection check guards only this step. An unselectable item can still be activated
    // below.
    if (s && select) {
        selectByClick(item, event.modifiers);
        if (!alive || !row) return true;
        result = true;
    }
    if (once || twice) {
        // With hover selection the selected item is activated, which may differ from the one under
        // the pointer. If nothing is selected the index is invalid and activateItem answers false.
        const ItemIndex target = selectOnHover ? selectionLeadItem.index() : item;
        // The call stands on the left of the or, so it runs even when the selection has already
        // set the result.
        result = activateItem(target, row.get(), twice ? 2 : 1, event.modifiers) || result;
        if (!alive || !row) return true;
        // Of the branches above, only the one that acts on press sets once together with
        // singlePress, so activation by Click or MouseUp leaves this flag alone.
        if (singlePress) setPointerDragged(true);
    }
    return result;
}

} // namespace qz
