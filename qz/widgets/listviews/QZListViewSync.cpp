// QZListView: building rows for items and following the recorded source changes into them.
#include "qz/widgets/listviews/QZListView.h"

#include "jx/Hash.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace qz {

namespace {

// Keeps the row widgets of a list or tree in step with its item source. Recorded changes wait in
// modifications until syncRows either rebuilds all rows or lets applyModifications walk the
// changed parents from the root down, settling one level's rows before entering its child rows.
// populateChildren makes the rows of one parent, and bindRow fills a row from its item. treeState
// remembers, beside the rows, which items are expanded and which row shows them. Once the rows are
// settled, the current row, the value row and the selected states are matched to them again.
constexpr uint32_t kSyncSeparator = 0x2;
constexpr uint32_t kSyncDisabled = 0x20;
constexpr uint32_t kSyncHidden = 0x40;
constexpr uint32_t kSyncChildFlags = 0x100 | 0x800;
constexpr uint32_t kSyncOpenOnBuild = 0x200;
constexpr uint32_t kSyncFill = GravityBits::Left | GravityBits::Right;

QZSubtreeLayout* syncRowCast(QZWidget* widget) {
    return typedCast<QZSubtreeLayout>(widget);
}

bool syncRowVisible(const QZSubtreeLayout* row) {
    return !row->isGone() && row->getVisibility() == 0;
}

} // namespace

// A single key is not enough to mean work, because the root's record can exist and be empty, so
// that record is looked into. With more than one key the answer is yes without looking further.
bool QZListView::hasPendingChanges() const {
    if (modifications.needsRebuild || modifications.keyCount() > 1) return true;
    const ItemChangeRecord* record = modifications.changesOf(rootIndex());
    return record && (!record->isEmpty() || record->reset);
}

void QZListView::applyFlagStates(QZSubtreeLayout* row) {
    row->row.changeState(StateBits::Disabled, (row->itemFlags & kSyncDisabled) != 0);
    const uint32_t visibility = (row->itemFlags & kSyncHidden) ? 2 : 0;
    // Read before the visibility is written: the test below needs the state the row had until now,
    // and read later it would miss a row that is just being shown.
    const bool wasGone = row->isGone();
    row->row.setVisibility(visibility);
    row->setVisibility(visibility);
    // A row built while hidden was not opened; when it shows again it opens as a rebuild would open it.
    if (wasGone && visibility == 0 && !row->expanded) {
        const NodeRef node = treeState.find(row->index);
        if (!node.isEmpty() && treeState.state(node).expanded) row->setExpanded(true, false);
    }
}

void QZListView::populateChildren(const ItemIndex& parent, QZListBoxLayout* target, int32_t depth) {
    ItemSource* source = getSource();
    if (!parent.isValid() || !source) return;
    NodeRef node = treeState.find(parent);
    if (node.isEmpty()) node = treeState.insert(parent);
    // The saved states are sorted by row so that the loop can merge them with the source's items
    // in one forward walk.
    treeState.sortChildren(node);
    uint16_t stateChild = node.isEmpty() ? jx::kNoNode : treeState.nodeLinks(node.handle).firstChild;
    source->loadChildren(parent);
    const bool focused = getFocusedWidget() == this;
    for (ItemIndex item = source->firstChild(parent); item.isValid(); item = source->nextSibling(item)) {
        const bool expandable = source->hasChildren(item) || (source->itemFlags(item) & kSyncChildFlags) != 0;
        auto* row = new QZSubtreeLayout(*this, depth, expandable);
        row->childLayout.setPaintSpaces(paintRowSpaces);
        row->setPaintSpaces(paintRowSpaces);
        bindRow(row, item, ItemWidgetUpdate::kAll);
        // The new row takes over as current row, so the one held before gives up its focused
        // state. The new one shows focus if the list itself has it.
        if (item == selection.currentItem()) {
            if (currentRow) currentRow->row.changeState(StateBits::Focused, false);
            currentRow.set(row);
            row->row.changeState(StateBits::Focused | StateBits::ChildFocused, focused);
        }
        if (item == valueItem.index()) valueRow.set(row);
        target->insertChildRelative(row, ChildRelation::Before, nullptr, 0);
        // Both sides ascend by row, so the cursor never goes back. With saved states for rows 2
        // and 5, items 0 and 1 leave it at 2, item 2 matches and moves it to 5, and items 3 and 4
        // find no match.
        while (stateChild != jx::kNoNode && treeState.nodeData(stateChild).index.row < item.row)
            stateChild = treeState.nodeLinks(stateChild).nextSibling;
        bool open = (row->itemFlags & kSyncOpenOnBuild) != 0;
        if (stateChild != jx::kNoNode && treeState.nodeData(stateChild).index == item) {
            treeState.nodeData(stateChild).value.row.set(row);
            open = open || treeState.nodeData(stateChild).value.expanded != 0;
            stateChild = treeState.nodeLinks(stateChild).nextSibling;
        }
        // Opening waits until the row is in its layout and its state node points to it. A hidden
        // row stays closed here; applyFlagStates can open it from the saved state once it shows.
        if (open && syncRowVisible(row)) row->setExpanded(true, false);
    }
    // Set even if the parent turned out to have no items. From here on findRow no longer builds
    // these children, and applyModifications follows changes to them.
    if (QZSubtreeLayout* owner = ownerRowOf(target)) owner->childrenBuilt = true;
}

