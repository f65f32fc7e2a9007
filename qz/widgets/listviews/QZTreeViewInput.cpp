// The tree view's interaction: events by kind, keys (moving the current item in display order, opening and
// closing items, page and home/end, wrap-around), pointer presses and clicks by click mode, hover, selection
// through the embedded selection source with the reason it reports, activation, header sorting, and
// scrolling an item into view with a margin. Navigation works on the node states and the source; rows are
// brought up to date before any is looked up. Handlers that may end in code that deletes the view hold it
// through a weak pointer and stop when it died.
#include "qz/base/ThreadState.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/listviews/ClickSelection.h"
#include "qz/widgets/listviews/ListInputKinds.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using namespace list_input;

// This relies on the function key codes being consecutive, so that F2 directly follows F1.
constexpr uint32_t kTreeKeyF2 = KeyCode::F1 + 1;
// Either bit of this mask makes canExpandForKeys accept an item whose source reports no children.
constexpr uint32_t kTreeExpandableFlags = 0x900;
const QZID kTreeHeaderButton = jx::hashId("HeaderButton");

// An invalid index counts as selectable, so callers that need a real item must test isValid() as
// well. The Home, End and wrap-around code depends on this: an empty result passes straight
// through instead of being used as a starting point for another search.
bool isSelectableItem(const ItemIndex& item) {
    return !item.isValid() || !(item.source->itemFlags(item) & ItemFlags::kUnselectableMask);
}

// The nearest row wins, and it may belong to another tree view nested inside a row, so callers
// compare row->view with themselves before using it.
QZVirtualTreeRow* treeRowAtOrAbove(QZWidget* widget) {
    for (QZWidget* w = widget; w; w = w->getParent())
        if (auto* row = typedCast<QZVirtualTreeRow>(w)) return row;
    return nullptr;
}

// Whether the widget lies in one of the row's side widgets (above or below its line).
bool insideSideWidget(const QZVirtualTreeRow& row, QZWidget* widget) {
    // Either decoration may be null, and so may the widget; both count as not inside.
    for (QZWidget* side : {row.topDecoration, row.bottomDecoration})
        if (side && widget && isAncestorOf(side, widget)) return true;
    return false;
}

} // namespace

// The key, click, hover and setValue paths ask this before they change the selection, and each
// passes its own reason, so one kind of input can be refused while another still works.
bool QZTreeView::allowed(SelectReason reason) const {
    return selectionAllowed(getSource(), &selection, selectMode, reason);
}

// The pointer toggle in handlePointer uses this test too, so keys and clicks agree on which items
// can open.
bool QZTreeView::canExpandForKeys(const ItemIndex& item) const {
    return item.isValid() &&
           (item.source->hasChildren(item) || (item.source->itemFlags(item) & kTreeExpandableFlags));
}

// --- Selection.

bool QZTreeView::applyAnchorRange(const ItemIndex& item, SelectReason reason, bool extend) {
    // Without an anchor the range shrinks to the item itself. In list mode, anchor row 2 and item
    // row 5 give the range 2 to 5 under the root; with no anchor it is 5 to 5.
    const ItemIndex anchor = selection.anchorItem();
    rangeScratch.clear();
    if (tree) {
        // In tree mode the rows between anchor and item can have different parents, so the node
        // states may add several ranges here, while the list branch needs just one.
        nodeStates.selectVisibleRange(anchor.isValid() ? anchor : item, item, rangeScratch);
    } else {
        const int32_t from = anchor.isValid() ? anchor.row : item.row;
        rangeScratch.add(SelectionRangeList::makeRange(rootItemIndex(), from, item.row));
    }
    return selection.applySelection(rangeScratch, SelectOpUnion, reason, extend);
}

// The result tells navigate whether to clear the hover and scroll as after a move. A refused
// reason returns false before anything is touched.
bool QZTreeView::selectByKey(const ItemIndex& item, uint32_t modifiers) {
    if (!allowed(SelectReasonKey)) return false;
    // This mode ignores modifiers, so Ctrl with an arrow replaces the selection too and cannot
    // move the current item away from it.
    if (selectMode == ItemSelectMode::SingleNoDeselect)
        return selection.setCurrentItem(item, SelectOpReplace, SelectReasonKey, false);
    // Outside Multi the Shift bit is dropped, so Shift+Down acts like plain Down and
    // Ctrl+Shift+Down like Ctrl+Down.
    modifiers &=
        selectMode == ItemSelectMode::Multi ? (KeyModifier::Ctrl | KeyModifier::Shift) : KeyModifier::Ctrl;
    switch (modifiers) {
    case 0:
        return selection.setCurrentItem(item, SelectOpReplace, SelectReasonKey, false);
    case KeyModifier::Ctrl:
        // Ctrl moves the current item and leaves the selected items as they are.
        return selection.setCurrentItem(item, SelectOpNone, SelectReasonKey, false);
    case KeyModifier::Shift:
        // The current item moves first without selecting; applyAnchorRange then reads the anchor
        // and selects from there to the item.
        selection.setCurrentItem(item, SelectOpNone, SelectReasonKey, true);
        return applyAnchorRange(item, SelectReasonKey, true);
    default:
        // After the masking above only Ctrl+Shift together can reach this case. It differs from
        // Shift alone in passing false for extend.
        selection.setCurrentItem(item, SelectOpNone, SelectReasonKey, true);
        return applyAnchorRange(item, SelectReasonKey, false);
    }
}

