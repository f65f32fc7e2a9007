// qz::ListviewTreeState: the visible rows between two items, and all visible rows, as ranges of sibling
// rows under their parents, found through the node state without visiting rows one by one.
#include "qz/widgets/listengine/ListviewTreeState.h"

namespace qz {

namespace {

void addRows(SelectionRangeList& list, const ItemIndex& parent, int32_t first, int32_t last) {
    list.add(SelectionRangeList::makeRange(parent, first, last));
}

} // namespace

// The rows of every expanded node below `top` reached through expanded nodes: pre-order with the parent
// links, so any depth is safe.
void ListviewTreeState::appendVisibleSubtree(uint16_t top, SelectionRangeList& list) {
    uint16_t n = nodeLinks(top).firstChild;
    while (n != jx::kNoNode) {
        bool descend = false;
        if (stateOf(n).expanded) {
            const ItemIndex at = nodeData(n).index;
            const ItemIndex firstChild = at.isValid() ? at.source->firstChild(at) : ItemIndex{};
            if (firstChild.isValid()) {
                sortChildren(nodeOf(n));
                addRows(list, at, firstChild.row, at.source->lastChild(at).row);
                descend = nodeLinks(n).firstChild != jx::kNoNode;
            }
        }
        if (descend) {
            n = nodeLinks(n).firstChild;
            continue;
        }
        while (n != top && nodeLinks(n).nextSibling == jx::kNoNode)
            n = nodeLinks(n).parent;
        if (n == top) return;
        n = nodeLinks(n).nextSibling;
    }
}

bool ListviewTreeState::selectWholeVisibleSubtree(uint16_t node, SelectionRangeList& list) {
    if (!stateOf(node).expanded) return true;
    sortChildren(nodeOf(node));
    const ItemIndex item = nodeData(node).index;
    const ItemIndex first = item.isValid() ? item.source->firstChild(item) : ItemIndex{};
    if (!first.isValid()) return true;
    addRows(list, item, first.row, item.source->lastChild(item).row);
    appendVisibleSubtree(node, list);
    return true;
}

// Descends along the path from the node's item to `end` (the only child node whose walk can stop early),
// selecting whole the visible subtrees of the other child nodes, then adds each level's run of rows on the
// way back: up to the path child when `end` was reached below it, else the whole level. A loop with an
// explicit path instead of recursion, so any depth is safe.
bool ListviewTreeState::selectVisibleRowsUntil(NodeRef node, SelectionRangeList& list, const ItemIndex& end,
                                               const ItemIndex& endParent) {
    if (node.isEmpty()) return false;
    if (!end.isValid()) return selectWholeVisibleSubtree(node.handle, list);
    ScratchVector<ItemIndex> path(jx::Arena::current()); // end, its parent, ... up to the node's item's child
    ItemIndex at = end;
    for (const ItemIndex& top = nodeData(node.handle).index; at.isValid() && !(at == top);
         at = at.source->parent(at))
        path.push_back(at);
    if (!at.isValid()) return selectWholeVisibleSubtree(node.handle, list); // end is not below the node
    struct Level {
        uint16_t node;
        uint16_t pathChild;
    };
    ScratchVector<Level> levels(jx::Arena::current());
    uint16_t cur = node.handle;
    size_t depth = path.size();
    bool reachedBelow = true; // false: the walk stopped at `end`
    for (;;) {
        const ItemIndex item = nodeData(cur).index;
        if (item == end) {
            reachedBelow = false;
            break;
        }
        if (!stateOf(cur).expanded) break;
        sortChildren(nodeOf(cur));
        const ItemIndex first = item.source->firstChild(item);
        if (!first.isValid()) break;
        if (endParent == item) {
            addRows(list, item, first.row, end.row);
            for (uint16_t c = nodeLinks(cur).firstChild; c != jx::kNoNode && nodeData(c).index.row < end.row;
                 c = nodeLinks(c).nextSibling)
                selectWholeVisibleSubtree(c, list);
            reachedBelow = false;
            break;
        }
        const ItemIndex& pathChild = path[depth - 1];
        uint16_t next = jx::kNoNode;
        uint16_t c = nodeLinks(cur).firstChild;
        for (; c != jx::kNoNode && nodeData(c).index.row < pathChild.row; c = nodeLinks(c).nextSibling)
            selectWholeVisibleSubtree(c, list);
        if (c != jx::kNoNode && nodeData(c).index == pathChild) next = c;
        if (next == jx::kNoNode) {
            // The path child has no node, so end is hidden under it: the whole level.
            for (; c != jx::kNoNode; c = nodeLinks(c).nextSibling)
                selectWholeVisibleSubtree(c, list);
            addRows(list, item, first.row, item.source->lastChild(item).row);
            break;
        }
        levels.push_back({cur, next});
        cur = next;
        --depth;
    }
    for (size_t i = levels.size(); i-- > 0;) {
        const Level& level = levels[i];
        const ItemIndex item = nodeData(level.node).index;
        const ItemIndex first = item.source->firstChild(item);
        if (!reachedBelow) {
            addRows(list, item, first.row, nodeData(level.pathChild).index.row);
            continue;
        }
        for (uint16_t c = nodeLinks(level.pathChild).nextSibling; c != jx::kNoNode;
             c = nodeLinks(c).nextSibling)
            selectWholeVisibleSubtree(c, list);
        addRows(list, item, first.row, item.source->lastChild(item).row);
    }
    return reachedBelow;
}

void ListviewTreeState::selectSubtreeUntil(NodeRef node, SelectionRangeList& list, const ItemIndex& end) {
    const ItemIndex endParent = end.isValid() ? end.source->parent(end) : ItemIndex{};
    selectVisibleRowsUntil(node, list, end, endParent);
}

void ListviewTreeState::selectVisibleRange(const ItemIndex& first, const ItemIndex& second,
                                           SelectionRangeList& list) {
    list.clear();
    ItemIndex a = first.source == getSource() ? first : ItemIndex{};
    ItemIndex b = second.source == getSource() ? second : ItemIndex{};
    if (!a.isValid()) {
        list.setSingleRow(b);
        return;
    }
    if (!b.isValid() || a == b) {
        list.setSingleRow(a);
        return;
    }
    ItemIndex pathA, pathB;
    const ItemIndex common = ItemSource::commonAncestor(a, b, pathA, pathB);
    if (!common.isValid()) return;
    if (common == a || common == b) {
        // One contains the other: its row, then the visible rows below it down to the other.
        list.setSingleRow(common);
        const NodeRef node = find(common);
        if (!node.isEmpty()) selectSubtreeUntil(node, list, common == a ? b : a);
        return;
    }
    if (pathB.row < pathA.row) {
        std::swap(a, b);
        std::swap(pathA, pathB);
    }
    ItemSource* s = a.source;
    if (pathA == a && pathB == b) {
        // Siblings: one run of rows, plus the visible subtrees of the expanded ones before the last.
        list.setSingle(SelectionRangeList::makeRange(common, a.row, b.row));
        const NodeRef parentNode = find(common);
        if (parentNode.isEmpty()) return;
        sortChildren(parentNode);
        for (uint16_t c = nodeLinks(parentNode.handle).firstChild; c != jx::kNoNode;
             c = nodeLinks(c).nextSibling) {
            const int32_t row = nodeData(c).index.row;
            if (row >= b.row) break;
            if (row >= a.row) selectVisibleRowsUntil(nodeOf(c), list, {}, {});
        }
        return;
    }
    // Climb from a: the rest of each level below the common ancestor, then the rows between the two paths
    // at its level, then the rows above b inside b's path item.
    ItemIndex at = a;
    for (ItemIndex parent = s->parent(a); !(at == common); at = parent, parent = s->parent(parent)) {
        if (!parent.isValid()) return;
        if (!(at == a)) at = s->nextSibling(at);
        if (!at.isValid()) continue;
        const NodeRef parentNode = find(parent);
        if (parentNode.isEmpty()) return;
        sortChildren(parentNode);
        if (parent == common) {
            const int32_t lastRow = pathB.row;
            addRows(list, common, at.row, lastRow);
            for (uint16_t c = nodeLinks(parentNode.handle).firstChild; c != jx::kNoNode;
                 c = nodeLinks(c).nextSibling) {
                const int32_t row = nodeData(c).index.row;
                if (row > lastRow) break;
                if (nodeData(c).index == pathB) {
                    selectVisibleRowsUntil(nodeOf(c), list, b, s->parent(b));
                    break;
                }
                if (row >= at.row) selectVisibleRowsUntil(nodeOf(c), list, {}, {});
            }
            continue;
        }
        addRows(list, parent, at.row, s->lastChild(parent).row);
        for (uint16_t c = nodeLinks(parentNode.handle).firstChild; c != jx::kNoNode;
             c = nodeLinks(c).nextSibling)
            if (nodeData(c).index.row >= at.row) selectVisibleRowsUntil(nodeOf(c), list, {}, {});
    }
}

void ListviewTreeState::selectAllVisible(SelectionRangeList& list) {
    list.clear();
    const ItemIndex root = rootIndex();
    if (!root.isValid()) return;
    const ItemIndex first = root.source->firstChild(root);
    if (!first.isValid()) return;
    addRows(list, root, first.row, root.source->lastChild(root).row);
    const NodeRef node = find(root);
    if (node.isEmpty()) return;
    sortChildren(node);
    appendVisibleSubtree(node.handle, list);
}

} // namespace qz
