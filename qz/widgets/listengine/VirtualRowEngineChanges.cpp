// The virtual list's change handling: a recorded batch of removals, insertions and content changes applied
// to the existing rows in one go, keeping the top edge, the bottom edge or the rows above the first change
// where they were.
#include "qz/models/ItemChangeRecord.h"
#include "qz/models/ItemSource.h"
#include "qz/widgets/listengine/VirtualRowEngine.h"

#include <algorithm>

namespace qz {

// The order is removals, insertions, renumbering, content updates, layout: removed ranges count in
// the old numbering, insertion positions in the one left by the removals, and changed ranges in
// the final one. The mode is read once up front, so removals and insertions keep the same edge.
void VirtualRowEngine::applyPendingChanges(ItemChangeRecord& changes) {
    const StickMode mode = stickMode();
    if (changes.reset || !source) {
        // A reset or reorder rebuilds the rows at the same scroll position, from the same average; only a
        // list without a source loses its extent.
        recycleAllRows();
        changes.clear();
        firstRow = lastRow = -1;
        if (!source) {
            scroll = {};
            contentExtent = 0;
            averagePitch = 0.0;
        }
        // This path ends without a layout; the rows stay empty until the next layoutRows.
        remeasure = 1;
        return;
    }
    // With no rows there is nothing to adjust, so the record is dropped and the layout reads the
    // source as it stands now.
    if (rows.empty()) {
        changes.clear();
        ItemIndex r = rootIndex();
        if (r.isValid() && source->hasChildren(r)) {
            // The first fill; a list that sticks to the bottom starts at its end.
            remeasure = 1;
            layoutRows();
            // scroll.maximum is known only after the first layout has updated the extent, so
            // starting at the end takes a second pass.
            if (mode == StickMode::Bottom && scroll.maximum > 0) {
                scroll.position = scroll.maximum;
                remeasure = 1;
                layoutRows();
            }
        }
        remeasure = 1;
        host.invalidateRows();
        return;
    }
    if (changes.isEmpty()) return;
    // Every recorded change asks for a re-measure, as the notifications invalidate the rows' layout.
    remeasure = 1;
    if (!changes.removed.empty()) {
        applyRemovals(changes.removed, mode, changes.inserted.empty());
        // No row survived, so the recorded insertions and updates have nothing to act on; the
        // layout builds fresh rows from the source, which already contains them.
        if (rows.empty()) {
            changes.clear();
            remeasure = 1;
            layoutRows();
            host.invalidateRows();
            return;
        }
    }
    if (!changes.inserted.empty()) {
        host.syncFontAndScale();
        if (mode == StickMode::Top)
            applyInsertionsAtTop(changes.inserted);
        else if (mode == StickMode::Bottom)
            applyInsertionsAtBottom(changes.inserted);
        else
            applyInsertionsInPlace(changes.inserted);
    }
    // Every row now shows the child at its number (rows the steps above left unrenumbered are re-bound).
    if (!rows.empty()) rebindFrom(0, rows.size(), source->child(firstRow, rootIndex()));
    if (!changes.changed.empty()) {
        changes.changed.normalize();
        applyUpdates(changes.changed);
    }
    updateRowRange();
    layoutRows();
    host.invalidateRows();
    changes.clear();
}

// Ranges are inclusive, ascending and in the numbering before the batch. Subtracting removedSoFar
// brings each into the numbering of f and l. Rows 5..12 with {2,3} and {7,8} removed: the first
// only shifts the rows to 3..10, the second becomes 5..6, takes slots 2 and 3 and leaves 3..8.
void VirtualRowEngine::applyRemovals(const IndexRangeSet& ranges, StickMode mode, bool reindexFollowing) {
    if (rows.empty()) return;
    const int32_t firstYBefore = rows.front().y;
    const int32_t lastBottomBefore = rows.back().y + rows.back().height;
    int32_t f = firstRow, l = lastRow;
    int32_t removedSoFar = 0;
    bool haveY0 = false;
    int32_t y0 = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const int32_t a = ranges[i].first - removedSoFar;
        const int32_t b = ranges[i].second - removedSoFar;
        const int32_t length = b - a + 1;
        if (b < f) { // before the rows: only renumbers them
            f -= length;
            l -= length;
            removedSoFar += length;
            continue;
        }
        if (a > l) break;
        if (a <= f && b >= l) {
            recycleAllRows();
            f = l = -1;
            break;
        }
        const int32_t from = std::max(a, f) - f;
        const int32_t to = std::min(b, l) - f;
        if (!haveY0) {
            // Set at the first removed row only; from then on y0 runs through the later ranges, so
            // one pass closes all the gaps.
            haveY0 = true;
            y0 = rows[size_t(from)].y;
        }
        recycleRange(size_t(from), size_t(to) + 1);
        // Rows remain above the removal: f stays, and l either drops by the length or, when the
        // range reaches past the last row, becomes a - 1.
        if (f < a)
            l = l > b ? l - length : a - 1;
        else {
            // The removal took the top rows, so the first survivor gets number a. Rows 5..12
            // without 3..6 become 3..8.
            f = a;
            l = a + (l - b - 1);
        }
        removedSoFar += length;
        if (!reindexFollowing) continue;
        // Close the gap: the rows after the removal, up to the next range, move up to its place.
        const int32_t nextRange = i + 1 < ranges.size() ? ranges[i + 1].first - removedSoFar : l + 1;
        // Slot j shows row f + j. Rows from the next range on are left for that range's own pass,
        // which continues at y0.
        for (size_t j = size_t(from); j < rows.size() && f + int32_t(j) < nextRange; ++j) {
            placeSlot(rows[j], y0);
            y0 += rows[j].height + spacing;
        }
    }
    firstRow = f;
    lastRow = l;
    if (rows.empty()) return;
    // A row appears at rowOrigin + y, so adding the difference holds the first row's top or the
    // last row's end still. If the last end moves from 200 to 160, rowOrigin grows by 40.
    if (mode == StickMode::Top)
        rowOrigin += firstYBefore - rows.front().y;
    else if (mode == StickMode::Bottom)
        rowOrigin += lastBottomBefore - (rows.back().y + rows.back().height);
}

