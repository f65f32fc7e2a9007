// The tree row engine's change tracker: one record per container with rows, filled by the source's
// notifications and applied at the start of the next pass; a full pool or a reset falls back to rebuilding
// every row. Also the rows parked during a pass.
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/TreeRowEngine.h"

#include <algorithm>
#include <bit>

namespace qz {

namespace {

// Blocks of 8, 8, 16, 32 ... records: block k >= 1 starts at handle 8 << (k - 1).
uint32_t recordBlockOf(uint32_t handle) {
    // Handles 8 to 15 have bit width 4 and give block 1, handles 16 to 31 have width 5 and give
    // block 2: handle 20 is entry 4 of block 2.
    return handle < 8 ? 0 : uint32_t(std::bit_width(handle)) - 3;
}
uint32_t recordBlockStart(uint32_t block) {
    return block == 0 ? 0 : 8u << (block - 1);
}
// From block 1 on, the size equals the start, so adding a block doubles the number of records.
uint32_t recordBlockSize(uint32_t block) {
    return 8u << (block == 0 ? 0 : block - 1);
}

// Makes a parent's widget the invalidation boundary while its rows are edited.
class InvalidationBoundary {
public:
    // A null parent makes the guard do nothing. The flag's earlier state is kept so that the
    // destructor clears it only where this guard set it; a parent that was already a boundary
    // stays one.
    explicit InvalidationBoundary(QZWidget* parent) : parent(parent) {
        if (parent) {
            saved = parent->getFlags() & WidgetFlags::IsGroupRoot;
            parent->changeFlags(WidgetFlags::IsGroupRoot, 0);
        }
    }
    ~InvalidationBoundary() {
        if (parent && !saved) parent->changeFlags(0, WidgetFlags::IsGroupRoot);
    }
    InvalidationBoundary(const InvalidationBoundary&) = delete;
    InvalidationBoundary& operator=(const InvalidationBoundary&) = delete;

private:
    QZWidget* parent;
    uint32_t saved = 0;
};

} // namespace

// --- Pool.

void TreeChangeRecordPool::reserve(uint32_t newCapacity) {
    // Capacity never shrinks and stops at kMaxRecords. The new handles follow the old ones in
    // `order`, which stays a permutation of all handles.
    newCapacity = std::min(newCapacity, kMaxRecords);
    const uint32_t old = capacity();
    if (newCapacity <= old) return;
    order.resize(newCapacity);
    position.resize(newCapacity, kNone);
    for (uint32_t h = old; h < newCapacity; ++h)
        order[h] = uint16_t(h);
    // Growth adds blocks and leaves the existing ones where they are, so references to records
    // stay valid. For a capacity of 16, blocks 0 and 1 are made; block 2 would start at 16, so the
    // loop ends.
    while (blocks.empty() || recordBlockStart(uint32_t(blocks.size())) < newCapacity)
        blocks.emplace_back(new TreeChangeRecord[recordBlockSize(uint32_t(blocks.size()))]);
}

// The first `count` entries of `order` are the live handles and the rest are free; `position`
// gives a live handle's place there, or kNone. Taking a handle therefore just moves the border by
// one. Returns kNone when kMaxRecords records are live.
uint16_t TreeChangeRecordPool::allocate() {
    if (count >= capacity()) {
        if (count >= kMaxRecords) return kNone;
        reserve(capacity() * 2);
    }
    const uint16_t h = order[count];
    position[h] = uint16_t(count);
    ++count;
    at(h) = TreeChangeRecord{};
    return h;
}

// Closes the gap with the last live handle. With 3, 5, 7 live, releasing 5 puts 7 in its place and
// 5 just behind the border, leaving 3, 7. A handle that is already free is ignored.
void TreeChangeRecordPool::release(uint16_t handle) {
    const uint16_t p = position[handle];
    if (p == kNone) return;
    at(handle) = TreeChangeRecord{};
    --count;
    const uint16_t last = order[count];
    order[p] = last;
    position[last] = p;
    order[count] = handle;
    // Must come last: when the released handle is itself the last live one, the lines above have
    // just written a place for it.
    position[handle] = kNone;
}

void TreeChangeRecordPool::clear() {
    // Free records were reset on release, so resetting the live ones is enough.
    for (uint32_t i = 0; i < count; ++i)
        at(order[i]) = TreeChangeRecord{};
    count = 0;
    for (uint32_t h = 0; h < capacity(); ++h) {
        order[h] = uint16_t(h);
        position[h] = kNone;
    }
}

TreeChangeRecord& TreeChangeRecordPool::at(uint16_t handle) {
    const uint32_t block = recordBlockOf(handle);
    return blocks[block][handle - recordBlockStart(block)];
}

// --- Notifications.

bool TreeRowEngine::admits(const ItemIndex& parent) const {
    // With a full rebuild pending, single changes no longer matter. Outside tree mode only the
    // root's children have rows.
    return !fullRebuildPending && (view.getTree() || parent == view.rootItemIndex());
}

void TreeRowEngine::invalidateRootOnce() {
    // Tests changesPending, so callers must call this before they set the flag; otherwise the root
    // would not be invalidated for the first change.
    if (!changesPending) view.container.invalidate(3, true);
}

// Finds the container that shows the parent's children and returns its record, making one on first
// use. Null means that the parent has no container to update or that a full rebuild is pending,
// possibly one started here because the pool ran out.
TreeChangeRecord* TreeRowEngine::changeRecordFor(const ItemIndex& parent) {
    if (fullRebuildPending) return nullptr;
    QZTreeViewContainer* owner = nullptr;
    if (parent == view.rootItemIndex()) {
        owner = &view.container;
    } else if (view.getTree()) {
        const NodeRef node = view.nodeStates.find(parent);
        if (node.isEmpty()) return nullptr;
        auto* row = static_cast<QZVirtualTreeRow*>(view.nodeStates.state(node).row.get());
        if (!row || !row->childContainer) return nullptr;
        owner = row->childContainer;
    } else {
        return nullptr;
    }
    if (owner->engineRecord != TreeChangeRecordPool::kNone) return &records.at(owner->engineRecord);
    const uint16_t h = records.allocate();
    if (h != TreeChangeRecordPool::kNone) {
        TreeChangeRecord& record = records.at(h);
        // Record and container point at each other; whoever releases the record must also reset
        // engineRecord, or the container would go on using a handle that may pass to another one.
        record.owner = owner;
        owner->engineRecord = h;
        return &record;
    }
    // Out of records: rebuilding everything needs none.
    invalidateRootOnce();
    dropAllChangeRecords();
    fullRebuildPending = changesPending = structureChanged = 1;
    return nullptr;
}

// A content change leaves structureChanged alone, since no row moves or leaves.
void TreeRowEngine::onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) {
    if (!admits(parent)) return;
    TreeChangeRecord* record = changeRecordFor(parent);
    if (!record || record->batch.reset) return;
    invalidateRootOnce();
    record->batch.recordChanged(ranges);
    changesPending = 1;
}