bool QZTreeView::selectByClick(const ItemIndex& item, uint32_t modifiers) {
    if (!allowed(SelectReasonClick)) return false;
    // Outside Multi every click counts as plain, Ctrl included, whereas selectByKey keeps Ctrl in
    // the modes that reach its mask.
    modifiers &= selectMode == ItemSelectMode::Multi ? kModifierMask : 0u;
    // The shared click rules decide what the modifiers mean and call back here when they need a
    // range, because only the view knows how to build one for a tree or a flat list.
    return selectByClickModifiers(selection, item, modifiers, [&](bool extend) {
        return applyAnchorRange(item, SelectReasonClick, extend);
    });
}

bool QZTreeView::selectAll(SelectReason reason) {
    if (!allowed(reason)) return false;
    ItemSource* source = getSource();
    const ItemIndex root = rootItemIndex();
    if (selectMode == ItemSelectMode::Single || selectMode == ItemSelectMode::SingleNoDeselect) {
        // In the single modes an existing selection is kept; only an empty one is filled, with the
        // first selectable child. The request counts as handled either way.
        if (selection.isEmpty())
            selection.setCurrentItem(ItemSource::firstSelectableChild(root), SelectOpReplace, reason, false);
        return true;
    }
    if (selectMode != ItemSelectMode::Multi) return false;
    rangeScratch.clear();
    if (tree) {
        nodeStates.selectAllVisible(rangeScratch);
    } else if (source->childCount(root) > 0) {
        // Five children give the range 0 to 4. The count test above keeps an empty root from
        // producing 0 to -1.
        rangeScratch.add(SelectionRangeList::makeRange(root, 0, source->childCount(root) - 1));
    }
    // With nothing to select, the old selection stays and the call still reports success.
    if (!rangeScratch.isEmpty()) selection.applySelection(rangeScratch, SelectOpReplace, reason, false);
    return true;
}

bool QZTreeView::selectItemIfAllowed(const ItemIndex& item, SelectReason reason) {
    if (!allowed(reason)) return false;
    return selection.setCurrentItem(item, SelectOpReplace, reason, false);
}

void QZTreeView::setValue(int64_t value) {
    ItemSource* source = getSource();
    if (!source || !allowed(SelectReasonUnknown)) return;
    const ItemIndex root = rootItemIndex();
    // The bounds are tested on the 64-bit value before the cast, so a huge number cannot wrap into
    // a valid row. With three children, 2 picks the last one, while 3 or -1 gives an empty index,
    // which is then set as the current item.
    const ItemIndex item =
        value >= 0 && value < source->childCount(root) ? source->child(int32_t(value), root) : ItemIndex{};
    selection.setCurrentItem(item, SelectOpReplace, SelectReasonUnknown, false);
}

// --- Selection reports.

void QZTreeView::onCurrentItemChanged(const ItemIndex&, const ItemIndex& newIndex, SelectReason) {
    // Reports are ignored while the selection works on a different source than the view, since
    // their indexes would not match these rows. A repeat of the known current item is dropped as
    // well.
    if (getSource() != selection.getSource() || newIndex == currentItem.index()) return;
    currentItem.assign(newIndex);
    // With a full rebuild pending the existing rows are about to be replaced, so only the stored
    // item is updated.
    if (!engine.fullRebuildPending) updateCurrentRow();
}

// Ranges name a parent and a span of child rows, so the first step is to find the container that
// holds that parent's row widgets. Items without widgets are skipped here.
void QZTreeView::setRowsSelected(const SelectionRangeList& ranges, bool selected) {
    const ItemIndex root = rootItemIndex();
    for (const SelectionRange& range : ranges) {
        const ItemIndex& parent = range.parent.index();
        if (!range.isUsable()) continue;
        const QZTreeViewContainer* c = nullptr;
        if (parent == root) {
            c = &container;
        } else if (QZVirtualTreeRow* parentRow = rowForItem(parent)) {
            c = parentRow->childContainer;
        }
        // The parent has no row or no child container, so none of its children is on screen to
        // update.
        if (!c) continue;
        // The loop walks the existing row widgets instead of the range, so a range of 100000 items
        // costs no more than the rows that were created.
        for (QZWidget* w = c->firstChild(); w; w = w->nextInList()) {
            // The unchecked cast requires that row containers hold nothing but QZVirtualTreeRow
            // children.
            auto* row = static_cast<QZVirtualTreeRow*>(w);
            if (row->index.row >= range.first && row->index.row <= range.last)
                row->innerRow.changeState(StateBits::Selected, selected);
        }
    }
}

