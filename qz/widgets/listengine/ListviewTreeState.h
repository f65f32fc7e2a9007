// qz::ListviewTreeState: the per-view node state of a tree or list view. One node per item whose expand
// state is known (and for its ancestors) counts the rows the item shows below itself, so that items and
// flat rows map onto each other by walking one root path, never the whole model. Also: row mapping and
// navigation (TreeRowMapping.cpp) and range selection over visible rows (TreeRangeSelection.cpp).
#pragma once

#include "jx/Function.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ItemReference.h"
#include "qz/models/SelectionRangeList.h"
#include "qz/widgets/listengine/ChildRowPrefixes.h"
#include "qz/widgets/listengine/HIndexMap.h"

#include <cstdint>

namespace qz {

class QZWidget;

// The record of one item's node.
struct ListviewTreeNodeState {
    static constexpr float kNoAnimation = -1e30f;

    WidgetSafePtrT<QZWidget> row;      // the item's materialised row widget, when the view has one
    int32_t childRows = 0;             // the item's children in the source
    int32_t descendantRows = 0;        // sum of the visible rows of the child nodes
    float animatedRows = kNoAnimation; // rows of the subtree an expand or collapse animation reveals now
    uint8_t revealFromEnd = 0;         // 1: the running animation reveals the subtree from its last row
    uint8_t expanded = 0;

    int32_t expandedRowCount() const noexcept { return childRows + descendantRows; }
    int32_t visibleRows() const noexcept { return expanded ? childRows + descendantRows : 0; }
    bool isAnimating() const noexcept { return animatedRows != kNoAnimation; }
};

// The place of an item in the state: its index, the node of its parent and its own node (each empty when
// there is none).
struct TreePosition {
    ItemIndex index;
    NodeRef parentNode;
    NodeRef node;

    bool isValid() const noexcept { return index.isValid(); }
};

// Application thread only. Items of another source than the followed one count as having no node.
class ListviewTreeState : public HIndexMapT<ListviewTreeNodeState> {
public:
    using NodeCallback = jx::Function<void(NodeRef)>;

    ListviewTreeState() = default;

    void onNodeInserted(NodeRef node) override;
    void onNodeUnlinking(NodeRef node) override;
    void onNodeRemoving(NodeRef node) override;

    // Counting.
    // Adds delta to the node's descendantRows and carries it up while the nodes are expanded.
    void adjustVisibleRows(NodeRef node, int32_t delta);
    // Expanding makes the item's node (and its ancestors') when missing; collapsing changes only an existing
    // node. The node, or the empty reference (collapsing an item without node, or no handle left).
    NodeRef setExpanded(const ItemIndex& item, bool expanded);
    void setExpanded(NodeRef node, bool expanded);
    void setChildRows(NodeRef node, int32_t count);
    // childRows + descendantRows of the item's node; the source's child count of an item without node.
    int32_t expandedRowCount(const ItemIndex& item) const;
    // The rows of the whole view.
    int32_t rootRowCount() const { return expandedRowCount(rootIndex()); }

    // Root and source.
    ItemIndex rootIndex() const;
    bool isRootItem(const ItemIndex& item) const;
    void setSource(ItemSource* newSource);
    void setRootItem(const ItemIndex& item);
    void initRootNode();
    // The map's reset, dropping the prefix entries with the handles they name.
    void reset(ItemSource* newSource);

