// A small item tree for the selection tests: items carry integer ids, every change goes through the
// source's batches so that references and viewers follow it, and removed items stay allocated until the
// tree dies (stale handles never point at freed memory).
#pragma once

#include "qz/models/ItemSource.h"

#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qz::test {

class SelectionTestTree : public ItemSource {
public:
    using Layout = std::vector<std::pair<int32_t, std::vector<int32_t>>>; // top-level ids with child ids

    struct Node {
        int32_t id = -1;
        int32_t row = 0;
        Node* parent = nullptr;
        std::vector<Node*> children;
    };

    static constexpr int32_t kRootId = -100; // idOf the root; indexOf(-1) is the root as well

    SelectionTestTree() { root.id = kRootId; }
    explicit SelectionTestTree(const Layout& layout) : SelectionTestTree() { build(layout); }
    ~SelectionTestTree() override { detachViewers(); }

    // Builds without telling anyone.
    void build(const Layout& layout) {
        root.children.clear();
        byId.clear();
        for (const auto& [top, kids] : layout) {
            Node* t = make(top, &root);
            for (int32_t kid : kids) make(kid, t);
        }
        renumber(&root);
        for (Node* t : root.children) renumber(t);
    }
    // A flat list of `count` items with ids 0..count-1.
    void buildFlat(int32_t count) {
        Layout layout;
        for (int32_t i = 0; i < count; ++i) layout.push_back({i, {}});
        build(layout);
    }

    ItemIndex indexOf(int32_t id) {
        if (id == -1) return rootIndex();
        auto it = byId.find(id);
        return it == byId.end() ? ItemIndex{} : indexOfNode(it->second);
    }
    static int32_t idOf(const ItemIndex& index) {
        if (!index.isValid()) return -1;
        if (isRootIndex(index)) return kRootId;
        return static_cast<const Node*>(index.item)->id;
    }

    void insert(int32_t parentId, const IndexRangeSet& entries, std::span<const int32_t> ids) {
        Node* p = nodeOfId(parentId);
        beginInsertItems(indexOf(parentId), entries);
        std::vector<Node*> result;
        size_t position = 0;
        size_t nextId = 0;
        for (const auto& [at, count] : entries) {
            result.insert(result.end(), p->children.begin() + int32_t(position), p->children.begin() + at);
            for (int32_t k = 0; k < count; ++k) result.push_back(make(ids[nextId++], nullptr, p));
            position = size_t(at);
        }
        result.insert(result.end(), p->children.begin() + int32_t(position), p->children.end());
        p->children = std::move(result);
        renumber(p);
        endInsertItems();
    }
    void remove(int32_t parentId, const IndexRangeSet& ranges) {
        Node* p = nodeOfId(parentId);
        beginRemoveItems(indexOf(parentId), ranges);
        std::vector<Node*> kept;
        for (Node* child : p->children) {
            bool gone = false;
            for (const auto& [first, last] : ranges) gone = gone || (child->row >= first && child->row <= last);
            if (gone)
                forget(child);
            else
                kept.push_back(child);
        }
        p->children = std::move(kept);
        renumber(p);
        endRemoveItems();
    }
    void reorder(int32_t parentId, std::span<const int32_t> order) {
        Node* p = nodeOfId(parentId);
        std::vector<ItemReference> parents;
        if (parentId != -1) parents.push_back(ItemReference::fromIndex(indexOf(parentId)));
        beginReorder(parents);
        for (size_t i = 0; i < order.size(); ++i) p->children[i] = byId.at(order[i]);
        renumber(p);
        endReorder();
    }
    void reset(const Layout& layout) {
        beginReset();
        build(layout);
        endReset();
    }

    Value value(const ItemIndex&, int32_t) const override { return Value(); }
    ItemIndex child(int32_t row, const ItemIndex& parent) const override {
        const Node* p = nodeOf(parent);
        if (!p || row < 0 || row >= int32_t(p->children.size())) return {};
        return indexOfNode(p->children[size_t(row)]);
    }
    ItemIndex nextSibling(const ItemIndex& index) const override {
        const Node* n = nodeOf(index);
        if (!n || !n->parent) return {};
        return n->row + 1 < int32_t(n->parent->children.size()) ? indexOfNode(n->parent->children[size_t(n->row) + 1])
                                                                : ItemIndex{};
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
    ItemIndex firstChild(const ItemIndex& parent) const override { return child(0, parent); }
    ItemIndex lastChild(const ItemIndex& parent) const override { return child(childCount(parent) - 1, parent); }
    int32_t childCount(const ItemIndex& parent) const override {
        const Node* p = nodeOf(parent);
        return p ? int32_t(p->children.size()) : 0;
    }
    bool hasChildren(const ItemIndex& parent) const override { return childCount(parent) > 0; }

    // Every item in display order (each parent followed by its children).
    std::vector<int32_t> allIds() const {
        std::vector<int32_t> ids;
        for (const Node* t : root.children) {
            ids.push_back(t->id);
            for (const Node* c : t->children) ids.push_back(c->id);
        }
        return ids;
    }

private:
    Node* make(int32_t id, Node* parentNode, Node* owner = nullptr) {
        storage.push_back(std::make_unique<Node>());
        Node* n = storage.back().get();
        n->id = id;
        n->parent = parentNode ? parentNode : owner;
        if (parentNode) parentNode->children.push_back(n);
        byId[id] = n;
        return n;
    }
    void forget(Node* n) {
        for (Node* c : n->children) forget(c);
        byId.erase(n->id);
    }
    static void renumber(Node* p) {
        for (size_t i = 0; i < p->children.size(); ++i) p->children[i]->row = int32_t(i);
    }
    Node* nodeOfId(int32_t id) { return id == -1 ? &root : byId.at(id); }
    const Node* nodeOf(const ItemIndex& index) const {
        if (!index.isValid() || index.source != this) return nullptr;
        if (isRootIndex(index)) return &root;
        return static_cast<const Node*>(index.item);
    }
    ItemIndex indexOfNode(const Node* n) const {
        if (n == &root) return rootIndexOf(const_cast<SelectionTestTree*>(this));
        return {const_cast<Node*>(n), const_cast<SelectionTestTree*>(this), n->row, 0};
    }

    Node root;
    std::unordered_map<int32_t, Node*> byId;
    std::vector<std::unique_ptr<Node>> storage;
};

} // namespace qz::test
