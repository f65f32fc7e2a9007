// QZListView: construction, settings, source notifications, selection back into row states, hover and
// drag start, separator hits and the filter text handed to painting rows.
#include "qz/widgets/listviews/QZListView.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz {

// Ties an item source, a selection and the row widgets together. Source notifications go to
// modifications and treeState, whose Begin and End halves belong in pairs; layout is then
// requested, and syncRows runs before the rows are laid out or measured. Selection callbacks run
// the other way, from items to valueItem, currentRow and the row states. Rows can vanish between
// passes, so the view holds them in safe pointers and looks them up again. Hover, drag start and
// separator hits work on the same rows.
QZListView::QZListView() {
    modifications.reset(nullptr);
    treeState.reset(nullptr);
    changeFlags(WidgetFlags::Focusable | WidgetFlags::KeyClick, 0);
    // A virtual hook called from here reaches this class's version, not that of a derived view,
    // because the constructor is still running.
    ItemSourceViewer::setSource(&defaultItems, nullptr, true);
    rowLayout.setPaintSpaces(false);
    ItemSelectionSource::setSelectionViewer(this, &selection);
}

QZListView::~QZListView() {
    // The viewer is detached first, so that clearing the sources below makes no selection
    // callbacks into a view being destroyed.
    ItemSelectionSource::setSelectionViewer(this, nullptr);
    ItemSourceViewer::setSource(nullptr, nullptr, false);
    selection.setSource(nullptr, nullptr, false);
    // rowLayout belongs to a base class and outlives the members declared in this one; deleting
    // the rows now lets them go while those members still exist.
    rowLayout.deleteAllChildren();
}

ItemIndex QZListView::rootIndex() const {
    ItemSource* source = getSource();
    return source ? rootIndexOf(source) : ItemIndex{};
}

int32_t QZListView::indentForDepth(int32_t depth) const {
    const int32_t levels = indentFirstLevel ? depth : std::max(depth - 1, 0);
    // One step is rounded before it is multiplied, so all levels are equally wide. At scale 1.25 a
    // step is 17.5, rounded to 18; depth 3 without first-level indentation counts two levels and
    // gives 36.
    return int32_t(std::lround(14.0 * double(getScaleFactor()))) * levels;
}

void QZListView::setTree(bool on) {
    if (on == tree) return;
    ItemSource* source = getSource();
    ItemWidgetDelegate* delegate = getDelegate();
    // The source is taken off, the mode switched and the source put back, so that its hooks run
    // again under the new mode. Source and delegate are read beforehand because detaching replaces
    // both.
    ItemSourceViewer::setSource(nullptr, nullptr, true);
    tree = on;
    ItemSourceViewer::setSource(source, delegate, true);
    invalidateRows();
}

void QZListView::setIndentFirstLevel(bool on) {
    if (on == indentFirstLevel) return;
    indentFirstLevel = on;
    modifications.reset(getSource());
    modifications.needsRebuild = true;
    invalidateRows();
}

void QZListView::setTreeLines(bool on) {
    if (on == treeLines) return;
    treeLines = on;
    invalidatePaint();
}

// Switching off also drops the value, the remembered rows and the selection, then reports a
// selection event; switching on changes just the flag.
void QZListView::setSelectable(bool on) {
    if (on == selectable) return;
    selectable = on;
    if (on) return;
    valueItem.release();
    currentRow.reset();
    navigationRow.reset();
    selection.clearAll(true);
    onSelectionEvent(SelectReasonUnknown);
}

void QZListView::setPaintRowSpaces(bool on) {
    paintRowSpaces = on;
    rowLayout.setPaintSpaces(on);
    for (QZWidget* w = rowLayout.firstChild(); w; w = QZWidget::nextInTreeOrder(w, &rowLayout, 0))
        if (auto* layout = typedCast<QZListBoxLayout>(w)) layout->setPaintSpaces(on);
}

