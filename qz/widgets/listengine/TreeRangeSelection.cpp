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

bool ListviewTreeState::selectVisibleRowsUntil(NodeRef node, SelectionRangeList& list, const ItemIndex& end,
                                               const ItemIndex& endParent) {
    if (node.isEmpty()) return false;
    const ItemIndex item = nodeData(node.handle).index;
    if (end.isValid() && item == end) return false;
    if (!state(node).expanded) return true;
    sortChildren(node);
    const ItemIndex first = item.isValid() ? item.source->firstChild(item) : ItemIndex{};
    if (!first.isValid()) return true;
    if (end.isValid() && endParent == item) {
        addRows(list, item, first.row, end.row);
        for (uint16_t c = nodeLinks(node.handle).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling) {
            if (nodeData(c).index.row >= end.row) break;
            selectVisibleRowsUntil(nodeOf(c), list, {}, {});
        }
        return false;
    }
    if (!end.isValid()) {
        addRows(list, item, first.row, item.source->lastChild(item).row);
        appendVisibleSubtree(node.handle, list);
        return true;
    }
    for (uint16_t c = nodeLinks(node.handle).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling) {
        if (!selectVisibleRowsUntil(nodeOf(c), list, end, endParent)) {
            addRows(list, item, first.row, nodeData(c).index.row);
            return false;
        }
    }
    addRows(list, item, first.row, item.source->lastChild(item).row);
    return true;
}

void ListviewTreeState::selectSubtreeUntil(NodeRef node, SelectionRangeList& list, const ItemIndex& end) {
    const ItemIndex endParent = end.isValid() ? end.source->parent(end) : ItemIndex{};
    selectVisibleRowsUntil(node, list, end, endParent);
}

void ListviewTreeState::selectVisibleRange(const ItemIndex& first, const ItemIndex& second, SelectionRangeList& list) {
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
        for (uint16_t c = nodeLinks(parentNode.handle).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling) {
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
            for (uint16_t c = nodeLinks(parentNode.handle).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling) {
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
        for (uint16_t c = nodeLinks(parentNode.handle).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling)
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