void QZTreeView::onSelectionChanged(const SelectionRangeList& deselected, const SelectionRangeList& selected,
                                    SelectReason reason) {
    if (getSource() != selection.getSource()) return;
    engine.forgetPassSelection();
    // The lead item is refreshed before the early return below, so it stays right even when items
    // were inserted, removed or sorted.
    if (selectionLeadItem.index() != selection.firstSelectedItem()) {
        selectionLeadItem.assign(selection.firstSelectedItem());
        if (!engine.fullRebuildPending) updateSelectionLeadRow();
    }
    // These reasons come from changes in the source, not from a choice of items, so they neither
    // touch the row states nor send a Changed event.
    if (reason == SelectReasonItemsInserted || reason == SelectReasonItemsRemoved ||
        reason == SelectReasonItemsSorted)
        return;
    if (!engine.fullRebuildPending) {
        // Deselected ranges go first, so a row that appears in both lists ends up selected.
        setRowsSelected(deselected, false);
        setRowsSelected(selected, true);
    }
    // The table is indexed by the numeric reason, so its order must follow the SelectReason
    // values. A new reason past 7 needs an entry here and a wider bound below, or it is reported
    // with id 0.
    static const QZID kReasonIds[] = {
        jx::hashId("SelectReasonUnknown"), jx::hashId("SelectReasonKey"),
        jx::hashId("SelectReasonClick"),   jx::hashId("SelectReasonHover"),
        jx::hashId("SelectReasonUnknown"), jx::hashId("SelectReasonUnknown"),
        jx::hashId("SelectReasonUnknown"), jx::hashId("SelectReasonItemsLoaded")};
    WidgetEvent changed(EventType::Changed);
    changed.count = 1;
    changed.item = selection.firstSelectedItem();
    changed.id = reason >= 0 && reason <= 7 ? kReasonIds[reason] : 0;
    // The event goes out last because a listener may delete the view; no member is used after it.
    dispatchEvent(this, changed);
}

// --- Hover and activation.

void QZTreeView::setHoverRow(QZVirtualTreeRow* row, bool fromTouch) {
    if ((flags & WidgetFlags::IgnoreInput) || row == hoverRow) return;
    if (hoverRow) hoverRow->innerRow.changeState(StateBits::Hovered, false);
    // A touched row becomes the hover row but is not drawn as hovered.
    if (row && !fromTouch) row->innerRow.changeState(StateBits::Hovered, true);
    hoverRow = row;
    // Updating the rows can destroy or reassign this one, so it is held weakly and its index is
    // read only afterwards.
    WidgetSafePtrT<QZVirtualTreeRow> held(row);
    updateRowsNow();
    row = held.get();
    // The extra isValid() test is needed because isSelectableItem accepts an empty index.
    if (row && isSelectableItem(row->index) && row->index.isValid())
        hoverItem.assign(row->index);
    else
        hoverItem.release();
    // When the pointer leaves the rows, the empty hover item is passed on as the new current item.
    // SingleNoDeselect skips that call and so keeps its selection.
    if (selectOnHover && allowed(SelectReasonHover) &&
        (selectMode != ItemSelectMode::SingleNoDeselect || hoverItem.isValid()))
        selection.setCurrentItem(hoverItem.index(), SelectOpReplace, SelectReasonHover, false);
}

void QZTreeView::clearHoverUnlessSelectOnHover() {
    // With selectOnHover the hovered row and the selection belong together, so the hover is left
    // alone there.
    if (!selectOnHover) setHoveredWidget(nullptr, 0);
}

bool QZTreeView::activateItem(const ItemIndex& item, QZVirtualTreeRow* row, int32_t count,
                              uint32_t modifiers) {
    if (!item.isValid()) return false;
    WidgetSafePtrT<QZTreeView> alive(this);
    // The source gets the first chance to act. If it handled the activation, or its code deleted
    // the view, no Click event follows; the weak pointer is tested only after the call has
    // returned.
    if (item.source->activateItem(item, row, this, int32_t(modifiers)) || !alive) return true;
    WidgetEvent click(EventType::Click);
    // The count tells listeners the kind of activation: 1 for a single click, 2 for a double press
    // or the Enter and Space keys.
    click.count = count;
    click.modifiers = modifiers;
    click.id = item.source->itemId(item);
    click.item = item;
    dispatchEvent(this, click);
    return true;
}

// --- Scrolling an item into view.