void QZListView::onRowSpacingChanged(int32_t spacing) {
    rowLayout.setSpacing(spacing);
    QZWidget* w = rowLayout.firstChild();
    while (w) {
        if (isOfType<QZListRow>(w)) {
            // Rows' own children keep their spacing: skip the row's subtree.
            QZWidget* next = nullptr;
            // Climbs until the row or one of its ancestors has a next sibling. Reaching rowLayout
            // first leaves next null, which ends the walk.
            for (QZWidget* at = w; at && at != &rowLayout && !next; at = at->getParent())
                next = at->nextInList();
            w = next;
            continue;
        }
        if (auto* layout = typedCast<QZListBoxLayout>(w)) layout->setSpacing(spacing);
        w = QZWidget::nextInTreeOrder(w, &rowLayout, 0);
    }
}

void QZListView::onLayout(const LayoutArea& area, bool force, bool transformed) {
    syncRows();
    QZListBox::onLayout(area, force, transformed);
}

PreferredSize QZListView::getPreferredContentSize(uint32_t available) {
    // Measuring can be asked for while modifications are being applied; syncing at that point
    // would re-enter the update.
    if (!modifications.updating) syncRows();
    return QZListBox::getPreferredContentSize(available);
}

void QZListView::onFocusChanged(bool focused, int32_t reason) {
    QZListBox::onFocusChanged(focused, reason);
    if (currentRow) currentRow->row.changeState(StateBits::Focused, focused);
}

ItemIndex QZListView::itemIndexAt(QZWidget* widget) const {
    // The innermost list row decides: when it is not the row part of one of this view's rows, the
    // result is invalid and the search goes no further out.
    for (QZWidget* at = widget; at; at = at->getParent()) {
        if (!isOfType<QZListRow>(at)) continue;
        auto* row = typedCast<QZSubtreeLayout>(at->getParent());
        return row && row->view == this && &row->row == at ? row->index : ItemIndex{};
    }
    return {};
}

QZID QZListView::selectedItemId() const {
    const ItemIndex& item = valueItem.index();
    return item.isValid() && item.source ? item.source->itemId(item) : 0;
}

// --- Source notifications.

void QZListView::onSourceDestroyed() {
    modifications.onSourceDestroyed();
    treeState.removeAll();
    treeState.setSource(nullptr);
}

void QZListView::onSourceChanging(ItemSource* newSource, ItemWidgetDelegate* newDelegate) {
    (void)newSource;
    (void)newDelegate;
    modifications.setSource(nullptr);
    treeState.setSource(nullptr);
    selection.setSource(nullptr, nullptr, true);
    invalidatePaint();
    refresh();
}

void QZListView::onSourceChanged() {
    ItemSource* source = getSource();
    modifications.setSource(source);
    treeState.setSource(source);
    selection.setSource(source, nullptr, false);
    // Items and rows of the former source mean nothing in the new one, so they are let go before
    // the columns are read.
    valueItem.release();
    currentRow.reset();
    navigationRow.reset();
    clearColumns();
    if (!source) {
        syncRows();
        onColumnsChanged();
        return;
    }
    // A negative count is raised to 0 first; converted straight to size_t it would ask for an
    // enormous vector.
    std::vector<ColumnInfo> infos(size_t(std::max(source->columnCount(), 0)));
    for (size_t c = 0; c < infos.size(); ++c)
        source->columnInfo(int32_t(c), infos[c]);
    setColumns(infos);
    onColumnsChanged();
}

void QZListView::onResetBegin() {
    modifications.onResetBegin();
    currentRow.reset();
    valueRow.reset();
    navigationRow.reset();
    // The reset leaves every item reference pointing nowhere; let go now, while the registry can still
    // keep the node for the next reference (a refilled list selecting its remembered row).
    valueItem.release();
    rowLayout.deleteAllChildren();
    refresh();
}

void QZListView::onResetEnd() {
    modifications.onResetEnd();
    treeState.onResetEnd();
    invalidateRows();
}

void QZListView::onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) {
    // A change reported while rows are being updated is ignored, so the update neither records new
    // work nor requests another layout.
    if (modifications.updating) return;
    modifications.onItemsChanged(parent, ranges);
    invalidateRows();
}

void QZListView::onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    // The ranges are recorded in the Begin half, and layout is requested in the End half, once
    // both trackers have been told that the insertion is over.
    modifications.onInsertBegin(parent, ranges);
    treeState.onInsertBegin(parent, ranges);
}

void QZListView::onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) {
    (void)ranges;
    modifications.onInsertEnd();
    treeState.onInsertEnd(parent);
    invalidateRows();
}

