// ItemSelectionSource: combining committed and pending ranges, the difference reported to the viewers,
// and the reactions to the source's change batches.
#include "qz/models/ItemSelectionSource.h"

#include "qz/properties/EnumCatalogue.h"

#include <algorithm>

namespace qz {

namespace {

// The node's address serves only as a sort key. Walking two lists side by side works because both
// order their parents by this same key, so the smaller key is known to be missing from the other
// list.
uintptr_t parentKey(const SelectionRange& range) noexcept {
    return reinterpret_cast<uintptr_t>(range.parentNode());
}

SelectionRange rangeOf(const SelectionRange& under, int32_t first, int32_t last) {
    return {under.parent, first, last};
}

// Walks two normalised lists: what only `a` covers goes to onlyA, what only `b` covers to onlyB (ranges cut
// at the boundaries); either output may be null. Outputs come out normalised.
void differenceOf(const SelectionRangeList& a, const SelectionRangeList& b, SelectionRangeList* onlyA,
                  SelectionRangeList* onlyB) {
    auto emit = [](SelectionRangeList* out, const SelectionRange& under, int32_t first, int32_t last) {
        if (out) out->add(rangeOf(under, first, last));
    };
    size_t i = 0;
    size_t j = 0;
    // aFirst and bFirst are the first rows not yet dealt with in the current range of each list,
    // so a range can be used up piece by piece without altering the inputs.
    int32_t aFirst = a.size() ? a[0].first : 0;
    int32_t bFirst = b.size() ? b[0].first : 0;
    auto nextA = [&] {
        if (++i < a.size()) aFirst = a[i].first;
    };
    auto nextB = [&] {
        if (++j < b.size()) bFirst = b[j].first;
    };
    while (i < a.size() && j < b.size()) {
        const SelectionRange& ra = a[i];
        const SelectionRange& rb = b[j];
        // With different parents the ranges cannot overlap. The one with the smaller key has no
        // partner left in the other list and goes out whole, from its first row not yet dealt
        // with.
        if (parentKey(ra) != parentKey(rb)) {
            if (parentKey(ra) < parentKey(rb)) {
                emit(onlyA, ra, aFirst, ra.last);
                nextA();
            } else {
                emit(onlyB, rb, bFirst, rb.last);
                nextB();
            }
            continue;
        }
        if (ra.last < bFirst) {
            emit(onlyA, ra, aFirst, ra.last);
            nextA();
            continue;
        }
        if (rb.last < aFirst) {
            emit(onlyB, rb, bFirst, rb.last);
            nextB();
            continue;
        }
        // Here the ranges overlap, and the part before the common start belongs to one side only.
        // With a = 2..8 and b = 4..5, rows 2..3 go to onlyA and both starts become 4.
        if (aFirst < bFirst) {
            emit(onlyA, ra, aFirst, bFirst - 1);
            aFirst = bFirst;
        } else if (bFirst < aFirst) {
            emit(onlyB, rb, bFirst, aFirst - 1);
            bFirst = aFirst;
        }
        // The common rows go to neither output. For 2..8 against 4..5 the common end is 5, both
        // starts become 6, b steps on, and the tail loop below sends 6..8 to onlyA.
        const int32_t commonEnd = std::min(ra.last, rb.last);
        aFirst = bFirst = commonEnd + 1;
        if (aFirst > ra.last) nextA();
        if (bFirst > rb.last) nextB();
    }
    // At most one of the two tail loops has work. Its first turn starts at aFirst or bFirst rather
    // than at the range's own start, because the range may be partly used up.
    for (; i < a.size(); nextA())
        emit(onlyA, a[i], aFirst, a[i].last);
    for (; j < b.size(); nextB())
        emit(onlyB, b[j], bFirst, b[j].last);
}

// Calls `visit` with every item the (normalised) ranges cover, range by range.
template <typename Visit>
void forEachItemIn(const SelectionRangeList& ranges, Visit&& visit) {
    for (const SelectionRange& r : ranges) {
        const ItemIndex parent = r.parent.index();
        // Only the first row is looked up by number; the rest are reached as siblings. The walk
        // also ends when the siblings run out before the range's last row.
        for (ItemIndex item = parent.source->child(r.first, parent); item.isValid() && item.row <= r.last;
             item = item.source->nextSibling(item))
            visit(item);
    }
}

// Every range of `inner` lies inside one range of the same parent in `outer` (both normalised).
bool coveredBy(const SelectionRangeList& inner, const SelectionRangeList& outer) {
    SelectionRangeList outside;
    differenceOf(inner, outer, &outside, nullptr);
    return !outside.hasRanges();
}

} // namespace

ItemSelectionSource::ItemSelectionSource()
    : reorderItems(jx::Arena::current()), rangeShifts(jx::Arena::current()) {}

ItemSelectionSource::~ItemSelectionSource() {
    // The flag silences the selection and current-item callbacks and makes onSourceChanging return
    // early while the source is being left.
    destroying = 1;
    clearAll(false);
    current.release();
    setSource(nullptr, nullptr);
    destroying = 0;
    jx::LinkListOf<ItemSelectionViewer>::Iterator it(viewers, true);
    while (ItemSelectionViewer* viewer = it.getAndStep()) {
        viewers.remove(viewer);
        // The back pointer is cleared before the call, so a viewer that asks for its selection
        // from inside the callback already gets null.
        viewer->selectionSource = nullptr;
        viewer->onSelectionSourceChanged();
    }
    releaseItemReferences(reorderItems);
    rangeShifts.release();
}

void ItemSelectionSource::setSelectionViewer(ItemSelectionViewer* viewer, ItemSelectionSource* selection) {
    if (!viewer || viewer->selectionSource == selection) return;
    if (viewer->selectionSource) viewer->selectionSource->viewers.remove(viewer);
    // Both the pointer and the list are updated before the viewer is told, so the callback sees
    // the new attachment.
    viewer->selectionSource = selection;
    if (selection) selection->viewers.addLast(viewer);
    viewer->onSelectionSourceChanged();
}

bool selectionAllowed(const ItemSource* viewSource, const ItemSelectionSource* selection, ItemSelectMode mode,
                      SelectReason reason) {
    if (!viewSource || !selection || selection->getSource() != viewSource) return false;
    if (mode == ItemSelectMode::None) return false;
    // "No-interact" blocks only the three input reasons. A change with SelectReasonUnknown, or one
    // of the item reasons, still passes.
    if (mode == ItemSelectMode::NoInteract &&
        (reason == SelectReasonKey || reason == SelectReasonClick || reason == SelectReasonHover))
        return false;
    return true;
}

// Telling the selection viewers, in order of attachment; a viewer may detach during the walk.

void ItemSelectionSource::tellSelectionChanged(const SelectionRangeList& deselected,
                                               const SelectionRangeList& selected, SelectReason reason) {
    if (destroying) return;
    jx::LinkListOf<ItemSelectionViewer>::Iterator it(viewers, true);
    while (ItemSelectionViewer* viewer = it.getAndStep())
        viewer->onSelectionChanged(deselected, selected, reason);
}

void ItemSelectionSource::tellCurrentItemChanged(const ItemIndex& oldIndex, const ItemIndex& newIndex,
                                                 SelectReason reason) {
    if (destroying) return;
    jx::LinkListOf<ItemSelectionViewer>::Iterator it(viewers, true);
    while (ItemSelectionViewer* viewer = it.getAndStep())
        viewer->onCurrentItemChanged(oldIndex, newIndex, reason);
}

void ItemSelectionSource::tellSourceChanged() {
    jx::LinkListOf<ItemSelectionViewer>::Iterator it(viewers, true);
    while (ItemSelectionViewer* viewer = it.getAndStep())
        viewer->onSelectionSourceChanged();
}

// Queries.

bool ItemSelectionSource::isSelected(const ItemIndex& index) const {
    if (!index.isValid() || index.source != getSource()) return false;
    if (committed.ranges.empty() && pending.ranges.empty()) return false;
    const ItemIndex parent = index.source->parent(index);
    // A range keeps a counted reference to its parent's node, so a parent without a node cannot
    // have selected rows. find makes no node, which keeps the query free of side effects on the
    // registry.
    const ItemReferenceNode* node = index.source->getReferenceRegistry().find(parent);
    if (!node) return false;
    const auto inCommitted = [&] { return committed.containsInNode(node, index.row); };
    const auto inPending = [&] { return pending.containsInNode(node, index.row); };
    // While a batch is open only the committed ranges count, whatever operation is pending;
    // collectSelection follows the same rule.
    switch (inBatch ? SelectOpNone : pendingOp) {
    case SelectOpNone:
        return inCommitted();
    case SelectOpUnion:
        return inPending() || inCommitted();
    case SelectOpMinus:
        return inCommitted() && !inPending();
    case SelectOpReplace:
        return inPending();
    case SelectOpToggle:
        return inCommitted() != inPending();
    }
    return false;
}

bool ItemSelectionSource::isEmpty() {
    switch (pendingOp) {
    case SelectOpNone:
        return committed.isEmpty();
    case SelectOpUnion:
        return committed.isEmpty() && pending.isEmpty();
    // Minus leaves nothing exactly when the pending ranges cover every committed one. Both lists
    // are normalised first because the comparison walks them in order.
    case SelectOpMinus:
        if (committed.isEmpty()) return true;
        committed.normalize();
        pending.normalize();
        return coveredBy(committed, pending);
    case SelectOpReplace:
        return pending.isEmpty();
    // Toggling cancels out only when both lists select the same rows. This relies on the
    // normalised form being the same for equal selections: committed 2..5 with pending 2..5 leaves
    // nothing, while 2..5 with 2..4 leaves row 5.
    case SelectOpToggle: {
        committed.normalize();
        pending.normalize();
        if (committed.size() != pending.size()) return false;
        for (size_t i = 0; i < committed.size(); ++i) {
            if (committed[i].parentNode() != pending[i].parentNode() ||
                committed[i].first != pending[i].first || committed[i].last != pending[i].last)
                return false;
        }
        return true;
    }
    }
    return true;
}

// `out` must be neither the committed nor the pending list, since it is cleared or overwritten
// while those two are still being read.
void ItemSelectionSource::collectSelection(SelectionRangeList& out) {
    committed.normalize();
    pending.normalize();
    switch (inBatch ? SelectOpNone : pendingOp) {
    case SelectOpNone:
        out = committed;
        break;
    case SelectOpUnion:
        out = committed;
        for (const SelectionRange& r : pending)
            out.add(r);
        break;
    case SelectOpMinus:
        out.clear();
        differenceOf(committed, pending, &out, nullptr);
        break;
    case SelectOpReplace:
        out = pending;
        break;
    case SelectOpToggle:
        out.clear();
        // Both halves of the difference go into one list. Committed 1..4 toggled with pending 3..6
        // gives 1..2 and 5..6.
        differenceOf(committed, pending, &out, &out);
        break;
    }
    // Union and toggle may append out of order (add flags it).
    out.normalize();
}

const SelectionRangeList* ItemSelectionSource::committedRanges() {
    if (pendingOp != SelectOpNone || inBatch) return nullptr;
    committed.normalize();
    return &committed;
}

void ItemSelectionSource::commitPending() {
    // With nothing pending, union, minus and toggle leave the committed ranges as they are, so
    // only Replace needs the extra branch below.
    if (pending.hasRanges()) {
        // The result is built in a local list because collectSelection reads the committed ranges
        // while it writes its output.
        SelectionRangeList effective;
        collectSelection(effective);
        committed = std::move(effective);
        pending.clear();
    } else if (pendingOp == SelectOpReplace) {
        // "Pending only" with nothing pending selects nothing; folding it in must keep it so.
        committed.clear();
    }
    pendingOp = SelectOpNone;
    anchor.release();
}

void ItemSelectionSource::clearAll(bool notify) {
    // Folding first makes the committed list equal to the effective selection, so the ranges
    // reported as removed include those of an unfinished gesture. The current item is left alone;
    // callers that want it gone release it themselves.
    commitPending();
    anchor.release();
    firstSelected.release();
    pendingOp = SelectOpNone;
    if (!committed.hasRanges()) return;
    // The ranges move to a local list before anyone is told, so a viewer that queries from its
    // callback finds the selection already empty.
    SelectionRangeList removed = std::move(committed);
    committed.clear();
    // Shifts recorded at the begin of a batch refer to positions in the list just emptied, so they
    // are dropped together with the batch flag.
    rangeShifts.release();
    inBatch = 0;
    if (notify) tellSelectionChanged(removed, SelectionRangeList(), SelectReasonUnknown);
}

void ItemSelectionSource::collectSelectedItems(std::vector<ItemIndex>& out) {
    SelectionRangeList effective;
    collectSelection(effective);
    forEachItemIn(effective, [&](const ItemIndex& item) { out.push_back(item); });
}

// Selecting.

bool ItemSelectionSource::applySelection(const SelectionRangeList& ranges, SelectOp op, SelectReason reason,
                                         bool extend) {
    // The parents are checked before any state changes, so a refused call leaves the gesture, the
    // anchor and the call count untouched.
    for (const SelectionRange& r : ranges)
        if (isForeign(r.parent.index())) return false;
    ++applyCount;
    if (op == SelectOpNone && (extend || !pending.hasRanges())) return false;
    SelectionRangeList old;
    // This snapshot must be taken before the committed ranges change: it becomes the new base
    // below and is one side of the final difference.
    collectSelection(old);
    // An extending call skips this block, so each step combines its new ranges with the same
    // committed base. With row 5 committed and a union of 3..7, extending to 3..4 deselects 6..7
    // and keeps row 5.
    if (!extend) {
        anchor = current;
        if (op == SelectOpReplace)
            committed.clear();
        else
            committed = old;
        // Ending a gesture changes no row's state, because its effective result has just become
        // the committed list; hence false and no callback.
        if (op == SelectOpNone) {
            pending.clear();
            pendingOp = SelectOpNone;
            return false;
        }
    }
    // commitPending releases the anchor, so an extension that follows a source change starts again
    // from the current item.
    if (!anchor.isValid()) anchor = current;
    pending = ranges;
    pending.normalize();
    pendingOp = op;
    SelectionRangeList now;
    collectSelection(now);
    // Updated before the viewers are told, and also when the selection turns out unchanged.
    firstSelected.assign(now.firstItem());
    SelectionRangeList deselected;
    SelectionRangeList selected;
    differenceOf(old, now, &deselected, &selected);
    if (!deselected.hasRanges() && !selected.hasRanges()) return false;
    tellSelectionChanged(deselected, selected, reason);
    return true;
}

bool ItemSelectionSource::selectItem(const ItemIndex& index, SelectOp op, SelectReason reason, bool extend) {
    if (isForeign(index)) return false;
    SelectionRangeList one;
    // An invalid index leaves the list empty, so with Replace and no extension the call deselects
    // everything.
    if (index.isValid())
        one.add(SelectionRangeList::makeRange(index.source->parent(index), index.row, index.row));
    return applySelection(one, op, reason, extend);
}

bool ItemSelectionSource::setCurrentItem(const ItemIndex& index, SelectOp op, SelectReason reason,
                                         bool extend) {
    if (isForeign(index)) return false;
    // An extension without a usable anchor starts at the new item; otherwise the old anchor stays
    // as the fixed end of the range.
    if (!extend || (index.isValid() && !anchor.isValid())) anchor.assign(index);
    // None together with extend moves the current item and leaves the selection as it is.
    const bool selects = !(op == SelectOpNone && extend);
    if (index == current.index()) return selects && selectItem(index, op, reason, extend);
    const ItemIndex oldIndex = current.index();
    // The current item must move before the selection is applied, because applySelection copies it
    // into the anchor. Viewers therefore hear of the selection first and of the current item
    // afterwards.
    current.assign(index);
    const ItemIndex newIndex = current.index(); // a copy: a viewer may move the current item again
    const bool changed = selects && selectItem(newIndex, op, reason, extend);
    tellCurrentItemChanged(oldIndex, newIndex, reason);
    return changed;
}

// Following the source.

void ItemSelectionSource::onSourceDestroyed() {
    destroying = 1;
    clearAll(false);
    current.release();
    setSource(nullptr, nullptr);
    // Cleared before the viewers are told, so whatever they do to this selection in response is
    // reported normally again.
    destroying = 0;
    tellSourceChanged();
}

void ItemSelectionSource::onSourceChanging(ItemSource*, ItemWidgetDelegate*) {
    if (destroying) return;
    // The ranges and the current item refer to the old source's items, so they go before the
    // switch. Nobody hears of the deselection from here.
    clearAll(false);
    current.release();
}

void ItemSelectionSource::onResetBegin() {
    clearAll(false);
    current.release();
}

// Cuts the committed ranges at the insertion points and notes how far each piece will move; the
// rows change only in onInsertEnd. With 2..6 selected and three rows inserted at 4, the pieces
// 2..3 and 4..6 end as 2..3 and 7..9, so the new rows stay unselected.
void ItemSelectionSource::onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    commitPending();
    if (!committed.hasRanges()) return;
    // The single pass below needs the ranges of a parent in row order, because `next` and `sum`
    // never go back.
    committed.normalize();
    rangeShifts.clear();
    ScratchVector<SelectionRange> pieces(jx::Arena::current());
    ScratchVector<int32_t> pieceShifts(jx::Arena::current());
    size_t next = 0;
    int32_t sum = 0; // counts of the pairs passed, carried from range to range of the parent
    for (size_t position = 0; position < committed.ranges.size(); ++position) {
        SelectionRange& r = committed.ranges[position];
        // Rows are counted within their own parent, so ranges under other parents need no shift;
        // their parent references follow the insertion through the registry.
        if (!(r.parent.index() == parent)) continue;
        while (next < ranges.size() && r.last >= ranges[next].first) {
            if (r.first < ranges[next].first) {
                pieces.push_back(rangeOf(r, r.first, ranges[next].first - 1));
                pieceShifts.push_back(sum);
                r.first = ranges[next].first;
            }
            sum += ranges[next].second;
            ++next;
        }
        // The sum carries over to later ranges. Inserting two rows at 1 and one at 5 moves a
        // selected 3..3 by 2 and 7..8 by 3.
        if (sum != 0) rangeShifts.push_back({int32_t(position), sum});
    }
    // Cut-off pieces are appended only after the loop. Adding them inside it could reallocate the
    // list under `r` and would make the loop visit them.
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (pieceShifts[k] != 0) rangeShifts.push_back({int32_t(committed.ranges.size()), pieceShifts[k]});
        committed.ranges.push_back(std::move(pieces[k]));
    }
    committed.unsorted = 1;
    // The batch flag is set only when some range has to move; otherwise the committed rows already
    // hold after the insertion.
    inBatch = !rangeShifts.empty();
    tellSelectionChanged(SelectionRangeList(), SelectionRangeList(), SelectReasonItemsInserted);
}

