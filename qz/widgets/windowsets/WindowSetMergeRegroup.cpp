// The merge's regrouping: a split layout or tab stack that disappears stays around the windows it held,
// next to where most of them go; a layout whose split axis changes keeps its old grouping as leaving nodes
// that shrink away while the new grouping grows.
#include "qz/widgets/windowsets/WindowSetMergePlan.h"

namespace qz {

namespace {
using Op = WindowSetMatch::LayoutEditOp;
} // namespace

// Resolves a node through its planIndex into the script in use. The result points into that
// script, so callers may write `used` and `merged` through it; an invalid handle, an index outside
// the script or an entry that does not refer back gives null.
Op* WindowSetMergePlan::pairOf(bool inCurrent, uint16_t node) const {
    const WindowSet& set = inCurrent ? current : target;
    // Outside a content merge the central area's script answers.
    WindowSetMatch::LayoutScript& ops =
        active_ ? *active_ : const_cast<WindowSetMatch::LayoutScript&>(script);
    if (!set.isValidHandle(node)) return nullptr;
    const int32_t i = set.data(node).planIndex;
    if (i < 0 || i >= int32_t(ops.size())) return nullptr;
    Op& op = ops[size_t(i)];
    const WindowSet::Ref& ref = inCurrent ? op.current : op.target;
    // An index in range proves nothing by itself, as it may have been set for another script. The
    // entry must name this very node, in this very set, before it counts as its pair.
    if (ref.tree != &set.allocator() || ref.handle != node) return nullptr;
    return &op;
}

uint16_t WindowSetMergePlan::mergedOf(bool inCurrent, uint16_t node) const {
    const Op* op = pairOf(inCurrent, node);
    return op ? op->merged.handle : jx::kNoNode;
}

// Without a scope every node qualifies, and the scope node counts as lying under itself.
bool WindowSetMergePlan::underScope(uint16_t m, uint16_t scope) const {
    if (scope == jx::kNoNode) return true;
    return merged_->isAncestorOrSelf(merged_->node(scope), merged_->node(m));
}

// Adds up the costs of the staying nodes in the subtree that lie under `scope`. The candidate is
// the node's own merged node if that stays, otherwise the merged node of its best-scoring child. A
// leaving split over staying windows of cost 3 and 5 scores 8 and names the second window.
WindowSetMergePlan::Score WindowSetMergePlan::subtreeScore(bool inCurrent, uint16_t node, uint16_t scope,
                                                           int32_t depth) const {
    Score result;
    const Op* op = pairOf(inCurrent, node);
    // An unmatched node, or one at the depth limit, gives score 0 and no candidate, which bounds
    // the recursion.
    if (!op || depth >= kMaxScoreDepth) return result;
    const WindowSet& set = inCurrent ? current : target;
    double best = 0.0;
    bool any = false;
    for (uint16_t c = set.links(node).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        const Op* cop = pairOf(inCurrent, c);
        if (!cop || !merged_->isValidHandle(cop->merged.handle) || !underScope(cop->merged.handle, scope))
            continue;
        const Score s = subtreeScore(inCurrent, c, scope, depth + 1);
        result.score += s.score;
        // The comparison is strict, so on equal scores the earlier child wins; `any` lets a first
        // child with score 0 still become the candidate.
        if (!any || s.score > best) {
            best = s.score;
            any = true;
            result.candidate = cop->merged.handle;
        }
    }
    const uint16_t m = op->merged.handle;
    if (merged_->isValidHandle(m) &&
        !(merged_->data(m).flags & (WindowSet::kInserted | WindowSet::kRemoved)) && underScope(m, scope)) {
        // Handles of the two sets are separate number ranges, so the cost has to be read from the
        // table of the set the node came from.
        const bool isCurrent =
            op->current.tree == &current.allocator() && op->current.handle == node && inCurrent;
        result.score += isCurrent ? currentCosts[node].cost : targetCosts[node].cost;
        result.candidate = m;
    }
    return result;
}

// Scores the children of `node` one by one and leaves the node itself out, so the answer tells
// where the best part of its content went. Children without a candidate are passed over, and the
// first one wins a tie.
uint16_t WindowSetMergePlan::bestCandidate(bool inCurrent, uint16_t node, uint16_t scope) const {
    const WindowSet& set = inCurrent ? current : target;
    uint16_t candidate = jx::kNoNode;
    double best = 0.0;
    bool any = false;
    for (uint16_t c = set.links(node).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        const Score s = subtreeScore(inCurrent, c, scope);
        if (s.candidate == jx::kNoNode) continue;
        if (!any || s.score > best) {
            any = true;
            best = s.score;
            candidate = s.candidate;
        }
    }
    return candidate;
}

// The copy starts from the current node's data, with its flags replaced rather than extended. It
// is not linked to a parent yet: the caller has to place it, and must expect no node when none
// could be made.
uint16_t WindowSetMergePlan::removedCopy(uint16_t currentNode) {
    const WindowSet::Ref ref = merged_->newNode();
    if (ref.isEmpty()) return jx::kNoNode;
    WindowSet::Node& n = merged_->data(ref.handle);
    n = current.data(currentNode);
    n.flags = WindowSet::kRemoved | WindowSet::kPlaced;
    return ref.handle;
}

void WindowSetMergePlan::turnIntoArrival(uint16_t m) {
    WindowSet::Node& g = merged_->data(m);
    g.widget.set(nullptr);
    g.flags = uint8_t((g.flags | WindowSet::kInserted | WindowSet::kPlaced) & ~WindowSet::kRemoved);
    g.extentX = g.extentY = WindowSet::kUnsetExtent;
    g.progress = 1.0;
    g.weight = g.dragScale;
    // Without a plan index the node no longer resolves to a script entry, so regroupAxes passes
    // over it when it looks for windows from old groups.
    g.planIndex = -1;
}

// Gathers the merged counterparts of a current node's children under `holder`, in their old order,
// descending into containers that leave. With `duplicate`, staying nodes other than the candidate
// remain where they are as arrivals and send a leaving copy instead; the candidate moves in
// itself. Needs active_ to be set, as the copies' plan indexes are counted from its start.
void WindowSetMergePlan::adoptChildren(uint16_t currentNode, uint16_t holder, uint16_t candidate,
                                       bool duplicate) {
    WindowSet& out = *merged_;
    out.data(holder).flags |= WindowSet::kPlaced;
    for (uint16_t c = current.links(currentNode).firstChild; c != jx::kNoNode;
         c = current.links(c).nextSibling) {
        Op* op = pairOf(true, c);
        if (!op) continue;
        // Marks the entry as handled, so that regroupRemoved does not regroup a container again
        // that has already been taken in with its parent.
        op->used[0] = 1;
        const uint16_t g = op->merged.handle;
        if (!out.isValidHandle(g)) continue;
        WindowSet::Node& gn = out.data(g);
        if (gn.flags & WindowSet::kInserted) continue;
        if (gn.flags & WindowSet::kRemoved) {
            out.unlinkFromParent(g);
            out.appendChild(holder, g);
            // A placed node has had its content gathered before, so it is moved as a whole and not
            // descended into again.
            if (!(gn.flags & WindowSet::kPlaced)) {
                gn.flags |= WindowSet::kPlaced;
                adoptChildren(c, g, candidate, duplicate);
            }
        } else if (duplicate && g != candidate) {
            // The staying node grows in anew where it goes; a removed copy keeps the live widget here.
            const uint16_t copy = removedCopy(c);
            // Checked before the staying node is changed: if no copy can be made, that node keeps
            // its widget and its place.
            if (copy == jx::kNoNode) continue;
            turnIntoArrival(g);
            out.data(copy).planIndex = int32_t(op - active_->data());
            // From here on the old window's entry leads to the leaving copy, so later lookups from
            // the current set find the copy and not the arrival.
            op->merged = out.node(copy);
            out.appendChild(holder, copy);
            adoptChildren(c, copy, candidate, duplicate);
        } else {
            out.unlinkFromParent(g);
            out.appendChild(holder, g);
            // A container around a staying node cannot leave, so the removed flag is cleared from
            // the holder up to the root.
            for (uint16_t p = holder; p != jx::kNoNode; p = out.links(p).parent)
                out.data(p).flags &= uint8_t(~WindowSet::kRemoved);
        }
    }
}

// Lines up the old group's children in `holder` on both sides of `before`, which contains the
// candidate. With old children A, B, C and candidate B, the holder ends up as copy of A, `before`,
// copy of C, while the real A and C grow in at their new places. Without `before`, the children
// that lie outside the holder are brought into it.
void WindowSetMergePlan::moveMatchedChildren(uint16_t currentNode, uint16_t holder, uint16_t before,
                                             uint16_t candidate) {
    WindowSet& out = *merged_;
    uint16_t previous = jx::kNoNode; // the last node placed
    bool placedAny = false;
    bool afterBefore = false;
    auto place = [&](uint16_t node) {
        out.unlinkFromParent(node);
        // Each node follows the one placed last, which keeps the old order. The first one goes
        // before `before`, or after it once the candidate has been passed; if `before` is not a
        // child of the holder, the node goes to the end.
        if (previous != jx::kNoNode && out.links(previous).parent == holder)
            out.insertAfter(holder, node, out.node(previous));
        else if (afterBefore && out.isValidHandle(before) && out.links(before).parent == holder)
            out.insertAfter(holder, node, out.node(before));
        else if (out.isValidHandle(before) && out.links(before).parent == holder)
            out.insertBefore(out.node(holder), out.node(node), out.node(before));
        else
            out.appendChild(holder, node);
        previous = node;
        placedAny = true;
    };
    for (uint16_t c = current.links(currentNode).firstChild; c != jx::kNoNode;
         c = current.links(c).nextSibling) {
        Op* op = pairOf(true, c);
        if (!op || !out.isValidHandle(op->merged.handle)) continue;
        const uint16_t g = op->merged.handle;
        if (before != jx::kNoNode) {
            // Only children inside `before` take part. Those ahead of the first placed one are
            // skipped, but once something has been placed, a child from outside ends the run.
            if (!out.isAncestorOrSelf(out.node(before), out.node(g))) {
                if (placedAny) break;
                continue;
            }
        } else if (out.isAncestorOrSelf(out.node(holder), out.node(g))) {
            continue;
        }
        // The candidate stays where it is and marks the middle: resetting `previous` makes the
        // next child start afresh right after `before`.
        if (g == candidate) {
            afterBefore = true;
            previous = jx::kNoNode;
            continue;
        }
        WindowSet::Node& gn = out.data(g);
        if (gn.flags & WindowSet::kInserted) continue;
        if (gn.flags & WindowSet::kRemoved) {
            place(g);
            gn.flags |= WindowSet::kPlaced;
        } else {
            const uint16_t copy = removedCopy(c);
            if (copy == jx::kNoNode) continue;
            turnIntoArrival(g);
            out.data(copy).planIndex = int32_t(op - active_->data());
            op->merged = out.node(copy);
            place(copy);
            // The content of the old child follows its copy, so a whole subtree leaves together.
            adoptChildren(c, copy, candidate, true);
        }
    }
}

// Tells whether an old group still hangs together in the merged set, by finding the common
// ancestor of each pair of neighbouring children. A single child yields its merged parent; no
// children, an unmatched child or a pair without a common ancestor yields none.
uint16_t WindowSetMergePlan::commonMergedParent(uint16_t currentNode) {
    WindowSet& out = *merged_;
    const uint16_t first = current.links(currentNode).firstChild;
    if (first == jx::kNoNode) return jx::kNoNode;
    const uint16_t firstMerged = mergedOf(true, first);
    if (!out.isValidHandle(firstMerged)) return jx::kNoNode;
    uint16_t common = out.links(firstMerged).parent;
    uint16_t previousAncestor = jx::kNoNode;
    const uint32_t axis = current.data(currentNode).axis;
    for (uint16_t c = first; current.links(c).nextSibling != jx::kNoNode; c = current.links(c).nextSibling) {
        const uint16_t a = mergedOf(true, c);
        const uint16_t b = mergedOf(true, current.links(c).nextSibling);
        if (!out.isValidHandle(a) || !out.isValidHandle(b)) return jx::kNoNode;
        const WindowSet::Ref anc = out.commonAncestor(out.node(a), out.node(b));
        if (anc.isEmpty()) return jx::kNoNode;
        // The group counts as split when neighbouring pairs meet at different ancestors and the
        // later one has the old axis. For A, B, C along axis 0, if A and B meet in P but B and C
        // meet in Q, also along axis 0, the result is none, provided B and C have gravity 15.
        if (previousAncestor != jx::kNoNode && anc.handle != previousAncestor &&
            out.data(anc.handle).axis == axis && out.data(a).gravity == 15 && out.data(b).gravity == 15)
            return jx::kNoNode;
        previousAncestor = anc.handle;
        common = anc.handle;
    }
    return common;
}

// Puts each removed container next to its best candidate, then fills it with its old content. The
// candidate moves in itself, which makes the container stay around it, and the other windows leave
// it as copies.
void WindowSetMergePlan::regroupRemoved(WindowSetMatch::LayoutScript& ops) {
    WindowSet& out = *merged_;
    // The last entry is left out. The size is made signed first, so a script of zero or one
    // entries gives a negative start and no round at all.
    for (int32_t i = int32_t(ops.size()) - 2; i >= 0; --i) {
        Op& op = ops[size_t(i)];
        if (op.used[0] || op.kind != WindowSetMatch::Delete) continue;
        const uint16_t c = op.current.handle;
        const uint16_t count = current.links(c).childCount;
        const Op* only = count == 1 ? pairOf(true, current.links(c).firstChild) : nullptr;
        // A container with one child is worth regrouping only if that child is a removed node too.
        if (count < 2 && !(only && only->kind == WindowSetMatch::Delete)) continue;
        op.used[0] = 1;
        const uint16_t m = op.merged.handle;
        const uint16_t candidate = bestCandidate(true, c, jx::kNoNode);
        // No move is needed if the container already encloses the candidate, and inserting it
        // beside its own descendant would tie the tree into a loop.
        if (candidate != jx::kNoNode && candidate != m &&
            !out.isAncestorOrSelf(op.merged, out.node(candidate))) {
            const uint16_t parent = out.links(candidate).parent;
            if (parent != jx::kNoNode) {
                out.unlinkFromParent(m);
                out.insertBefore(out.node(parent), op.merged, out.node(candidate));
            }
        }
        adoptChildren(c, m, candidate, true);
    }
}

void WindowSetMergePlan::regroupAxes(WindowSetMatch::LayoutScript& ops) {
    WindowSet& out = *merged_;
    for (int32_t i = int32_t(ops.size()) - 2; i >= 0; --i) {
        Op& op = ops[size_t(i)];
        if (op.used[1] || op.kind == WindowSetMatch::Delete) continue;
        const uint16_t m = op.merged.handle;
        // Nodes already placed by an earlier regrouping keep their position.
        if (!out.isValidHandle(m) || (out.data(m).flags & WindowSet::kPlaced)) continue;
        if (op.kind == WindowSetMatch::Change || op.kind == WindowSetMatch::Keep) {
            const uint16_t c = op.current.handle;
            const uint16_t t = op.target.handle;
            if (current.data(c).axis == out.data(m).axis || current.links(c).childCount <= 1) continue;
            // With at most one child in the target the new axis arranges nothing, so the merged
            // node keeps the old one and no regrouping is needed.
            if (target.links(t).childCount <= 1) {
                out.data(m).axis = current.data(c).axis;
                continue;
            }
            op.used[1] = 1;
            const uint16_t candidate = bestCandidate(true, c, m);
            const uint32_t axis = current.data(c).axis;
            // Nothing of the old group stays inside this layout, so the whole group leaves as one
            // copy right after it.
            if (candidate == jx::kNoNode) {
                const WindowSet::Ref copy = out.newNode();
                if (copy.isEmpty()) continue;
                out.data(copy.handle) = current.data(c);
                out.data(copy.handle).flags = WindowSet::kRemoved;
                const uint16_t parent = out.links(m).parent;
                if (parent == jx::kNoNode) continue;
                out.insertAfter(parent, copy.handle, out.node(m));
                adoptChildren(c, copy.handle, jx::kNoNode, true);
            } else if (axis == 0) {
                const WindowSet::Ref wrap = out.wrapInLayout(out.node(candidate), axis, 2);
                if (!wrap.isEmpty()) adoptChildren(c, wrap.handle, candidate, true);
            } else {
                // For the other axis the wrapper goes around the whole layout, and the leaving
                // copies line up before and after it.
                const WindowSet::Ref wrap = out.wrapInLayout(out.node(m), axis, 2);
                if (!wrap.isEmpty()) moveMatchedChildren(c, wrap.handle, m, candidate);
            }
            continue;
        }
        // An arriving container that gathers windows from old groups: each old group that no longer shares
        // one parent moves its windows in as leaving copies beside where the best part of them goes.
        uint16_t lastParent = jx::kNoNode;
        for (uint16_t g = out.links(m).firstChild; g != jx::kNoNode;) {
            // Read ahead, because the regrouping below may unlink `g` from this container.
            const uint16_t next = out.links(g).nextSibling;
            const WindowSet::Node& gn = out.data(g);
            const int32_t gi = gn.planIndex;
            const Op* gop = gi >= 0 && gi < int32_t(ops.size()) && ops[size_t(gi)].merged.handle == g
                                ? &ops[size_t(gi)]
                                : nullptr;
            if (!gop || gop->kind == WindowSetMatch::Insert || (gn.flags & WindowSet::kInserted) ||
                gop->current.isEmpty()) {
                g = next;
                continue;
            }
            const uint16_t p = current.links(gop->current.handle).parent;
            Op* pop = pairOf(true, p);
            if (p == lastParent || !pop || pop->used[1] || current.links(p).childCount < 2) {
                g = next;
                continue;
            }
            lastParent = p;
            // Set before the test below, so an old group is examined once, whether or not it turns
            // out to be split.
            pop->used[1] = 1;
            if (commonMergedParent(p) != jx::kNoNode) {
                g = next;
                continue;
            }
            const uint16_t pm = pop->merged.handle;
            // A group that lives on in the target is scored by its target children, a vanished one
            // by its old children, in both cases only within this arriving container.
            uint16_t candidate = !pop->target.isEmpty() ? bestCandidate(false, pop->target.handle, m)
                                                        : bestCandidate(true, p, m);
            if (candidate == jx::kNoNode) {
                for (uint16_t c = current.links(p).firstChild; c != jx::kNoNode;
                     c = current.links(c).nextSibling) {
                    const uint16_t cm = mergedOf(true, c);
                    if (out.isValidHandle(cm) && underScope(cm, m)) {
                        candidate = cm;
                        break;
                    }
                }
            }
            if (candidate != jx::kNoNode && candidate != pm && out.isValidHandle(pm)) {
                uint16_t way = jx::kNoNode;
                // Climbs from the candidate to the direct child of the old group's merged node
                // that contains it, since copies can only be lined up beside a direct child. If
                // the candidate lies elsewhere, `way` stays none.
                for (uint16_t x = candidate; x != jx::kNoNode; x = out.links(x).parent)
                    if (out.links(x).parent == pm) {
                        way = x;
                        break;
                    }
                moveMatchedChildren(p, pm, way, candidate);
            }
            g = next;
        }
    }
}

} // namespace qz