int32_t QZTreeView::scaledFocusScrollPadding() const {
    const int32_t p = focusScrollPadding;
    // Zero and the unset marker pass through unscaled, because scaling the marker would turn it
    // into an ordinary number.
    if (p == 0 || p == kUnsetSize) return p;
    const double dpi = double(getDpiRatio().scale(96));
    // A padding of 10 at 144 dpi gives 10 * 144 / 96 = 15. The clamp keeps large values within
    // 16-bit limits before the cast.
    return int32_t(std::clamp<double>(std::round(double(p) * dpi / 96.0), -32767.0, 32767.0));
}

void QZTreeView::scrollItemIntoView(const ItemIndex& item) {
    if (!item.isValid() || item.source != getSource()) return;
    if (engine.hasWork()) updateRowsNow();
    // An item under a closed parent yields a different visible ancestor and is not scrolled to. In
    // list mode only direct children of the root qualify.
    const ItemIndex shown = tree ? nodeStates.visibleAncestor(item)
                                 : (getSource()->parent(item) == rootItemIndex() ? item : ItemIndex{});
    if (shown != item) return;
    // A scroll still in motion would move the view away again after this jump, so it is removed
    // first, along with its remembered target.
    if (UIContext* context = currentUIContext()) context->kineticScroll.removeWidget(this);
    scrollTargetItem.release();
    engine.scrollItemIntoView(item, scaledFocusScrollPadding());
}

void QZTreeView::scrollCurrentIntoView() {
    scrollItemIntoView(selection.currentItem());
}

void QZTreeView::stopScrollToTarget() {
    engine.pendingScrollTarget.release();
    if (scrollTargetItem.isEmpty()) return;
    UIContext* context = currentUIContext();
    KineticScrollState* state =
        context ? context->kineticScroll.get(context->kineticScroll.find(this)) : nullptr;
    // Only an animated scroll is cancelled; a state in any other mode keeps running. A non-null
    // state implies a non-null context.
    if (state && state->mode == KineticScrollState::AnimatedScroll) context->kineticScroll.removeWidget(this);
    scrollTargetItem.release();
}

void QZTreeView::animateScrollItemIntoView(const ItemIndex& item) {
    if (!item.isValid() || item.source != getSource()) return;
    if (engine.hasWork()) updateRowsNow();
    const ItemIndex shown = tree ? nodeStates.visibleAncestor(item)
                                 : (getSource()->parent(item) == rootItemIndex() ? item : ItemIndex{});
    if (shown != item) return;
    const int32_t padding = scaledFocusScrollPadding();
    // Rows are still moving while items open or close, so a position computed now would soon be
    // wrong. The item and padding are handed to the engine as a pending target instead.
    if (runningExpandAnimations() > 0) {
        engine.pendingScrollTarget.assign(item);
        engine.pendingScrollPadding = padding;
        return;
    }
    if (scrollInfo.maxY <= 0) return;
    // The item is remembered, not just its position, so that retargetScrollAfterLayout can aim
    // again when the layout changes during the animation.
    scrollTargetItem.assign(item);
    scrollTargetPadding = padding;
    scrollToPosition(this, {scrollInfo.x, engine.scrollTargetFor(item, padding)});
}

void QZTreeView::retargetScrollAfterLayout() {
    if (scrollTargetItem.isEmpty()) return;
    UIContext* context = currentUIContext();
    KineticScrollState* state =
        context ? context->kineticScroll.get(context->kineticScroll.find(this)) : nullptr;
    // The animation has ended, was replaced by another kind of scroll, or lost its item, so there
    // is nothing left to steer.
    if (!state || state->mode != KineticScrollState::AnimatedScroll || !scrollTargetItem.isValid()) {
        scrollTargetItem.release();
        return;
    }
    // An item began to open or close during the scroll: the scroll stops and its target becomes
    // the engine's pending one, as in animateScrollItemIntoView.
    if (runningExpandAnimations() > 0) {
        context->kineticScroll.releaseState(state);
        engine.pendingScrollTarget = scrollTargetItem;
        engine.pendingScrollPadding = scrollTargetPadding;
        return;
    }
    // The running animation gets a new end position instead of being restarted.
    state->animateScrollTo(scrollInfo.x,
                           engine.scrollTargetFor(scrollTargetItem.index(), scrollTargetPadding));
}

