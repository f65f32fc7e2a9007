// QZListView: selection by keys and clicks, row-to-row navigation, activation, the events it sends, and
// scrolling rows into view; Home, End and page keys scroll without moving the selection.
#include "qz/widgets/listviews/QZListView.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/ScrollIntoView.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/listviews/ListInputKinds.h"
#include "qz/widgets/listviews/QZListHeader.h"

#include <algorithm>

namespace qz {

namespace {

// Turns keys, clicks and header presses into changes of the shared selection object and into
// events for listeners. Everything arrives in onEvent, which sends keys on to onKeyNavigation;
// that picks a target row, and moveCurrentRow and selectForKey apply it. Clicks reach
// selectForClick through onRowPointer. Row pointers do not outlast syncRows or a layout by
// themselves, so methods hold a guard or navigationRow across such calls and test it before using
// the row again. Scrolling comes last, once currentRow has settled.
constexpr uint32_t kInputUnselectable = 0x63;
using namespace list_input;

QZSubtreeLayout* inputRowCast(QZWidget* widget) {
    return typedCast<QZSubtreeLayout>(widget);
}

// Out-of-range reasons fall back to the first id: 2 gives SelectReasonClick, while -1 and 8 both
// give SelectReasonUnknown. The order of the table must follow the numeric reason values.
QZID reasonId(int32_t reason) {
    static const QZID ids[] = {
        jx::hashId("SelectReasonUnknown"),       jx::hashId("SelectReasonKey"),
        jx::hashId("SelectReasonClick"),         jx::hashId("SelectReasonHover"),
        jx::hashId("SelectReasonItemsInserted"), jx::hashId("SelectReasonItemsRemoved"),
        jx::hashId("SelectReasonItemsSorted"),   jx::hashId("SelectReasonItemsLoaded")};
    return reason >= 0 && reason <= 7 ? ids[reason] : ids[0];
}

} // namespace

bool QZListView::canTakeSelection(const QZSubtreeLayout* row) {
    // One matching bit of the mask is enough to rule the item out.
    if (!row || (row->itemFlags & kInputUnselectable)) return false;
    if (row->row.getFlags() & WidgetFlags::IgnoreInput) return false;
    // A row that is hidden or has no height would put the selection where the user can't see it,
    // so arrow keys step over it.
    if (row->row.isGone() || row->row.getVisibility() != 0 || row->row.getRect().h <= 0) return false;
    return row->isShown();
}

// --- Selection entry points.

bool QZListView::selectAll(int32_t reason) {
    ItemSource* source = getSource();
    if (!source || !selectable) return false;
    const SelectReason why = SelectReason(reason);
    if (multiselect) {
        SelectionRangeList ranges;
        if (tree) {
            // In a tree the ranges can span several parents, so treeState builds them; a flat list
            // needs just one range under the root.
            treeState.selectAllVisible(ranges);
        } else {
            const ItemIndex root = rootIndex();
            // An empty root stops here; otherwise the range below would run from 0 to -1.
            if (!source->firstChild(root).isValid() || !source->lastChild(root).isValid()) return false;
            // Both ends are inclusive: five children give the range 0 to 4.
            ranges.add(SelectionRangeList::makeRange(root, 0, source->childCount(root) - 1));
        }
        selection.applySelection(ranges, SelectOpReplace, why, false);
        return true;
    }
    // With single selection this only fills an empty selection and never replaces an existing one.
    if (!selection.isEmpty()) return false;
    selection.setCurrentItem(source->firstChild(rootIndex()), SelectOpReplace, why, false);
    return true;
}

bool QZListView::selectFirst(int32_t reason) {
    if (!getSource() || !selectable) return false;
    const ItemIndex first = ItemSource::firstSelectableChild(rootIndex());
    if (!first.isValid()) return false;
    selection.setCurrentItem(first, SelectOpReplace, SelectReason(reason), false);
    // True means that a selectable item was found, not that the selection changed.
    return true;
}

void QZListView::selectItemById(QZID id) {
    ItemSource* source = getSource();
    if (!source || !selectable) return;
    const ItemIndex item = ItemSource::findChildById(rootIndex(), id);
    // An unknown id or an unselectable item leaves the selection as it was.
    if (item.isValid() && (source->itemFlags(item) & kInputUnselectable) == 0)
        selection.setCurrentItem(item, SelectOpReplace, SelectReasonUnknown, false);
}

void QZListView::setValue(int64_t row) {
    ItemSource* source = getSource();
    if (!source) return;
    // The row counts children of the root and has to fit in 32 bits. A negative row becomes an
    // invalid item, matching the -1 that getValue returns when there is no value.
    const ItemIndex item = row < 0 ? ItemIndex{} : source->child(int32_t(row), rootIndex());
    selection.setCurrentItem(item, SelectOpReplace, SelectReasonUnknown, false);
}

int64_t QZListView::getValue() const {
    const ItemIndex& value = valueItem.index();
    if (!value.isValid()) return -1;
    // A value nested in a tree is reported by its top-level ancestor: a child at row 2 under top
    // row 4 gives 4.
    const ItemIndex top = ItemSource::ancestorUnder(value, rootIndex());
    return top.isValid() ? top.row : -1;
}

bool QZListView::moveCurrentRow(QZSubtreeLayout* row, uint32_t modifiers) {
    if (!selectable || !row) return false;
    // navigationRow is set before the sync so that it can tell afterwards whether the row
    // survived. If it no longer matches, row may be dangling and must not be read, so the
    // selection stays untouched.
    navigationRow.set(row);
    syncRows();
    if (navigationRow.get() != row) return false;
    return selectForKey(row->index, modifiers);
}

bool QZListView::selectForKey(const ItemIndex& item, uint32_t modifiers) {
    if (!selectable) return false;
    uint32_t m = modifiers & ~KeyModifier::Alt;
    // Without multiselect, Shift+Down acts as plain Down. Ctrl stays, so the current item can
    // still move away from the selected one.
    if (!multiselect) m &= ~KeyModifier::Shift;
    switch (m) {
    case 0:
        return selection.setCurrentItem(item, SelectOpReplace, SelectReasonKey, false);
    case KeyModifier::Ctrl:
        // Only the current item moves; activateCurrent can select it afterwards.
        return selection.setCurrentItem(item, SelectOpNone, SelectReasonKey, false);
    case KeyModifier::Shift: {
        // The anchor is read before the current item moves, so the range keeps its old start. With
        // the anchor on row 2 and the key landing on row 5, rows 2 to 5 join the selection.
        // Without a valid anchor the range is the item alone.
        const ItemIndex anchor = selection.anchorItem();
        bool changed = selection.setCurrentItem(item, SelectOpNone, SelectReasonKey, true);
        SelectionRangeList ranges;
        treeState.selectVisibleRange(anchor.isValid() ? anchor : item, item, ranges);
        changed |= selection.applySelection(ranges, SelectOpUnion, SelectReasonKey, true);
        return changed;
    }
    case KeyModifier::Ctrl | KeyModifier::Shift:
        // Adds the one item reached, unlike the same modifiers on a click, which add the whole
        // range from the anchor.
        return selection.setCurrentItem(item, SelectOpUnion, SelectReasonKey, false);
    default:
        return false;
    }
}

bool QZListView::selectForClick(const ItemIndex& item, uint32_t modifiers) {
    if (!selectable) return false;
    uint32_t m = modifiers & ~KeyModifier::Alt;
    // Ctrl is dropped here as well, unlike for keys, so in a single-selection list a Ctrl click
    // selects like a plain one.
    if (!multiselect) m &= ~(KeyModifier::Shift | KeyModifier::Ctrl);
    switch (m) {
    case 0:
        return selection.setCurrentItem(item, SelectOpReplace, SelectReasonClick, false);
    case KeyModifier::Ctrl:
        return selection.setCurrentItem(item, SelectOpToggle, SelectReasonClick, false);
    case KeyModifier::Shift:
    case KeyModifier::Ctrl | KeyModifier::Shift: {
        // As with keys, the anchor must be read before setCurrentItem. The range is added to the
        // selection with a union, so rows selected earlier stay selected.
        const ItemIndex anchor = selection.anchorItem();
        bool changed = selection.setCurrentItem(item, SelectOpNone, SelectReasonClick, true);
        SelectionRangeList ranges;
        treeState.selectVisibleRange(anchor.isValid() ? anchor : item, item, ranges);
        changed |=
            selection.applySelection(ranges, SelectOpUnion, SelectReasonClick, m == KeyModifier::Shift);
        return changed;
    }
    default:
        return false;
    }
}

// --- Row to row.

void QZListView::followCurrentRow(bool withChildren) {
    // A key moves the hover with the selection, unless hovering is what selects.
    if (!selectOnHover && currentRow) setHoveredWidget(&currentRow->row, 0);
    // Uses currentRow rather than the row a caller aimed for, so the view follows the selection to
    // wherever it really ended up.
    if (currentRow) scrollRowIntoView(currentRow.get(), withChildren, true);
}

QZSubtreeLayout* QZListView::firstTopRow() const {
    return inputRowCast(rowLayout.firstChild());
}

QZSubtreeLayout* QZListView::lastShownRow() const {
    QZSubtreeLayout* row = inputRowCast(rowLayout.lastChild());
    // Goes down through open rows only. If the last top row is open and its last child is closed,
    // that child is the answer; if the top row is closed, it is the answer itself.
    while (row && row->expanded && row->lastChildRow())
        row = row->lastChildRow();
    return row;
}

bool QZListView::nextRow(uint32_t modifiers, bool pad) {
    QZSubtreeLayout* start = currentRow.get();
    if (!start) return false;
    QZSubtreeLayout* candidate = start->nextInOrder(true);
    // Stops at the first row that can take the selection, at the end of the rows, or back at the
    // start.
    while (candidate && candidate != start && !canTakeSelection(candidate))
        candidate = candidate->nextInOrder(true);
    // Wrapping happens only when the walk ran off the end, and keyboard and gamepad each have
    // their own switch. With rows 0 to 2, row 2 unselectable and row 1 current, the walk passes 2,
    // runs out, restarts at 0 and takes it.
    if (!candidate && (pad ? gamepadCycle : keyCycle)) {
        candidate = firstTopRow();
        // The test against start ends the second walk when no other row qualifies.
        while (candidate && candidate != start && !canTakeSelection(candidate))
            candidate = candidate->nextInOrder(true);
    }
    if (!candidate || candidate == start) return false;
    // The move also counts when the selection reports no change but the current row is the
    // candidate. After the call candidate is only compared, not dereferenced, because the sync
    // inside may have removed it.
    const bool moved = moveCurrentRow(candidate, modifiers) || currentRow.get() == candidate;
    followCurrentRow(false);
    return moved;
}

bool QZListView::previousRow(uint32_t modifiers, bool pad) {
    QZSubtreeLayout* start = currentRow.get();
    if (!start) return false;
    QZSubtreeLayout* candidate = start->previousInOrder(true);
    while (candidate && candidate != start && !canTakeSelection(candidate))
        candidate = candidate->previousInOrder(true);
    if (!candidate && (pad ? gamepadCycle : keyCycle)) {
        // Wrapping upwards starts at the deepest open row at the bottom, which is the last one on
        // screen order, not at the last top-level row.
        candidate = lastShownRow();
        while (candidate && candidate != start && !canTakeSelection(candidate))
            candidate = candidate->previousInOrder(true);
    }
    if (!candidate || candidate == start) return false;
    const bool moved = moveCurrentRow(candidate, modifiers) || currentRow.get() == candidate;
    followCurrentRow(false);
    return moved;
}

bool QZListView::collapseOrParent(uint32_t modifiers) {
    QZSubtreeLayout* row = currentRow.get();
    if (!tree || !row) return false;
    // The first press closes an open row and the next one moves to its parent.
    if (row->itemHasChildren() && row->expanded) {
        row->setExpanded(false, true);
        followCurrentRow(true);
        return true;
    }
    QZSubtreeLayout* target = row->parentRow();
    // A top-level row has no parent, so the key steps to the row before it instead.
    if (!target) target = row->previousInOrder(true);
    if (!target) return false;
    moveCurrentRow(target, modifiers);
    followCurrentRow(true);
    // True once a target exists, even if the selection did not change, so the key goes no further.
    return true;
}

bool QZListView::expandOrChild(uint32_t modifiers) {
    QZSubtreeLayout* row = currentRow.get();
    if (!tree || !row) return false;
    if (row->itemHasChildren() && !row->expanded) {
        row->setExpanded(true, true);
        followCurrentRow(true);
        return true;
    }
    // An open row or a leaf moves on to the next row in order, which for a leaf is not a child of
    // it.
    QZSubtreeLayout* target = row->nextInOrder(true);
    if (!target) return false;
    moveCurrentRow(target, modifiers);
    followCurrentRow(true);
    return true;
}

bool QZListView::activateCurrent(const WidgetEvent& event) {
    // Returning false leaves the key to the list box base.
    if (!(flags & WidgetFlags::KeyClick)) return false;
    if (event.keyFlags & 1) return true; // a repeated key is swallowed
    QZSubtreeLayout* row = currentRow.get();
    // After a Ctrl move the current row may be unselected. The first press then only selects it
    // and is used up; activation takes another press. If selecting changes nothing, activation
    // goes ahead at once.
    if (row && !(row->row.state & StateBits::Selected)) {
        if (moveCurrentRow(row, 0)) return true;
    }
    // Read again because moveCurrentRow syncs the rows, which can change currentRow.
    row = currentRow.get();
    if (!row) return false;
    if (tree && row->itemHasChildren()) {
        row->setExpanded(!row->expanded, true);
        followCurrentRow(true);
        return true;
    }
    // Space selects and opens rows but does not activate a leaf; it goes on to the base class.
    if (event.specialKey == KeyCode::Space) return false;
    WidgetSafePtrT<QZSubtreeLayout> guard(row);
    syncRows();
    // The row vanished during the sync, yet the key is still consumed.
    if (!guard) return true;
    onItemActivated(row, event.modifiers);
    return true;
}

bool QZListView::onKeyNavigation(const WidgetEvent& event) {
    if (!getSource()) return false;
    if (event.type == EventType::Shortcut) {
        if (event.id == jx::hashId("selectall")) return selectAll(SelectReasonKey);
        return false;
    }
    syncRows();
    const uint32_t k = event.specialKey;
    const bool pad = k >= kGamepadFirst && k <= kGamepadLast;
    const bool up = k == KeyCode::Up || k == kGamepadUp;
    const bool down = k == KeyCode::Down || k == kGamepadDown;
    const bool left = k == KeyCode::Left || k == kGamepadLeft;
    const bool right = k == KeyCode::Right || k == kGamepadRight;
    const bool keyDown = event.type == EventType::KeyDown;
    // With no current item there is nothing to step from, so the first arrow selects the first
    // selectable item. Left and Right do so only in a tree.
    if (!selection.currentItem().isValid()) {
        if (up || down || (tree && (left || right)))
            return (keyDown && selectFirst(SelectReasonKey)) || consumeArrows;
        if (left || right) return false;
    }
    if (up || down) {
        // Releases are consumed along with presses when consumeArrows is set, so outer widgets do
        // not see half of a key stroke.
        if (!keyDown) return consumeArrows;
        const bool moved = down ? nextRow(event.modifiers, pad) : previousRow(event.modifiers, pad);
        return moved || consumeArrows;
    }
    if (left || right) {
        if (keyDown && (left ? collapseOrParent(event.modifiers) : expandOrChild(event.modifiers)))
            return true;
        // In a flat list Left and Right always end up unhandled here, whatever consumeArrows says.
        return consumeArrows && tree;
    }
    if (k == KeyCode::Home || k == KeyCode::End) return keyDown && scrollToEnd(k == KeyCode::End);
    if (k == KeyCode::PageUp || k == KeyCode::PageDown)
        return keyDown && scrollByPage(k == KeyCode::PageDown);
    if ((keyDown && (k == KeyCode::Enter || k == KeyCode::Space)) ||
        (event.type == EventType::KeyPressed && k == 95))
        return activateCurrent(event);
    return false;
}

// --- Pointer.

bool QZListView::onRowPointer(QZSubtreeLayout* row, const WidgetEvent& event) {
    if (isDyingInTree() || getVisibility() != 0) return false;
    if (event.target != row && !isAncestorOf(&row->row, event.target)) return false;
    WidgetSafePtrT<QZSubtreeLayout> guard(row);
    // The sync can destroy the row the event was aimed at; then the event counts as handled.
    syncRows();
    if (!guard) return true;
    UIContext* context = currentUIContext();
    const bool dragged = context && (context->pointerFlags & PointerFlags::Dragged);
    // When hovering selects, the release acts as the click and reports valueRow, which need not be
    // the row under the pointer. A release that ends a drag is not a click.
    if (selectOnHover && event.type == EventType::MouseUp && !dragged && valueRow)
        onItemClicked(valueRow.get(), event.modifiers);
    // A started drag ends the handling here, so it neither selects nor activates the row.
    if (bool handled = false; startDragFromRow(row, event, handled)) return handled || !guard;
    if (!guard) return true;
    if (selectOnHover) return false;
    const bool onRow = event.target == row;
    // Even counts pass, so a fourth quick press is a second double click, while a third is neither
    // single nor double.
    const bool doubleClick = event.type == EventType::MouseDown && event.count % 2 == 0 && event.button == 1;
    // An event aimed at the row itself counts at Click; one aimed at a widget inside it counts at
    // the first press.
    const bool singlePress =
        (event.type == EventType::Click && onRow) ||
        (event.type == EventType::MouseDown && event.count == 1 && event.button == 1 && !onRow);
    if (!doubleClick && !singlePress) return false;
    // Only selection depends on these conditions: a row in an unselectable list still opens and
    // still reports its clicks.
    if (row->index.isValid() && !(flags & WidgetFlags::IgnoreInput) && singlePress && selectable) {
        navigationRow.set(row);
        syncRows();
        if (!guard) return true;
        if (navigationRow.get() == row) selectForClick(row->index, event.modifiers);
    }
    const bool toggles = clickExpand ? event.type == EventType::Click : doubleClick;
    // A held modifier skips the toggle, so Ctrl and Shift clicks on a parent row only select and
    // report.
    if (toggles && tree && event.modifiers == 0 && row->itemHasChildren()) {
        row->setExpanded(!row->expanded, true);
        if (guard) scrollRowIntoView(row, true, true);
        return true;
    }
    if (doubleClick)
        onItemActivated(row, event.modifiers);
    else
        onItemClicked(row, event.modifiers);
    return true;
}

// --- Events sent.

void QZListView::sendItemEvent(QZSubtreeLayout* row, int32_t count, uint32_t modifiers) {
    ItemSource* source = getSource();
    if (!row) return;
    // The item source gets the first chance, and listeners hear of the click only if it declines.
    if (source && source->activateItem(row->index, &row->row, this, int32_t(modifiers))) return;
    WidgetEvent click(EventType::Click);
    // Listeners tell a click from an activation by this count: 1 for onItemClicked and 2 for
    // onItemActivated, including activation by Enter.
    click.count = count;
    click.id = row->row.id;
    click.item = row->index;
    dispatchEvent(this, click);
}

void QZListView::onItemClicked(QZSubtreeLayout* row, uint32_t modifiers) {
    sendItemEvent(row, 1, modifiers);
}

void QZListView::onItemActivated(QZSubtreeLayout* row, uint32_t modifiers) {
    sendItemEvent(row, 2, modifiers);
}

void QZListView::onSelectionEvent(int32_t reason) {
    WidgetEvent changed(EventType::Changed);
    // The reason travels as the event id, while the item is the current value and not necessarily
    // the item just clicked.
    changed.id = reasonId(reason);
    changed.item = valueItem.index();
    dispatchEvent(this, changed);
}

bool QZListView::sortByHeaderColumn(int32_t column) {
    ItemSource* source = getSource();
    if (!source || !source->canSort(0)) return false;
    QZListHeader& headerBar = getHeader();
    int32_t order = 1;
    // Repeated presses on column 3 give (3, 1), (3, 2), then (-1, 1). Since the stored column is
    // then -1, the next press starts again at (3, 1).
    if (column == headerBar.getSortColumn()) {
        // The same column: ascending, descending, then unsorted.
        const int32_t now = headerBar.getSortOrder();
        if (now == 1) {
            order = 2;
        } else if (now == 2) {
            column = -1;
            order = 1;
        }
    }
    // The indicator moves only if the source accepted the sort, so the header does not show an
    // order that was refused.
    if (source->sort(order, column)) headerBar.setSortIndicator(column, order);
    refresh();
    return true;
}

bool QZListView::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Click && event.target && event.target->id == jx::hashId("HeaderButton")) {
        if (auto* button = typedCast<QZColumnButton>(event.target)) {
            // The ancestor test keeps out header buttons that belong to another list, such as one
            // nested in a row.
            if (isAncestorOf(&getHeader(), button) && sortByHeaderColumn(button->getColumnIndex()))
                return true;
        }
    }
    if (!isAncestorOf(this, event.target)) return QZListBox::onEvent(event);
    const bool key = event.type == EventType::KeyDown || event.type == EventType::KeyUp ||
                     event.type == EventType::KeyPressed || event.type == EventType::Shortcut;
    if (key && !isAncestorOf(&headerRoot, event.target)) {
        // Listeners of the view see keys aimed at its rows' widgets as the view's own; the copy comes back
        // here with the view as target and navigates. It has bubbled already, so the original ends here.
        if (event.target != this) {
            WidgetEvent copy(event);
            copy.target = this;
            dispatchEvent(this, copy);
            return true;
        }
        // Keys reach this point only with the view as target, either directly or through the copy
        // sent above.
        if (onKeyNavigation(event)) return true;
        return QZListBox::onEvent(event);
    }
    const bool pointer = event.type == EventType::MouseDown || event.type == EventType::MouseUp ||
                         event.type == EventType::MouseMove || event.type == EventType::ContextMenu;
    if (pointer && event.target != this) {
        // Listeners of the view see presses, moves and context menus over its rows in its own coordinates.
        WidgetSafePtrT<QZListView> alive(this);
        WidgetEvent copy(event);
        const jx::Vec2T<int32_t> p = event.target->convertToAncestor({event.x, event.y}, this);
        copy.x = p.x;
        copy.y = p.y;
        dispatchEvent(this, copy);
        // A listener may have destroyed the view, so no member can be touched after this.
        // Otherwise the original event, unlike a key, continues to the base class.
        if (!alive) return true;
    }
    return QZListBox::onEvent(event);
}

} // namespace qz

