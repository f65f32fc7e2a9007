// The merge of the live arrangement with the set to apply: pairs from the matching's scripts become merged
// nodes, removed nodes are placed beside the siblings they had, side layouts are rebuilt around the central
// area, runs of leaving and arriving siblings are ordered and the node flags are derived.
#include "qz/widgets/windowsets/WindowSetMergePlan.h"

#include "qz/widgets/windowsets/WindowSetApplier.h"

namespace qz {

namespace {

using Op = WindowSetMatch::LayoutEditOp;

// Clears the motion state that came along with a copied target node. An extent of kUnsetExtent is
// also a signal: markFlags later derives the extent of such a node from its children where it can.
void resetMotion(WindowSet::Node& n) {
    n.extentX = n.extentY = WindowSet::kUnsetExtent;
    n.weight = n.progress = 1.0;
    n.elapsedRatio = 0.0;
    n.parentAxis = 0;
    n.animating = n.animMode = 0;
}

} // namespace

// Both parameters are const while the members initialised from them are changed, here and later
// when planIndex is written. So the plan edits its own sets and the caller's arrangement keeps its
// structure and widgets.
WindowSetMergePlan::WindowSetMergePlan(const WindowSet& currentSet, const WindowSet& targetSet,
                                       const WindowRegistry& windowRegistry)
    : current(currentSet), target(targetSet), registry(windowRegistry) {
    // A saved set still names the widgets it was captured from, which may now sit anywhere in the live
    // tree, bound to current nodes; only the current side brings widgets into the merged set, so no
    // widget ends up in two nodes (one of them leaving, which would delete it).
    target.forEachDescendant(target.root(), [this](uint16_t h) { target.data(h).widget.set(nullptr); });
    // The walk above visits the descendants; the root's own widget has to be cleared separately.
    target.data(target.root()).widget.set(nullptr);
    // Structural clean-up has to be finished before build() runs, because the cost arrays it fills
    // are indexed by node handle and the side indexes store handles.
    current.cleanup(current.rootRef());
    target.cleanup(target.rootRef());
    current.normalize();
    target.normalize();
}

// The order of steps matters: costs feed the side indexes, the central area must exist before the
// sides are wrapped around it, and flags are derived from the finished tree. The returned score is
// the distance of the central area's content alone; the distance between the side lists is not
// added. It is 0.0 when the two container nodes cannot be created.
double WindowSetMergePlan::build(WindowSet& merged, bool keepAutoDelete) {
    merged_ = &merged;
    merged.name = target.name;
    merged.nameHash = target.nameHash;
    WindowSetMatch::computeCosts(currentCosts, current, false, registry);
    WindowSetMatch::computeCosts(targetCosts, target, false, registry);
    WindowSetMatch::buildSideIndex(currentSides, current, currentCosts);
    WindowSetMatch::buildSideIndex(targetSides, target, targetCosts);

    // Both containers are obtained before either is linked, so a failed allocation returns before
    // anything has been hung below the merged root.
    const WindowSet::Ref dc = merged.newNode();
    const WindowSet::Ref dcm = merged.newNode();
    if (dc.isEmpty() || dcm.isEmpty()) return 0.0;
    mergePair(current.dockContainer, target.dockContainer, dc.handle);
    merged.appendChild(merged.root(), dc.handle);
    merged.setDockContainer(dc);
    mergePair(current.dockContainerMain, target.dockContainerMain, dcm.handle);
    merged.appendChild(dc.handle, dcm.handle);
    merged.setDockContainerMain(dcm);

    const double score =
        mergeContent(current.dockContainerMain, target.dockContainerMain, dcm.handle, script);
    rebuildSides();
    // Computed only once the central area and the sides are in place, since reorderRuns looks
    // costs up by merged handle. Reordering moves siblings within their parent and creates no
    // nodes, so the records stay valid.
    WindowSetMatch::computeCosts(mergedCosts, merged, true, registry);
    if (WindowSetAnimationSettings::current().reorderRuns) reorderRuns(merged.root());
    if (!keepAutoDelete) merged.cleanup(merged.rootRef());
    // Runs last: it clears the kShowsContent marks that reorderRuns used while sorting and derives
    // the flags again from the tree that remains after the clean-up.
    markFlags(merged.root());
    return score;
}

// Fills the existing merged node m from a current and a target node, either of which may be
// missing. Without a usable target, m becomes a leaving copy of the current node, widget included.
// Otherwise the target supplies the data and the current node the widget and, if it was not itself
// still arriving, the motion. With neither, m is left as it was.
void WindowSetMergePlan::mergePair(uint16_t c, uint16_t t, uint16_t m) {
    WindowSet& out = *merged_;
    const bool hasC = current.isValidHandle(c);
    const bool hasT = target.isValidHandle(t);
    if (!hasT || (target.data(t).flags & WindowSet::kRemoved)) {
        if (!hasC) return;
        WindowSet::Node& n = out.data(m);
        n = current.data(c);
        n.planIndex = -1;
        n.flags = WindowSet::kRemoved;
        return;
    }
    WindowSet::Node& n = out.data(m);
    n = target.data(t);
    resetMotion(n);
    n.planIndex = -1;
    n.flags = 0;
    n.widget.set(nullptr);
    if (hasC) n.widget.set(current.data(c).widget.get());
    // A current node that is still flagged as arriving from an earlier merge is treated as
    // arriving again: it hands over its widget but not its motion, so the values from resetMotion
    // stand.
    if (!hasC || (current.data(c).flags & WindowSet::kInserted))
        n.flags = WindowSet::kInserted;
    else
        n.takeMotion(current.data(c));
}

// Builds the content below the merged node m. When one side is missing, the other's subtree is
// copied with a single mark, ops stays empty and the score is 0.0. Otherwise the edit script is
// turned into nodes in two passes: nodes present in the target are linked first, then the removed
// ones are fitted between them.
double WindowSetMergePlan::mergeContent(uint16_t c, uint16_t t, uint16_t m,
                                        WindowSetMatch::LayoutScript& ops) {
    WindowSet& out = *merged_;
    ops.clear();
    if (!current.isValidHandle(c)) {
        target.copySubtreeMarked(target.node(t), out, out.node(m), WindowSet::kInserted);
        return 0.0;
    }
    if (!target.isValidHandle(t)) {
        current.copySubtreeMarked(current.node(c), out, out.node(m), WindowSet::kRemoved);
        return 0.0;
    }
    const double score = WindowSetMatch::matchLayoutTrees(current, current.node(c), target, target.node(t),
                                                          currentCosts, targetCosts, ops);
    const int32_t n = int32_t(ops.size());
    if (n == 0) return score;
    active_ = &ops;
    ops.back().merged = out.node(m);
    // The script ends with the pair of the two roots, which is m itself. From here on planIndex
    // ties a current, target or merged node to its entry in the script.
    out.data(m).planIndex = current.data(c).planIndex = target.data(t).planIndex = n - 1;

    // The script is in post-order, so walking it backwards meets a parent before its children and
    // the parent's merged node already exists. For a parent P with children A and B the entries
    // are A=0, B=1, P=2: B is prepended first, then A, which gives A, B.
    for (int32_t i = n - 2; i >= 0; --i) {
        Op& op = ops[size_t(i)];
        const WindowSet::Ref ref = out.newNode();
        if (ref.isEmpty()) break;
        const uint16_t h = ref.handle;
        op.merged = ref;
        WindowSet::Node& node = out.data(h);
        if (op.kind == WindowSetMatch::Delete) {
            node = current.data(op.current.handle);
            node.flags = WindowSet::kRemoved;
        } else if (op.kind == WindowSetMatch::Insert) {
            node = target.data(op.target.handle);
            node.widget.set(nullptr);
            node.extentX = node.extentY = WindowSet::kUnsetExtent;
            node.weight = node.progress = 1.0;
            node.elapsedRatio = 0.0;
            node.parentAxis = 0;
            node.flags = WindowSet::kInserted;
        } else {
            const WindowSet::Node& cn = current.data(op.current.handle);
            node = target.data(op.target.handle);
            node.flags = 0;
            node.widget.set(cn.widget.get());
            node.takeMotion(cn);
            // A target node with fewer than two children does not really split, so its axis says
            // nothing. If the current node did split, its axis is kept so that the children
            // leaving it stay laid out in the direction they had.
            if (target.links(op.target.handle).childCount < 2 &&
                current.links(op.current.handle).childCount > 1)
                node.axis = cn.axis;
        }
        node.planIndex = i;
        if (!op.current.isEmpty()) current.data(op.current.handle).planIndex = i;
        if (!op.target.isEmpty()) target.data(op.target.handle).planIndex = i;
        if (node.kind == WindowSet::DockContainerMain) out.setDockContainerMain(ref);
        if (op.kind != WindowSetMatch::Delete) {
            // Pairs run from the end, so prepending keeps every parent's children in pair order.
            const uint16_t parent = mergedOf(false, target.links(op.target.handle).parent);
            if (out.isValidHandle(parent)) out.prependChild(parent, h);
        }
    }

    // Removed nodes go beside the siblings they had, before the first later pair of their new parent.
    for (int32_t i = n - 2; i >= 0; --i) {
        Op& op = ops[size_t(i)];
        if (op.kind != WindowSetMatch::Delete || op.merged.isEmpty()) continue;
        const uint16_t cp = current.links(op.current.handle).parent;
        const Op* parentPair = pairOf(true, cp);
        if (!parentPair) continue;
        uint16_t parent = parentPair->merged.handle;
        // A removed node is not nested in a removed parent but goes to that parent's own merged
        // parent. Parents have higher indexes and are handled earlier in this loop, so the link
        // read here is already set.
        if (parentPair->kind == WindowSetMatch::Delete) parent = out.links(parent).parent;
        for (int32_t k = i - 1; k >= 0; --k) {
            const Op& before = ops[size_t(k)];
            if (before.kind == WindowSetMatch::Delete) continue;
            const uint16_t bp = out.links(before.merged.handle).parent;
            // The nearest earlier surviving entry has a surviving parent, whose index must lie
            // after i because the entries between are deletions. The removed node therefore falls
            // within that parent's span, and the lower of the two indexes is the tighter fit. With
            // i = 4, the entry before it at 3 under a parent at 6, and a candidate parent at 9,
            // the node goes into 6.
            if (bp != jx::kNoNode && out.isValidHandle(parent) &&
                out.data(bp).planIndex < out.data(parent).planIndex)
                parent = bp;
            break;
        }
        if (out.isValidHandle(parent)) out.insertByPlanIndex(out.node(parent), op.merged);
    }

    const WindowSetAnimationSettings& settings = WindowSetAnimationSettings::current();
    if (settings.regroupRemoved) regroupRemoved(ops);
    if (settings.regroupAxes) regroupAxes(ops);
    // The script belongs to the caller, and for side layouts it is a local of one loop pass, so
    // the pointer must not outlast this call.
    active_ = nullptr;
    return score;
}

// Nests the side layouts around the central area from the innermost outwards, following the side
// script. Its last entry pairs the two index roots and stands for no layout, hence the loop stops
// one short.
void WindowSetMergePlan::rebuildSides() {
    WindowSet& out = *merged_;
    std::vector<WindowSetMatch::SideEditOp> sides;
    WindowSetMatch::matchSides(currentSides, targetSides, currentCosts, targetCosts, sides);
    uint16_t wrapper = jx::kNoNode;
    uint32_t previousSide = 0;
    for (size_t i = 0; i + 1 < sides.size(); ++i) {
        const WindowSetMatch::SideEditOp& op = sides[i];
        // kSideRoot and kNoSide are the two highest 16-bit values, so this one comparison also
        // sorts out entries without an item on that side.
        const bool hasC = op.current < currentSides.items.size();
        const bool hasT = op.target < targetSides.items.size();
        const uint16_t c = hasC ? currentSides.items[op.current].node : jx::kNoNode;
        const uint16_t t = hasT ? targetSides.items[op.target].node : jx::kNoNode;
        const WindowSet::Ref d = out.newNode();
        if (d.isEmpty()) return;
        mergePair(c, t, d.handle);
        WindowSet::Node& dn = out.data(d.handle);
        dn.planIndex = -1;
        // The script's verdict replaces the flags mergePair chose from the nodes alone.
        dn.flags = op.kind == WindowSetMatch::Delete   ? WindowSet::kRemoved
                   : op.kind == WindowSetMatch::Insert ? WindowSet::kInserted
                                                       : 0;
        const uint32_t side = hasT ? targetSides.items[op.target].side : currentSides.items[op.current].side;
        const bool otherAxis = (side >= 2) != (previousSide >= 2);
        // One wrapper holds the inner part with at most one layout on either side of it. Left,
        // right, top gives a horizontal wrapper [left, inner, right], then a new vertical one
        // around it for top; left followed by left also needs a second wrapper. The test for i ==
        // 0 comes first because wrapper is not a valid handle until then.
        if (i == 0 || otherAxis || side == previousSide || out.links(wrapper).childCount >= 3) {
            const uint16_t inner = i == 0 ? out.dockContainerMain : wrapper;
            const WindowSet::Ref w = out.wrapInLayout(out.node(inner), side >= 2 ? 1 : 0, 2);
            if (w.isEmpty()) return;
            out.data(w.handle).id = WindowSet::kOuterId;
            wrapper = w.handle;
        }
        // Right and bottom go after the inner part, left and top before it, which keeps the inner
        // part between them.
        if (side == 1 || side == 3)
            out.appendChild(wrapper, d.handle);
        else
            out.prependChild(wrapper, d.handle);
        previousSide = side;
        WindowSetMatch::LayoutScript own;
        mergeContent(c, t, d.handle, own);
    }
}

// Where a leaving and an arriving run of siblings are neighbours, puts the lighter one first.
// Children are handled before their parent because classOf reads the kShowsContent mark that this
// function sets on them at its end.
void WindowSetMergePlan::reorderRuns(uint16_t m) {
    WindowSet& out = *merged_;
    for (uint16_t c = out.links(m).firstChild; c != jx::kNoNode; c = out.links(c).nextSibling)
        reorderRuns(c);
    auto classOf = [&](uint16_t c) {
        const uint8_t f = out.data(c).flags;
        if (f & WindowSet::kRemoved) return 1;
        // An arriving container that already holds something visible counts as staying (class 2),
        // so it is not moved and separates the runs around it.
        if ((f & WindowSet::kInserted) && !(f & WindowSet::kShowsContent)) return 0;
        return 2;
    };
    auto weightOf = [&](uint16_t c) { return mergedCosts[c].cost + mergedCosts[c].weight; };
    struct Run {
        uint16_t first, last;
        int cls;
        double weight;
    };
    std::vector<Run> runs;
    bool keeps = false;
    for (uint16_t c = out.links(m).firstChild; c != jx::kNoNode; c = out.links(c).nextSibling) {
        const int cls = classOf(c);
        keeps |= cls != 0;
        if (!runs.empty() && runs.back().cls == cls) {
            runs.back().last = c;
            runs.back().weight += weightOf(c);
        } else {
            runs.push_back({c, c, cls, weightOf(c)});
        }
    }
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        Run& early = runs[i];
        Run& late = runs[i + 1];
        // Equal weights keep their order. With a leaving run of 5 followed by an arriving run of
        // 3, the arriving one moves ahead, and the extra ++i below then continues after both.
        if (early.cls == 2 || late.cls == 2 || early.cls == late.cls || early.weight <= late.weight) continue;
        // The later run moves, in order, before the earlier one.
        for (uint16_t c = late.first;;) {
            // The next sibling is read before unlinking changes the links, and the walk stops at
            // the run's last node rather than at the end of the siblings. Inserting each node
            // directly before early.first keeps the run's own order.
            const uint16_t next = c == late.last ? jx::kNoNode : out.links(c).nextSibling;
            out.unlinkFromParent(c);
            out.insertBefore(out.node(m), out.node(c), out.node(early.first));
            if (next == jx::kNoNode) break;
            c = next;
        }
        std::swap(early, late);
        ++i;
    }
    WindowSet::Node& n = out.data(m);
    const bool shows = (n.flags & WindowSet::kRemoved) ||
                       (n.kind == WindowSet::Window && !(n.flags & WindowSet::kInserted)) || keeps;
    n.flags =
        shows ? uint8_t(n.flags | WindowSet::kShowsContent) : uint8_t(n.flags & ~WindowSet::kShowsContent);
}