void TreeRowEngine::onInsertBegin(const ItemIndex& parent, const IndexRangeSet& entries) {
    recordStructureChange(parent, entries, &ItemChangeRecord::recordInserted);
}

void TreeRowEngine::onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    recordStructureChange(parent, ranges, &ItemChangeRecord::recordRemoved);
}

// Shared path of insertions and removals; `step` is the batch method that stores the ranges, and
// also tells below which way running row animations shift.
void TreeRowEngine::recordStructureChange(const ItemIndex& parent, const IndexRangeSet& ranges,
                                          RecordStep step) {
    if (!admits(parent)) return;
    TreeChangeRecord* r = changeRecordFor(parent);
    if (!r) {
        // A parent without a record of its own (no rows yet, or records ran out): its level refills.
        if (!fullRebuildPending && view.getTree() && parent != view.rootItemIndex())
            view.container.invalidate(3, true);
        return;
    }
    if (r->batch.reset) return;
    invalidateRootOnce();
    (r->batch.*step)(ranges);
    // Row animations that are already running are moved to the new numbering now, while the rows
    // themselves wait for applyChanges.
    if (!view.rowAnims.empty()) {
        if (step == &ItemChangeRecord::recordInserted)
            view.shiftRowAnimationsForInsert(parent, ranges);
        else
            view.shiftRowAnimationsForRemove(parent, ranges);
    }
    r->owner->invalidate(3, true);
    changesPending = structureChanged = 1;
}

// Records collected so far are dropped, as the rebuild covers them; until it runs, admits() turns
// further changes away.
void TreeRowEngine::requestRebuild() {
    if (fullRebuildPending) return;
    invalidateRootOnce();
    dropAllChangeRecords();
    fullRebuildPending = changesPending = structureChanged = 1;
}

