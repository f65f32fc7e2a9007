// qz::HIndexMapT<T>: a handle tree whose nodes stand for items of an item source, found through a hash of
// their qz::ItemIndex, linked in the same parent/child shape as the items, and kept in step with the
// source's insertions, removals and reorders (row shifts and re-keying). Base of the list view's
// modification map and of the tree views' node state.
#pragma once

#include "jx/DataTree.h"
#include "jx/Hash.h"
#include "jx/ScratchContainers.h"
#include "qz/base/U64HandleMap.h"
#include "qz/core/ItemIndex.h"
#include "qz/models/IndexRangeSet.h"
#include "qz/models/ItemReference.h"
#include "qz/models/ItemSource.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace qz {

using NodeRef = jx::DataTreeNodeDefault;

// The 64-bit key of an item: SplitMix64 over the item pointer, the row and the extra word (not the
// source); never all ones, the hash index's empty marker. Inline: every lookup starts with it.
inline uint64_t hashItemIndex(const ItemIndex& index) noexcept {
    constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
    constexpr uint64_t kSplitMixMultiplier = 0xbf58476d1ce4e5b9ULL;
    const uint64_t item = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(index.item));
    const uint64_t a = jx::splitMix64(item + kGolden);
    const uint64_t r = jx::splitMix64(uint64_t(static_cast<uint32_t>(index.row)) + kGolden) + kGolden;
    const uint64_t e =
        jx::splitMix64(uint64_t(static_cast<uint32_t>(index.extra)) + kGolden) + kSplitMixMultiplier;
    const uint64_t h = jx::splitMix64((a ^ r ^ e) + kGolden);
    return h == U64HandleMap::kEmptyKey ? U64HandleMap::kEmptyKey - 1 : h;
}

template <typename T>
struct HIndexMapNodeDataT {
    T value{};
    ItemIndex index{};              // invalid for a node that stands for no item
    bool childrenInRowOrder = true; // the children are linked in ascending row order
};

// Batches opened by begin notifications and closed by their ends, last opened first closed. A closed level
// keeps its storage, so warm batches do not allocate.
template <typename Entry>
class BatchStackT {
public:
    std::vector<Entry>& push() {
        if (levels.size() <= size_t(depth)) levels.emplace_back();
        std::vector<Entry>& level = levels[size_t(depth++)];
        level.clear();
        return level;
    }
    std::vector<Entry>* top() noexcept { return depth > 0 ? &levels[size_t(depth - 1)] : nullptr; }
    void pop() noexcept {
        if (depth > 0) levels[size_t(--depth)].clear();
    }
    void clear() noexcept {
        while (depth > 0)
            pop();
    }
    int32_t size() const noexcept { return depth; }

private:
    std::vector<std::vector<Entry>> levels;
    int32_t depth = 0;
};

// Application thread only. Only items of the followed source have nodes: an index of another source (or any
// index while no source is followed) is never made or found.
template <typename T>
class HIndexMapT {
public:
    using NodeData = HIndexMapNodeDataT<T>;
    using Tree = jx::DataTreeOf<NodeData>;
    using Links = typename Tree::Links;

    struct ShiftEntry {
        uint16_t node;
        int32_t shift;
    };
    struct ReorderEntry {
        ItemIndex oldIndex;
        ItemReference reference;
    };

    HIndexMapT() = default;
    virtual ~HIndexMapT() = default;
    HIndexMapT(const HIndexMapT&) = delete;
    HIndexMapT& operator=(const HIndexMapT&) = delete;

    // Hooks, empty here: a node was linked into the tree, is about to leave its parent, is about to be freed.
    virtual void onNodeInserted(NodeRef) {}
    virtual void onNodeUnlinking(NodeRef) {}
    virtual void onNodeRemoving(NodeRef) {}

    // The node of a valid index of the followed source; empty when there is none.
    NodeRef find(const ItemIndex& index) const noexcept;
    // Makes the node of an item that has none (callers find first), with nodes for its missing ancestors;
    // the empty reference when the index is invalid, of another source, or the handles run out (then
    // nothing is made).
    NodeRef insert(const ItemIndex& index);
    // Relinks the children in ascending row order when that order was disturbed.
    void sortChildren(NodeRef node);
    // Unlinks every child (they keep their handles, data and keys).
    void detachChildren(NodeRef node);
    // Drops every item node and every key; the root stays.
    void removeAll();
    // removeAll, empties the batches, frees every handle and makes a new root; with a source, the root stands
    // for the source's invisible root and is keyed.
    void reset(ItemSource* newSource);