// Each range is a position before any insertion and a count. Rows above the first insertion inside
// the range keep their y, and rowOrigin is untouched.
void VirtualRowEngine::applyInsertionsInPlace(const IndexRangeSet& ranges) {
    if (rows.empty()) return;
    const int64_t C = bandCache();
    const ItemIndex r = rootIndex();
    int32_t f = firstRow, l = lastRow;
    int32_t countsSoFar = 0;
    bool haveY = false;
    int32_t y = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const int32_t p = ranges[i].first + countsSoFar;
        const int32_t count = ranges[i].second;
        countsSoFar += count;
        // An insertion at or above the first row creates no rows here: the slots stay put and only
        // their numbers shift. Their items are stale until applyPendingChanges re-binds them.
        if (p <= f) {
            f += count;
            l += count;
            continue;
        }
        if (p > l) break;
        size_t at = size_t(p - f);
        if (!haveY) {
            haveY = true;
            y = rows[at].y;
        }
        ItemIndex item = source->child(p, r);
        for (int32_t k = 0; k < count && item.isValid(); ++k, ++at) {
            insertSlot(at, makeSlot(item));
            measureAndPlace(rows[at], y);
            y += rows[at].pitch;
            ++l;
            if (int64_t(rowOrigin) + y >= H + C) { // the band is full: this row ends the list
                // Slots must stay contiguous, so everything below the new row goes, and the
                // remaining ranges, which lie further down, are skipped.
                recycleRange(at + 1, rows.size());
                firstRow = f;
                lastRow = f + int32_t(at);
                return;
            }
            item = source->nextSibling(item);
        }
        // The existing rows after the new ones, up to the next range, move down below them.
        const int32_t nextRange = i + 1 < ranges.size() ? ranges[i + 1].first + countsSoFar : l + 1;
        for (; at < rows.size() && f + int32_t(at) < nextRange; ++at) {
            placeSlot(rows[at], y);
            y += rows[at].height + spacing;
        }
    }
    firstRow = f;
    lastRow = l;
}

