// The row engine's side of the expand animations: which flat rows an animating subtree leaves to build, the
// display walk that skips the rest, and the clip height and scroll-in offset of an animating container.
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/TreeRowEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qz {

namespace {

// The animation whose subtree holds `item` (strictly below its item) and hides it: how to step past it.
struct HiddenBy {
    const TreeExpandAnim* anim = nullptr;
    int32_t lo = 0;
    int32_t hi = 0;
    bool before = false; // the item lies before the window (else after it)
};

HiddenBy findHider(QZTreeView& view, const ItemIndex& item) {
    HiddenBy out;
    if (view.expandAnims.empty() || !item.isValid()) return out;
    const int32_t f = view.nodeStates.rowOfItem(item);
    for (const TreeExpandAnim* a : view.expandAnims) {
        const ItemIndex& owner = a->item.index();
        if (!owner.isValid() || owner == item || !ItemSource::isSameOrDescendant(item, owner)) continue;
        int32_t c = 0, lo = 0, hi = 0;
        if (!view.revealWindowOf(a, c, lo, hi)) continue;
        if (f < lo || f > hi) {
            out = {a, lo, hi, f < lo};
            return out;
        }
    }
    return out;
}

} // namespace

bool TreeRowEngine::revealedWindow(const ItemIndex& item, int32_t& lowest, int32_t& highest) const {
    lowest = INT32_MIN;
    highest = INT32_MAX;
    bool restricted = false;
    for (const TreeExpandAnim* a : view.expandAnims) {
        const ItemIndex& owner = a->item.index();
        if (!owner.isValid() || owner == item || !ItemSource::isSameOrDescendant(item, owner)) continue;
        int32_t c = 0, lo = 0, hi = 0;
        if (!view.revealWindowOf(a, c, lo, hi)) continue;
        lowest = std::max(lowest, lo);
        highest = std::min(highest, hi);
        restricted = true;
    }
    return restricted;
}

ItemIndex TreeRowEngine::nextItemToBuild(const ItemIndex& item) {
    ItemIndex next = nextDisplayItem(item);
    // Each step leaves one hidden run behind; nested runs take one step each.
    for (size_t guard = 0; guard <= view.expandAnims.size() && next.isValid(); ++guard) {
        const HiddenBy h = findHider(view, next);
        if (!h.anim) return next;
        const ItemIndex owner = h.anim->item.index();
        if (h.before && h.lo <= h.hi) {
            // Down the children that reach the window's first row, to the item on it.
            next = firstChildReaching(owner, h.lo);
            while (next.isValid() && flatRowOf(next) < h.lo)
                next = firstChildReaching(next, h.lo);
            continue;
        }
        const ItemIndex last = view.nodeStates.lastVisibleDescendant(owner);
        next = view.nodeStates.nextVisible(last.isValid() ? last : owner);
    }
    return next;
}

ItemIndex TreeRowEngine::previousItemToBuild(const ItemIndex& item) {
    ItemIndex previous = previousItemToPlace(item);
    for (size_t guard = 0; guard <= view.expandAnims.size() && previous.isValid(); ++guard) {
        const HiddenBy h = findHider(view, previous);
        if (!h.anim) return previous;
        if (!h.before && h.lo <= h.hi) {
            // Down the last children at or before the window's last row, to the item on it.
            previous = lastChildAtOrBefore(h.anim->item.index(), h.hi);
            while (previous.isValid() && flatRowOf(previous) < h.hi) {
                const ItemIndex deeper = lastChildAtOrBefore(previous, h.hi);
                if (!deeper.isValid()) break;
                previous = deeper;
            }
            continue;
        }
        previous = h.anim->item.index();
    }
    return previous;
}

bool TreeRowEngine::insideRunningInsertion(const ItemIndex& parent, int32_t at) const {
    // The running insertion has taken these rows in already (QZTreeView::shiftRowAnimationsForInsert).
    for (const TreeRowAnim* a : view.rowAnims) {
        int32_t first = 0, last = 0;
        if (insertionUnder(a, parent, first, last) && first < at && at <= last) return true;
    }
    return false;
}

void TreeRowEngine::animateInsertions(const ItemIndex& parent, const IndexRangeSet& ranges) {
    if (!view.rowAnimationsEnabled(true) || !parent.isValid()) return;
    const QZTreeViewContainer* c = &view.container;
    if (parent != view.rootItemIndex()) {
        const QZVirtualTreeRow* parentRow = view.rowForItem(parent);
        c = parentRow ? parentRow->childContainer : nullptr;
    }
    if (!c || c->rowCount() == 0 || view.findExpandAnimation(parent)) return;
    const int64_t viewport = view.container.getRect().h;
    // The container's rows still carry the numbers from before the insertion (the pass renumbers them).
    auto overlapsViewport = [&](int32_t oldRow) {
        const QZVirtualTreeRow* row = oldRow >= 0 ? c->rowAt(oldRow) : nullptr;
        if (!row || isHiddenWidget(row) || row->getRect().h <= 0) return false;
        const int64_t top = rowTop(row);
        return top < viewport && top + shownLineHeight(row) > 0;
    };
    ItemSource* source = parent.source;
    int32_t before = 0; // {at, count} pairs count old positions: earlier ranges shift the new rows
    for (const IndexRange& r : ranges) {
        const int32_t at = r.first + before, count = r.second;
        before += std::max(count, 0);
        if (count <= 0) continue;
        const QZVirtualTreeRow* previous = r.first > 0 ? c->rowAt(r.first - 1) : nullptr;
        if (!overlapsViewport(previous ? r.first - 1 : r.first)) continue;
        const ItemIndex first = source->child(at, parent), last = source->child(at + count - 1, parent);
        if (!first.isValid() || !last.isValid() || insideRunningInsertion(parent, at)) continue;
        if (view.getTree() && view.nodeStates.rowOfItem(last) - view.nodeStates.rowOfItem(first) != count - 1)
            continue; // an open item inside the range: not one contiguous run of rows
        view.startInsertAnimation(first, last, count);
    }
}

bool TreeRowEngine::removalsMayAnimate(const QZTreeViewContainer& c) const {
    if (!view.rowAnimationsEnabled(false)) return false;
    for (const QZTreeViewContainer* up = &c; up && !up->isRoot;) {
        if (up->animating) return false;
        const QZVirtualTreeRow* parentRow = typedCast<QZVirtualTreeRow>(up->getParent());
        up = parentRow ? parentRow->parentContainer() : nullptr;
    }
    return true;
}

bool TreeRowEngine::becomesGhost(const QZVirtualTreeRow* row) const {
    if (row->ownLineHidden || row->getVisibility() != 0 || row->getRect().h <= 0) return false;
    return rowTop(row) < int64_t(view.container.getRect().h);
}

TreeRowAnim* TreeRowEngine::startRemoval(QZVirtualTreeRow* before, const std::vector<QZVirtualTreeRow*>& rows,
                                         size_t at, const IndexRange& range) {
    // Below a closed row the ghosts hang from its line; an open row's children would sit between them.
    if (before && !before->expanded && !(before->childContainer && before->childContainer->animating) &&
        !before->ownLineHidden && before->getVisibility() == 0)
        return view.startRemoveAnimation(before, true);
    for (size_t i = at; i < rows.size(); ++i) {
        QZVirtualTreeRow* after = rows[i];
        if (after->index.row <= range.second) continue;
        if (after->index.row != range.second + 1 || after->ownLineHidden || after->getVisibility() != 0)
            return nullptr;
        return view.startRemoveAnimation(after, false);
    }
    return nullptr;
}

int32_t TreeRowEngine::clipAnimatingContainer(QZTreeViewContainer& c, int32_t stacked) {
    const TreeExpandState state = view.expandAnimationState(&c);
    if (!state.valid) {
        c.originY = 0;
        c.animatedHeight = -1;
        return stacked;
    }
    ScratchVector<RevealSegment> segments(jx::Arena::current());
    view.appendContainerSegments(c, segments);
    if (state.fromEnd) std::reverse(segments.begin(), segments.end());
    const int32_t clip =
        revealClipHeight(segments.data(), segments.size(), state.revealed, view.estimatedRowHeight);
    segments.release();
    // Drawer: the rows hang from the bottom of the revealed part, so the hidden top scrolls out above it.
    c.originY = state.fromEnd ? std::min(clip - stacked, 0) : 0;
    c.animatedHeight = state.fromEnd ? std::min(clip, stacked) : clip;
    return c.animatedHeight;
}

} // namespace qz