// Derives flags and missing extents from the bottom up: a child is complete, including any change
// to its arriving or leaving flags, before its parent reads it. kAllLeaves starts out set and is
// withdrawn by the first child that stays; the two content flags start cleared and are set by
// children.
void WindowSetMergePlan::markFlags(uint16_t m) {
    WindowSet& out = *merged_;
    WindowSet::Node& n = out.data(m);
    n.flags =
        uint8_t((n.flags & ~(WindowSet::kKeepsContent | WindowSet::kShowsContent)) | WindowSet::kAllLeaves);
    const bool unset = n.extentX == WindowSet::kUnsetExtent;
    double ex = 0.0, ey = 0.0;
    int32_t counted = 0;
    uint16_t lastCounted = jx::kNoNode;
    for (uint16_t c = out.links(m).firstChild; c != jx::kNoNode; c = out.links(c).nextSibling) {
        markFlags(c);
        WindowSet::Node& cn = out.data(c);
        WindowSet::Node& self = out.data(m);
        const uint8_t f = cn.flags;
        if (!((f & WindowSet::kInserted) && !(f & WindowSet::kKeepsContent)))
            self.flags |= WindowSet::kKeepsContent;
        if (!((f & WindowSet::kRemoved) && !(f & WindowSet::kShowsContent)))
            self.flags |= WindowSet::kShowsContent;
        // A container that is not itself removed still counts as leaving when its whole content
        // leaves and it is either auto-deleted or the main dock container. A plain window has no
        // children and so keeps kAllLeaves, but without autoDelete it does not count as leaving.
        const bool leaves = (f & WindowSet::kRemoved) || ((f & WindowSet::kAllLeaves) &&
                                                          (cn.autoDelete != 0 || c == out.dockContainerMain));
        if (!leaves) self.flags &= uint8_t(~WindowSet::kAllLeaves);
        // Only children with a known extent contribute. Tabs overlap, so the largest wins; a split
        // adds up along its axis and takes the maximum across it. Children of 300x200 and 100x250
        // side by side give 400x250.
        if (unset && cn.extentX != WindowSet::kUnsetExtent) {
            ++counted;
            lastCounted = c;
            if (self.kind == WindowSet::Tabs) {
                ex = std::max(ex, cn.extentX);
                ey = std::max(ey, cn.extentY);
            } else if (self.axis == 1) {
                ex = std::max(ex, cn.extentX);
                ey += cn.extentY;
            } else {
                ex += cn.extentX;
                ey = std::max(ey, cn.extentY);
            }
        }
    }
    WindowSet::Node& self = out.data(m);
    if (self.kind == WindowSet::Root || self.kind == WindowSet::DockContainer) return;
    if (unset && counted > 0) {
        self.extentX = ex;
        self.extentY = ey;
        // With a single measured child, or with tabs, the container takes over the motion of the
        // last measured child. That child is then set to a finished state, so the same motion is
        // not carried at both levels.
        if (counted == 1 || self.kind == WindowSet::Tabs) {
            WindowSet::Node& last = out.data(lastCounted);
            self.takeMotion(last);
            last.weight = last.dragScale;
            last.progress = 1.0;
            last.elapsedRatio = 0.0;
            last.parentAxis = 0;
            last.animating = last.animMode = 0;
        }
    }
    // An auto-deleted container follows its content rather than its own pair: it leaves if
    // everything in it leaves, arrives if nothing in it was there before, and otherwise carries
    // neither flag. An arriving container wrapped around an existing window thus loses kInserted.
    // Without children the flags from the pair stand.
    if (self.autoDelete != 0 && out.links(m).childCount > 0) {
        if (self.flags & WindowSet::kAllLeaves) {
            self.flags = uint8_t((self.flags | WindowSet::kRemoved) & ~WindowSet::kInserted);
        } else if (!(self.flags & WindowSet::kKeepsContent)) {
            self.flags = uint8_t((self.flags | WindowSet::kInserted) & ~WindowSet::kRemoved);
        } else {
            self.flags &= uint8_t(~(WindowSet::kInserted | WindowSet::kRemoved));
        }
    }
}

} // namespace qz
