// qz::ListviewTreeState: node hooks, row counting, expansion, the root and following the source.
#include "qz/widgets/listengine/ListviewTreeState.h"

#include <algorithm>

namespace qz {

// Counts the rows each node shows below itself, so that expanding, collapsing or a new child count
// costs one walk up the ancestors. The setters work out how a node's visibleRows() changed and
// pass the difference to adjustVisibleRows, while the node hooks settle the totals as nodes join
// or leave. The end steps void the descendant cache, apply the prepared batch and drop the
// prefixes; after an insert or removal the parent's child count is then read again.
void ListviewTreeState::onNodeInserted(NodeRef node) {
    NodeData& data = nodeData(node.handle);
    const ItemIndex& item = data.index;
    data.value.childRows = item.isValid() ? item.source->childCount(item) : 0;
    for (uint16_t c = nodeLinks(node.handle).firstChild; c != jx::kNoNode; c = nodeLinks(c).nextSibling)
        data.value.descendantRows += stateOf(c).visibleRows();
    if (item.item == kRootItemHandle) data.value.expanded = 1;
    // The new node joins its parent's prefix entry in row order; it shows no rows yet unless it is a root.
    const uint16_t parent = nodeLinks(node.handle).parent;
    if (parent == jx::kNoNode) return;
    if (ChildRowPrefixes::Entry* e = childPrefixes.find(parent)) {
        const size_t at = prefixPositionOf(*e, item.row);
        e->children.insert(e->children.begin() + ptrdiff_t(at), node.handle);
        e->before.push_back(0);
        // before[i] sums the rows ahead of child i, so the sums up to the new child still hold:
        // inserting at 2 with validCount 5 leaves 3, which keeps before[0] to before[2].
        e->validCount = std::min(e->validCount, at + 1);
    }
}

void ListviewTreeState::onNodeUnlinking(NodeRef node) {
    if (node.isEmpty() || node.handle == rootHandle()) return;
    if (nodeUnlinkCallback) nodeUnlinkCallback(node);
    const uint16_t parent = nodeLinks(node.handle).parent;
    // Takes off only the rows below the node; its own row is counted in the parent's childRows,
    // which setChildRows refreshes.
    adjustVisibleRows(nodeOf(parent), -stateOf(node.handle).visibleRows());
    // Removals come in batches and whole subtrees: the parent's entry is made again when next asked.
    childPrefixes.forget(parent);
}

void ListviewTreeState::onNodeRemoving(NodeRef node) {
    childPrefixes.forget(node.handle);
    if (nodeRemoveCallback) nodeRemoveCallback(node);
}

void ListviewTreeState::adjustVisibleRows(NodeRef node, int32_t delta) {
    if (delta == 0) return;
    for (uint16_t h = node.isEmpty() ? jx::kNoNode : node.handle; h != jx::kNoNode;) {
        ListviewTreeNodeState& s = stateOf(h);
        // Added even to a collapsed node, so its total is right once it opens: with 4 child rows,
        // no descendant rows so far and a delta of 3, it will show 7.
        s.descendantRows += delta;
        // A collapsed node's own visible rows did not change; the root has nothing above it.
        if (h == rootHandle() || !s.expanded) return;
        noteVisibleRowsChanged(h);
        h = nodeLinks(h).parent;
    }
}

NodeRef ListviewTreeState::setExpanded(const ItemIndex& item, bool expanded) {
    NodeRef node = find(item);
    if (node.isEmpty()) {
        if (!expanded) return {};
        node = insert(item);
        if (node.isEmpty()) return {};
    }
    setExpanded(node, expanded);
    return node;
}

void ListviewTreeState::setExpanded(NodeRef node, bool expanded) {
    if (node.isEmpty()) return;
    ListviewTreeNodeState& s = stateOf(node.handle);
    if (bool(s.expanded) == expanded) return;
    // The map's root stands for the whole view and is never collapsed.
    if (!expanded && node.handle == rootHandle()) return;
    voidDescendantCache();
    // An item with 5 child rows and 2 descendant rows goes from 0 to 7 when expanded, and +7
    // travels up from its parent.
    const int32_t before = s.visibleRows();
    s.expanded = expanded ? 1 : 0;
    if (node.handle == rootHandle()) return;
    if (s.visibleRows() != before) noteVisibleRowsChanged(node.handle);
    adjustVisibleRows(nodeOf(nodeLinks(node.handle).parent), s.visibleRows() - before);
}

void ListviewTreeState::setChildRows(NodeRef node, int32_t count) {
    if (node.isEmpty()) return;
    voidDescendantCache();
    ListviewTreeNodeState& s = stateOf(node.handle);
    // A collapsed node shows no rows, so its new count is stored without changing any ancestor.
    const int32_t delta = s.expanded ? count - s.childRows : 0;
    s.childRows = count;
    if (node.handle == rootHandle()) return;
    if (delta != 0) noteVisibleRowsChanged(node.handle);
    adjustVisibleRows(nodeOf(nodeLinks(node.handle).parent), delta);
}

int32_t ListviewTreeState::expandedRowCount(const ItemIndex& item) const {
    const NodeRef node = find(item);
    // Ignores the expanded flag: the result is what the item shows when open, even if it is
    // collapsed now.
    if (!node.isEmpty()) return state(node).expandedRowCount();
    if (!item.isValid() || item.source != getSource()) return 0;
    return item.source->childCount(item);
}

ItemIndex ListviewTreeState::rootIndex() const {
    if (rootItem.isValid()) return rootItem.index();
    if (ItemSource* s = getSource()) return rootIndexOf(s);
    return {};
}

bool ListviewTreeState::isRootItem(const ItemIndex& item) const {
    if (item.item == kRootItemHandle && item.source) return true;
    return rootItem.isValid() && item == rootItem.index();
}

bool ListviewTreeState::isTopNode(uint16_t h) const {
    if (h == rootHandle()) return true;
    const ItemIndex& item = nodeData(h).index;
    return item.item == kRootItemHandle || (rootItem.isValid() && item == rootItem.index());
}

void ListviewTreeState::setSource(ItemSource* newSource) {
    // The same source keeps its nodes and their expansion, but the root item is released either
    // way.
    if (newSource != getSource()) reset(newSource);
    rootItem.release();
    voidDescendantCache();
    initRootNode();
}

void ListviewTreeState::reset(ItemSource* newSource) {
    HIndexMapT::reset(newSource);
    childPrefixes.forgetAll();
}

void ListviewTreeState::setRootItem(const ItemIndex& item) {
    if (item.isValid())
        rootItem.assign(item);
    else
        rootItem.release();
    voidDescendantCache();
    if (item.isValid() && getSource()) setExpanded(item, true);
}

void ListviewTreeState::initRootNode() {
    ItemSource* s = getSource();
    if (!s) return;
    ListviewTreeNodeState& root = stateOf(rootHandle());
    root.childRows = s->childCount(rootIndexOf(s));
    root.expanded = 1;
}

void ListviewTreeState::onInsertEnd(const ItemIndex& parent) {
    voidDescendantCache();
    applyShift();
    childPrefixes.forgetAll(); // rows were renumbered
    const NodeRef node = find(parent);
    if (!node.isEmpty()) setChildRows(node, parent.source->childCount(parent));
}

void ListviewTreeState::onRemoveEnd(const ItemIndex& parent) {
    voidDescendantCache();
    // Must come before setChildRows, as the two take off different rows: when one of 10 children
    // goes with 3 visible rows below it, unlinking its node subtracts 3 and the new count of 9
    // subtracts 1 more.
    applyRemovals();
    childPrefixes.forgetAll();
    const NodeRef node = find(parent);
    if (!node.isEmpty()) setChildRows(node, parent.source->childCount(parent));
}

void ListviewTreeState::onReorderEnd() {
    voidDescendantCache();
    applyReorder();
    childPrefixes.forgetAll();
}

void ListviewTreeState::onResetEnd() {
    reset(getSource());
    voidDescendantCache();
    initRootNode();
    // The reset dropped every node and its expansion; only the root item, if it still exists, is
    // opened again.
    if (rootItem.isValid() && getSource()) setExpanded(rootItem.index(), true);
}

} // namespace qz
