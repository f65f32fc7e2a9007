// A typed item tree for the proxy tests: items carry an id and a value per column (null, text, double or
// int), every change goes through the source's batches, and removed items stay allocated until the tree
// dies, so stale handles never point at freed memory. Helpers read a proxy's rows as input ids.
#pragma once

#include "qz/models/ItemSource.h"
#include "qz/models/ProxySourceFilterSort.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qz::test {

using ProxyCell = std::variant<std::monostate, std::string, double, int32_t>;

inline Value proxyCellValue(const ProxyCell& cell) {
    Value v;
    if (const auto* text = std::get_if<std::string>(&cell)) v.setString(jx::ImmutableString::fromView(*text));
    if (const auto* d = std::get_if<double>(&cell)) v.setDouble(*d);
    if (const auto* i = std::get_if<int32_t>(&cell)) v.setInt(*i);
    return v;
}

class ProxyTestTree : public ItemSource {
public:
    static constexpr int32_t kColumns = 3;
    struct Node {
        int32_t id = -1;
        int32_t row = 0;
        Node* parent = nullptr;
        ProxyCell cells[kColumns];
        std::vector<Node*> children;
    };
    // One new item: id, cells, and its own children.
    struct NewItem {
        int32_t id;
        std::vector<ProxyCell> cells;
        std::vector<NewItem> children;
    };

    ProxyTestTree() { root.id = -1; }
    ~ProxyTestTree() override { detachViewers(); }

    // Builds silently.
    void build(const std::vector<NewItem>& top) {
        root.children.clear();
        byId.clear();
        for (const NewItem& plan : top) root.children.push_back(make(plan, &root));
        renumber(&root);
    }
    // A flat list whose column-0 texts are `texts`, ids 0, 1, ...
    void buildTexts(const std::vector<std::string>& texts) {
        std::vector<NewItem> top;
        for (size_t i = 0; i < texts.size(); ++i) top.push_back({int32_t(i), {texts[i]}, {}});
        build(top);
    }

    ItemIndex indexOf(int32_t id) {
        if (id == -1) return rootIndex();
        auto it = byId.find(id);
        return it == byId.end() ? ItemIndex{} : indexOfNode(it->second);
    }
    static int32_t idOf(const ItemIndex& index) {
        if (!index.isValid()) return -2;
        if (isRootIndex(index)) return -1;
        return static_cast<const Node*>(index.item)->id;
    }

    void insert(int32_t parentId, const IndexRangeSet& pairs, const std::vector<NewItem>& newItems) {
        Node* p = nodeOfId(parentId);
        beginInsertItems(indexOf(parentId), pairs);
        std::vector<Node*> result;
        size_t position = 0, next = 0;
        for (const auto& [at, count] : pairs) {
            result.insert(result.end(), p->children.begin() + int32_t(position), p->children.begin() + at);
            for (int32_t k = 0; k < count; ++k) result.push_back(make(newItems[next++], p));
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
    // Sets a cell; `notify` reports the change to the viewers.
    void setCell(int32_t id, int32_t column, ProxyCell cell, bool notify = true) {
        Node* n = byId.at(id);
        n->cells[column] = std::move(cell);
        if (notify) notifyItemChanged(indexOfNode(n));
    }
    // Permutes the children of a parent: `order` lists their ids in the new order.
    void reorder(int32_t parentId, const std::vector<int32_t>& order) {
        Node* p = nodeOfId(parentId);
        std::vector<ItemReference> parents;
        if (parentId != -1) parents.push_back(ItemReference::fromIndex(indexOf(parentId)));
        beginReorder(parents);
        for (size_t i = 0; i < order.size(); ++i) p->children[i] = byId.at(order[i]);
        renumber(p);
        endReorder();
    }
    void reset(const std::vector<NewItem>& top) {
        beginReset();
        build(top);
        endReset();
    }
    // Appends an item without any batch: a test opens a batch around it that may not fit.
    void appendSilently(int32_t parentId, const NewItem& plan) {
        Node* p = nodeOfId(parentId);
        p->children.push_back(make(plan, p));
        renumber(p);
    }
    // Removes the children at and after `row` without any batch.
    void truncateSilently(int32_t parentId, int32_t row) {
        Node* p = nodeOfId(parentId);
        while (int32_t(p->children.size()) > row) {
            forget(p->children.back());
            p->children.pop_back();
        }
    }
    const Node* nodeOfId(int32_t id) const { return id == -1 ? &root : byId.at(id); }
    Node* nodeOfId(int32_t id) { return id == -1 ? &root : byId.at(id); }
    bool has(int32_t id) const { return byId.count(id) != 0; }

    Value value(const ItemIndex& index, int32_t column) const override {
        const Node* n = nodeOf(index);
        if (!n || column < 0 || column >= kColumns) return Value();
        return proxyCellValue(n->cells[column]);
    }
    int32_t columnCount() const override { return kColumns; }
    bool setValue(const ItemIndex& index, int32_t column, const Value& v) override {
        const Node* n = nodeOf(index);
        if (!n || n == &root || column < 0 || column >= kColumns) return false;
        Value copy;
        copy.copyFrom(v);
        setCell(n->id, column, std::string(copy.getString().view()), notifySetValue);
        return true;
    }
    QZID itemId(const ItemIndex& index) const override {
        const Node* n = nodeOf(index);
        return n ? QZID(uint32_t(n->id)) : QZID(0);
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

    bool notifySetValue = true;

private:
    Node* make(const NewItem& plan, Node* parentNode) {
        storage.push_back(std::make_unique<Node>());
        Node* n = storage.back().get();
        n->id = plan.id;
        n->parent = parentNode;
        for (size_t c = 0; c < plan.cells.size() && c < size_t(kColumns); ++c) n->cells[c] = plan.cells[c];
        byId[plan.id] = n;
        for (const NewItem& kid : plan.children) n->children.push_back(make(kid, n));
        renumber(n);
        return n;
    }
    void forget(Node* n) {
        for (Node* c : n->children) forget(c);
        byId.erase(n->id);
    }
    static void renumber(Node* p) {
        for (size_t i = 0; i < p->children.size(); ++i) p->children[i]->row = int32_t(i);
    }
    const Node* nodeOf(const ItemIndex& index) const {
        if (!index.isValid() || index.source != this) return nullptr;
        if (isRootIndex(index)) return &root;
        return static_cast<const Node*>(index.item);
    }
    ItemIndex indexOfNode(const Node* n) const {
        if (n == &root) return rootIndexOf(const_cast<ProxyTestTree*>(this));
        return {const_cast<Node*>(n), const_cast<ProxyTestTree*>(this), n->row, 0};
    }

    Node root;
    std::unordered_map<int32_t, Node*> byId;
    std::vector<std::unique_ptr<Node>> storage;
};

// The input ids of a proxy parent's rows, in proxy order.
inline std::vector<int32_t> proxyRowIds(ProxySourceFilterSort& proxy, const ItemIndex& proxyParent) {
    std::vector<int32_t> ids;
    for (ItemIndex at = proxy.firstChild(proxyParent); at.isValid(); at = proxy.nextSibling(at))
        ids.push_back(ProxyTestTree::idOf(proxy.mapToSource(at)));
    return ids;
}

// The proxy index of an input id (invalid when hidden).
inline ItemIndex proxyIndexOfId(ProxySourceFilterSort& proxy, ProxyTestTree& tree, int32_t id) {
    return proxy.mapFromSource(tree.indexOf(id));
}

} // namespace qz::test