void TreeRowEngine::releaseChangeRecord(uint16_t handle) {
    if (handle == TreeChangeRecordPool::kNone) return;
    // The owner has to be unlinked first, because release() resets the record and with it the
    // owner pointer.
    if (QZTreeViewContainer* owner = records.at(handle).owner)
        owner->engineRecord = TreeChangeRecordPool::kNone;
    records.release(handle);
}

void TreeRowEngine::dropAllChangeRecords() {
    for (uint32_t i = 0; i < records.liveCount(); ++i)
        if (QZTreeViewContainer* owner = records.at(records.handleAt(i)).owner)
            owner->engineRecord = TreeChangeRecordPool::kNone;
    records.clear();
}

// --- Applying.

void TreeRowEngine::applyChanges() {
    if (!changesPending) return;
    const bool rebuild = fullRebuildPending != 0;
    // Cleared before any row is touched, so that a flag set again during the work below is not
    // lost.
    fullRebuildPending = changesPending = structureChanged = 0;
    changesApplied = 1;
    if (rebuild) {
        dropAllChangeRecords();
        needsFill = 1;
        view.container.removeAllRows();
        view.scrollInfo.maxY = 0;
        view.scrollInfo.y = 0;
        view.estimatedRowHeight = 0.0;
        view.contentHeight = 0;
        animationIntervalsStale = 1;
        return;
    }
    // Taken from the end, where release() has no gap to close. The live count is read afresh on
    // each turn, so records released while another is applied are not visited.
    while (records.liveCount() > 0) {
        const uint16_t h = records.handleAt(records.liveCount() - 1);
        TreeChangeRecord& record = records.at(h);
        applyChangeRecord(record);
        if (record.owner) record.owner->engineRecord = TreeChangeRecordPool::kNone;
        records.release(h);
    }
    records.clear();
}

void TreeRowEngine::applyChangeRecord(TreeChangeRecord& record) {
    QZTreeViewContainer* c = record.owner;
    if (!c || c->rowCount() == 0) return;
    const ItemIndex parent = c->itemIndex();
    // The container's own item is gone, so its rows have nothing left to be bound to.
    if (!parent.isValid()) {
        c->removeAllRows();
        return;
    }
    const ItemChangeRecord& batch = record.batch;
    // Structure goes first: the changed ranges are looked up by row number, and the rows must
    // carry their new numbers by then.
    if (!batch.removed.empty() || !batch.inserted.empty()) {
        applyStructure(*c, parent, batch);
        if (c->rowCount() == 0) return;
    }
    if (!batch.changed.empty()) applyChangedRanges(*c, batch.changed);
}

