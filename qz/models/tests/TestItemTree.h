// The common part of the test item trees: nodes with an id, their row and children, every change sent
// through the source's batches so that references and viewers follow it, and removed nodes kept allocated
// until the tree dies, so stale handles never point at freed memory. A tree type adds its own node fields,
// builders, values and id convention.
#pragma once

#include "qz/models/ItemSource.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace qz::test {

// The links every test node has; `Self` is the node type that adds its own fields.
template <typename Self>
struct TestTreeNode {
    int32_t id = -1;
    int32_t row = 0;
    Self* parent = nullptr;
    std::vector<Self*> children;
};

template <typename NodeT>
class TestItemTree : public ItemSource {
public:
    using Node = NodeT;

    ItemIndex indexOf(int32_t id) {
        if (id == -1) return rootIndex();
        auto it = byId.find(id);
        return it == byId.end() ? ItemIndex{} : indexOfNode(it->second);
    }
    const Node* nodeOfId(int32_t id) const { return id == -1 ? &root : byId.at(id); }
    Node* nodeOfId(int32_t id) { return id == -1 ? &root : byId.at(id); }
    bool has(int32_t id) const { return byId.count(id) != 0; }
    // With `extraWords` on, the indexes of two in three items carry a non-zero extra word.
    static int32_t extraWordOf(int32_t id) { return id % 3 == 0 ? 0 : id + 1; }
    bool extraWords = false;

    void remove(int32_t parentId, const IndexRangeSet& ranges) {
        Node* p = nodeOfId(parentId);
        beginRemoveItems(indexOf(parentId), ranges);
        std::vector<Node*> kept;
        for (Node* child : p->children) {
            bool gone = false;
            for (const auto& [first, last] : ranges)
                gone = gone || (child->row >= first && child->row <= last);
            if (gone)
                forget(child);
            else
                kept.push_back(child);
        }
        p->children = std::move(kept);
        renumber(p);
        endRemoveItems();
    }
    // Permutes the children of a parent: `order` lists their ids in the new order.
    void reorder(int32_t parentId, const std::vector<int32_t>& order) {
        Node* p = nodeOfId(parentId);
        std::vector<ItemReference> parents;
        if (parentId != -1) parents.push_back(ItemReference::fromIndex(indexOf(parentId)));
        beginReorder(parents);
        for (size_t i = 0; i < order.size(); ++i)
            p->children[i] = byId.at(order[i]);
        renumber(p);
        endReorder();
    }

    ItemIndex child(int32_t row, const ItemIndex& parentIndex) const override {
        const Node* p = nodeOf(parentIndex);
        if (!p || row < 0 || row >= int32_t(p->children.size())) return {};
        return indexOfNode(p->children[size_t(row)]);
    }
    ItemIndex nextSibling(const ItemIndex& index) const override {
        const Node* n = nodeOf(index);
        if (!n || !n->parent || n->row + 1 >= int32_t(n->parent->children.size())) return {};
        return indexOfNode(n->parent->children[size_t(n->row) + 1]);
    }
    ItemIndex previousSibling(const ItemIndex& index) const override {
        const Node* n = nodeOf(index);
        if (!n || !n->parent || n->row == 0) return {};
        return indexOfNode(n->parent->children[size_t(n->row) - 1]);
    }
    ItemIndex parent(const ItemIndex& index) const override {
        const Node* n = nodeOf(index);
        if (!n || !n->parent) return {};
        return indexOfNode(n->parent);
    }
    ItemIndex firstChild(const ItemIndex& parentIndex) const override { return child(0, parentIndex); }
    ItemIndex lastChild(const ItemIndex& parentIndex) const override {
        return child(childCount(parentIndex) - 1, parentIndex);
    }
    int32_t childCount(const ItemIndex& parentIndex) const override {
        const Node* p = nodeOf(parentIndex);
        return p ? int32_t(p->children.size()) : 0;
    }
    bool hasChildren(const ItemIndex& parentIndex) const override { return childCount(parentIndex) > 0; }

protected:
    // Clears the tree without telling anyone; a builder adds the new nodes after.
    void clearNodes() {
        root.children.clear();
        byId.clear();
    }
    // A new node under `parentNode` (not yet among its children), found by its id from now on.
    Node* allocate(int32_t id, Node* parentNode) {
        storage.push_back(std::make_unique<Node>());
        Node* n = storage.back().get();
        n->id = id;
        n->parent = parentNode;
        byId[id] = n;
        return n;
    }
    // Inserts `entries` (row, count) under a parent in one batch; `makeChild(parentNode, k)` gives the
    // k-th new node.
    template <typename MakeChild>
    void insertNodes(int32_t parentId, const IndexRangeSet& entries, MakeChild makeChild) {
        Node* p = nodeOfId(parentId);
        beginInsertItems(indexOf(parentId), entries);
        std::vector<Node*> result;
        size_t position = 0, next = 0;
        for (const auto& [at, count] : entries) {
            result.insert(result.end(), p->children.begin() + int32_t(position), p->children.begin() + at);
            for (int32_t k = 0; k < count; ++k)
                result.push_back(makeChild(p, next++));
            position = size_t(at);
        }
        result.insert(result.end(), p->children.begin() + int32_t(position), p->children.end());
        p->children = std::move(result);
        renumber(p);
        endInsertItems();
    }
    void forget(Node* n) {
        for (Node* c : n->children)
            forget(c);
        byId.erase(n->id);
    }
    static void renumber(Node* p) {
        for (size_t i = 0; i < p->children.size(); ++i)
            p->children[i]->row = int32_t(i);
    }
    const Node* nodeOf(const ItemIndex& index) const {
        if (!index.isValid() || index.source != this) return nullptr;
        if (isRootIndex(index)) return &root;
        return static_cast<const Node*>(index.item);
    }
    ItemIndex indexOfNode(const Node* n) const {
        auto* self = const_cast<TestItemTree*>(this);
        if (n == &root) return rootIndexOf(self);
        return {const_cast<Node*>(n), self, n->row, extraWords ? extraWordOf(n->id) : 0};
    }

    Node root;
    std::unordered_map<int32_t, Node*> byId;
    std::vector<std::unique_ptr<Node>> storage;
};

} // namespace qz::test
