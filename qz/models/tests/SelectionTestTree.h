// A small item tree for the selection tests: items carry integer ids and no values.
#pragma once

#include "qz/models/tests/TestItemTree.h"

#include <span>
#include <utility>
#include <vector>

namespace qz::test {

struct SelectionTestNode : TestTreeNode<SelectionTestNode> {};

class SelectionTestTree : public TestItemTree<SelectionTestNode> {
public:
    using Layout = std::vector<std::pair<int32_t, std::vector<int32_t>>>; // top-level ids with child ids

    static constexpr int32_t kRootId = -100; // idOf the root; indexOf(-1) is the root as well

    SelectionTestTree() { root.id = kRootId; }
    explicit SelectionTestTree(const Layout& layout) : SelectionTestTree() { build(layout); }
    ~SelectionTestTree() override { detachViewers(); }

    // Builds without telling anyone.
    void build(const Layout& layout) {
        clearNodes();
        for (const auto& [top, kids] : layout) {
            Node* t = makeChildOf(top, &root);
            for (int32_t kid : kids)
                makeChildOf(kid, t);
        }
        renumber(&root);
        for (Node* t : root.children)
            renumber(t);
    }
    // A flat list of `count` items with ids 0..count-1.
    void buildFlat(int32_t count) {
        Layout layout;
        for (int32_t i = 0; i < count; ++i)
            layout.push_back({i, {}});
        build(layout);
    }

    static int32_t idOf(const ItemIndex& index) {
        if (!index.isValid()) return -1;
        if (isRootIndex(index)) return kRootId;
        return static_cast<const Node*>(index.item)->id;
    }

    void insert(int32_t parentId, const IndexRangeSet& entries, std::span<const int32_t> ids) {
        insertNodes(parentId, entries, [&](Node* p, size_t k) { return allocate(ids[k], p); });
    }
    void reset(const Layout& layout) {
        beginReset();
        build(layout);
        endReset();
    }

    Value value(const ItemIndex&, int32_t) const override { return Value(); }

    // Every item in display order (each parent followed by its children).
    std::vector<int32_t> allIds() const {
        std::vector<int32_t> ids;
        for (const Node* t : root.children) {
            ids.push_back(t->id);
            for (const Node* c : t->children)
                ids.push_back(c->id);
        }
        return ids;
    }

private:
    Node* makeChildOf(int32_t id, Node* parentNode) {
        Node* n = allocate(id, parentNode);
        parentNode->children.push_back(n);
        return n;
    }
};

} // namespace qz::test