// Sets the flags first, since the states and the early exit for hidden rows depend on them, then
// appends the cells. Cells are added without looking for old ones, so the row must have none yet;
// a filled row is refreshed by renewColumns instead.
void QZListView::bindRow(QZSubtreeLayout* row, const ItemIndex& index, uint32_t updateBits) {
    ItemSource* source = getSource();
    row->index = index;
    row->itemFlags = source ? source->itemFlags(index) : 0;
    const QZID separatorClass = jx::hashId("separator");
    if (row->itemFlags & kSyncSeparator) {
        row->row.changeFlags(WidgetFlags::IgnoreInput, 0);
        row->row.addCssClass(separatorClass);
    } else {
        row->row.removeClass(separatorClass);
        if (tree) row->firstColumn.setExpandable(row->itemHasChildren());
    }
    applyFlagStates(row);
    // A hidden row gets no cells. If a later change makes it visible, updateChangedRows has
    // renewColumns create them.
    if (row->itemFlags & kSyncHidden) return;
    updateItemWidget(updateBits, index, &row->row);
    const int32_t columns = source ? source->columnCount() : 0;
    for (int32_t c = 0; c < columns;) {
        int32_t span = 1;
        QZWidget* cell = createItemWidget(index, c, nullptr, &span);
        // An empty widget holds the place of a column without a cell, so that the cells after it
        // stay in their own columns.
        if (!cell) cell = new QZWidget();
        cell->setGravity(kSyncFill);
        // Column 0 sits inside the firstColumn wrapper. The span goes on the wrapper, because that
        // is the direct child of the row.
        if (c == 0) {
            row->firstColumn.insertChildRelative(cell, ChildRelation::Before, nullptr, 0);
            row->row.setChildColumnSpan(&row->firstColumn, span);
        } else {
            row->row.insertChildRelative(cell, ChildRelation::Before, nullptr, 0);
            row->row.setChildColumnSpan(cell, span);
        }
        // A span below 1 takes all remaining columns and ends the loop. Otherwise the covered
        // columns are skipped: a span of 2 at column 0 continues at column 2.
        c = span < 1 ? columns : c + span;
    }
    if (syncRowVisible(row) && (row->itemFlags & kSyncOpenOnBuild)) row->setExpanded(true, false);
}