ItemIndex QZTreeView::resolveAgainstCollapsing(const ItemIndex& item, bool forward) const {
    // The outermost closing subtree holding the item sends it to the closing item (backwards) or past the
    // subtree (forwards); the landing item may sit in another closing subtree, so the test repeats.
    ItemIndex at = item;
    auto* self = const_cast<QZTreeView*>(this);
    // One round per animation is enough and bounds the loop; without animations the item comes
    // back unchanged.
    for (size_t round = 0; round < expandAnims.size() && at.isValid(); ++round) {
        const int32_t f = self->nodeStates.rowOfItem(at);
        const TreeExpandAnim* outer = nullptr;
        int32_t outerRow = 0;
        for (const TreeExpandAnim* a : expandAnims) {
            if (a->expanding || !a->item.isValid()) continue;
            const int32_t c = self->nodeStates.rowOfItem(a->item.index());
            const double n = subtreeRowsOf(a->item.index());
            // A closing item at row 4 with three subtree rows covers rows 5 to 7, so row 6 is
            // inside while row 4 itself stays reachable. Among several matches the smallest row is
            // the outermost subtree.
            if (f > c && f <= c + int32_t(n) && (!outer || c < outerRow)) {
                outer = a;
                outerRow = c;
            }
        }
        if (!outer) return at;
        // No further round is needed: if this item lay inside another closing subtree, that one
        // would have been chosen as the outermost.
        if (!forward) return outer->item.index();
        // In the example above, the search goes on from row 8. If nothing follows the subtree, the
        // index becomes invalid and ends the loop, so callers must test the result.
        const ItemIndex last = self->nodeStates.lastVisibleDescendant(outer->item.index());
        at = self->nodeStates.nextVisible(last.isValid() ? last : outer->item.index());
    }
    return at;
}

// --- Keys.

bool QZTreeView::toggleRow(QZVirtualTreeRow* row) {
    if (!row) return false;
    if (row->expanded)
        collapseRow(row);
    else
        row->setExpanded(true, true);
    return true;
}

bool QZTreeView::activateOrToggle(const WidgetEvent& event) {
    // Without the KeyClick flag the key is left for others to handle.
    if (!(flags & WidgetFlags::KeyClick)) return false;
    if (event.keyFlags != 0) return true; // a repeated key
    WidgetSafePtrT<QZTreeView> alive(this);
    updateRowsNow();
    const ItemIndex current = selection.currentItem();
    // An item that can open is toggled and not activated; other items go on to activateItem.
    if (tree && canExpandForKeys(current)) {
        const bool expand = !isItemExpanded(current);
        setItemExpanded(current, expand);
        // Opening or closing can run code that deletes the view, so no member may be used before
        // this test.
        if (!alive) return true;
        if (expand) scrollCurrentIntoView();
        if (!selectOnHover) setHoverRow(nullptr, false);
        return true;
    }
    activateItem(current, currentRow, 2, event.modifiers);
    return true;
}

bool QZTreeView::navigate(const WidgetEvent& event) {
    const uint32_t k = event.specialKey;
    const bool gamepad = k >= kGamepadFirst && k <= kGamepadLast;
    const bool up = k == KeyCode::Up || k == kGamepadUp;
    const bool down = k == KeyCode::Down || k == kGamepadDown;
    // Up and Down need permission to select by key. Left and Right only need a tree, because
    // opening and closing works even where key selection is refused; selectByKey checks the
    // permission when they move.
    if ((up || down) ? !allowed(SelectReasonKey) : !tree) return false;
    updateRowsNow();
    ItemSource* source = getSource();
    const ItemIndex root = rootItemIndex();
    const ItemIndex current = selection.currentItem();
    WidgetSafePtrT<QZTreeView> alive(this);
    const auto next = [&](const ItemIndex& from) {
        return tree ? nodeStates.nextSelectable(from, {}) : ItemSource::nextSelectable(from);
    };
    const auto previous = [&](const ItemIndex& from) {
        return tree ? nodeStates.previousSelectable(from) : ItemSource::previousSelectable(from);
    };
    // The last item in display order under the root (the previous selectable one when it is not).
    const auto lastShown = [&] {
        // If the last root item is open, its deepest last descendant is the one shown at the
        // bottom, so wrapping upwards must land there.
        ItemIndex last = source->lastChild(root);
        if (tree && last.isValid()) {
            const ItemIndex deepest = nodeStates.lastVisibleDescendant(last);
            if (deepest.isValid()) last = deepest;
        }
        return isSelectableItem(last) ? last : previous(last);
    };
    const auto afterMove = [&] {
        if (!alive) return;
        clearHoverUnlessSelectOnHover();
        scrollCurrentIntoView();
    };
    if (up || down) {
        ItemIndex target = down ? next(current) : previous(current);
        // Keys and gamepad have separate wrap-around settings. Wrapping down starts at the first
        // item, or at the next selectable one if the first cannot be selected.
        if (!target.isValid() && (gamepad ? gamepadCycle : keyCycle)) {
            const ItemIndex first = source->firstChild(root);
            target = down ? (isSelectableItem(first) ? first : next(first)) : lastShown();
        }
        target = resolveAgainstCollapsing(target, down);
        // Wrapping can come back to the current item, for instance when it is the only selectable
        // one. Returning false leaves it to consumeArrows whether the key is passed on.
        if (!target.isValid() || target == current) return false;
        if (selectByKey(target, event.modifiers)) afterMove();
        return true;
    }
    if (!current.isValid()) return false;
    const bool right = k == KeyCode::Right || k == kGamepadRight;
    const bool expandable = canExpandForKeys(current);
    // Right first opens a closed item; on an open item or a leaf it moves to the next selectable
    // one. Left mirrors this by closing first and moving second.
    if (right && expandable && !isItemExpanded(current)) {
        setItemExpanded(current, true);
        afterMove();
        return true;
    }
    if (!right && expandable && isItemExpanded(current)) {
        setItemExpanded(current, false);
        afterMove();
        return true;
    }
    ItemIndex target;
    if (right) {
        target = resolveAgainstCollapsing(next(current), true);
    } else {
        // Left goes to the parent, or to the previous selectable item when the current item is at
        // the top level or its parent cannot be selected.
        const ItemIndex parent = source->parent(current);
        target =
            (!parent.isValid() || parent == root || !isSelectableItem(parent)) ? previous(current) : parent;
        target = resolveAgainstCollapsing(target, false);
    }
    if (!target.isValid()) return false;
    if (selectByKey(target, event.modifiers))
        afterMove();
    else if (alive)
        scrollCurrentIntoView();
    return true;
}

