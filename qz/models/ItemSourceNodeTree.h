// qz::ItemSourceNodeTree: a resource-node tree shown as a read-only item source of five columns (name,
// value, line, token position, value position), for inspecting resource trees in a tree view.
#pragma once

#include "qz/models/ItemSource.h"

namespace qz {

class QZNode;

// The root pointer of a source over a linked tree of nodes.
template <class NodeT>
struct ItemSourceLinkedListT {
    NodeT* root = nullptr; // the invisible root; null makes the source empty
};

// The owner sets `root` (inside a reset batch) and announces other changes of the tree; the source does
// not own the nodes. UI-context thread only.
class ItemSourceNodeTree : public ItemSource, public ItemSourceLinkedListT<QZNode> {
    QZOBJECT(ItemSourceNodeTree, ItemSource)

public:
    static constexpr int32_t kColumnCount = 5;

    Value value(const ItemIndex& index, int32_t column) const override;
    int32_t columnCount() const override { return kColumnCount; }
    bool columnInfo(int32_t column, ColumnInfo& out) const override;
    QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                               ItemSourceViewer* viewer, int32_t* span) override;

    ItemIndex child(int32_t row, const ItemIndex& parent) const override;
    ItemIndex nextSibling(const ItemIndex& index) const override;
    ItemIndex previousSibling(const ItemIndex& index) const override;
    ItemIndex parent(const ItemIndex& index) const override;
    ItemIndex firstChild(const ItemIndex& parent) const override;
    ItemIndex lastChild(const ItemIndex& parent) const override;
    int32_t childCount(const ItemIndex& parent) const override;
    bool hasChildren(const ItemIndex& parent) const override;

    // The node of an index (`root` for the root index); null for an invalid index or a null root.
    QZNode* nodeOf(const ItemIndex& index) const noexcept;

private:
    ItemIndex makeIndex(QZNode* node, int32_t row) const noexcept {
        return {node, const_cast<ItemSourceNodeTree*>(this), row, 0};
    }
};

} // namespace qz