    // Change batches of the followed source. Insert ranges are {at, count} ascending in rows before the
    // insertion; removal ranges sorted, disjoint [first, last].
    void prepareInsertShift(const ItemIndex& parent, const IndexRangeSet& ranges);
    void prepareRemoval(const ItemIndex& parent, const IndexRangeSet& ranges);
    void applyShift();
    void applyRemovals();
    // With parents, the child nodes of those parents (an empty list: the root's); without, every keyed node.
    void prepareReorder(ItemReferenceSpan parents, bool namedParents);
    void applyReorder();

    // Calls visit(handle) for every descendant of the node in pre-order; any depth.
    template <typename Visit>
    void forEachDescendant(uint16_t h, Visit&& visit) const {
        tree.forEachDescendant(h, visit);
    }
    // Appends every descendant handle of the node to `out` (push_back), in pre-order; any depth.
    template <typename Out>
    void collectSubtree(NodeRef node, Out& out) const {
        if (!node.isEmpty()) tree.forEachDescendant(node.handle, [&out](uint16_t d) { out.push_back(d); });
    }

    NodeRef nodeOf(uint16_t h) noexcept { return h == jx::kNoNode ? NodeRef{} : tree.node(h); }
    NodeRef rootNode() noexcept { return tree.node(tree.root()); }
    uint16_t rootHandle() const noexcept { return tree.root(); }
    NodeData& nodeData(uint16_t h) noexcept { return tree.data(h); }
    const NodeData& nodeData(uint16_t h) const noexcept { return tree.data(h); }
    const Links& nodeLinks(uint16_t h) const noexcept { return tree.links(h); }
    T& value(NodeRef node) noexcept { return tree.data(node.handle).value; }
    const ItemIndex& itemOf(NodeRef node) const noexcept { return tree.data(node.handle).index; }
    ItemSource* getSource() const noexcept { return source; }
    uint32_t nodeCount() const noexcept { return tree.allocator().count(); }
    uint64_t keyCount() const noexcept { return indexMap.count(); }
    const U64HandleMap& getIndexMap() const noexcept { return indexMap; }
    const Tree& getTree() const noexcept { return tree; }
    int32_t batchDepth() const noexcept { return shifts.size(); }

protected:
    // Hash-index lookup alone, for keys of nodes being re-keyed.
    uint16_t handleOfKey(const ItemIndex& index) const noexcept {
        const int64_t slot = indexMap.find(hashItemIndex(index));
        return slot < 0 ? jx::kNoNode : indexMap.valueAt(slot);
    }
    void eraseKey(const ItemIndex& index) noexcept {
        if (index.isValid()) indexMap.erase(indexMap.find(hashItemIndex(index)));
    }
    // Unlinks node and its children, unkeys it and frees it with its subtree (the removal step shared by
    // removeAll and applyRemovals).
    void dropNode(uint16_t h, bool unkey);
    bool isOwnIndex(const ItemIndex& index) const noexcept {
        return index.isValid() && index.source == source;
    }

    U64HandleMap indexMap{U64HandleMap::KeyMixing::Hashed}; // item keys are SplitMix64 hashes already
    Tree tree;
    BatchStackT<ShiftEntry> shifts;
    BatchStackT<uint16_t> removals;
    BatchStackT<ReorderEntry> reorders;
    ItemSource* source = nullptr;
};

template <typename T>
NodeRef HIndexMapT<T>::find(const ItemIndex& index) const noexcept {
    if (!isOwnIndex(index)) return {};
    // Keys only ever name live handles: removals erase them before a handle is freed.
    const uint16_t h = handleOfKey(index);
    if (h == jx::kNoNode) return {};
    return {const_cast<jx::StableDynHandleDataAllocator*>(&tree.allocator()), h};
}

template <typename T>
NodeRef HIndexMapT<T>::insert(const ItemIndex& index) {
    if (!isOwnIndex(index)) return {};
    // The item and its ancestors without nodes, the item first; walked iteratively so that deep chains
    // cost no stack.
    ScratchVector<ItemIndex> chain(jx::Arena::current());
    ScratchVector<uint16_t> handles(jx::Arena::current());
    uint16_t top = tree.root();
    for (ItemIndex at = index;;) {
        chain.push_back(at);
        const ItemIndex parent = at.source->parent(at);
        if (!isOwnIndex(parent)) break;
        const NodeRef parentNode = find(parent);
        if (!parentNode.isEmpty()) {
            top = parentNode.handle;
            break;
        }
        at = parent;
    }
    for (const ItemIndex& item : chain) {
        const uint16_t h = tree.allocateNode();
        if (h == jx::kNoNode) break;
        handles.push_back(h);
        tree.data(h).index = item;
        indexMap.insert(hashItemIndex(item), h);
    }
    if (handles.size() < chain.size()) {
        // Out of handles: nothing is linked, the nodes made so far go again, newest first.
        for (size_t i = handles.size(); i-- > 0;) {
            eraseKey(chain[i]);
            tree.freeNode(handles[i]);
        }
        return {};
    }
    for (size_t i = chain.size(); i-- > 0;) {
        const uint16_t h = handles[i];
        const Links& parentLinks = tree.links(top);
        if (parentLinks.lastChild != jx::kNoNode && tree.data(parentLinks.lastChild).index.row > chain[i].row)
            tree.data(top).childrenInRowOrder = false;
        tree.appendChild(top, h);
        onNodeInserted(tree.node(h));
        top = h;
    }
    return tree.node(handles[0]);
}