    // Following the source: the begin steps record into the batches, the ends apply them and refresh the
    // parent's child count.
    void onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
        prepareInsertShift(parent, ranges);
    }
    void onInsertEnd(const ItemIndex& parent);
    void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
        prepareRemoval(parent, ranges);
    }
    void onRemoveEnd(const ItemIndex& parent);
    void onReorderBegin(ItemReferenceSpan parents) { prepareReorder(parents, true); }
    void onReorderEnd();
    void onResetEnd();

    // Row mapping (flat row: an item's place in the single column of rows; 0 the first top-level row).
    int32_t rowOfItem(const ItemIndex& item);
    int32_t rowInParent(NodeRef parentNode, const ItemIndex& item);
    int32_t rowOfPosition(const TreePosition& position);
    TreePosition itemAtRow(int32_t row);
    int32_t rowSpan(const TreePosition& first, const TreePosition& last);
    int32_t rowSpanOfItems(const ItemIndex& first, const ItemIndex& last);
    TreePosition locate(const ItemIndex& item) const;
    TreePosition parentPosition(const TreePosition& position) const;
    ItemIndex visibleAncestor(const ItemIndex& item) const;

    // Stepping through visible items; each answers the invalid index when there is none.
    ItemIndex nextVisible(const ItemIndex& item) const;
    ItemIndex previousVisible(const ItemIndex& item);
    ItemIndex lastVisibleDescendant(const ItemIndex& item);
    ItemIndex nextSelectable(const ItemIndex& item, const ItemIndex& stop);
    ItemIndex previousSelectable(const ItemIndex& item);

    // Animated subtrees.
    double animatedSubtreeRows(NodeRef node) const;
    double animatedToLayoutOffset(NodeRef node, double offset, bool* landedInAnimation = nullptr);

    // Range selection: lists of sibling-row ranges covering visible rows.
    void selectVisibleRange(const ItemIndex& a, const ItemIndex& b, SelectionRangeList& list);
    void selectAllVisible(SelectionRangeList& list);
    bool selectVisibleRowsUntil(NodeRef node, SelectionRangeList& list, const ItemIndex& end,
                                const ItemIndex& endParent);
    void selectSubtreeUntil(NodeRef node, SelectionRangeList& list, const ItemIndex& end);

    NodeCallback nodeUnlinkCallback; // the tree view stops the node's animations and detaches its row
    NodeCallback nodeRemoveCallback;
    ItemReference rootItem; // whose children form the top level; empty: the invisible root

    const ListviewTreeNodeState& state(NodeRef node) const noexcept { return nodeData(node.handle).value; }

private:
    ListviewTreeNodeState& stateOf(uint16_t h) noexcept { return nodeData(h).value; }
    const ListviewTreeNodeState& stateOf(uint16_t h) const noexcept { return nodeData(h).value; }
    void voidDescendantCache() noexcept { lastDescendantQuery.release(); }
    // The node is the map's root, a node of the invisible root or rootItem's node: a walk up stops there.
    bool isTopNode(uint16_t h) const;
    // Visible rows of the child nodes of `parent` whose row is below `row` (children sorted first).
    int32_t visibleRowsBefore(uint16_t parent, int32_t row);
    // The prefix entry of a parent with many child nodes, made when missing; null for a parent that is
    // walked.
    ChildRowPrefixes::Entry* prefixesOf(uint16_t parent);
    // entry.before[i], brought up to date first.
    int32_t prefixAt(ChildRowPrefixes::Entry& entry, size_t i);
    // The first of the entry's children whose row is not below `row`.
    size_t prefixPositionOf(const ChildRowPrefixes::Entry& entry, int32_t row) const;
    // The node's visible rows changed: its parent's prefixes from it on are stale.
    void noteVisibleRowsChanged(uint16_t node);
    void appendVisibleSubtree(uint16_t top, SelectionRangeList& list);
    // The node's own run of child rows and its visible subtree; true (the walk goes on).
    bool selectWholeVisibleSubtree(uint16_t node, SelectionRangeList& list);
    double subtreeMapping(uint16_t node, double x, bool forward, bool inherited, bool* flag);

    ItemReference lastDescendantQuery; // the one-entry cache of lastVisibleDescendant
    ItemReference lastDescendantResult;
    // Kept in step by the counting and the node hooks; dropped whenever rows are renumbered.
    ChildRowPrefixes childPrefixes;
};

} // namespace qz