// Every row's number goes through the batch: rows in a removed range leave, the others move by the removals
// before them and the insertions at or before their new place, and rows whose item moved are re-bound.
void TreeRowEngine::applyStructure(QZTreeViewContainer& c, const ItemIndex& parent,
                                   const ItemChangeRecord& batch) {
    InvalidationBoundary boundary(c.getParent());
    ItemSource* source = parent.source;
    // Set before the early return below: even when no existing row moves, there may be new rows to
    // build behind the last one.
    needsFill = 1;
    // Nothing at or before the last row moves: only rows behind the span would, and there are none.
    const bool removalsReach = !batch.removed.empty() && batch.removed.front().first <= c.lastRow;
    const bool insertionsReach = !batch.inserted.empty() && batch.inserted.front().first <= c.lastRow;
    if (!removalsReach && !insertionsReach && !c.sparse) return;
    // The walk works on a copy of the list, since rows leave the container on the way.
    std::vector<QZVirtualTreeRow*> rows;
    rows.reserve(size_t(c.rowCount()));
    for (QZWidget* w = c.firstChild(); w; w = w->nextInList())
        rows.push_back(static_cast<QZVirtualTreeRow*>(w));
    size_t removedRange = 0;
    int32_t removedBefore = 0;
    const bool animate = !batch.removed.empty() && removalsMayAnimate(c);
    TreeRowAnim* removal = nullptr;
    size_t removalRange = SIZE_MAX;
    int32_t previousNumber = INT32_MIN; // the number the row before had before the batch
    for (size_t i = 0; i < rows.size(); ++i) {
        QZVirtualTreeRow* row = rows[i];
        const int32_t n = row->index.row;
        const int32_t numberBefore = previousNumber;
        previousNumber = n;
        // Rows and removed ranges both run in ascending order, so one forward pass is enough.
        // Ranges that end before this row add their length, with both ends included: {2, 3} counts
        // 2.
        while (removedRange < batch.removed.size() && batch.removed[removedRange].second < n) {
            removedBefore += batch.removed[removedRange].second - batch.removed[removedRange].first + 1;
            ++removedRange;
        }
        if (removedRange < batch.removed.size() && batch.removed[removedRange].first <= n) {
            // One animation serves a whole removed range. The range is remembered even if
            // startRemoval returns null, so its other rows do not try again.
            if (animate && removalRange != removedRange) {
                if (removal) view.beginRemoveAnimation(removal);
                removalRange = removedRange;
                const IndexRange& range = batch.removed[removedRange];
                QZVirtualTreeRow* before = nullptr;
                // The row above can carry the animation only if its old number lies directly
                // before the range and it is still in this container. Its index may already be
                // renumbered, hence numberBefore.
                if (i > 0 && numberBefore == range.first - 1 && rows[i - 1]->getParent() == &c)
                    before = rows[i - 1];
                removal = startRemoval(before, rows, i, range);
            }
            // Rows that cannot serve as ghosts of the animation are removed at once.
            if (!removal || !becomesGhost(row) || !view.addGhostRow(removal, row)) view.removeRow(row);
            continue;
        }
        // A row that stays ends the run of removed ones, so the animation has all its ghosts and
        // can begin.
        if (removal) {
            view.beginRemoveAnimation(removal);
            removal = nullptr;
        }
        // Example: with rows 2 and 3 removed and one row inserted at 1, row 5 first becomes 3 and
        // then 4.
        const int32_t afterRemoval = n - removedBefore;
        const int32_t moved = afterRemoval + batch.inserted.countInsertedUpTo(afterRemoval);
        if (moved != n || row->index.item == nullptr) {
            const ItemIndex item = source ? source->child(moved, parent) : ItemIndex{};
            // The source has no item at the new place, so the row cannot be re-bound and leaves.
            if (!item.isValid()) {
                view.removeRow(row);
                continue;
            }
            view.updateRow(row, item, ItemWidgetUpdate::kRebound);
        }
    }
    // The last removed range may reach the end of the rows, with no staying row behind it to begin
    // its animation.
    if (removal) view.beginRemoveAnimation(removal);
    c.updateRowSpan();
}

void TreeRowEngine::applyChangedRanges(QZTreeViewContainer& c, const IndexRangeSet& changed) {
    InvalidationBoundary boundary(c.getParent());
    // A copy, because normalize() works in place and the batch is const.
    IndexRangeSet ranges = changed;
    ranges.normalize();
    for (const IndexRange& range : ranges) {
        if (range.second < c.firstRow || range.first > c.lastRow) continue;
        // Clamped to the rows that exist: a change of 0 to 100000 with rows 40 to 60 present
        // visits 21 numbers. Gaps in a sparse container give no row and are skipped.
        for (int32_t n = std::max(range.first, c.firstRow); n <= std::min(range.second, c.lastRow); ++n)
            if (QZVirtualTreeRow* row = c.rowAt(n))
                view.updateRow(row, row->index, ItemWidgetUpdate::kContent);
    }
}

// --- Parking.

void TreeRowEngine::parkRow(QZVirtualTreeRow* row) {
    parked.push_back(row);
}

QZVirtualTreeRow* TreeRowEngine::takeParkedRow(const ItemIndex& item) {
    for (size_t i = 0; i < parked.size(); ++i) {
        if (parked[i]->index == item) {
            QZVirtualTreeRow* row = parked[i];
            // The last entry fills the gap; the order of parked rows does not matter, as they are
            // found by item.
            parked[i] = parked.back();
            parked.pop_back();
            return row;
        }
    }
    return nullptr;
}

void TreeRowEngine::endParking() {
    // Recycling with parking off never parks again, so the list can be walked in place (and keeps its
    // storage).
    parking = 0;
    // These are the rows that takeParkedRow did not hand out again during the pass.
    for (QZVirtualTreeRow* row : parked)
        view.recycleRow(row);
    parked.clear();
}

void TreeRowEngine::forgetRow(QZVirtualTreeRow* row) {
    if (row->node.isEmpty()) return;
    ListviewTreeNodeState& s = view.nodeStates.value(row->node);
    // The node may already point to another row for the same item; that link must survive.
    if (s.row.get() == row) s.row.reset();
    row->node = {};
}

} // namespace qz