void ItemSelectionSource::applyShifts() {
    for (const RangeShift& s : rangeShifts) {
        // A viewer may have replaced the committed ranges inside the batch; positions past them are stale.
        if (size_t(s.position) >= committed.ranges.size()) continue;
        SelectionRange& r = committed.ranges[size_t(s.position)];
        r.first += s.shift;
        r.last += s.shift;
    }
    committed.unsorted = 1;
    committed.normalize();
}

void ItemSelectionSource::onInsertEnd(const ItemIndex&, const IndexRangeSet&) {
    inBatch = 0;
    // firstSelected needs no update here: it is a counted reference that follows its item, and
    // inserted rows are never selected by the insertion.
    if (committed.hasRanges()) applyShifts();
    rangeShifts.release();
}

void ItemSelectionSource::moveCurrentForRemoval(const ItemIndex& parent, const IndexRangeSet& ranges) {
    const ItemIndex now = current.index();
    // If the current item is the parent itself it stays, since only rows beneath it are going.
    if (!now.isValid() || now == parent || !getSource()) return;
    // A referenced item has nodes for all its ancestors, so a parent without a node cannot have
    // the current item below it.
    if (!getSource()->getReferenceRegistry().find(parent)) return;
    const ItemIndex under = ItemSource::ancestorUnder(now, parent);
    if (!under.isValid()) return;
    for (const IndexRange& removal : ranges) {
        if (under.row < removal.first || under.row > removal.second) continue;
        ItemIndex next;
        // The row before the removed block is preferred, then the one after it. Removing 3..5
        // picks row 2, removing 0..2 of ten rows picks row 3, and removing all ten leaves no
        // current item. The lookups use the old rows, so this has to run before the removal takes
        // place.
        if (removal.first > 0)
            next = parent.source->child(removal.first - 1, parent);
        else if (removal.second < parent.source->childCount(parent) - 1)
            next = parent.source->child(removal.second + 1, parent);
        current.assign(next);
        tellCurrentItemChanged(now, next, SelectReasonUnknown);
        return;
    }
}