template <typename T>
void HIndexMapT<T>::sortChildren(NodeRef node) {
    if (node.isEmpty() || tree.data(node.handle).childrenInRowOrder) return;
    ScratchVector<uint16_t> children(jx::Arena::current());
    children.reserve(tree.links(node.handle).childCount);
    for (uint16_t c = tree.links(node.handle).firstChild; c != jx::kNoNode; c = tree.links(c).nextSibling)
        children.push_back(c);
    std::sort(children.begin(), children.end(),
              [this](uint16_t a, uint16_t b) { return tree.data(a).index.row < tree.data(b).index.row; });
    // Unlinking all before appending gives every child a fresh indexInParent.
    for (uint16_t c : children)
        tree.unlinkFromParent(c);
    for (uint16_t c : children)
        tree.appendChild(node.handle, c);
    tree.data(node.handle).childrenInRowOrder = true;
}

template <typename T>
void HIndexMapT<T>::detachChildren(NodeRef node) {
    if (node.isEmpty()) return;
    for (uint16_t c = tree.links(node.handle).firstChild; c != jx::kNoNode;) {
        const uint16_t next = tree.links(c).nextSibling;
        onNodeUnlinking(tree.node(c));
        tree.unlinkFromParent(c);
        c = next;
    }
    tree.data(node.handle).childrenInRowOrder = true;
}

template <typename T>
void HIndexMapT<T>::dropNode(uint16_t h, bool unkey) {
    const uint16_t parent = tree.links(h).parent;
    if (parent != jx::kNoNode) {
        onNodeUnlinking(tree.node(h));
        tree.unlinkFromParent(h);
        if (tree.links(parent).childCount < 2) tree.data(parent).childrenInRowOrder = true;
    }
    detachChildren(tree.node(h));
    if (unkey) eraseKey(tree.data(h).index);
    tree.data(h).index = ItemIndex{};
    tree.data(h).childrenInRowOrder = true;
    if (h == tree.root()) return;
    onNodeRemoving(tree.node(h));
    tree.removeDescendants(h);
    tree.unlinkFromParent(h);
    tree.freeNode(h);
}

template <typename T>
void HIndexMapT<T>::removeAll() {
    ScratchVector<uint16_t> handles(jx::Arena::current());
    handles.reserve(indexMap.count());
    for (int64_t slot = indexMap.firstSlot(); slot >= 0; slot = indexMap.nextSlot(slot))
        handles.push_back(indexMap.valueAt(slot));
    for (uint16_t h : handles)
        if (tree.allocator().isValidHandle(h)) dropNode(h, false);
    indexMap.clear();
    // The root keeps standing for the invisible root, so that later insertions under it find it.
    if (source) {
        tree.data(tree.root()).index = rootIndexOf(source);
        indexMap.insert(hashItemIndex(rootIndexOf(source)), tree.root());
    }
}

template <typename T>
void HIndexMapT<T>::reset(ItemSource* newSource) {
    removeAll();
    indexMap.clear();
    shifts.clear();
    removals.clear();
    tree.clear();
    source = newSource;
    if (!newSource) return;
    tree.data(tree.root()).index = rootIndexOf(newSource);
    indexMap.insert(hashItemIndex(rootIndexOf(newSource)), tree.root());
}

template <typename T>
void HIndexMapT<T>::prepareInsertShift(const ItemIndex& parent, const IndexRangeSet& ranges) {
    std::vector<ShiftEntry>& batch = shifts.push();
    if (ranges.empty()) return;
    const int32_t childCount = parent.isValid() ? parent.source->childCount(parent) : 0;
    if (childCount < ranges.front().first) return;
    const NodeRef node = find(parent);
    if (node.isEmpty()) return;
    sortChildren(node);
    batch.reserve(tree.links(node.handle).childCount);
    int32_t shift = 0;
    size_t next = 0;
    for (uint16_t c = tree.links(node.handle).firstChild; c != jx::kNoNode; c = tree.links(c).nextSibling) {
        const int32_t row = tree.data(c).index.row;
        for (; next < ranges.size() && ranges[next].first <= row; ++next)
            shift += ranges[next].second;
        if (shift > 0) batch.push_back({c, shift});
    }
}