// Rebuilds the rows from the first child downwards: new items get new slots, and the others reuse
// the existing slots in order, whatever item those showed before.
void VirtualRowEngine::applyInsertionsAtTop(const IndexRangeSet& ranges) {
    if (rows.empty()) return;
    const int32_t firstYBefore = rows.front().y;
    const int64_t limit = int64_t(H) + 2 * int64_t(bandCache());
    size_t rangeIndex = 0;
    int32_t countsSoFar = 0;
    // Keeps its place between calls, so rows must be asked in ascending order. With {0,2} and
    // {3,1}, rows 0, 1 and 5 are new.
    auto insertedAt = [&](int32_t row) {
        while (rangeIndex < ranges.size() &&
               ranges[rangeIndex].first + countsSoFar + ranges[rangeIndex].second <= row) {
            countsSoFar += ranges[rangeIndex].second;
            ++rangeIndex;
        }
        return rangeIndex < ranges.size() && row >= ranges[rangeIndex].first + countsSoFar;
    };
    ItemIndex item = source->firstChild(rootIndex());
    size_t j = 0;
    int64_t y = 0;
    for (; item.isValid() && y < limit; item = source->nextSibling(item), ++j) {
        if (insertedAt(item.row))
            insertSlot(j, makeSlot(item));
        else if (j < rows.size())
            rebindSlot(rows[j], item);
        else
            break;
        measureAndPlace(rows[j], int32_t(y));
        y += rows[j].pitch;
    }
    // Slots the walk did not reach lie beyond the limit or the end of the list.
    recycleRange(std::min(j, rows.size()), rows.size());
    if (rows.empty()) {
        rowOrigin = 0;
        firstRow = lastRow = -1;
        return;
    }
    firstRow = rows.front().item.row;
    lastRow = rows.back().item.row;
    rowOrigin += firstYBefore - rows.front().y;
}

// The mirror of applyInsertionsAtTop: walks from the last child upwards, reusing existing slots
// from the end.
void VirtualRowEngine::applyInsertionsAtBottom(const IndexRangeSet& ranges) {
    if (rows.empty()) return;
    const int32_t lastBottomBefore = rows.back().y + rows.back().height;
    const int64_t limit = int64_t(H) + 2 * int64_t(bandCache());
    // The new rows' current positions, last range first.
    llvm::SmallVector<IndexRange, 4> inserted;
    int32_t countsSoFar = 0;
    for (const IndexRange& range : ranges) {
        inserted.push_back({range.first + countsSoFar, range.second});
        countsSoFar += range.second;
    }
    size_t rangeIndex = inserted.size();
    // Here rows must be asked in descending order; asking the same row twice, as the newFirst test
    // and the loop do, is harmless.
    auto insertedAt = [&](int32_t row) {
        while (rangeIndex > 0 && inserted[rangeIndex - 1].first > row)
            --rangeIndex;
        return rangeIndex > 0 && row < inserted[rangeIndex - 1].first + inserted[rangeIndex - 1].second;
    };
    ItemIndex item = source->lastChild(rootIndex());
    size_t existing = rows.size(); // the existing row to compare is existing - 1
    const bool newFirst = insertedAt(item.row);
    // nextTop is where the row below would start, spacing included. With the last end at 200,
    // spacing 2 and height 20, 202 - 22 puts the row at 180, ending at 200 again. A new last row
    // starts from limit instead, and the final rowOrigin shift makes up the difference.
    int64_t nextTop = newFirst ? limit : int64_t(lastBottomBefore) + spacing;
    int64_t length = 0;
    for (; item.isValid() && length < limit; item = source->previousSibling(item)) {
        size_t at;
        if (insertedAt(item.row)) {
            at = existing;
            insertSlot(at, makeSlot(item));
        } else if (existing > 0) {
            at = existing - 1;
            rebindSlot(rows[at], item);
        } else {
            break;
        }
        // Placed at 0 first because the real y depends on the pitch that measuring yields.
        measureAndPlace(rows[at], 0);
        nextTop -= rows[at].pitch;
        length += rows[at].pitch;
        placeSlot(rows[at], int32_t(nextTop));
        // Slots below index existing are still unused. An insertion goes in right after them and
        // leaves the count as it was; a reuse lowers it by one.
        existing = at;
    }
    recycleRange(0, existing);
    if (rows.empty()) {
        rowOrigin = 0;
        firstRow = lastRow = -1;
        return;
    }
    firstRow = rows.front().item.row;
    lastRow = rows.back().item.row;
    rowOrigin += lastBottomBefore - (rows.back().y + rows.back().height);
}

void VirtualRowEngine::applyUpdates(const IndexRangeSet& ranges) {
    for (const IndexRange& range : ranges) {
        if (range.first > lastRow || range.second < firstRow) continue;
        for (int32_t row = std::max(range.first, firstRow); row <= std::min(range.second, lastRow); ++row) {
            VirtualRowSlot& s = rows[size_t(row - firstRow)];
            if (host.updateRow(s.widget, s.item)) {
                // A hidden item keeps its slot with no extent, so that row - firstRow still finds
                // the right slot for the rows after it.
                s.height = 0;
                s.pitch = 0;
                placeSlot(s, s.y);
            }
        }
    }
}

} // namespace qz
