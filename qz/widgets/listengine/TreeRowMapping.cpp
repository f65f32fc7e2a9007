// qz::ListviewTreeState: flat rows of items and items of flat rows, row spans, visible ancestors, stepping
// through visible and selectable items, and offsets inside subtrees whose expansion is animating. Every
// walk follows one root path and the child nodes on it; children without nodes are counted, not visited.
#include "qz/widgets/listengine/ListviewTreeState.h"

#include <algorithm>

namespace qz {

// Returns null for a parent with few child nodes, and callers then walk the sibling list instead.
// Otherwise the entry holds the child nodes in row order, and before[i] is the sum of the visible
// rows below the first i of them.
ChildRowPrefixes::Entry* ListviewTreeState::prefixesOf(uint16_t parent) {
    if (nodeLinks(parent).childCount < ChildRowPrefixes::kMinChildNodes) return nullptr;
    if (ChildRowPrefixes::Entry* e = childPrefixes.find(parent)) return e;
    // The array is copied from the sibling list, and the binary searches over it need ascending
    // rows, so the list has to be sorted before the entry is filled.
    sortChildren(nodeOf(parent));
    ChildRowPrefixes::Entry& e = childPrefixes.claim(parent);
    // Room for a node per child item up front: nodes made later while scrolling then take no allocation.
    const size_t room = size_t(std::clamp<int32_t>(stateOf(parent).childRows, nodeLinks(parent).childCount,
                                                   jx::StableDynHandleDataAllocator::kMaxHandles));
    e.children.reserve(room);
    e.before.reserve(room + 1);
    for (uint16_t c = nodeLinks(parent).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling)
        e.children.push_back(c);
    e.before.assign(e.children.size() + 1, 0);
    // before[0] is 0 whatever the children show, so one sum is valid from the start; prefixAt
    // fills in the others on demand.
    e.validCount = 1;
    return &e;
}

// Extends the valid sums up to index i and stops there, so a lookup near the front costs little. i
// may equal the child count, which gives the total, because before has one element more than
// children.
int32_t ListviewTreeState::prefixAt(ChildRowPrefixes::Entry& entry, size_t i) {
    for (; entry.validCount <= i; ++entry.validCount) {
        const size_t k = entry.validCount;
        entry.before[k] = entry.before[k - 1] + stateOf(entry.children[k - 1]).visibleRows();
    }
    return entry.before[i];
}

// The result is the number of child nodes with a smaller row, which is also the index into before
// for the rows shown ahead of that row.
size_t ListviewTreeState::prefixPositionOf(const ChildRowPrefixes::Entry& entry, int32_t row) const {
    const auto it = std::partition_point(entry.children.begin(), entry.children.end(),
                                         [&](uint16_t c) { return nodeData(c).index.row < row; });
    return size_t(it - entry.children.begin());
}

// Has to be called when a node's visible row count changes, or the cached sums of its parent go
// stale. It touches the direct parent's entry alone, so an ancestor whose count changes too needs
// its own call.
void ListviewTreeState::noteVisibleRowsChanged(uint16_t node) {
    const uint16_t parent = nodeLinks(node).parent;
    if (parent == jx::kNoNode) return;
    ChildRowPrefixes::Entry* e = childPrefixes.find(parent);
    if (!e) return;
    // Rows are unique among siblings, so the search lands on the node itself.
    const size_t at = prefixPositionOf(*e, nodeData(node).index.row);
    // The sum at the node's own position covers just the siblings ahead of it and stays valid. For
    // a node at position 2 a validCount of 6 drops to 3: before[0] to before[2] are kept, the rest
    // is summed again when needed.
    e->validCount = std::min(e->validCount, at + 1);
}

// Counts rows inside the subtrees of earlier siblings, not the siblings themselves; callers add
// the row number for those. With child nodes at rows 1 and 4 showing 3 and 2 rows, row 4 gives 3
// and row 5 gives 5.
int32_t ListviewTreeState::visibleRowsBefore(uint16_t parent, int32_t row) {
    if (ChildRowPrefixes::Entry* e = prefixesOf(parent)) return prefixAt(*e, prefixPositionOf(*e, row));
    sortChildren(nodeOf(parent));
    int32_t rows = 0;
    for (uint16_t c = nodeLinks(parent).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling) {
        if (nodeData(c).index.row >= row) break;
        rows += stateOf(c).visibleRows();
    }
    return rows;
}

// Climbs to the nearest ancestor with a node and asks for the row of the child on that path, so an
// item hidden under ancestors without nodes yields the row of the highest of them. 0 also answers
// for an invalid item, the root and an item of another source, so it does not prove that the item
// is in the first row.
int32_t ListviewTreeState::rowOfItem(const ItemIndex& item) {
    if (!item.isValid() || item.source != getSource() || isRootItem(item)) return 0;
    ItemIndex at = item;
    for (ItemIndex parent = item.source->parent(item); parent.isValid();
         parent = parent.source->parent(parent)) {
        const NodeRef node = find(parent);
        if (!node.isEmpty()) return rowInParent(node, at);
        if (isRootItem(parent)) return 0;
        at = parent;
    }
    return 0;
}

int32_t ListviewTreeState::rowInParent(NodeRef parentNode, const ItemIndex& item) {
    if (parentNode.isEmpty()) return 0;
    // Each level adds a count of rows, row + 1, so starting at -1 makes the result zero-based. Row
    // 2 under an expanded node at row 4 of the top, with nothing else open, gives -1 + 3 = 2, then
    // 2 + 5 = 7.
    int32_t result = -1;
    uint16_t n = parentNode.handle;
    int32_t row = item.row;
    for (;;) {
        const bool top = isTopNode(n);
        if (top || stateOf(n).expanded)
            result += row + 1 + visibleRowsBefore(n, row);
        else
            result = -1; // the item is hidden below a collapsed node: count that node's row instead
        if (top) return result;
        const uint16_t parent = nodeLinks(n).parent;
        if (parent == jx::kNoNode) return result;
        // One level up, the node's own row takes the place of the item's. After a collapsed node
        // at row 4 has reset the result, this level gives -1 + 4 + 1 = 4, the row of that node.
        row = nodeData(n).index.row;
        n = parent;
    }
}

// Unlike rowInParent, this gives 0 and not the collapsed node's row when a node on the path below
// the top is closed.
int32_t ListviewTreeState::rowOfPosition(const TreePosition& position) {
    if (position.parentNode.isEmpty()) return 0;
    uint16_t n = position.parentNode.handle;
    int32_t result = position.index.row + visibleRowsBefore(n, position.index.row);
    for (;;) {
        if (isTopNode(n)) return result;
        if (!stateOf(n).expanded) return 0;
        const uint16_t parent = nodeLinks(n).parent;
        if (parent == jx::kNoNode) return result;
        const int32_t row = nodeData(n).index.row;
        result += row + 1 + visibleRowsBefore(parent, row);
        n = parent;
    }
}

// On each level r is the row counted from the first child of t, and before is the number of rows
// in open subtrees ahead of it. With one child node at row 1 showing 3 rows, row 3 lands inside it
// on its child 1, and row 6 is child 6 - 3 = 3 of the root.
TreePosition ListviewTreeState::itemAtRow(int32_t row) {
    const ItemIndex root = rootIndex();
    if (row < 0 || !root.isValid()) return {};
    const NodeRef rootNode = find(root);
    if (rootNode.isEmpty()) {
        const ItemIndex item = root.source->child(row, root);
        return item.isValid() ? TreePosition{item, {}, {}} : TreePosition{};
    }
    uint16_t t = rootNode.handle;
    int32_t r = row;
    int32_t before = 0;
    for (bool descended = true; descended;) {
        descended = false;
        if (ChildRowPrefixes::Entry* e = prefixesOf(t)) {
            // The last child node whose row starts at or above r; rows and prefixes both ascend.
            prefixAt(*e, e->children.size());
            // Entries below low start at or above r and entries from high on start below it. A
            // child's own visible row is its row number plus the subtree rows ahead of it.
            size_t low = 0, high = e->children.size();
            while (low < high) {
                const size_t mid = low + (high - low) / 2;
                if (nodeData(e->children[mid]).index.row + e->before[mid] <= r)
                    low = mid + 1;
                else
                    high = mid;
            }
            before = 0;
            if (low == 0) break; // above the first child node
            const size_t k = low - 1;
            const uint16_t c = e->children[k];
            const int32_t g = nodeData(c).index.row;
            const int32_t h = stateOf(c).visibleRows();
            const int32_t at = r - e->before[k];
            if (at == g) return {nodeData(c).index, nodeOf(t), nodeOf(c)};
            if (at <= g + h) {
                // Takes off the rows ahead of c and c's own row, so that r counts from c's first
                // child in the next round.
                r = at - g - 1;
                t = c;
                descended = true;
            } else {
                before = e->before[k] + h;
            }
            // If no descent was made this ends the outer loop, and r - before is then the number
            // of a child without a node.
            continue;
        }
        sortChildren(nodeOf(t));
        before = 0;
        for (uint16_t c = nodeLinks(t).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling) {
            const int32_t g = nodeData(c).index.row;
            const int32_t h = stateOf(c).visibleRows();
            const int32_t e = r - before;
            if (e < g) break; // on a child without a node
            if (e == g) return {nodeData(c).index, nodeOf(t), nodeOf(c)};
            if (e <= g + h) {
                r = e - g - 1;
                t = c;
                descended = true;
                break;
            }
            before += h;
        }
    }
    const ItemIndex& parent = nodeData(t).index;
    const ItemIndex item = parent.isValid() ? parent.source->child(r - before, parent) : ItemIndex{};
    return item.isValid() ? TreePosition{item, nodeOf(t), {}} : TreePosition{};
}

// Both ends count, so equal positions give 1. Siblings may come in either order, but positions
// under different parents give 0 when last lies above first.
int32_t ListviewTreeState::rowSpan(const TreePosition& first, const TreePosition& last) {
    if (!first.isValid() || !last.isValid()) return 0;
    if (first.index == last.index) return 1;
    if (first.parentNode == last.parentNode) {
        const int32_t low = std::min(first.index.row, last.index.row);
        const int32_t high = std::max(first.index.row, last.index.row);
        int32_t rows = high - low;
        if (!first.parentNode.isEmpty()) {
            // From the first child, so that the two positions may come in either order.
            sortChildren(first.parentNode);
            for (uint16_t c = nodeLinks(first.parentNode.handle).firstChild; c != jx::kNoNode;
                 c = nodeLinks(c).nextSibling) {
                const int32_t row = nodeData(c).index.row;
                if (row >= high) break;
                // The subtree of the lower row number lies between the two positions and counts;
                // that of the higher one lies after it and does not. Rows 1 and 4 with a node at
                // row 2 showing 5 rows give 3 + 5 + 1 = 9.
                if (row >= low) rows += stateOf(c).visibleRows();
            }
        }
        return rows + 1;
    }
    const int32_t span = rowOfPosition(last) - rowOfPosition(first) + 1;
    return span > 0 ? span : 0;
}

int32_t ListviewTreeState::rowSpanOfItems(const ItemIndex& first, const ItemIndex& last) {
    if (!first.isValid() || !last.isValid() || isRootItem(last)) return 0;
    if (first == last) return 1;
    // With the root as the start, the span runs from the first row of the list through last.
    if (isRootItem(first)) return rowOfItem(last) + 1;
    const int32_t a = rowOfItem(first);
    const int32_t b = rowOfItem(last);
    return b >= a ? b - a + 1 : 0;
}

// The node fields of the result may be empty: an item without a node still gets a position, with
// its parent's node if there is one. The root gets no parent node.
TreePosition ListviewTreeState::locate(const ItemIndex& item) const {
    if (!item.isValid() || item.source != getSource()) return {};
    const NodeRef node = find(item);
    if (!node.isEmpty()) {
        if (node.handle == rootHandle()) return {item, {}, node};
        return {item, const_cast<ListviewTreeState*>(this)->nodeOf(nodeLinks(node.handle).parent), node};
    }
    return {item, find(item.source->parent(item)), {}};
}

TreePosition ListviewTreeState::parentPosition(const TreePosition& position) const {
    if (position.parentNode.isEmpty()) return {};
    const uint16_t p = position.parentNode.handle;
    return {nodeData(p).index, const_cast<ListviewTreeState*>(this)->nodeOf(nodeLinks(p).parent),
            position.parentNode};
}

// Returns the item itself when nothing above it is closed. Both loops go upward and overwrite the
// candidate, so the outermost closed ancestor wins; the ones below it are hidden themselves.
ItemIndex ListviewTreeState::visibleAncestor(const ItemIndex& item) const {
    if (!item.isValid() || item.source != getSource()) return {};
    ItemIndex candidate = item;
    ItemIndex parent = item.source->parent(item);
    NodeRef node;
    for (; parent.isValid(); parent = parent.source->parent(parent)) {
        node = find(parent);
        if (!node.isEmpty()) break;
        candidate = parent; // an item without node shows none of its children
    }
    if (node.isEmpty()) return candidate;
    for (uint16_t n = node.handle; n != jx::kNoNode && !isTopNode(n); n = nodeLinks(n).parent)
        if (!stateOf(n).expanded) candidate = nodeData(n).index;
    return candidate;
}

// Steps in pre-order: first child of an open item, else next sibling, else the next sibling of the
// nearest ancestor that has one. The climb ends before the root, so siblings of the root are not
// reached. An open item without children falls through to its siblings.
ItemIndex ListviewTreeState::nextVisible(const ItemIndex& item) const {
    if (!item.isValid() || item.source != getSource()) return {};
    ItemSource* s = item.source;
    const NodeRef node = find(item);
    if (!node.isEmpty() && state(node).expanded) {
        const ItemIndex first = s->firstChild(item);
        if (first.isValid()) return first;
    }
    if (isRootItem(item)) return {};
    const ItemIndex next = s->nextSibling(item);
    if (next.isValid()) return next;
    for (ItemIndex parent = s->parent(item); parent.isValid() && !isRootItem(parent);
         parent = s->parent(parent)) {
        const ItemIndex after = s->nextSibling(parent);
        if (after.isValid()) return after;
    }
    return {};
}

// Goes to the bottom row under the previous sibling, to that sibling itself when it is closed, or
// else to the parent. The first item under the root has nothing before it and gives an empty
// index.
ItemIndex ListviewTreeState::previousVisible(const ItemIndex& item) {
    if (!item.isValid() || item.source != getSource() || isRootItem(item)) return {};
    const ItemIndex previous = item.source->previousSibling(item);
    if (previous.isValid()) {
        const ItemIndex last = lastVisibleDescendant(previous);
        return last.isValid() ? last : previous;
    }
    const ItemIndex parent = item.source->parent(item);
    if (!parent.isValid() || isRootItem(parent)) return {};
    return parent;
}

ItemIndex ListviewTreeState::lastVisibleDescendant(const ItemIndex& item) {
    if (!item.isValid() || item.source != getSource()) return {};
    // Most items asked are closed or leaves: the node lookup answers them before the cache's references.
    const NodeRef node = find(item);
    if (node.isEmpty() || !state(node).expanded) return {};
    // One question and its answer are kept for repeated calls. The item's own expansion was
    // checked just above, but a hit does not look at the nodes further down again.
    if (!lastDescendantQuery.isEmpty() && lastDescendantQuery.index() == item &&
        lastDescendantResult.isValid())
        return lastDescendantResult.index();
    ItemSource* s = item.source;
    ItemIndex last = s->lastChild(item);
    if (!last.isValid()) return {};
    for (;;) {
        const NodeRef n = find(last);
        if (n.isEmpty() || !state(n).expanded) break;
        const ItemIndex deeper = s->lastChild(last);
        if (!deeper.isValid()) break;
        last = deeper;
    }
    lastDescendantQuery.assign(item);
    lastDescendantResult.assign(last);
    return last;
}

// The scan ends at stop even if that item cannot be selected, so the result may be unselectable
// or, at the end of the tree, invalid.
ItemIndex ListviewTreeState::nextSelectable(const ItemIndex& item, const ItemIndex& stop) {
    ItemIndex at = nextVisible(item);
    while (at.isValid() && !(at == stop) && (at.source->itemFlags(at) & ItemFlags::kUnselectableMask))
        at = nextVisible(at);
    return at;
}

ItemIndex ListviewTreeState::previousSelectable(const ItemIndex& item) {
    ItemIndex at = previousVisible(item);
    while (at.isValid() && !(at == item) && (at.source->itemFlags(at) & ItemFlags::kUnselectableMask))
        at = previousVisible(at);
    if (!at.isValid() || at.item == kRootItemHandle) return {};
    return at;
}

double ListviewTreeState::animatedSubtreeRows(NodeRef node) const {
    if (node.isEmpty()) return 0;
    // Pre-order over the expanded child nodes that are not animating themselves (those count as their
    // clamped animated rows); walked with the parent links, so any depth is safe.
    const uint16_t top = node.handle;
    // The expanded and animating state of the top node itself is not consulted. With 4 children,
    // one open with 3 rows and one animating at 2.5 of 6, the sum is 4 + 3 + 2.5 = 9.5.
    double rows = stateOf(top).childRows;
    uint16_t n = nodeLinks(top).firstChild;
    while (n != jx::kNoNode) {
        const ListviewTreeNodeState& s = stateOf(n);
        bool descend = false;
        if (s.expanded) {
            if (s.isAnimating()) {
                rows += std::clamp(double(s.animatedRows), 0.0, double(s.expandedRowCount()));
            } else {
                rows += s.childRows;
                descend = nodeLinks(n).firstChild != jx::kNoNode;
            }
        }
        if (descend) {
            n = nodeLinks(n).firstChild;
            continue;
        }
        // Climbs to the nearest node with a sibling left. Testing for top first keeps the walk
        // from going on into the siblings of top.
        while (n != top && nodeLinks(n).nextSibling == jx::kNoNode)
            n = nodeLinks(n).parent;
        if (n == top) break;
        n = nodeLinks(n).nextSibling;
    }
    return rows;
}

double ListviewTreeState::animatedToLayoutOffset(NodeRef node, double offset, bool* landedInAnimation) {
    if (landedInAnimation) *landedInAnimation = false;
    if (node.isEmpty() || offset <= 0) return offset;
    const double shown = animatedSubtreeRows(node);
    if (shown >= state(node).expandedRowCount()) return offset; // nothing below is shrunk
    const bool forward = state(node).revealFromEnd != 1;
    const double mapped =
        subtreeMapping(node.handle, std::min(offset, shown), forward, false, landedInAnimation);
    // Past the rows shown now, offsets map one to one: with 6 rows shown of 10, offset 8 gives the
    // mapping of 6 plus 2.
    return mapped + (offset > shown ? offset - shown : 0);
}

// Maps an offset in the rows a subtree shows now onto its laid-out rows, descending into the expanded
// child the offset lands in (a loop instead of recursion: each level adds to `base`).
double ListviewTreeState::subtreeMapping(uint16_t node, double x, bool forward, bool inherited, bool* flag) {
    double base = 0;
    // The sibling links are followed in one direction, so the open children are collected first
    // and reversed when the offset counts from the end.
    ScratchVector<uint16_t> expandedChildren(jx::Arena::current());
    for (;;) {
        sortChildren(nodeOf(node));
        expandedChildren.clear();
        for (uint16_t c = nodeLinks(node).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling)
            if (stateOf(c).expanded) expandedChildren.push_back(c);
        if (!forward) std::reverse(expandedChildren.begin(), expandedChildren.end());
        // cursor is the next child row not yet passed, result the laid-out rows passed on this
        // level, and x what is left of the shown offset.
        double cursor = forward ? 0 : stateOf(node).childRows - 1;
        double result = 0;
        bool descended = false;
        for (uint16_t c : expandedChildren) {
            const double g = nodeData(c).index.row;
            const double m = forward ? g - cursor : cursor - g;
            if (x <= m) break;
            const ListviewTreeNodeState& s = stateOf(c);
            const double t = s.expandedRowCount();
            const bool animating = s.isAnimating();
            // A child that is not animating may still hold animating nodes further down, so its
            // shown rows are summed from its subtree and can be fewer than t.
            const double u =
                animating ? std::clamp(double(s.animatedRows), 0.0, t) : animatedSubtreeRows(nodeOf(c));
            const double v = result + m;
            const double within = x - m;
            cursor = forward ? g + 1 : g - 1;
            result = v + t + 1;
            // Moves past the child before it is known whether the offset ends inside it; the
            // branches below set x again from within. Going forward with a child at row 2 showing
            // 2 of 6 rows, x = 6.5 leaves 1.5 and result 9, so 10.5 comes out.
            x = within - (u + 1);
            if (u + 1 <= within) continue;
            const bool w = inherited || animating;
            if (forward) {
                // Forward, the child's own row comes before its subtree, so an offset of up to one
                // row stays on it. Backward the subtree comes first and the own row after its u
                // shown rows.
                if (within > 1) {
                    base += v + 1;
                    x = within - 1;
                } else {
                    if (flag) *flag = w;
                    return base + v + within;
                }
            } else {
                if (within > u) {
                    if (flag) *flag = w;
                    return base + v + t + (within - u);
                }
                base += v;
                x = within;
            }
            node = c;
            // Once a node on the path animates, everything reached below it counts as landing in
            // the animation.
            inherited = w;
            descended = true;
            break;
        }
        if (descended) continue;
        if (flag) *flag = inherited;
        return base + result + x;
    }
}

} // namespace qz
