// qz::ItemReference: a counted handle to an item that its source keeps pointing at the item across
// insertions, removals, reorders and resets, and qz::ItemReferenceRegistry, the per-source table of the
// shared nodes behind the references.
#pragma once

#include "jx/LinkList.h"
#include "jx/ScratchContainers.h"
#include "qz/core/ItemIndex.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qz {

class IndexRangeSet;
class ItemReferenceRegistry;

// One per referenced item (or ancestor of one) of a source. While its index is valid it sits in its
// source's registry under that index; a node whose item is gone is detached and answers the invalid index
// until its last reference lets go.
struct ItemReferenceNode : jx::LinkOf<ItemReferenceNode> {
    int32_t refCount = 0; // references on this node; ancestor nodes made by the registry have 0
    ItemIndex index;      // the item's current index; invalid once the item is gone
    jx::LinkListOf<ItemReferenceNode> childNodes; // nodes directly under this item
    ItemReferenceNode* parentNode = nullptr;      // null for the root index's node and detached nodes
    uint8_t childrenSorted = 1;                   // childNodes known to be in ascending row order
    // The item record's place that holds this node (ItemSource::referenceNodeSlot); null when none.
    ItemReferenceNode** recordSlot = nullptr;
    // Position in the registry's list of nodes not yet keyed nor linked under a parent node; -1 once filed.
    int32_t unfiledAt = -1;
};

// Empty, or one counted node. Same thread as the source.
class ItemReference {
public:
    ItemReference() noexcept = default;
    ItemReference(const ItemReference& other) noexcept;
    ItemReference(ItemReference&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    ItemReference& operator=(const ItemReference& other) noexcept;
    ItemReference& operator=(ItemReference&& other) noexcept;
    ~ItemReference() { release(); }

    // The node of `index` in its source's registry (made when missing); empty for an invalid index.
    static ItemReference fromIndex(const ItemIndex& index);
    // Counts an existing node; null gives the empty reference.
    static ItemReference fromNode(ItemReferenceNode* node) noexcept;

    ItemReference copy() const noexcept { return ItemReference(*this); }
    // Takes the node; this reference is left empty.
    ItemReference move() noexcept { return ItemReference(std::move(*this)); }
    // Counts the node of `index` (making it), then lets go of the old node.
    void assign(const ItemIndex& index);
    // The item's current index; the invalid index for an empty reference or a vanished item.
    const ItemIndex& index() const noexcept;
    // Drops the count and empties the reference.
    void release() noexcept;

    bool isEmpty() const noexcept { return node_ == nullptr; }
    bool isValid() const noexcept { return index().isValid(); }
    // The node, filed in its registry's table and linked under its parent node.
    ItemReferenceNode* node() const noexcept {
        if (node_ && node_->unfiledAt >= 0) fileNode(node_);
        return node_;
    }
    friend bool operator==(const ItemReference& a, const ItemReference& b) noexcept {
        return a.node_ == b.node_;
    }

private:
    // Drops one count; the last one deletes a detached node or hands the node back to its registry.
    static void releaseNode(ItemReferenceNode* node) noexcept;
    static void fileNode(ItemReferenceNode* node) noexcept;

    ItemReferenceNode* node_ = nullptr;
};

// Releases every reference of a scratch list and hands its storage back to the arena.
void releaseItemReferences(ScratchVector<ItemReference>& list);

// One per ItemSource, made and destroyed by it; its batches call in at their begin and end.
class ItemReferenceRegistry {
public:
    explicit ItemReferenceRegistry(ItemSource* source);
    // Invalidates every node (counted ones survive detached) and drops the pending lists.
    ~ItemReferenceRegistry();
    ItemReferenceRegistry(const ItemReferenceRegistry&) = delete;
    ItemReferenceRegistry& operator=(const ItemReferenceRegistry&) = delete;

    // Lookup without creation; null for an invalid index or one of no node.
    ItemReferenceNode* find(const ItemIndex& index) const;
    // Find or make the node, with the nodes of all ancestors up to the root index; null for an invalid
    // index or one of another source.
    ItemReferenceNode* nodeFor(const ItemIndex& index);

    // {at, count} pairs in the rows before the insertion; one pending list per open batch.
    void prepareInsert(const ItemIndex& parent, const IndexRangeSet& ranges);
    void applyInsert();
    // Sorted, disjoint [first, last] ranges in the rows before the removal.
    void prepareRemove(const ItemIndex& parent, const IndexRangeSet& ranges);
    void applyRemove();
    // The children of `parent` were permuted (item handles unchanged): re-reads their rows.
    void remapReordered(const ItemIndex& parent);
    // Moves the nodes found under each old index to the new index at the same position; an invalid new
    // index invalidates the node with its subtree. The two spans have the same length.
    void rekey(std::span<const ItemIndex> oldIndexes, std::span<const ItemIndex> newIndexes);
    // Every node answers the invalid index; counted ones survive detached.
    // With `keepIdleRoot` (a reset: the source lives on) an uncounted root node stays in the table.
    void invalidateAll(bool keepIdleRoot = false);
    // invalidateAll, and the registry forgets its source.
    void onSourceGone();

