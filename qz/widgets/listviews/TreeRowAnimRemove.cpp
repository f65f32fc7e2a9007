// Removed rows shrinking out: the rows of a removed range become ghosts on a neighbouring row (after its line
// when it is a closed row before the range, else before the line of the row after it), shrink from the last
// to the first, and are recycled when the animation ends.
#include "qz/widgets/listviews/TreeRowAnim.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/RowChurnStatistics.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Set when a row becomes a ghost and taken off again in recycleGhost, so a reused row accepts
// input.
constexpr uint32_t kGhostInputFlags = WidgetFlags::IgnoreDirectInput | WidgetFlags::NoChildInput;

} // namespace

// Lists the animation without starting it. The caller then adds rows with addGhostRow and ends
// with beginRemoveAnimation, which either starts it or discards it. Null means no animation was
// made.
TreeRowAnim* QZTreeView::startRemoveAnimation(QZVirtualTreeRow* anchor, bool afterAnchor) {
    if (!anchor || !currentAnimationManagerOrNull() || rowAnims.size() + expandAnims.size() >= kMaxAnimations)
        return nullptr;
    auto* anim = new TreeRowAnim();
    anim->view = this;
    anim->ghost = 1;
    anim->afterAnchor = afterAnchor ? 1 : 0;
    anim->effect = uint8_t(rowAnimEffect);
    anim->counterSnapshot = changeCounter;
    anim->anchorRow.set(anchor);
    anim->firstItem.assign(anchor->index);
    // Room for the full limit at once, so adding ghosts does not reallocate.
    anim->ghosts.reserve(TreeRowAnim::kMaxGhosts);
    rowAnims.push_back(anim);
    anchor->hasGhosts = 1;
    return anim;
}

// Takes over the ghosts a removed row carries, on one side of its line, each with the part still shown.
void QZTreeView::takeOverGhosts(TreeRowAnim* anim, QZVirtualTreeRow* row, bool afterLine) {
    // Goes from the back because finishRowAnimation moves the last entry into the freed slot; that
    // entry has been visited by then.
    for (size_t i = rowAnims.size(); i-- > 0;) {
        TreeRowAnim* other = rowAnims[i];
        if (other == anim || !other->ghost || other->anchorRow.get() != row ||
            bool(other->afterAnchor) != afterLine)
            continue;
        QZVirtualTreeRow* anchor = anim->anchorRow.get();
        for (TreeRowAnim::Ghost& g : other->ghosts) {
            const int32_t h = std::max(g.row->animatedHeight, 0);
            // The height now showing becomes the new full height and the weight shrinks with it,
            // so the ghost goes on without a jump. Example: weight 1 at 5 of 20 px becomes 5 px
            // with weight 0.25.
            const double w = g.height > 0 ? g.weight * double(h) / double(g.height) : 0.0;
            row->removeChild(g.row, 0);
            if (anim->ghosts.size() >= TreeRowAnim::kMaxGhosts || h <= 0 || !(w > 0.0)) {
                recycleGhost(g.row);
                continue;
            }
            anchor->insertChildRelative(g.row, ChildRelation::Before, nullptr, 0);
            anim->ghosts.push_back({g.row, h, w});
            anim->rowCount += w;
            anim->revealed += w;
        }
        // Emptied before finishing, or releaseGhosts would recycle rows that now belong to `anim`.
        other->ghosts.clear();
        finishRowAnimation(other);
    }
}