// Finds the row by first finding its parent's row, recursively up to the root, which has no row of
// its own. With build set, missing children are made on the way down; without it, an unbuilt
// parent is left as it is. Pending changes are applied first, so row pointers held by the caller
// may not survive the call.
QZSubtreeLayout* QZListView::findRow(const ItemIndex& index, bool build) {
    if (hasPendingChanges()) syncRows();
    ItemSource* source = getSource();
    if (!index.isValid() || !source || index == rootIndex()) return nullptr;
    const ItemIndex parent = source->parent(index);
    QZListBoxLayout* layout = nullptr;
    if (parent == rootIndex()) {
        layout = &rowLayout;
    } else {
        QZSubtreeLayout* parentRow = findRow(parent, build);
        if (!parentRow) return nullptr;
        if (build && !parentRow->childrenBuilt)
            populateChildren(parentRow->index, &parentRow->childLayout, parentRow->getDepth() + 1);
        layout = &parentRow->childLayout;
    }
    for (QZWidget* w = layout->firstChild(); w; w = w->nextInList()) {
        QZSubtreeLayout* row = syncRowCast(w);
        if (!row) continue;
        if (row->index == index) return row;
        // Rows are in ascending order, so once a higher row number is met the item cannot follow.
        if (row->index.row > index.row) break;
    }
    return nullptr;
}

// Brings the rows up to date by the cheapest of three ways: a full rebuild, just a check of the
// current and value rows when nothing is recorded, or the recorded changes applied level by level.
void QZListView::syncRows() {
    if (modifications.needsRebuild) {
        rebuildRows();
        return;
    }
    if (modifications.keyCount() == 0) {
        resyncCurrentRow();
        resyncValueRow();
        if (selectionRestylePending) restyleSelection();
        return;
    }
    modifications.updating = true;
    const NodeRef rootNode = modifications.find(rootIndex());
    const bool changed = applyModifications(&rowLayout, 0, rootNode);
    modifications.needsRebuild = false;
    // The records are dropped before the resync calls below, which look a row up through findRow
    // only when nothing is pending. Otherwise findRow would enter syncRows again.
    modifications.reset(getSource());
    // The mark has to last for the whole walk, since updateChangedRows uses it to pass over rows
    // that were inserted in this same pass.
    for (WidgetSafePtrT<QZWidget>& created : modifications.createdRows)
        if (QZSubtreeLayout* row = syncRowCast(created.get())) row->isNew = false;
    modifications.createdRows.clear();
    modifications.updating = false;
    resyncValueRow();
    resyncCurrentRow();
    restyleSelection();
    if (changed) onRowsChanged();
}

