// An item tree for the list-engine tests: items carry integer ids and flags, any depth, every change goes
// through the source's batches so that viewers and references follow it, and removed items stay allocated
// until the tree dies (stale indexes never point at freed memory).
#pragma once

#include "qz/models/ItemSource.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qz::test {

class EngineTestTree : public ItemSource {
public:
    struct Node {
        int32_t id = -1;
        uint32_t flags = 0;
        Node* parent = nullptr;
        std::vector<Node*> children;
        // Where the node last stood among its siblings: parent() then looks its row up instead of searching
        // thousands of siblings, as real sources do.
        mutable size_t rowHint = 0;
    };

    EngineTestTree() { root.id = -100; }
    ~EngineTestTree() override { detachViewers(); }

    Value value(const ItemIndex&, int32_t) const override { return {}; }
    uint32_t itemFlags(const ItemIndex& index) const override {
        const Node* n = nodeOf(index);
        return n ? n->flags : 0;
    }

    // Adds a child without telling anyone; answers its id.
    int32_t add(int32_t parentId, uint32_t flags = 0) {
        Node* parent = parentId < 0 ? &root : byId.at(parentId);
        Node* n = make(flags);
        n->parent = parent;
        parent->children.push_back(n);
        return n->id;
    }
    // Inserts `count` new children at `at` under the parent inside one insert batch; answers the first id.
    int32_t insert(int32_t parentId, int32_t at, int32_t count) {
        Node* parent = parentId < 0 ? &root : byId.at(parentId);
        beginInsertItems(indexOfNode(parent), IndexRangeSet{{at, count}});
        const int32_t first = nextId;
        for (int32_t i = 0; i < count; ++i) {
            Node* n = make(0);
            n->parent = parent;
            parent->children.insert(parent->children.begin() + at + i, n);
        }
        endInsertItems();
        return first;
    }
    // Removes children first..last of the parent (with their subtrees) inside one remove batch.
    void remove(int32_t parentId, int32_t first, int32_t last) {
        Node* parent = parentId < 0 ? &root : byId.at(parentId);
        beginRemoveItems(indexOfNode(parent), IndexRangeSet{{first, last}});
        for (int32_t r = first; r <= last; ++r)
            parent->children[size_t(r)]->parent = nullptr;
        parent->children.erase(parent->children.begin() + first, parent->children.begin() + last + 1);
        endRemoveItems();
    }
    // Reverses the children of the parent inside one reorder batch naming it.
    void reverse(int32_t parentId) {
        Node* parent = parentId < 0 ? &root : byId.at(parentId);
        std::vector<ItemReference> parents;
        if (parentId >= 0) parents.push_back(ItemReference::fromIndex(indexOfNode(parent)));
        beginReorder(ItemReferenceSpan(parents.data(), parents.size()));
        std::reverse(parent->children.begin(), parent->children.end());
        endReorder();
    }

    ItemIndex indexOf(int32_t id) {
        if (id < 0) return rootIndex();
        auto it = byId.find(id);
        return it == byId.end() ? ItemIndex{} : indexOfNode(it->second);
    }
    static int32_t idOf(const ItemIndex& index) {
        if (!index.isValid()) return -1;
        if (isRootIndex(index)) return -100;
        return static_cast<const Node*>(index.item)->id;
    }
    Node* nodeById(int32_t id) { return id < 0 ? &root : byId.at(id); }
    // Ids run from 0 below this, removed items' included.
    int32_t idCount() const { return nextId; }

    ItemIndex child(int32_t row, const ItemIndex& parent) const override {
        const Node* p = nodeOf(parent);
        if (!p || row < 0 || row >= int32_t(p->children.size())) return {};
        return make(p->children[size_t(row)], row);
    }
    ItemIndex nextSibling(const ItemIndex& index) const override { return sibling(index, 1); }
    ItemIndex previousSibling(const ItemIndex& index) const override { return sibling(index, -1); }
    ItemIndex parent(const ItemIndex& index) const override {
        const Node* n = nodeOf(index);
        if (!n || n == &root || !n->parent) return {};
        return indexOfNode(n->parent);
    }
    ItemIndex firstChild(const ItemIndex& parent) const override { return child(0, parent); }
    ItemIndex lastChild(const ItemIndex& parent) const override {
        return child(childCount(parent) - 1, parent);
    }
    int32_t childCount(const ItemIndex& parent) const override {
        const Node* p = nodeOf(parent);
        return p ? int32_t(p->children.size()) : 0;
    }
    bool hasChildren(const ItemIndex& parent) const override { return childCount(parent) > 0; }

private:
    const Node* nodeOf(const ItemIndex& index) const {
        if (!index.isValid() || index.source != this) return nullptr;
        return isRootIndex(index) ? &root : static_cast<const Node*>(index.item);
    }
    ItemIndex make(const Node* n, int32_t row) const {
        return {const_cast<Node*>(n), const_cast<EngineTestTree*>(this), row, 0};
    }
    ItemIndex indexOfNode(const Node* n) const {
        if (n == &root) return rootIndexOf(const_cast<EngineTestTree*>(this));
        if (!n->parent) return {};
        const auto& siblings = n->parent->children;
        if (n->rowHint < siblings.size() && siblings[n->rowHint] == n) return make(n, int32_t(n->rowHint));
        const auto it = std::find(siblings.begin(), siblings.end(), n);
        n->rowHint = size_t(it - siblings.begin());
        return make(n, int32_t(n->rowHint));
    }
    ItemIndex sibling(const ItemIndex& index, int32_t step) const {
        const Node* n = nodeOf(index);
        if (!n || n == &root || !n->parent) return {};
        const int32_t row = index.row + step;
        if (row < 0 || row >= int32_t(n->parent->children.size())) return {};
        return make(n->parent->children[size_t(row)], row);
    }
    Node* make(uint32_t flags) {
        owned.push_back(std::make_unique<Node>());
        Node* n = owned.back().get();
        n->id = nextId++;
        n->flags = flags;
        byId[n->id] = n;
        return n;
    }

    Node root;
    std::vector<std::unique_ptr<Node>> owned;
    std::unordered_map<int32_t, Node*> byId;
    int32_t nextId = 0;
};

} // namespace qz::test