void ItemSelectionSource::onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    // This comes before the early returns because the current item has to move even when nothing
    // is selected.
    moveCurrentForRemoval(parent, ranges);
    commitPending();
    if (!committed.hasRanges() || !getSource()) return;
    const ItemReferenceNode* parentNode = getSource()->getReferenceRegistry().find(parent);
    if (!parentNode) return;
    rangeShifts.clear();
    SelectionRangeList kept;
    SelectionRangeList dropped;
    for (const SelectionRange& r : committed) {
        if (r.parentNode() != parentNode) {
            // For a range under another parent, this is the row through which it hangs below the
            // removed rows' parent, or -1 when it lies elsewhere. If that row goes, the whole
            // range goes with it.
            const int32_t row = ItemReferenceRegistry::rowUnder(parentNode, r.parentNode());
            if (row >= 0 && ranges.contains(row))
                dropped.ranges.push_back(r);
            else
                kept.ranges.push_back(r);
            continue;
        }
        // Rows of the parent itself: cut against the removed ranges.
        int32_t start = r.first;
        // Counts the removed rows that precede `start`. With 2..9 selected and rows 0 and 4..5
        // removed, 2..3 is kept with shift -1 and 6..9 with shift -3, which ends as 1..2 and 3..6.
        int32_t removedBefore = 0;
        auto keep = [&](int32_t first, int32_t last) {
            // The shift is noted before the push, so the list's current size is the position the
            // piece is about to take.
            if (removedBefore != 0) rangeShifts.push_back({int32_t(kept.ranges.size()), -removedBefore});
            kept.ranges.push_back(rangeOf(r, first, last));
        };
        for (const IndexRange& removal : ranges) {
            if (start > r.last) break;
            if (removal.second < start) {
                removedBefore += removal.second - removal.first + 1;
                continue;
            }
            if (removal.first > r.last) break;
            if (removal.first > start) keep(start, removal.first - 1);
            dropped.ranges.push_back(
                rangeOf(r, std::max(removal.first, start), std::min(removal.second, r.last)));
            // The whole removal counts, including rows outside this range. Removing 1..4 from a
            // selected 3..6 drops 3..4 and moves 5..6 by -4, to 1..2.
            removedBefore += removal.second - removal.first + 1;
            start = removal.second + 1;
        }
        if (start <= r.last) keep(start, r.last);
    }
    if (!dropped.hasRanges() && rangeShifts.empty()) return;
    // The surviving ranges are in place before the viewers are told, while the dropped ranges they
    // receive still use the rows before the removal.
    committed = std::move(kept);
    committed.unsorted = 1;
    inBatch = !rangeShifts.empty();
    dropped.unsorted = 1;
    tellSelectionChanged(dropped, SelectionRangeList(), SelectReasonItemsRemoved);
}