// Applies one parent's record to its rows, then recurses into the child nodes. Within a record the
// order is removals, insertions, changes, then a renumbering walk, because each step counts
// positions as the step before it left them. Returns whether any row at this level or below was
// affected.
bool QZListView::applyModifications(QZListBoxLayout* layout, int32_t depth, NodeRef node) {
    if (node.isEmpty()) return false;
    QZSubtreeLayout* owner = ownerRowOf(layout);
    // Children that were never built need no update: populateChildren will read them from the
    // source as they are by then. Nothing below them is visited either.
    if (owner && !owner->childrenBuilt) return false;
    ItemSource* source = getSource();
    const ItemIndex parent = modifications.itemOf(node);
    NodeRef stateNode = treeState.find(parent);
    if (stateNode.isEmpty()) stateNode = treeState.insert(parent);
    ItemChangeRecord& record = modifications.value(node).changes;
    bool changed = false;
    if (record.reset) {
        // The record could not follow its batches: this parent's rows are built again.
        record.clear();
        rebuildChildren(layout, parent, depth);
        changed = true;
    } else {
        // The lowest position touched by any step. Rows above it keep their item, so the walk
        // below can start there. It stays at INT_MAX when the record is empty, which skips that
        // walk.
        int32_t low = INT_MAX;
        if (!record.removed.empty()) {
            low = std::min(low, record.removed.front().first);
            removeRows(layout, record.removed);
            changed = true;
        }
        if (!record.inserted.empty()) {
            low = std::min(low, record.inserted.front().first);
            insertRows(layout, depth, record.inserted);
            changed = true;
        }
        // Runs after removals and insertions, so the changed ranges are taken as positions in the
        // final order.
        if (!record.changed.empty()) {
            record.changed.normalize();
            for (const IndexRange& range : record.changed) {
                low = std::min(low, range.first);
                updateChangedRows(layout, parent, range.first, range.second);
            }
            changed = true;
        }
        record.clear();
        // Also false when the removed rows were the last ones, since then no row behind them has
        // to be renumbered.
        if (low < layout->getChildCount() && source) {
            treeState.sortChildren(stateNode);
            uint16_t stateChild =
                stateNode.isEmpty() ? jx::kNoNode : treeState.nodeLinks(stateNode.handle).firstChild;
            while (stateChild != jx::kNoNode && treeState.nodeData(stateChild).index.row < low)
                stateChild = treeState.nodeLinks(stateChild).nextSibling;
            QZSubtreeLayout* row = syncRowCast(layout->getChildAt(low));
            // Rows and items advance side by side from the first affected position. After removing
            // rows 3 and 4, the row that showed item 5 stands at position 3 and is paired with
            // item 3.
            for (ItemIndex item = source->child(low, parent); row && item.isValid();
                 row = row->nextSiblingRow(), item = source->nextSibling(item)) {
                // An invalid index marks a row that insertRows made and nobody has filled yet.
                if (!row->index.isValid()) {
                    bindRow(row, item, ItemWidgetUpdate::kAll);
                } else if (row->index != item) {
                    // The row has moved and still stands for the same content under a new index,
                    // so it is rebound with its cells kept.
                    row->index = item;
                    row->itemFlags = source->itemFlags(item);
                    updateItemWidget(ItemWidgetUpdate::kRebound, item, &row->row);
                    applyFlagStates(row);
                }
                while (stateChild != jx::kNoNode && treeState.nodeData(stateChild).index.row < item.row)
                    stateChild = treeState.nodeLinks(stateChild).nextSibling;
                if (stateChild != jx::kNoNode && treeState.nodeData(stateChild).index == item) {
                    treeState.nodeData(stateChild).value.row.set(row);
                    stateChild = treeState.nodeLinks(stateChild).nextSibling;
                }
            }
        }
    }
    if (owner && changed) {
        // The child area goes away with its last row even while the owner stays expanded, and
        // comes back when a row is inserted.
        owner->childLayout.setVisibility(owner->expanded && owner->childLayout.getChildCount() > 0 ? 0 : 2);
        owner->firstColumn.setExpandable(owner->itemHasChildren());
    }
    // Children come last because their rows are fetched by row number, which matches the position
    // only after this level has been settled.
    for (uint16_t c = modifications.nodeLinks(node.handle).firstChild; c != jx::kNoNode;
         c = modifications.nodeLinks(c).nextSibling) {
        QZSubtreeLayout* childRow = syncRowCast(layout->getChildAt(modifications.nodeData(c).index.row));
        if (childRow)
            changed |= applyModifications(&childRow->childLayout, depth + 1, modifications.nodeOf(c));
    }
    return changed;
}

void QZListView::rebuildChildren(QZListBoxLayout* layout, const ItemIndex& parent, int32_t depth) {
    layout->deleteAllChildren();
    populateChildren(parent, layout, depth);
}

// A range here is a first and a last position, both included, counted before anything is removed.
// Ranges 1 to 1 and 3 to 4 over six rows take out positions 1, 3 and 4 and leave 0, 2 and 5.
void QZListView::removeRows(QZListBoxLayout* layout, const IndexRangeSet& ranges) {
    if (layout->getChildCount() == 0) return;
    // Collected first and deleted afterwards, so the walk neither steps from a deleted widget nor
    // loses count of the positions.
    std::vector<QZWidget*> doomed;
    int32_t position = 0;
    size_t range = 0;
    for (QZWidget* w = layout->firstChild(); w && range < ranges.size(); w = w->nextInList(), ++position) {
        while (range < ranges.size() && position > ranges[range].second)
            ++range;
        if (range < ranges.size() && position >= ranges[range].first) doomed.push_back(w);
    }
    for (QZWidget* w : doomed)
        delete w;
}