void QZTreeView::homeOrEnd(bool end) {
    WidgetSafePtrT<QZTreeView> alive(this);
    // Without selectOnPageNav, Home and End only scroll.
    if (selectOnPageNav) {
        ItemSource* source = getSource();
        const ItemIndex root = rootItemIndex();
        ItemIndex target;
        if (end) {
            target = source->lastChild(root);
            if (tree && target.isValid()) {
                const ItemIndex deepest = nodeStates.lastVisibleDescendant(target);
                if (deepest.isValid()) target = deepest;
            }
            if (!isSelectableItem(target))
                target =
                    tree ? nodeStates.previousSelectable(target) : ItemSource::previousSelectable(target);
        } else {
            target = source->firstChild(root);
            if (!isSelectableItem(target))
                target = tree ? nodeStates.nextSelectable(target, {}) : ItemSource::nextSelectable(target);
        }
        // Home looks forwards and End backwards, so an item in a closing subtree is replaced by
        // one on the inner side of the list.
        target = resolveAgainstCollapsing(target, !end);
        if (target.isValid()) selectItemIfAllowed(target, SelectReasonKey);
    }
    // The view goes to the very edge, so unselectable items before the first selectable one also
    // come into view.
    if (alive) setScrollPosition(scrollInfo.x, end ? scrollInfo.maxY : 0, true);
}

void QZTreeView::pageBy(bool down) {
    WidgetSafePtrT<QZTreeView> alive(this);
    updateRowsNow();
    if (!alive) return;
    const int32_t viewport = std::max(container.getRect().h, 0);
    if (selectOnPageNav) {
        // The first or last row the viewport shows.
        QZVirtualTreeRow* reference = nullptr;
        for (QZVirtualTreeRow* row = engine.nextShownRow(nullptr); row; row = engine.nextShownRow(row)) {
            const int64_t top = engine.rowTop(row);
            // A row at top -10 with a height of 24 still shows 14 units and counts; with a height
            // of 10 it ends exactly at the edge and does not.
            if (top + TreeRowEngine::shownLineHeight(row) <= 0 || top >= viewport) continue;
            reference = row;
            // Paging up wants the first shown row and stops here; paging down runs on, so the last
            // match remains.
            if (!down) break;
        }
        if (reference) {
            const ItemIndex item = reference->index;
            // The target is the item just beyond the edge row, so each page moves the selection
            // past what was shown. At the end of the list the edge row itself is used.
            ItemIndex target = down ? engine.nextDisplayItem(item) : engine.previousDisplayItem(item);
            if (!target.isValid() || target == rootItemIndex()) target = item;
            if (!isSelectableItem(target))
                target = down ? engine.previousDisplayItem(target) : engine.nextDisplayItem(target);
            target = resolveAgainstCollapsing(target, down);
            if (!target.isValid() || !isSelectableItem(target))
                target = resolveAgainstCollapsing(target, !down);
            if (target.isValid()) selectItemIfAllowed(target, SelectReasonKey);
        }
    }
    if (alive) setScrollPosition(scrollInfo.x, scrollInfo.y + (down ? viewport : -viewport), true);
}

bool QZTreeView::editFirstEditableColumn() {
    ItemSource* source = getSource();
    ItemIndex item = selection.currentItem();
    // Without a current item, the first selected one is edited.
    if (!item.isValid()) item = selection.firstSelectedItem();
    if (!item.isValid()) return false;
    const int32_t columns = source->columnCount();
    for (int32_t c = 0; c < columns; ++c) {
        ColumnInfo info;
        source->columnInfo(c, info);
        if (info.flags & (ColumnInfo::kHidden | ColumnInfo::kReadOnly)) continue;
        // A column that refuses to start editing is passed over and the next one is tried.
        if (beginInlineEdit(item, c)) return true;
    }
    return false;
}

