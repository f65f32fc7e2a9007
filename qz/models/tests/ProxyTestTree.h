// A typed item tree for the proxy tests: items carry an id and a value per column (null, text, double or
// int). Helpers read a proxy's rows as input ids.
#pragma once

#include "qz/models/ProxySourceFilterSort.h"
#include "qz/models/tests/TestItemTree.h"

#include <string>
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

struct ProxyTestNode : TestTreeNode<ProxyTestNode> {
    static constexpr int32_t kColumns = 3;
    ProxyCell cells[kColumns];
};

class ProxyTestTree : public TestItemTree<ProxyTestNode> {
public:
    static constexpr int32_t kColumns = ProxyTestNode::kColumns;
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
        clearNodes();
        for (const NewItem& plan : top)
            root.children.push_back(make(plan, &root));
        renumber(&root);
    }
    // A flat list whose column-0 texts are `texts`, ids 0, 1, ...
    void buildTexts(const std::vector<std::string>& texts) {
        std::vector<NewItem> top;
        for (size_t i = 0; i < texts.size(); ++i)
            top.push_back({int32_t(i), {texts[i]}, {}});
        build(top);
    }

    static int32_t idOf(const ItemIndex& index) {
        if (!index.isValid()) return -2;
        if (isRootIndex(index)) return -1;
        return static_cast<const Node*>(index.item)->id;
    }

    void insert(int32_t parentId, const IndexRangeSet& pairs, const std::vector<NewItem>& newItems) {
        insertNodes(parentId, pairs, [&](Node* p, size_t k) { return make(newItems[k], p); });
    }
    // Sets a cell; `notify` reports the change to the viewers.
    void setCell(int32_t id, int32_t column, ProxyCell cell, bool notify = true) {
        Node* n = byId.at(id);
        n->cells[column] = std::move(cell);
        if (notify) notifyItemChanged(indexOfNode(n));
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

    bool notifySetValue = true;

private:
    Node* make(const NewItem& plan, Node* parentNode) {
        Node* n = allocate(plan.id, parentNode);
        for (size_t c = 0; c < plan.cells.size() && c < size_t(kColumns); ++c)
            n->cells[c] = plan.cells[c];
        for (const NewItem& kid : plan.children)
            n->children.push_back(make(kid, n));
        renumber(n);
        return n;
    }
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