// Here a range is a position and a count, unlike the first and last pairs of removeRows. The rows
// are left without an index; applyModifications binds them once all insertions are done.
void QZListView::insertRows(QZListBoxLayout* layout, int32_t depth, const IndexRangeSet& ranges) {
    QZWidget* before = layout->firstChild();
    int32_t position = 0;
    for (const IndexRange& entry : ranges) {
        // The position counts the rows present before this call, not the new ones. Entries (2, 1)
        // and (4, 2) on A B C D E put one row before C and two before E. Past the end, before is
        // null and rows are appended.
        while (before && position < entry.first) {
            before = before->nextInList();
            ++position;
        }
        for (int32_t i = 0; i < entry.second; ++i) {
            auto* row = new QZSubtreeLayout(*this, depth, false);
            row->isNew = true;
            row->childLayout.setPaintSpaces(paintRowSpaces);
            row->setPaintSpaces(paintRowSpaces);
            layout->insertChildRelative(row, ChildRelation::Before, before, 0);
            modifications.createdRows.emplace_back(row);
        }
    }
}

// Refreshes the rows from first to last, both included, and stops early if rows or items run out.
void QZListView::updateChangedRows(QZListBoxLayout* layout, const ItemIndex& parent, int32_t first,
                                   int32_t last) {
    ItemSource* source = getSource();
    if (!source) return;
    QZSubtreeLayout* row = syncRowCast(layout->getChildAt(first));
    ItemIndex item = source->child(first, parent);
    for (int32_t i = first; i <= last && row && item.isValid();
         ++i, row = row->nextSiblingRow(), item = source->nextSibling(item)) {
        // New rows are bound in full later in applyModifications. The loop header still advances
        // row and item together.
        if (row->isNew) continue;
        const uint32_t flags = source->itemFlags(item);
        // These bits cover a change of flags or of index. When neither differs, the change is in
        // the content, and renewing the columns below is what shows it.
        const uint32_t bits = (flags != row->itemFlags ? ItemWidgetUpdate::kFlags : 0) |
                              (item != row->index ? ItemWidgetUpdate::kRebound : 0);
        if (bits) {
            row->index = item;
            row->itemFlags = flags;
            updateItemWidget(bits, item, &row->row);
            applyFlagStates(row);
        }
        if (syncRowVisible(row)) renewColumns(row);
    }
}

void QZListView::renewColumns(QZSubtreeLayout* row) {
    row->firstColumn.setExpandable(row->itemHasChildren());
    const int32_t columns = getSource() ? getSource()->columnCount() : 0;
    // The existing cells in column order: column 0 in the wrapper, the others after it in the row.
    std::vector<QZWidget*> cells;
    cells.push_back(row->firstColumn.columnWidget());
    for (QZWidget* w = row->firstColumn.nextInList(); w; w = w->nextInList())
        cells.push_back(w);
    size_t k = 0;
    // c counts columns and k counts cells, and they part where a cell spans. With four columns and
    // spans 2, 1 and 1, c runs 0, 2, 3 while k runs 0, 1, 2, and a fourth old cell is deleted at
    // the end.
    for (int32_t c = 0; c < columns; ++k) {
        QZWidget* existing = k < cells.size() ? cells[k] : nullptr;
        int32_t span = 1;
        QZWidget* cell = createItemWidget(row->index, c, existing, &span);
        // No cell ends the row here, and the loop at the end deletes this old cell and those after
        // it. bindRow differs: it fills such a place with an empty widget.
        if (!cell) break;
        if (cell != existing) {
            cell->setGravity(kSyncFill);
            if (c == 0)
                row->firstColumn.insertChildRelative(cell, ChildRelation::Before, nullptr, 0);
            else
                row->row.insertChildRelative(cell, ChildRelation::Before, existing, 0);
            // The old cell goes after the new one is in, because it marks the place of insertion.
            // It is null when there was no cell there, and deleting null does nothing.
            delete existing;
            if (k < cells.size()) cells[k] = cell;
        }
        row->row.setChildColumnSpan(c == 0 ? &row->firstColumn : cell, span);
        c = span < 1 ? columns : c + span;
    }
    for (; k < cells.size(); ++k)
        delete cells[k];
}