namespace qz {

// --- Scrolling: rows into view after keys and clicks; Home, End and page keys leave the selection.
void QZListView::scrollRowIntoView(QZSubtreeLayout* row, bool withChildren, bool animate) {
    if (!row) return;
    WidgetSafePtrT<QZSubtreeLayout> guard(row);
    // The row may have been built or opened in this call: it needs its place before it can be shown.
    layoutNow();
    rowLayout.layoutNow();
    if (!guard) return;
    // With children wanted and the row open, the target is the whole subtree; otherwise it is just
    // the row's own line.
    QZWidget* target = withChildren && row->expanded ? static_cast<QZWidget*>(row) : &row->row;
    if (animate)
        scrollWidgetIntoView(this, target, ScrollIntoViewMode::Nearest, ScrollIntoViewMode::Nearest);
    else
        scrollWidgetIntoViewNow(this, target, ScrollIntoViewMode::Nearest, ScrollIntoViewMode::Nearest);
}

void QZListView::relayout(bool animate) {
    // Does nothing, not even a layout, when there is no value row.
    if (valueRow) scrollRowIntoView(valueRow.get(), false, animate);
}

bool QZListView::scrollToEnd(bool end) {
    const ScrollInfo info = getScrollInfo();
    const int64_t target = end ? info.maxY : info.minY;
    // Already there counts as not scrolled, so the key can go on to other widgets.
    if (target == info.y) return false;
    return scrollToPosition(this, {info.x, target});
}

bool QZListView::scrollByPage(bool down) {
    const ScrollInfo info = getScrollInfo();
    const int64_t page = getPaddingRect().h;
    // The upper bound is raised to at least minY because std::clamp is undefined when its bounds
    // are reversed. At y 250 with a page of 300 and a maximum of 400, the target is 400 and the
    // scroll is 150.
    const int64_t target =
        std::clamp(info.y + (down ? page : -page), info.minY, std::max(info.minY, info.maxY));
    if (target == info.y) return false;
    return scrollBy(this, {0, target - info.y}, {1.0, 1.0});
}

} // namespace qz