template <typename T>
void HIndexMapT<T>::prepareRemoval(const ItemIndex& parent, const IndexRangeSet& ranges) {
    std::vector<ShiftEntry>& shiftBatch = shifts.push();
    std::vector<uint16_t>& removalBatch = removals.push();
    const NodeRef node = find(parent);
    if (node.isEmpty()) return;
    sortChildren(node);
    shiftBatch.reserve(tree.links(node.handle).childCount);
    removalBatch.reserve(tree.links(node.handle).childCount);
    int32_t shift = 0;
    size_t next = 0;
    for (uint16_t c = tree.links(node.handle).firstChild; c != jx::kNoNode; c = tree.links(c).nextSibling) {
        const int32_t row = tree.data(c).index.row;
        for (; next < ranges.size() && ranges[next].second < row; ++next)
            shift -= ranges[next].second - ranges[next].first + 1;
        if (next < ranges.size() && ranges[next].first <= row) {
            removalBatch.push_back(c);
            collectSubtree(tree.node(c), removalBatch);
            continue;
        }
        if (shift != 0) shiftBatch.push_back({c, shift});
    }
}

template <typename T>
void HIndexMapT<T>::applyShift() {
    std::vector<ShiftEntry>* batch = shifts.top();
    if (!batch) return;
    // Every old key goes before any new one is entered, so two shifted nodes never collide.
    for (const ShiftEntry& e : *batch)
        eraseKey(tree.data(e.node).index);
    for (const ShiftEntry& e : *batch) {
        ItemIndex& index = tree.data(e.node).index;
        index.source = source;
        index.row += e.shift;
        if (source && index.row >= 0) indexMap.insert(hashItemIndex(index), e.node);
    }
    shifts.pop();
}

template <typename T>
void HIndexMapT<T>::applyRemovals() {
    if (std::vector<uint16_t>* batch = removals.top()) {
        for (uint16_t h : *batch)
            if (tree.allocator().isValidHandle(h) && h != tree.root()) dropNode(h, true);
        removals.pop();
    }
    applyShift();
}

template <typename T>
void HIndexMapT<T>::prepareReorder(ItemReferenceSpan parents, bool namedParents) {
    std::vector<ReorderEntry>& batch = reorders.push();
    const auto addNode = [&](uint16_t h) {
        const ItemIndex& index = tree.data(h).index;
        if (index.isValid()) batch.push_back({index, ItemReference::fromIndex(index)});
    };
    if (!namedParents) {
        for (int64_t slot = indexMap.firstSlot(); slot >= 0; slot = indexMap.nextSlot(slot))
            if (indexMap.valueAt(slot) != tree.root()) addNode(indexMap.valueAt(slot));
        return;
    }
    const auto addChildren = [&](NodeRef node) {
        if (node.isEmpty()) return;
        for (uint16_t c = tree.links(node.handle).firstChild; c != jx::kNoNode; c = tree.links(c).nextSibling)
            addNode(c);
    };
    if (parents.empty()) {
        addChildren(source ? find(rootIndexOf(source)) : NodeRef{});
        return;
    }
    for (const ItemReference& parent : parents)
        addChildren(find(parent.index()));
}

template <typename T>
void HIndexMapT<T>::applyReorder() {
    std::vector<ReorderEntry>* batch = reorders.top();
    if (!batch) return;
    ScratchVector<uint16_t> moved(jx::Arena::current());
    for (ReorderEntry& e : *batch) {
        if (!e.oldIndex.isValid()) continue;
        const int64_t slot = indexMap.find(hashItemIndex(e.oldIndex));
        if (slot < 0) continue;
        const ItemIndex& now = e.reference.index();
        if (now == e.oldIndex) continue;
        const uint16_t h = indexMap.valueAt(slot);
        indexMap.erase(slot);
        tree.data(h).index = now;
        moved.push_back(h);
    }
    for (uint16_t h : moved) {
        const ItemIndex& index = tree.data(h).index;
        if (index.isValid()) indexMap.insert(hashItemIndex(index), h);
        tree.data(h).childrenInRowOrder = false;
        const uint16_t parent = tree.links(h).parent;
        // The root too: its children are walked in row order like any other node's.
        if (parent != jx::kNoNode) tree.data(parent).childrenInRowOrder = false;
    }
    reorders.pop();
}

} // namespace qz