void QZListView::onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    modifications.onRemoveBegin(parent, ranges);
    treeState.onRemoveBegin(parent, ranges);
}

void QZListView::onRemoveEnd(const ItemIndex& parent, const IndexRangeSet& ranges) {
    (void)ranges;
    modifications.onRemoveEnd();
    treeState.onRemoveEnd(parent);
    invalidateRows();
}

void QZListView::onReorderBegin(ItemReferenceSpan parents) {
    modifications.onReorderBegin(parents);
    treeState.onReorderBegin(parents);
    // A reorder is not replayed row by row: refresh asks for a full rebuild.
    refresh();
}

void QZListView::onReorderEnd(ItemReferenceSpan parents) {
    (void)parents;
    modifications.onReorderEnd();
    treeState.onReorderEnd();
    invalidateRows();
}

void QZListView::refresh() {
    modifications.needsRebuild = false;
    modifications.reset(getSource());
    // Raised last, so the request stands whatever reset does to the flag.
    modifications.needsRebuild = true;
    invalidateRows();
}

// --- Selection back to rows.

void QZListView::onCurrentItemChanged(const ItemIndex& oldIndex, const ItemIndex& newIndex,
                                      SelectReason reason) {
    (void)oldIndex;
    (void)reason;
    // A current row that already shows the item is kept with its state; otherwise the old row
    // loses Focused before the pointer moves on.
    if (currentRow && newIndex.isValid() && currentRow->index == newIndex) return;
    if (currentRow) currentRow->row.changeState(StateBits::Focused, false);
    currentRow.reset();
    if (!newIndex.isValid()) return;
    // navigationRow saves a lookup when it already shows the item. Otherwise a row is searched for
    // only with no changes pending, since the rows may lag behind the source; until then
    // currentRow stays empty.
    if (navigationRow && navigationRow->index == newIndex)
        currentRow.set(navigationRow.get());
    else if (!hasPendingChanges())
        currentRow.set(findRow(newIndex, false));
    if (currentRow && getFocusedWidget() == this) currentRow->row.changeState(StateBits::Focused, true);
}

void QZListView::onSelectionChanged(const SelectionRangeList& deselected, const SelectionRangeList& selected,
                                    SelectReason reason) {
    (void)deselected;
    (void)selected;
    const ItemIndex& chosen = selection.firstSelectedItem();
    if (chosen != valueItem.index()) valueItem.assign(chosen);
    resyncValueRow();
    // Insertions, removals and sorting update the value and its row, but request no restyling and
    // send no selection event.
    if (reason == SelectReasonItemsInserted || reason == SelectReasonItemsRemoved ||
        reason == SelectReasonItemsSorted)
        return;
    selectionRestylePending = true;
    invalidateRows();
    // Sent last, so that a handler reading the value finds the new item.
    onSelectionEvent(reason);
}

} // namespace qz

