// Source changes under a running insertion: rows inserted inside it join it (those inside the shown part stay
// shown), rows removed from it leave it (the reveal goes on from what is still shown), and an animation
// re-reads its items and count once the rows have moved.
#include "qz/widgets/listviews/TreeRowAnim.h"

#include "qz/widgets/listviews/QZTreeView.h"

#include <algorithm>

namespace qz {

// The outputs f and l are written only when the answer is true. The parent is read from the first
// item alone.
bool insertionUnder(const TreeRowAnim* a, const ItemIndex& parent, int32_t& f, int32_t& l) {
    if (a->ghost || !a->firstItem.isValid() || !a->lastItem.isValid()) return false;
    const ItemIndex& first = a->firstItem.index();
    if (first.source->parent(first) != parent) return false;
    f = first.row;
    l = a->lastItem.index().row;
    return true;
}

namespace {

// [first, last] ranges in any order: whether one holds `row`, and how many rows they hold below it.
bool removedRow(const IndexRangeSet& ranges, int32_t row) {
    for (const IndexRange& r : ranges)
        if (r.first <= row && row <= r.second) return true;
    return false;
}

// Each range is clipped to the rows before `row`: with [2, 4] and [8, 9], row 9 gives 3 + 1 = 4.
int32_t removedBefore(const IndexRangeSet& ranges, int32_t row) {
    int32_t n = 0;
    for (const IndexRange& r : ranges)
        if (r.first < row) n += std::min(r.second, row - 1) - r.first + 1;
    return n;
}

// The reveal goes on from the given value at the progress already reached, so it does not jump.
// Zeroing the counter drops the stamp that refreshInsertAnimation sets along with firstRow.
void restartFrom(TreeRowAnim* a, double revealed) {
    a->revealed = revealed;
    a->restartRevealed = revealed;
    a->restartProgress = std::clamp(a->lastProgress, 0.0, 1.0);
    a->firstRowCounter = 0;
}

} // namespace

void QZTreeView::shiftRowAnimationsForInsert(const ItemIndex& parent, const IndexRangeSet& ranges) {
    for (TreeRowAnim* a : rowAnims) {
        int32_t f = 0, l = 0;
        if (!insertionUnder(a, parent, f, l)) continue;
        double inside = 0.0, shown = 0.0;
        for (const IndexRange& r : ranges) {
            // For insertions `second` is a number of rows, not the last row as in the removal
            // ranges.
            const int32_t at = r.first, count = std::max(r.second, 0);
            // With rows 10 to 14 animating, insertions at 11 to 14 join; one at 10 goes before
            // them and one at 15 after.
            if (at <= f || at > l) continue;
            inside += count;
            // With f = 10 and 3 rows revealed, rows inserted at 12 count as shown (3 > 2), those
            // at 13 do not.
            if (a->revealed > double(at - f)) shown += count;
        }
        if (inside <= 0.0) continue;
        a->rowCount += inside;
        restartFrom(a, a->revealed + shown);
    }
}

void QZTreeView::shiftRowAnimationsForRemove(const ItemIndex& parent, const IndexRangeSet& ranges) {
    for (TreeRowAnim* a : rowAnims) {
        int32_t f = 0, l = 0;
        if (!insertionUnder(a, parent, f, l)) continue;
        int32_t kept = 0, firstKept = -1, lastKept = -1;
        double shown = 0.0;
        for (int32_t i = f; i <= l; ++i) {
            if (removedRow(ranges, i)) continue;
            if (firstKept < 0) firstKept = i;
            lastKept = i;
            ++kept;
            // The offset stays in the old numbering, which a->revealed still refers to here.
            shown += insertedRowShare(a->revealed, i - f);
        }
        if (kept == l - f + 1) continue;
        // No pending rows are set, so rereadPendingRows passes this animation by.
        if (kept == 0) {
            a->rowCount = a->revealed = 0.0;
            continue;
        }
        // Rows 10 to 14 with [8, 10] removed keep 11 to 14, which become 8 to 11.
        a->pendingFirstRow = firstKept - removedBefore(ranges, firstKept);
        a->pendingLastRow = lastKept - removedBefore(ranges, lastKept);
        a->rowCount = kept;
        // A cap of zero, or one not below the kept count, does not limit the reveal.
        const double limit = a->capRows > 0.0 && a->capRows < double(kept) ? a->capRows : double(kept);
        restartFrom(a, std::min(limit, shown));
    }
}

// Pending rows carry no parent, so this must get the parent whose removal set them, before another
// parent's removal is shifted.
void QZTreeView::rereadPendingRows(const ItemIndex& parent) {
    if (!parent.isValid()) return;
    for (TreeRowAnim* a : rowAnims) {
        if (a->ghost || a->pendingFirstRow < 0) continue;
        a->firstItem.assign(parent.source->child(a->pendingFirstRow, parent));
        a->lastItem.assign(parent.source->child(a->pendingLastRow, parent));
        a->pendingFirstRow = a->pendingLastRow = -1;
    }
}

bool QZTreeView::refreshInsertAnimation(TreeRowAnim* anim) {
    anim->counterSnapshot = changeCounter;
    if (anim->ghost) return anim->firstItem.isValid();
    if (!anim->firstItem.isValid() || !anim->lastItem.isValid()) return false;
    const ItemIndex& first = anim->firstItem.index();
    const ItemIndex& last = anim->lastItem.index();
    const int32_t count = last.row - first.row + 1;
    if (count <= 0 || first.source->parent(first) != last.source->parent(last)) return false;
    const int32_t firstFlat = tree ? nodeStates.rowOfItem(first) : first.row;
    const int32_t lastFlat = tree ? nodeStates.rowOfItem(last) : last.row;
    // Both ends must be as far apart in flat rows as among their siblings; other rows shown
    // between them make this fail.
    if (lastFlat - firstFlat != count - 1) return false;
    anim->rowCount = count;
    anim->revealed = insertRevealAt(anim, anim->lastProgress);
    anim->firstRow = firstFlat;
    anim->firstRowCounter = changeCounter;
    return true;
}

} // namespace qz