// True when the row itself became a ghost; on false it remains the caller's to dispose of. Ghosts
// it carried may have moved to `anim` in either case.
bool QZTreeView::addGhostRow(TreeRowAnim* anim, QZVirtualTreeRow* row) {
    QZVirtualTreeRow* anchor = anim->anchorRow.get();
    if (!anchor || !row) return false;
    // Read before the takeover below empties the carried ghosts. Example: a 50 px row carrying 20
    // px of ghosts counts 30 px; with a measured height of 40 px its weight is 0.75.
    const int32_t carried = row->hasGhosts ? ghostHeightOn(row) : 0;
    const int32_t h = std::min(row->getRect().h, row->ownHeight()) - carried;
    const int32_t preferred = row->measuredOwnHeight();
    const double weight = preferred > 0 ? std::clamp(double(h) / double(preferred), 0.0, 1.0) : 1.0;
    // Ghosts before the line, then the row, then those after it: the list has to run from top to
    // bottom, because shares shrink from its end and placeGhostsOn stacks in its order.
    if (row->hasGhosts) takeOverGhosts(anim, row, false);
    bool kept = false;
    if (anim->ghosts.size() < TreeRowAnim::kMaxGhosts && h > 0 && weight > 0.0) {
        // Has to come before the index is cleared below.
        rowChurnStatistics().rowRemoved(row->index);
        engine.forgetRow(row);
        if (QZWidget* parent = row->getParent()) parent->removeChild(row, 0);
        row->releaseChildContainer();
        clearRowPointers(row);
        row->node = {};
        row->expanded = row->ownLineHidden = row->pinned = 0;
        row->pinOffset = 0;
        // The invalid index marks the row as no longer an item: insertionShareOf skips it and
        // rowAnimationEffect looks for its removal instead.
        row->index = {};
        row->innerRow.changeState(~0u, false);
        row->changeFlags(kGhostInputFlags, 0);
        row->animatedHeight = h;
        row->layoutValid = 0;
        anchor->insertChildRelative(row, ChildRelation::Before, nullptr, 0);
        anim->ghosts.push_back({row, h, weight});
        anim->rowCount += weight;
        anim->revealed += weight;
        kept = true;
    }
    if (row->hasGhosts) takeOverGhosts(anim, row, true);
    row->hasGhosts = 0;
    return kept;
}

// Without ghosts, an anchor or a manager the animation is dropped. It was never started, so no
// manager holds it and it is deleted directly.
void QZTreeView::beginRemoveAnimation(TreeRowAnim* anim) {
    QZVirtualTreeRow* anchor = anim->anchorRow.get();
    if (anim->ghosts.empty() || !anchor || !currentAnimationManagerOrNull()) {
        removeRowAnimation(anim);
        releaseGhosts(anim);
        delete anim;
        return;
    }
    int32_t sum = 0;
    for (const TreeRowAnim::Ghost& g : anim->ghosts)
        sum += g.height;
    // The anchor takes the ghosts' room at once, so nothing around it moves before the first frame.
    jx::RectT<int32_t> r = anchor->getRect();
    // Ghosts in front of the line push the top up, so the line itself stays put. Example: an
    // anchor at y 100, 24 px high, with 48 px of ghosts becomes y 52, 72 px high.
    if (!anim->afterAnchor) r.y -= sum;
    r.h += sum;
    anchor->setRect(r);
    anchor->layoutValid = 0;
    layoutGhosts(anim);
    startRowAnimationTiming(anim);
}

void QZTreeView::stepRemoveAnimation(TreeRowAnim* anim, double p) {
    // The result is not needed: unlike an insertion, a removal keeps shrinking whatever became of
    // the items.
    if (changeCounter != anim->counterSnapshot) refreshInsertAnimation(anim);
    anim->lastProgress = p;
    anim->revealed = removalRevealed(anim->rowCount, p);
    layoutGhosts(anim);
    markAnimationsDirty();
}

// Sums the weights while walking, so each ghost gets its share without adding up those in front
// again. With weights 1 and 1 and 1.5 revealed, the first stays whole and the second shows half.
void QZTreeView::layoutGhosts(TreeRowAnim* anim) {
    double before = 0.0;
    for (TreeRowAnim::Ghost& g : anim->ghosts) {
        const double c = ghostShareBehind(before, g.weight, anim->revealed);
        before += g.weight;
        g.row->animatedHeight = int32_t(std::lround(double(g.height) * c));
        g.row->layoutValid = 0;
        // The weight scales the effect too, so a row removed when half grown starts its fade at
        // about 0.5 and not fully opaque.
        setRowEffect(g.row, anim->effect, std::min(g.weight, 1.0) * c);
    }
    if (QZVirtualTreeRow* anchor = anim->anchorRow.get()) anchor->layoutValid = 0;
}