namespace qz {

// --- Hover, drag start, separator hits and the filter text handed to painting rows.
namespace {

// The mask contains both bits below (0x63 & 0x2 and 0x63 & 0x1 are nonzero), so hovering a row
// with either one does not make its item current.
constexpr uint32_t kPointerUnselectable = 0x63;
constexpr uint32_t kPointerSeparator = 0x2;
constexpr uint32_t kPointerNoHoverSelect = 0x1;

QZSubtreeLayout* pointerRowCast(QZWidget* widget) {
    return typedCast<QZSubtreeLayout>(widget);
}

// The row whose row part holds the widget.
QZSubtreeLayout* rowOfRowPart(QZWidget* widget) {
    // Unlike itemIndexAt, this passes over a list row that is not a row part and goes on outward.
    // The owning view is not checked here.
    for (QZWidget* at = widget; at; at = at->getParent()) {
        if (!isOfType<QZListRow>(at)) continue;
        QZSubtreeLayout* row = pointerRowCast(at->getParent());
        if (row && &row->row == at) return row;
    }
    return nullptr;
}

} // namespace

void QZListView::setHoveredRow(QZListRow* rowPart, bool touch) {
    if (flags & WidgetFlags::IgnoreInput) return;
    if (hoveredRow.get() == rowPart) return;
    if (hoveredRow) hoveredRow->changeState(StateBits::Hovered, false);
    // Touch does not show the Hovered state, yet the row is still remembered, so select-on-hover
    // applies to it too.
    if (rowPart && !touch) rowPart->changeState(StateBits::Hovered, true);
    hoveredRow.set(rowPart);
    if (!selectOnHover || !selectable) return;
    // syncRows may run code that deletes the view, hence the guard. The row is taken from
    // hoveredRow again further down because rowPart may be gone as well.
    WidgetSafePtrT<QZListView> alive(this);
    syncRows();
    if (!alive) return;
    // A press held on an item that asks for it keeps the selection where the press put it.
    QZWidget* captured = getCapturedWidget();
    QZSubtreeLayout* capturedRow = captured ? rowOfRowPart(captured) : nullptr;
    if (capturedRow && capturedRow->view == this && (capturedRow->itemFlags & kPointerNoHoverSelect)) return;
    QZSubtreeLayout* row = hoveredRow ? rowOfRowPart(hoveredRow.get()) : nullptr;
    // No row, an invalid index or a masked flag gives an empty item, which is then passed on as
    // the current one.
    const ItemIndex item =
        row && row->index.isValid() && !(row->itemFlags & kPointerUnselectable) ? row->index : ItemIndex{};
    selection.setCurrentItem(item, SelectOpReplace, SelectReasonHover, false);
}

bool QZListView::startDragFromRow(QZSubtreeLayout* row, const WidgetEvent& event, bool& handled) {
    UIContext* context = currentUIContext();
    if (!context || event.type != EventType::MouseMove || !(row->row.state & StateBits::Selected) ||
        !getCapturedWidget())
        return false;
    const bool touch = (context->pointerFlags & PointerFlags::TouchCapture) != 0;
    if (!touch && context->dragState.externalDrag) return false;
    const UIDefaults& defaults = context->defaults();
    const int64_t distance = getDpiRatio().scale(touch ? defaults.dragDistanceY : defaults.dragDistanceX);
    // Squares are compared, which needs no root. With a distance of 4, a travel of 3 gives 9 < 16
    // and the event ends here unhandled; a travel of 4 gives 16 and starts the drag.
    if (context->pointerTravelSquared < distance * distance) {
        handled = false;
        return true;
    }
    onDragStart(touch);
    // Capture still on the event's target means that nothing took over the pointer, so ordinary
    // handling goes on.
    if (getCapturedWidget() == event.target) return false;
    handled = true;
    return true;
}

void QZListView::onDragStart(bool touch) {
    WidgetEvent drag(EventType::Custom);
    drag.id = jx::hashId("drag_start");
    drag.source = touch ? 1 : 0;
    // The event carries the view's value item, which need not be the item of the row under the
    // pointer.
    drag.item = valueItem.index();
    dispatchEvent(this, drag);
}

QZWidget* QZListView::findChildAt(jx::Vec2T<int32_t> point, bool recurse, const QZWidget* excluded) {
    QZWidget* hit = QZListBox::findChildAt(point, recurse, excluded);
    QZSubtreeLayout* row = nullptr;
    for (QZWidget* w = hit; w && w != this && !row; w = w->getParent())
        row = pointerRowCast(w);
    if (!row || row->view != this || !(row->itemFlags & kPointerSeparator)) return hit;
    // A separator never takes the pointer: the nearest row that is not one does, on the side of the point.
    const jx::RectT<int32_t> r = row->getRectInAncestor(this, false);
    // With the row at y 100 and height 9 the limit is 100 + 4 = 104, so 103 searches upward and
    // 104 downward.
    const bool upward = point.y < r.y + r.h / 2;
    // Runs of separators are skipped. If the rows end first on that side, nothing is hit, rather
    // than a row on the other side.
    for (QZSubtreeLayout* other = upward ? row->previousInOrder(true) : row->nextInOrder(true); other;
         other = upward ? other->previousInOrder(true) : other->nextInOrder(true)) {
        if (!(other->itemFlags & kPointerSeparator)) return other;
    }
    return nullptr;
}

void QZListView::paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                                     QZWidget* first) {
    // The result is handed to popContext after painting, so that push and pop stay matched.
    const bool pushed = highlight.pushContext(getSource());
    QZListBox::paintChildrenOffset(list, props, clip, first);
    ListTextHighlight::popContext(pushed);
}

} // namespace qz
