// QZListView: construction, settings, source notifications and selection back into row states.
#include "qz/widgets/listviews/QZListView.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz {

QZListView::QZListView() {
    modifications.reset(nullptr);
    treeState.reset(nullptr);
    changeFlags(WidgetFlags::Focusable | WidgetFlags::KeyClick, 0);
    ItemSourceViewer::setSource(&defaultItems, nullptr, true);
    rowLayout.setPaintSpaces(false);
    ItemSelectionSource::setSelectionViewer(this, &selection);
}

QZListView::~QZListView() {
    ItemSelectionSource::setSelectionViewer(this, nullptr);
    ItemSourceViewer::setSource(nullptr, nullptr, false);
    selection.setSource(nullptr, nullptr, false);
    rowLayout.deleteAllChildren();
}

ItemIndex QZListView::rootIndex() const {
    ItemSource* source = getSource();
    return source ? rootIndexOf(source) : ItemIndex{};
}

int32_t QZListView::indentForDepth(int32_t depth) const {
    const int32_t levels = indentFirstLevel ? depth : std::max(depth - 1, 0);
    return int32_t(std::lround(14.0 * double(getScaleFactor()))) * levels;
}

void QZListView::setTree(bool on) {
    if (on == tree) return;
    ItemSource* source = getSource();
    ItemWidgetDelegate* delegate = getDelegate();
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
    if (!modifications.updating) syncRows();
    return QZListBox::getPreferredContentSize(available);
}

void QZListView::onFocusChanged(bool focused, int32_t reason) {
    QZListBox::onFocusChanged(focused, reason);
    if (currentRow) currentRow->row.changeState(StateBits::Focused, focused);
}

ItemIndex QZListView::itemIndexAt(QZWidget* widget) const {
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
    valueItem.release();
    currentRow.reset();
    navigationRow.reset();
    clearColumns();
    if (!source) {
        syncRows();
        onColumnsChanged();
        return;
    }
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
    if (modifications.updating) return;
    modifications.onItemsChanged(parent, ranges);
    invalidateRows();
}

void QZListView::onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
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
    modifications.needsRebuild = true;
    invalidateRows();
}

// --- Selection back to rows.

void QZListView::onCurrentItemChanged(const ItemIndex& oldIndex, const ItemIndex& newIndex, SelectReason reason) {
    (void)oldIndex;
    (void)reason;
    if (currentRow && newIndex.isValid() && currentRow->index == newIndex) return;
    if (currentRow) currentRow->row.changeState(StateBits::Focused, false);
    currentRow.reset();
    if (!newIndex.isValid()) return;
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
    if (reason == SelectReasonItemsInserted || reason == SelectReasonItemsRemoved || reason == SelectReasonItemsSorted)
        return;
    selectionRestylePending = true;
    invalidateRows();
    onSelectionEvent(reason);
}

} // namespace qz