void QZTreeView::recycleGhost(QZVirtualTreeRow* row) {
    row->changeFlags(0, kGhostInputFlags);
    recycleRow(row);
}

// Also used for animations that never started. The rows leave their parent before they are
// recycled, and the list is emptied so that none is recycled twice.
void QZTreeView::releaseGhosts(TreeRowAnim* anim) {
    for (TreeRowAnim::Ghost& g : anim->ghosts) {
        if (QZWidget* parent = g.row->getParent()) parent->removeChild(g.row, 0);
        recycleGhost(g.row);
    }
    anim->ghosts.clear();
    anim->revealed = 0.0;
    QZVirtualTreeRow* anchor = anim->anchorRow.get();
    anim->anchorRow.reset();
    if (!anchor) return;
    // The flag is shared by all removals on this anchor, so it is set again if another one still
    // has ghosts there.
    anchor->hasGhosts = 0;
    for (const TreeRowAnim* other : rowAnims)
        if (other != anim && other->ghost && other->anchorRow.get() == anchor && !other->ghosts.empty())
            anchor->hasGhosts = 1;
    anchor->layoutValid = 0;
    anchor->invalidate(2, true);
    markAnimationsDirty();
}

void QZTreeView::finishRemovalsAnchoredOn(QZVirtualTreeRow* row) {
    // The bound is checked again on each pass, since finishing an animation shortens the list.
    for (size_t i = rowAnims.size(); i-- > 0;)
        if (i < rowAnims.size() && rowAnims[i]->ghost && rowAnims[i]->anchorRow.get() == row)
            finishRowAnimation(rowAnims[i]);
    row->hasGhosts = 0;
}

// Null when no running removal holds the row.
const TreeRowAnim* QZTreeView::removalHolding(const QZVirtualTreeRow* row) const {
    for (const TreeRowAnim* a : rowAnims)
        if (a->ghost)
            for (const TreeRowAnim::Ghost& g : a->ghosts)
                if (g.row == row) return a;
    return nullptr;
}

int32_t QZTreeView::ghostHeightOn(const QZVirtualTreeRow* row) const {
    int32_t before = 0, after = 0;
    ghostHeightsOn(row, before, after);
    return before + after;
}

// Heights are those showing now, not the original ones. A negative animated height means none is
// set and counts as 0.
void QZTreeView::ghostHeightsOn(const QZVirtualTreeRow* row, int32_t& before, int32_t& after) const {
    before = after = 0;
    if (!row->hasGhosts) return;
    for (const TreeRowAnim* a : rowAnims) {
        if (!a->ghost || a->anchorRow.get() != row) continue;
        int32_t& side = a->afterAnchor ? after : before;
        for (const TreeRowAnim::Ghost& g : a->ghosts)
            side += std::max(g.row->animatedHeight, 0);
    }
}

// The two positions are local copies that advance with each ghost, so several removals on the same
// side stack below one another. The room they take matches the sums from ghostHeightsOn.
void QZTreeView::placeGhostsOn(QZVirtualTreeRow* row, int32_t beforeY, int32_t afterY, int32_t width) {
    for (const TreeRowAnim* a : rowAnims) {
        if (!a->ghost || a->anchorRow.get() != row) continue;
        int32_t& y = a->afterAnchor ? afterY : beforeY;
        for (const TreeRowAnim::Ghost& g : a->ghosts) {
            const int32_t h = std::max(g.row->animatedHeight, 0);
            g.row->setRect({0, y, width, h});
            g.row->layoutRow();
            y += h;
        }
    }
}

} // namespace qz
