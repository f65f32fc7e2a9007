// The translation of the input's change batches into the proxy's own: item changes re-filter and move
// rows, insertions merge by binary search, removals leave at the input's remove begin, reorders rebuild
// the nodes inside one reorder batch. Ranges that break the input's own protocol are clamped, and a
// child count that disagrees with the batch rebuilds the proxy inside one reset batch.
#include "qz/models/ProxySourceFilterSortDetail.h"

#include "qz/base/Logger.h"

#include <algorithm>

namespace qz {

namespace {

// Keeps the proxy's per-parent tables in step with a changing input and passes the result on to
// the views. Insertions, removals and reorders come as a begin and an end call that share state
// through members, so the two must arrive in pairs. Insert ranges hold a first row in the old
// numbering and a count, while removal ranges hold a first and a last row. Insertions and removals
// also use the item change path when an ancestor has to be tested again. If the child count after
// an insertion or removal does not fit the tables, the nodes are thrown away and rebuilt.
void warnBadInput(const char* what) {
    currentLogger()->logFormat(LogLevel::Warning, LogPosition{}, "ProxySourceFilterSort: %s", what);
}

} // namespace

void ProxySourceFilterSort::recoverWithReset(const char* what) {
    warnBadInput(what);
    // The old nodes are freed and the new ones built between the begin and the end of the reset,
    // so the tables are complete again when the batch closes.
    beginReset();
    freeAllNodes();
    if (getInput()) resetNodes();
    endReset();
}

// Items changed.

void ProxySourceFilterSort::onInputItemsChanged(const ItemIndex& inputParent, int32_t first, int32_t last) {
    ItemSource* input = getInput();
    if (!input || !nodes) return;
    // One scope spans the whole work list, so the tests of the item and of its ancestors can share
    // cached matches.
    PassScope pass(*this);
    struct Triple {
        ItemIndex parent;
        int32_t first, last;
    };
    ScratchVector<Triple> work(jx::Arena::current());
    work.push_back({inputParent, first, last});
    // With the ancestor option a changed item can decide whether its ancestors are shown, so each
    // ancestor's row is tested too. For a change in row 4 of a parent that is row 2 of a top-level
    // item in row 0, the list holds row 4, then row 2, then row 0, each with its own parent.
    if (keepAncestorsOfMatches)
        for (ItemIndex at = inputParent; at.isValid() && !isRootIndex(at);) {
            const ItemIndex up = at.source->parent(at);
            if (!up.isValid()) break;
            work.push_back({up, at.row, at.row});
            at = up;
        }
    bool warned = false;
    for (const Triple& triple : work) {
        ParentNode* node = nodeOf(triple.parent);
        // A node made during this call was built from the values as they are now, so its rows need
        // no second test and are only reported as changed.
        const bool madeNow = !node;
        if (!node) node = createNodeIfShown(triple.parent);
        if (!node) continue;
        const int32_t size = int32_t(node->inputToRow.size());
        const int32_t from = std::max(triple.first, 0);
        const int32_t to = std::min(triple.last, size - 1);
        if ((triple.first < 0 || triple.last >= size) && !warned) {
            warnBadInput("changed range beyond the child count");
            warned = true;
        }
        // Also covers a node without children, where the upper end is clamped to -1.
        if (from > to) continue;
        RowList changed(jx::Arena::current());
        RowList departures(jx::Arena::current());
        RowList candidates(jx::Arena::current());
        RowList arrivals(jx::Arena::current());
        // Without live update, rows keep their place and visibility whatever their new values are;
        // only the shown ones are reported.
        if (madeNow || !liveUpdate) {
            for (int32_t r = from; r <= to; ++r)
                if (node->inputToRow[size_t(r)] != -1) changed.push_back(r);
        } else {
            for (int32_t r = from; r <= to; ++r) {
                const ItemIndex index = inputIndexOf(*node, r);
                const bool passes = passesFilter(index);
                const bool shown = node->inputToRow[size_t(r)] >= 0;
                if (!shown && passes) {
                    // An item that the input is removing (itself or an ancestor) is leaving anyway.
                    const bool leaving = pendingRemovals > 0 && pendingRemovalRanges.containsItemOrAncestor(
                                                                    pendingRemovalParent, index);
                    if (!leaving) arrivals.push_back(r);
                } else if (shown && !passes) {
                    // A shown row that still passes can only be out of place when sorting depends
                    // on more than plain input order. In plain order it goes straight to the
                    // changed list, otherwise it becomes a candidate for moving.
                    departures.push_back(r);
                } else if (shown) {
                    (sortColumn < 0 && sortOrder != 2 ? changed : candidates).push_back(r);
                }
            }
        }
        // Departures leave before the order is checked, so the candidates are compared and merged
        // only among rows that stay.
        removeRows(*node, departures, true);
        if (!candidates.empty() && needsResort(*node, candidates)) {
            std::vector<ItemReference> parents;
            parents.push_back(ItemReference::fromIndex(mapFromSource(triple.parent)));
            beginReorder(parents);
            std::vector<ReferenceMapping> mappings;
            // Taken while the old order still stands; once the candidates are out, their old proxy
            // indexes could no longer be translated.
            collectReferenceMappings(mappings);
            // The candidates are taken out and merged back with false, where ordinary departures
            // and arrivals pass true, because the surrounding reorder batch already covers the
            // move.
            removeRows(*node, candidates, false);
            RowList moving(jx::Arena::current());
            // The copy is sorted for the merge, while the candidates themselves stay in ascending
            // input order for the change report below.
            moving.assign(candidates.begin(), candidates.end());
            sortRows(*node, moving);
            insertRows(*node, moving, false);
            remapReferences(mappings);
            endReorder();
        }
        changed.insert(changed.end(), candidates.begin(), candidates.end());
        // The ranges are proxy positions, so they are computed after the move and reported before
        // the arrivals go in. A changed row at position 3 would otherwise sit at 4 after an
        // arrival in front of it.
        const IndexRangeSet ranges = rowRanges(*node, changed);
        if (!ranges.empty()) notifyItemsChanged(mapFromSource(triple.parent), ranges);
        if (!arrivals.empty()) {
            if (sortsByValueOrReverse()) sortRows(*node, arrivals);
            insertRows(*node, arrivals, true);
        }
        // The changed items' own match decides whether their descendants pass through them: re-filter the
        // levels below the ones that stay (only the first triple holds items whose values changed). Without
        // live update a change moves no row at any level.
        if (liveUpdate && keepDescendantsOfMatches && !filterIsEmpty && &triple == &work.front())
            for (int32_t r = from; r <= to; ++r)
                if (node->inputToRow[size_t(r)] >= 0) refilter(inputIndexOf(*node, r), kUnrelated);
    }
}

// Insertions.

void ProxySourceFilterSort::onInputInsertBegin(const ItemIndex& inputParent) {
    if (!getInput() || !nodes) return;
    // A node that exists before the insertion holds the old child count, which the end call needs
    // in order to check and merge the new rows.
    if (nodeOf(inputParent)) {
        if (keepAncestorsOfMatches) insertParentReady = true;
        return;
    }
    if (keepAncestorsOfMatches && !isRootIndex(inputParent) && !passesFilter(inputParent)) {
        // Watch the topmost hidden ancestor below the nearest built level: new matches may bring it in.
        ItemIndex watched = inputParent;
        // The climb stops below the root or below a parent that has a node, so the watched item is
        // a row of a level where it can appear.
        for (ItemIndex up = inputParentOf(watched); up.isValid() && !isRootIndex(up) && !nodeOf(up);
             up = inputParentOf(up))
            watched = up;
        insertWatch.assign(watched);
        return;
    }
    // The node is built while the input still has its old children, so the end call can announce
    // the new ones as an insertion.
    if (isInputItemShown(inputParent)) {
        findOrCreateNode(inputParent);
        if (keepAncestorsOfMatches) insertParentReady = true;
    }
}

void ProxySourceFilterSort::onInputInsertEnd(const ItemIndex& inputParent, const IndexRangeSet& ranges) {
    if (!getInput() || !nodes) return;
    // The watch is read before it is released, and both members are reset before any work, so
    // nothing is left over for the next insertion.
    const ItemIndex watched = insertWatch.index();
    const bool parentReady = insertParentReady;
    insertParentReady = false;
    insertWatch.release();
    PassScope pass(*this);
    // Without the ancestor option the merge sorts out by itself whether the parent is shown. With
    // it, a parent that was not ready at the begin can only appear through the watched ancestor.
    if (!keepAncestorsOfMatches || parentReady) {
        mergeInputInsert(inputParent, ranges);
        return;
    }
    const ItemIndex watchedParent = inputParentOf(watched);
    if (!watched.isValid() || !watchedParent.isValid()) return;
    ItemSource* input = getInput();
    int32_t earlier = 0;
    for (const IndexRange& range : ranges) {
        // Range starts use the old numbering, so the counts of earlier ranges are added. For {2,
        // 3} and {4, 1} the second range starts at new row 7.
        ItemIndex at = input->child(range.first + earlier, inputParent);
        for (int32_t k = 0; k < range.second && at.isValid(); ++k, at = input->nextSibling(at)) {
            // One passing item is enough to bring the watched ancestor in, so the first hit
            // re-tests that ancestor and ends the search.
            if (!filterIsEmpty && !passesFilter(at)) continue;
            onInputItemsChanged(watchedParent, watched.row, watched.row);
            return;
        }
        earlier += range.second;
    }
}

void ProxySourceFilterSort::mergeInputInsert(const ItemIndex& inputParent, const IndexRangeSet& ranges) {
    ItemSource* input = getInput();
    ParentNode* node = nodeOf(inputParent);
    // A node first built here already contains the new children, so its rows are announced as one
    // insertion from 0 and not merged.
    if (!node) {
        if (!isInputItemShown(inputParent)) return;
        node = findOrCreateNode(inputParent);
        const ItemIndex proxyParent = node ? mapFromSource(inputParent) : ItemIndex{};
        if (!node || node->rows.empty() || !proxyParent.isValid()) return;
        beginInsertItems(proxyParent, IndexRangeSet{{0, int32_t(node->rows.size())}});
        endInsertItems();
        return;
    }
    const int32_t a = int32_t(node->inputToRow.size());
    const int32_t b = input->childCount(inputParent);
    // Five known children and a range {2, 3} require a child count of exactly 8. Starts must also
    // lie within the old table and ascend, as the block moves below would otherwise run out of
    // bounds.
    bool wellFormed = b == a + ranges.totalCount();
    for (size_t i = 0; i < ranges.size() && wellFormed; ++i)
        wellFormed = ranges[i].first >= 0 && ranges[i].first <= a && ranges[i].second >= 0 &&
                     (i == 0 || ranges[i - 1].first <= ranges[i].first);
    if (!wellFormed) {
        recoverWithReset("the input's child count disagrees with its insertion");
        return;
    }
    node->inputToRow.resize(size_t(b), -1);
    node->inputChildren.resize(b);
    // Open the tables up from the back block by block, filling each range's new entries from the input's
    // siblings (walking back from the entry just above them, already in place).
    int32_t shift = ranges.totalCount();
    int32_t blockEnd = a;
    // For four old rows and the ranges {1, 2} and {3, 1}, old row 3 first moves to 6 and new row 5
    // is filled; then old rows 1 and 2 move to 3 and 4, and new rows 2 and 1 are filled. Old row 0
    // stays. Going from the back keeps a block from overwriting one that has not moved yet.
    for (size_t k = ranges.size(); k-- > 0;) {
        const int32_t at = ranges[k].first;
        std::move_backward(node->inputToRow.begin() + at, node->inputToRow.begin() + blockEnd,
                           node->inputToRow.begin() + blockEnd + shift);
        node->inputChildren.moveBackward(at, blockEnd, blockEnd + shift);
        const int32_t above = at + shift;
        shift -= ranges[k].second;
        // When the range ends the new table there is no entry above it, so the walk starts from
        // the input's last child.
        ItemIndex sibling =
            above == b ? input->lastChild(inputParent) : input->previousSibling(inputIndexOf(*node, above));
        for (int32_t w = above - 1; w >= at + shift; --w) {
            node->inputToRow[size_t(w)] = -1;
            node->inputChildren.set(w, sibling.item, sibling.extra);
            sibling = input->previousSibling(sibling);
        }
        blockEnd = at;
    }
    // Shown entries behind an insertion point moved down by the counts in front of them.
    if (ranges.size() == 1) {
        const int32_t at = ranges.front().first, count = ranges.front().second;
        // Branch-free: which rows lie behind the insertion point is a coin toss for the predictor.
        for (int32_t& row : node->rows)
            row += int32_t(row >= at) * count;
    } else {
        for (int32_t& row : node->rows)
            row += ranges.countInsertedUpTo(row);
    }
    // Child nodes are keyed by input row and have to follow the shift before the filter test and
    // the insertion below look at this level.
    shiftChildNodesForInsert(*node, ranges);
    RowList arrivals(jx::Arena::current());
    int32_t earlier = 0;
    for (const IndexRange& range : ranges) {
        for (int32_t r = range.first + earlier; r < range.first + earlier + range.second; ++r)
            if (filterIsEmpty || passesFilter(inputIndexOf(*node, r))) arrivals.push_back(r);
        earlier += range.second;
    }
    if (arrivals.empty()) return;
    // The arrivals were collected in ascending input order, which already is the right order
    // unless sorting goes by value or in reverse.
    if (sortsByValueOrReverse()) sortRows(*node, arrivals);
    insertRows(*node, arrivals, true);
}

void ProxySourceFilterSort::shiftChildNodesForInsert(ParentNode& node, const IndexRangeSet& ranges) {
    sortChildNodes(node);
    // From the last entry back, so no moved key meets one not yet moved.
    for (size_t i = node.childNodes.size(); i-- > 0;) {
        ParentNode::ChildEntry& entry = node.childNodes[i];
        if (!entry.node) continue;
        // An entry at row 4 with a range {2, 3} in front of it moves to row 7; entries before the
        // first insertion point keep their key.
        const int32_t shift = ranges.countInsertedUpTo(entry.index.row);
        if (shift == 0) continue;
        entry.index.row += shift;
        rekeyNode(entry.node, entry.index.row);
    }
}

// Removals.

void ProxySourceFilterSort::onInputRemoveBegin(const ItemIndex& inputParent, const IndexRangeSet& ranges) {
    // Recorded before the early returns, so the end call finds its begin even when this parent has
    // no node. Until then, item changes use the stored ranges to keep leaving items from being
    // shown again.
    ++pendingRemovals;
    pendingRemovalRanges = ranges;
    pendingRemovalParent = inputParent;
    if (!getInput() || !nodes || ranges.empty()) return;
    ParentNode* node = nodeOf(inputParent);
    if (!node) return;
    const int32_t size = int32_t(node->inputToRow.size());
    RowList leaving(jx::Arena::current());
    for (const IndexRange& range : ranges)
        for (int32_t r = std::max(range.first, 0); r <= std::min(range.second, size - 1); ++r)
            if (node->inputToRow[size_t(r)] >= 0) leaving.push_back(r);
    if (!ranges.empty() && (ranges.front().first < 0 || ranges.back().second >= size))
        warnBadInput("removed range beyond the child count");
    // Overlapping ranges can name a row twice: 1 to 3 and 3 to 4 both contain row 3, which must be
    // removed only once.
    std::sort(leaving.begin(), leaving.end());
    leaving.erase(std::unique(leaving.begin(), leaving.end()), leaving.end());
    // Only the shown rows go now, while the input still has the items. The tables keep their old
    // size until the end call compacts them.
    removeRows(*node, leaving, true);
}

void ProxySourceFilterSort::onInputRemoveEnd(const ItemIndex& inputParent, const IndexRangeSet& ranges) {
    if (pendingRemovals == 0) {
        warnBadInput("removal end without a begin");
        return;
    }
    --pendingRemovals;
    // Cleared before the tests further down, so that items are no longer held back as leaving once
    // the removal is over.
    pendingRemovalRanges.clearAll();
    pendingRemovalParent = ItemIndex{};
    ItemSource* input = getInput();
    if (!input || !nodes) return;
    ParentNode* node = ranges.empty() ? nullptr : nodeOf(inputParent);
    if (node) {
        const int32_t a = int32_t(node->inputToRow.size());
        // Clamp to the table; what lies past it was never seen.
        IndexRangeSet gone;
        for (const IndexRange& range : ranges) {
            // With six known rows, a range from 4 to 9 is cut to 4 to 5, and one that lies wholly
            // outside is dropped.
            const int32_t first = std::max(range.first, 0), last = std::min(range.second, a - 1);
            if (first <= last) gone.addRange(first, last);
        }
        gone.normalize();
        const int32_t b = a - gone.rowCount();
        if (input->childCount(inputParent) != b) {
            recoverWithReset("the input's child count disagrees with its removal");
            return;
        }
        // Closes the gaps in place; write cannot overtake r, so no entry is overwritten before it
        // was read. With six rows and 1 to 2 and 4 to 4 gone, old rows 0, 3 and 5 become 0, 1 and
        // 2.
        int32_t write = 0;
        size_t next = 0;
        for (int32_t r = 0; r < a; ++r) {
            while (next < gone.size() && gone[next].second < r)
                ++next;
            if (next < gone.size() && gone[next].first <= r) continue;
            const int32_t p = node->inputToRow[size_t(r)];
            node->inputToRow[size_t(write)] = p;
            node->inputChildren.copyEntry(write, r);
            // The proxy position stays the same and only the input row behind it is renumbered, so
            // both tables keep pointing at each other.
            if (p >= 0) node->rows[size_t(p)] = write;
            ++write;
        }
        node->inputToRow.resize(size_t(b));
        node->inputChildren.resize(b);
        shiftChildNodesForRemove(*node, gone);
    }
    if (!keepAncestorsOfMatches || filterIsEmpty) return;
    // An ancestor that lost its last matching descendant leaves the proxy.
    PassScope pass(*this);
    ItemIndex lastFailed;
    // Climbs while items fail and stops at the first that passes. Only the topmost failing item is
    // handed on, since those below it hang from it.
    for (ItemIndex at = inputParent; at.isValid() && !isRootIndex(at); at = inputParentOf(at)) {
        if (passesFilter(at)) break;
        lastFailed = at;
    }
    if (lastFailed.isValid()) onInputItemsChanged(inputParentOf(lastFailed), lastFailed.row, lastFailed.row);
}

void ProxySourceFilterSort::shiftChildNodesForRemove(ParentNode& node, const IndexRangeSet& ranges) {
    sortChildNodes(node);
    size_t next = 0, kept = 0;
    int32_t removedBefore = 0;
    auto& list = node.childNodes;
    for (size_t i = 0; i < list.size(); ++i) {
        ParentNode::ChildEntry entry = list[i];
        // Both lists ascend, so a single walk is enough. An entry at row 5 behind the removed rows
        // 1 to 2 has two rows counted in front of it and moves to row 3.
        while (next < ranges.size() && ranges[next].second < entry.index.row) {
            removedBefore += ranges[next].second - ranges[next].first + 1;
            ++next;
        }
        // The pointer is checked against the live nodes first, because the entry may outlast its
        // node.
        if (!entry.node || !liveNodes.count(entry.node)) continue;
        if (next < ranges.size() && ranges[next].first <= entry.index.row) {
            // An entry inside a removed range loses its node here, and its old key is free before
            // later entries move down to it.
            destroyNode(entry.node);
            continue;
        }
        if (removedBefore) {
            entry.index.row -= removedBefore;
            rekeyNode(entry.node, entry.index.row);
        }
        list[kept++] = entry;
    }
    list.resize(kept);
}

// Reorders.

void ProxySourceFilterSort::onInputReorderBegin(ItemReferenceSpan parents) {
    std::vector<ItemReference> proxyParents;
    for (const ItemReference& reference : parents) {
        const ItemIndex index = reference.index();
        // An invalid reference is kept as an empty one and not dropped, so the list does not
        // shrink to nothing and get mistaken for parents the proxy does not show.
        if (!index.isValid()) {
            proxyParents.emplace_back();
            continue;
        }
        const ItemIndex mapped = mapFromSource(index);
        if (mapped.isValid()) proxyParents.push_back(ItemReference::fromIndex(mapped));
    }
    reorderMappings.clear();
    // Named parents that all fail to map leave the proxy's rows unaffected. The flag makes the end
    // call skip as well, as no batch was opened.
    if ((!parents.empty() && proxyParents.empty()) || !nodes) {
        skipInputReorder = true;
        return;
    }
    skipInputReorder = false;
    beginReorder(proxyParents);
    // Pairs each held proxy index with a reference to its input item while the old order is still
    // valid; the pairs wait in a member for the end call.
    collectReferenceMappings(reorderMappings);
}

void ProxySourceFilterSort::onInputReorderEnd(ItemReferenceSpan) {
    if (skipInputReorder) {
        skipInputReorder = false;
        return;
    }
    // The top level is rebuilt now, deeper levels when asked for.
    if (getInput()) resetNodes();
    // Needs the rebuilt nodes, since the new proxy indexes are looked up through them, and has to
    // finish before the batch closes so that held references are right by then.
    remapReferences(reorderMappings);
    reorderMappings.clear();
    endReorder();
}

} // namespace qz