void QZListView::rebuildRows() {
    modifications.updating = true;
    const bool hadRows = rowLayout.getChildCount() > 0;
    rowLayout.deleteAllChildren();
    currentRow.reset();
    valueRow.reset();
    navigationRow.reset();
    // Cleared before the rows are made, so that hasPendingChanges is no longer true because of
    // this rebuild when the resync calls below want to use findRow.
    modifications.needsRebuild = false;
    modifications.reset(getSource());
    ItemSource* source = getSource();
    const ItemIndex root = rootIndex();
    if (source && (source->hasChildren(root) || (source->itemFlags(root) & kSyncChildFlags))) {
        if (root.isValid()) populateChildren(root, &rowLayout, 0);
        modifications.createdRows.clear();
        resyncValueRow();
        resyncCurrentRow();
        restyleSelection();
    } else {
        selectionRestylePending = false;
    }
    modifications.updating = false;
    // Going from empty to empty is not reported as a change.
    if (hadRows || rowLayout.getChildCount() > 0) onRowsChanged();
}

// Points currentRow at the row of the current item, or at nothing if that item has no built row.
// It does not build rows: findRow is called with build off.
void QZListView::resyncCurrentRow() {
    const ItemIndex& current = selection.currentItem();
    if (currentRow && current.isValid() && currentRow->index == current) return;
    if (currentRow) currentRow->row.changeState(StateBits::Focused, false);
    currentRow.reset();
    if (!current.isValid()) return;
    // The navigation and value rows are tried first because comparing an index is cheaper than a
    // search. The search is left out while changes are pending, as findRow would then start a sync
    // from inside this one.
    if (navigationRow && navigationRow->index == current)
        currentRow.set(navigationRow.get());
    else if (valueRow && valueRow->index == current)
        currentRow.set(valueRow.get());
    else if (!hasPendingChanges())
        currentRow.set(findRow(current, false));
}

void QZListView::resyncValueRow() {
    const ItemIndex& value = valueItem.index();
    if (valueRow && value.isValid() && valueRow->index == value) return;
    valueRow.reset();
    if (!value.isValid()) return;
    if (navigationRow && navigationRow->index == value)
        valueRow.set(navigationRow.get());
    else if (currentRow && currentRow->index == value)
        valueRow.set(currentRow.get());
    else if (!hasPendingChanges())
        valueRow.set(findRow(value, false));
}

// Walks every built row, including those under collapsed parents, with its own stack instead of
// recursion. Children are pushed last to first so that they are popped in display order.
void QZListView::restyleSelection() {
    std::vector<QZSubtreeLayout*> stack;
    for (QZWidget* w = rowLayout.lastChild(); w; w = w->prevInList())
        if (QZSubtreeLayout* row = syncRowCast(w)) stack.push_back(row);
    while (!stack.empty()) {
        QZSubtreeLayout* row = stack.back();
        stack.pop_back();
        // A row that is not bound to an item yet counts as unselected.
        row->row.changeState(StateBits::Selected, row->index.isValid() && selection.isSelected(row->index));
        for (QZWidget* w = row->childLayout.lastChild(); w; w = w->prevInList())
            if (QZSubtreeLayout* child = syncRowCast(w)) stack.push_back(child);
    }
    selectionRestylePending = false;
}

} // namespace qz

namespace qz {

void QZListView::expandAll(bool animate) {
    if (!tree) return;
    // Pending changes go in first, so that the rows being expanded are the ones the source has
    // now.
    syncRows();
    // A top-level row has no ancestor that this call opens: each animates when asked.
    for (QZWidget* w = rowLayout.firstChild(); w; w = w->nextInList())
        if (QZSubtreeLayout* row = syncRowCast(w)) row->expandSubtree(animate, -1, false);
}

} // namespace qz