bool QZTreeView::handleViewKey(const WidgetEvent& event) {
    ItemSource* source = getSource();
    if (!source) return false;
    // The comparison relies on the numeric order of ItemSelectMode, so new modes must be placed
    // with care.
    const bool selectable = source == selection.getSource() && int32_t(selectMode) > 1;
    if (event.type == EventType::Shortcut)
        return event.id == jx::hashId("selectall") && selectable && selectAll(SelectReasonKey);
    const uint32_t k = event.specialKey;
    const bool vertical = k == KeyCode::Up || k == KeyCode::Down || k == kGamepadUp || k == kGamepadDown;
    const bool horizontal =
        k == KeyCode::Left || k == KeyCode::Right || k == kGamepadLeft || k == kGamepadRight;
    const bool down = event.type == EventType::KeyDown;
    // With no current item, the first press of Up or Down selects the first selectable child. Left
    // and Right have nothing to act on.
    if (!selection.currentItem().isValid() && (vertical || horizontal)) {
        if (vertical && down && selectable && allowed(SelectReasonKey)) {
            const ItemIndex first = ItemSource::firstSelectableChild(rootItemIndex());
            selection.setCurrentItem(first, SelectOpReplace, SelectReasonKey, false);
            if (first.isValid()) return true;
        }
        return consumeArrows;
    }
    // Only KeyDown navigates; the other key events for arrows just follow consumeArrows.
    if (vertical || horizontal) return (down && navigate(event)) || consumeArrows;
    switch (k) {
    case KeyCode::Enter:
        return down && activateOrToggle(event);
    case KeyCode::Space:
    case kGamepadFirst:
        // Space and this gamepad key act on KeyPressed, while Enter acts on KeyDown, so each press
        // triggers one action.
        return event.type == EventType::KeyPressed && activateOrToggle(event);
    case KeyCode::Home:
    case KeyCode::End:
        if (!down) return false;
        homeOrEnd(k == KeyCode::End);
        return true;
    case KeyCode::PageUp:
    case KeyCode::PageDown:
        if (!down) return false;
        pageBy(k == KeyCode::PageDown);
        return true;
    case kTreeKeyF2:
        return down && editing && editFirstEditableColumn();
    default:
        return false;
    }
}

// --- Pointer.

bool QZTreeView::handlePointer(const WidgetEvent& event) {
    if (event.target == this) return false;
    QZVirtualTreeRow* found = treeRowAtOrAbove(event.target);
    // A row of a nested tree view is left to that view.
    if (!found || &found->view != this) return false;
    // The side widgets above and below a row handle their own pointer.
    if (usesItemDecorations() && insideSideWidget(*found, event.target)) return false;
    WidgetSafePtrT<QZVirtualTreeRow> row(found);
    WidgetSafePtrT<QZTreeView> alive(this);
    updateRowsNow();
    // Returning true once the view is gone is essential: onEvent would otherwise go on to use
    // members of a deleted object.
    if (!alive) return true;
    if (!row || !row->index.isValid()) return false;
    if (event.type == EventType::MouseMove && dragFromRow(event, row.get())) return true;
    if (!alive || !row) return true;
    const ItemIndex item = row->index;
    const bool primary = event.button == 1;
    // Even counts are double presses, so four quick presses give two of them, at counts 2 and 4.
    const bool doublePress = event.type == EventType::MouseDown && primary && event.count % 2 == 0;
    const bool singlePress = event.type == EventType::MouseDown && primary && event.count == 1;
    const bool clickable = allowed(SelectReasonClick) && isSelectableItem(item);
    const bool onContent = event.target != row.get();
    bool select = false, once = false, twice = false;
    // A ContentDown press on the row itself, outside its content, falls through to the branches
    // below and is treated like the later click modes.
    if (clickMode == TreeClickMode::Down || (clickMode == TreeClickMode::ContentDown && onContent)) {
        select = once = singlePress;
        twice = doublePress;
        // Pressing on a selected item of a multi-selection keeps it (a drag may start); the click selects.
        if (selectMode == ItemSelectMode::Multi && (event.modifiers & kModifierMask) == 0 &&
            selection.isSelected(item)) {
            // Only the selecting moves to the click here; once was set above and still fires on
            // the press.
            select = event.type == EventType::Click && event.count == 1 && primary;
        }
    } else if (selectOnHover) {
        select = singlePress;
        twice = doublePress;
        // The pointer has already selected the row by hovering, so release activates it unless the
        // pointer was dragged.
        once = event.type == EventType::MouseUp && !isPointerDragged();
    } else {
        twice = doublePress;
        once = event.type == EventType::Click;
        select = once && event.count == 1 && primary;
    }
    bool result = false;
    if (clickable && select) {
        selectByClick(item, event.modifiers);
        if (!alive) return true;
        // Selecting can run listeners that delete the row or give it another item; the remaining
        // steps would then act on the wrong one.
        if (!row || row->index != item) return true;
        result = true;
    }
    const bool stillShown = row && row->index == item;
    const bool noModifiers = (event.modifiers & kModifierMask) == 0;
    const bool toggles = singleClickExpand ? event.type == EventType::Click : twice;
    // Modified clicks are reserved for selecting, so they never open or close an item.
    if (toggles && tree && noModifiers && stillShown && canExpandForKeys(item)) {
        toggleRow(row.get());
        result = true;
        if (!alive) return true;
    }
    // In a tree, items with children are excluded because a double press opens or closes them.
    if (editing && editOnClick && twice && noModifiers && row && row->index == item &&
        !(tree && item.source->hasChildren(item))) {
        int32_t column = -1;
        // The climb ends at the direct child of the inner row, which is the cell that knows its
        // column. A press outside the cells leaves -1 and starts no edit.
        for (QZWidget* w = event.target; w && w != &row->innerRow; w = w->getParent())
            if (w->getParent() == &row->innerRow) column = row->innerRow.getChildColumn(w);
        if (column >= 0 && beginInlineEdit(item, column)) return true;
        if (!alive) return true;
    }
    if (once || twice) {
        const ItemIndex target = selectOnHover ? selection.firstSelectedItem() : item;
        // With selectOnHover the activated item can differ from the one pressed; the row is then
        // passed as null and not mismatched.
        QZVirtualTreeRow* shownRow = row && row->index == target ? row.get() : nullptr;
        result = activateItem(target, shownRow, twice ? 2 : 1, event.modifiers) || result;
        if (!alive) return true;
        if (singlePress && !onContent) setPointerDragged(true);
        if (!row || row->index != item) return true;
    }
    return result;
}

