// While animations run the tree shows a different number of rows than its model: opening and closing subtrees
// hide some of theirs, growing insertions have not shown all of theirs, and ghosts show rows the model no
// longer has. The scroll estimate counts rows as shown, through intervals of flat rows rebuilt whenever an
// animation starts, steps or ends.
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/TreeRowEngine.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Keeps the intervals sorted by position, merging one that starts inside the one before it.
void insertExpandInterval(TreeRowEngine::ExpandInterval* list, uint8_t& count, double at, double hidden) {
    if (!(hidden > 0.0) || count >= TreeRowEngine::kMaxExpandIntervals) return;
    uint8_t i = count;
    while (i > 0 && list[i - 1].at > at) {
        list[i] = list[i - 1];
        --i;
    }
    list[i] = {at, hidden};
    ++count;
    uint8_t out = 0;
    for (uint8_t k = 1; k < count; ++k) {
        TreeRowEngine::ExpandInterval& last = list[out];
        if (list[k].at < last.at + last.hidden) {
            last.hidden = std::max(last.hidden, list[k].at + list[k].hidden - last.at);
            continue;
        }
        list[++out] = list[k];
    }
    count = uint8_t(out + 1);
}

} // namespace

void TreeRowEngine::collectAnimationIntervals() const {
    if (!animationIntervalsStale) return;
    animationIntervalsStale = 0;
    expandIntervalCount = removalIntervalCount = 0;
    if (view.expandAnims.empty() && view.rowAnims.empty()) return;
    const double h = view.estimatedRowHeight;
    const double unit = std::round(h);
    for (const TreeExpandAnim* a : view.expandAnims) {
        if (!a->item.isValid() || !a->row.get() || !a->row.get()->childContainer) continue;
        const TreeExpandState s = view.expandAnimationState(a->row.get()->childContainer);
        if (!s.valid) continue;
        double r = std::clamp(s.revealed, 0.0, s.total);
        if (unit > 0.0) r = std::round(unit * r) / unit; // whole pixels, as the clip shows them
        const double p = double(flatRowOf(a->item.index())) + 1.0;
        // Drawer: the rows still hidden are the subtree's first ones; top-first: its last ones.
        insertExpandInterval(expandIntervals, expandIntervalCount, s.fromEnd ? p : p + r, s.total - r);
    }
    for (const TreeRowAnim* a : view.rowAnims) {
        if (a->ghost || !a->firstItem.isValid() || a->revealed >= a->rowCount) continue;
        const double first = double(flatRowOf(a->firstItem.index()));
        insertExpandInterval(expandIntervals, expandIntervalCount, first + a->revealed,
                             a->rowCount - a->revealed);
    }
    for (const TreeRowAnim* a : view.rowAnims) {
        if (!a->ghost || !(a->revealed > 0.0) || !a->firstItem.isValid() ||
            removalIntervalCount >= kMaxRemovalIntervals)
            continue;
        const double anchor = double(flatRowOf(a->firstItem.index()));
        // Ghosts below the anchor's line come before the rows after it; ghosts above it before the anchor.
        RemovalInterval entry{anchor, a->revealed, a->afterAnchor ? anchor : anchor - 1.0};
        uint8_t i = removalIntervalCount++;
        while (i > 0 && removalIntervals[i - 1].at > entry.at) {
            removalIntervals[i] = removalIntervals[i - 1];
            --i;
        }
        removalIntervals[i] = entry;
    }
}

double TreeRowEngine::animatedFlatRow(double flat) const {
    collectAnimationIntervals();
    double shown = flat;
    for (uint8_t i = 0; i < expandIntervalCount; ++i)
        if (expandIntervals[i].at < flat)
            shown -= std::min(flat - expandIntervals[i].at, expandIntervals[i].hidden);
    for (uint8_t i = 0; i < removalIntervalCount; ++i)
        if (removalIntervals[i].countFrom < flat) shown += removalIntervals[i].ghosts;
    return shown;
}

double TreeRowEngine::animatedRowsBetween(int32_t first, int32_t last) const {
    return animatedFlatRow(double(last) + 1.0) - animatedFlatRow(double(first));
}

double TreeRowEngine::animatedTotalRows() const {
    collectAnimationIntervals();
    double total = double(view.visibleRowCount());
    for (uint8_t i = 0; i < expandIntervalCount; ++i)
        total -= expandIntervals[i].hidden;
    for (uint8_t i = 0; i < removalIntervalCount; ++i)
        total += removalIntervals[i].ghosts;
    return std::max(total, 0.0);
}

double TreeRowEngine::modelFlatRow(double shown, int32_t total) const {
    collectAnimationIntervals();
    if (total <= 0) return 0.0;
    if (expandIntervalCount == 0 && removalIntervalCount == 0)
        return std::clamp(shown, 0.0, double(total - 1));
    // Shown positions grow with model rows: the last model row shown at or before `shown`, and how far into
    // its shown span `shown` lies.
    int32_t lo = 0, hi = total - 1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo + 1) / 2;
        if (animatedFlatRow(double(mid)) <= shown)
            lo = mid;
        else
            hi = mid - 1;
    }
    const double from = animatedFlatRow(double(lo));
    const double span = animatedFlatRow(double(lo) + 1.0) - from;
    const double into = span > 0.0 ? std::clamp((shown - from) / span, 0.0, 0.999999) : 0.0;
    return double(lo) + into;
}

} // namespace qz