void ItemSelectionSource::onRemoveEnd(const ItemIndex&, const IndexRangeSet&) {
    inBatch = 0;
    if (committed.hasRanges()) {
        applyShifts();
        // Unlike an insertion, a removal may have taken the first selected item, so it is looked
        // up again.
        firstSelected.assign(committed.firstItem());
    }
    rangeShifts.release();
}

// A permutation cannot be expressed as shifts of ranges, so the selection is held as one counted
// reference per selected item, and onReorderEnd rebuilds the ranges from the items' new rows.
void ItemSelectionSource::onReorderBegin(ItemReferenceSpan) {
    commitPending();
    committed.normalize();
    releaseItemReferences(reorderItems);
    forEachItemIn(committed,
                  [&](const ItemIndex& item) { reorderItems.push_back(ItemReference::fromIndex(item)); });
}

void ItemSelectionSource::onReorderEnd(ItemReferenceSpan) {
    struct Placed {
        ItemIndex item;
        const void* parentItem;
    };
    ScratchVector<Placed> placed(jx::Arena::current());
    placed.reserve(reorderItems.size());
    for (const ItemReference& ref : reorderItems) {
        const ItemIndex item = ref.index();
        // An item that vanished during the reorder answers the invalid index and drops out of the
        // selection.
        if (item.isValid()) placed.push_back({item, item.source->parent(item).item});
    }
    // Sorting brings siblings together in row order before the ranges are rebuilt. std::less is
    // used because a plain comparison of unrelated pointers has no guaranteed order.
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.parentItem != b.parentItem) return std::less<const void*>()(a.parentItem, b.parentItem);
        return a.item.row < b.item.row;
    });
    ScratchVector<ItemIndex> indexes(jx::Arena::current());
    indexes.reserve(placed.size());
    for (const Placed& p : placed)
        indexes.push_back(p.item);
    committed.fromIndexes(indexes);
    committed.normalize();
    releaseItemReferences(reorderItems);
    firstSelected.assign(committed.firstItem());
    // Both lists are empty because the same items stay selected and only their rows have changed.
    tellSelectionChanged(SelectionRangeList(), SelectionRangeList(), SelectReasonItemsSorted);
}

} // namespace qz