// --- Events.

bool QZTreeView::onEvent(const WidgetEvent& event) {
    if (!isAncestorOf(this, event.target)) return QZListBoxBase::onEvent(event);
    // The in-place editor comes before all else, so events it takes do not navigate or select in
    // the tree.
    if (editorEvent(event)) return true;
    // The range test needs the drag event types to be numbered consecutively.
    if (event.type >= EventType::DragEnter && event.type <= EventType::DragDrop && handleDragEvent(event))
        return true;
    if (event.type == EventType::HoverChanged) {
        QZWidget* hovered = getHoveredWidget();
        QZVirtualTreeRow* row = treeRowAtOrAbove(hovered);
        QZWidget* captured = getCapturedWidget();
        // The hover is dropped during a column resize, while a widget outside the rows holds the
        // capture, over another view's row, and over side widgets.
        if (row && (isResizingColumn() || (captured && !isAncestorOf(&container, captured)) ||
                    &row->view != this || (usesItemDecorations() && insideSideWidget(*row, hovered))))
            row = nullptr;
        setHoverRow(row, event.source == 1);
        return true;
    }
    if (event.type == EventType::ContextMenu && event.target != this &&
        isAncestorOf(&container, event.target)) {
        QZVirtualTreeRow* row = treeRowAtOrAbove(event.target);
        if (row && row->index.isValid()) {
            WidgetEvent copy(event);
            const jx::Vec2T<int32_t> p = event.target->convertToAncestor({event.x, event.y}, this);
            copy.x = p.x;
            copy.y = p.y;
            copy.item = row->index;
            // The copy is aimed at the view, with coordinates in view space, so when it arrives
            // here the target test above fails and it is not sent again.
            copy.target = this;
            dispatchEvent(this, copy);
            return true;
        }
    }
    if (event.type == EventType::Click && event.target && event.target->id == kTreeHeaderButton) {
        ItemSource* source = getSource();
        auto* button = typedCast<QZColumnButton>(event.target);
        if (source && button && source->canSort(0)) {
            const int32_t c = button->getColumnIndex();
            int32_t column = c, order = 1;
            // Clicks on one header cycle through three states: for column 3 the source gets
            // sort(1, 3), then sort(2, 3), then sort(1, -1), which leaves no sort column.
            if (c == header.getSortColumn() && header.getSortOrder() == 1) {
                order = 2;
            } else if (c == header.getSortColumn() && header.getSortOrder() == 2) {
                column = -1;
                order = 1;
            }
            // The indicator changes only when the source accepts the sort, so the header does not
            // show an order the items lack.
            if (source->sort(order, column)) header.setSortIndicator(column, order);
        }
        return true;
    }
    if (isPointerEvent(event.type) && handlePointer(event)) return true;
    // The return value says whether the key was routed at all, and consumed carries the answer;
    // only unrouted events reach the base class.
    if (bool consumed = false; routeKeyEvent(event, consumed)) return consumed;
    return QZListBoxBase::onEvent(event);
}

} // namespace qz