    // Appends the index of every node in the table (referenced items and their ancestors).
    void collectIndexes(ScratchVector<ItemIndex>& out) const;

    // The row under `ancestor` of the ancestor-or-self of `node` whose parent node is `ancestor`; -1 when
    // `ancestor` is null, is `node` or is not met.
    static int32_t rowUnder(const ItemReferenceNode* ancestor, const ItemReferenceNode* node) noexcept;

    ItemSource* getSource() const noexcept { return source; }
    // Nodes in the table (referenced items and their ancestors).
    int32_t nodeCount() const noexcept;

    // The last count of a node went (ItemReference::release).
    void unreferenced(ItemReferenceNode* node);
    // Keys and links every node made through a record's place since the last structural operation.
    void fileUnfiled();
    // The record that held `node` in its place is being destroyed.
    static void recordGone(ItemReferenceNode* node) noexcept { node->recordSlot = nullptr; }

private:
    struct Table;
    struct PendingShift {
        ItemReferenceNode* node;
        int32_t shift;
    };
    // The lists of one open batch. Popped levels keep their storage, so warm batches do not allocate.
    struct PendingLists {
        std::vector<PendingShift> shifts;
        std::vector<ItemReferenceNode*> removals;
    };

    static bool isIdle(const ItemReferenceNode* node) noexcept;
    // The table path of nodeFor: nodes keyed by their index, with the ancestors' nodes.
    ItemReferenceNode* tableNodeFor(const ItemIndex& index);
    // Keys `bottom` (made when null) under `index` with the missing ancestors' nodes above it; nodes of
    // ancestors that wait unfiled are filed on the way. Answers the bottom node.
    ItemReferenceNode* fileChain(const ItemIndex& index, ItemReferenceNode* bottom);
    // The unfiled node a record's place holds for `index`, taken off the unfiled list; null when none.
    ItemReferenceNode* takeUnfiledOf(const ItemIndex& index);
    void takeUnfiled(ItemReferenceNode* node) noexcept;
    // The node's record no longer holds it.
    static void dropSlot(ItemReferenceNode* node) noexcept;
    // The record of the node's index holds it from now on, when it has a free place.
    void attachSlot(ItemReferenceNode* node);
    // The table's node of `index` (the root's without hashing).
    ItemReferenceNode* tableNodeOf(const ItemIndex& index) const noexcept;
    // Links a node that has just entered the table under its parent node (null for none).
    void addNode(ItemReferenceNode* node, ItemReferenceNode* parentNode);
    // Takes the node out of the table (a valid index is keyed) and forgets it as the root's node.
    void eraseNode(ItemReferenceNode* node) noexcept;
    void removeNode(ItemReferenceNode* node);
    // Nodes come from a short list of spares before the heap, and go back to it.
    ItemReferenceNode* makeNode(const ItemIndex& index);
    void recycleNode(ItemReferenceNode* node) noexcept;
    // Removes `node` and its ancestors for as long as they are neither counted nor hold child nodes.
    void pruneFrom(ItemReferenceNode* node);
    // The node and its subtree answer the invalid index; uncounted ones are deleted. The node itself has
    // already left the table.
    void invalidateSubtree(ItemReferenceNode* top);
    void dropPending(const ItemReferenceNode* node) noexcept;
    void sortChildNodes(ItemReferenceNode* node);
    void applyShifts(PendingLists& lists);
    PendingLists& pushPending();

    ItemSource* source;
    std::unique_ptr<Table> nodes;
    std::vector<PendingLists> pending; // levels 0..pendingDepth-1 belong to the open batches
    int32_t pendingDepth = 0;
    // The root index's node, kept in the table while the source lives (resets included), so the
    // references right under the root neither make nor free it. Idle (uncounted, childless), it is left
    // out of find and nodeCount.
    ItemReferenceNode* rootNode = nullptr;
    static constexpr int32_t kMaxSpareNodes = 32;
    ItemReferenceNode* spareNodes = nullptr; // chained through parentNode
    int32_t spareCount = 0;
    // Nodes made through a record's place: a reference made and released between two structural
    // operations never touches the table nor asks for its parent. Every other entry point files them.
    std::vector<ItemReferenceNode*> unfiled;
};

} // namespace qz
