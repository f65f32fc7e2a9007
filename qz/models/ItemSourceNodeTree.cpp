// Navigation and columns of the resource-node tree source; its cells come from the registered widget
// builders.
#include "qz/models/ItemSourceNodeTree.h"

#include "qz/base/QZNode.h"
#include "qz/models/ItemWidgetBuilders.h"

namespace qz {

namespace {

// Answers the item-source calls straight from linked nodes, with no records of its own. A call
// turns its index back into a node through nodeOf, reads that node or steps from it, and wraps the
// node it reaches with makeIndex. The sibling steps derive the new row from the incoming one, so a
// wrong row is carried on. Cell text comes from value() and cell widgets from the registered
// builders, which receive that same value. The names below stand in the column order that the
// switch in value() follows.
const char* const kColumnNames[ItemSourceNodeTree::kColumnCount] = {"Name", "Value", "ln", "t", "v"};

// The node at a position of its parent's children, walked from the nearer end.
QZNode* childAt(const QZNode* parent, int32_t row) {
    // Linked children have no direct access by row, so the shorter way is walked. With 10
    // children, row 5 takes 5 steps from the first child, and row 7 takes 2 steps back from the
    // last.
    const int32_t count = parent->childCount();
    if (row < 0 || row >= count) return nullptr;
    if (row <= count / 2) {
        QZNode* node = parent->firstChild();
        for (int32_t i = 0; i < row; ++i)
            node = node->nextSibling();
        return node;
    }
    QZNode* node = parent->lastChild();
    for (int32_t i = count - 1; i > row; --i)
        node = node->prevInList();
    return node;
}

} // namespace

QZNode* ItemSourceNodeTree::nodeOf(const ItemIndex& index) const noexcept {
    if (!index.isValid() || index.source != this || !root) return nullptr;
    // The root handle is a marker, not the address of a node, so it must be told apart before the
    // cast. The cast looks nothing up: an index may be used only while its node is alive.
    return index.item == kRootItemHandle ? root : static_cast<QZNode*>(index.item);
}

bool ItemSourceNodeTree::columnInfo(int32_t column, ColumnInfo& out) const {
    // A column out of range leaves `out` as the caller passed it.
    if (column < 0 || column >= kColumnCount) return false;
    out.name = jx::ImmutableString::fromLiteral(kColumnNames[column]);
    out.flags = column == 0 ? ColumnInfo::kExpand : 0;
    return true;
}

Value ItemSourceNodeTree::value(const ItemIndex& index, int32_t column) const {
    const QZNode* node = nodeOf(index);
    if (!node) return Value();
    const TokenPosition& at = node->position();
    switch (column) {
    case 0:
        return Value(jx::ImmutableString::fromView(node->name()));
    case 1: {
        const Value& held = node->value();
        if (held.type() == Value::kString) return Value(held.toString());
        // An array is shown by its first element if that is a string, so an array of "a" and "b"
        // shows a. Other values give an empty string, not the empty Value that stands for a
        // missing node or an unknown column.
        if (held.type() == Value::kArray && held.getArray()) {
            const Value* first = held.getArray()->get(0);
            if (first && first->type() == Value::kString) return Value(first->toString());
        }
        return Value(jx::ImmutableString());
    }
    case 2:
        return Value(jx::ImmutableString::format("%d", int(at.line)));
    case 3:
        return Value(jx::ImmutableString::format("{%d, %d}", int(at.tokenOffset), int(at.tokenLength)));
    case 4:
        return Value(jx::ImmutableString::format("{%d, %d}", int(at.valueOffset), int(at.valueLength)));
    default:
        return Value();
    }
}

QZWidget* ItemSourceNodeTree::createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                               ItemSourceViewer*, int32_t*) {
    QZNode* node = nodeOf(index);
    const ItemWidgetBuilders* builders = itemWidgetBuilders();
    // No cell is built until a table is registered. `existing` is passed on, so reuse is up to the
    // builder.
    if (!index.isValid() || !builders) return nullptr;
    return builders->nodeTreeCell(node, column, value(index, column), existing);
}

ItemIndex ItemSourceNodeTree::child(int32_t row, const ItemIndex& parentIndex) const {
    const QZNode* node = nodeOf(parentIndex);
    // The range check on `row` is left to childAt, which answers null outside 0 to count - 1.
    QZNode* found = node ? childAt(node, row) : nullptr;
    return found ? makeIndex(found, row) : ItemIndex{};
}

ItemIndex ItemSourceNodeTree::firstChild(const ItemIndex& parentIndex) const {
    const QZNode* node = nodeOf(parentIndex);
    return node && node->firstChild() ? makeIndex(node->firstChild(), 0) : ItemIndex{};
}

ItemIndex ItemSourceNodeTree::lastChild(const ItemIndex& parentIndex) const {
    const QZNode* node = nodeOf(parentIndex);
    return node && node->lastChild() ? makeIndex(node->lastChild(), node->childCount() - 1) : ItemIndex{};
}

ItemIndex ItemSourceNodeTree::nextSibling(const ItemIndex& index) const {
    const QZNode* node = nodeOf(index);
    // The root is refused before its links are read, so a root that sits inside a larger tree does
    // not lead out to its own siblings.
    if (!node || node == root || !node->nextSibling()) return {};
    return makeIndex(node->nextSibling(), index.row + 1);
}

ItemIndex ItemSourceNodeTree::previousSibling(const ItemIndex& index) const {
    const QZNode* node = nodeOf(index);
    if (!node || node == root || !node->prevInList()) return {};
    return makeIndex(node->prevInList(), index.row - 1);
}

ItemIndex ItemSourceNodeTree::parent(const ItemIndex& index) const {
    const QZNode* node = nodeOf(index);
    if (!node || node == root || !node->parent()) return {};
    QZNode* up = node->parent();
    // The root goes out under its marker handle, the form that nodeOf recognises, and not as an
    // ordinary node with a row.
    if (up == root) return rootIndexOf(const_cast<ItemSourceNodeTree*>(this));
    int32_t row = 0;
    if (up->parent()) {
        // The row of `up` is found by counting the siblings before it: for a third child the loop
        // steps twice and gives 2. A climb repeats this at each level below the root, so its cost
        // grows with the rows passed.
        const QZNode* sibling = up->parent()->firstChild();
        while (sibling && sibling != up) {
            sibling = sibling->nextSibling();
            ++row;
        }
        if (!sibling) row = 0;
    }
    return makeIndex(up, row);
}

int32_t ItemSourceNodeTree::childCount(const ItemIndex& parentIndex) const {
    const QZNode* node = nodeOf(parentIndex);
    return node ? node->childCount() : 0;
}

bool ItemSourceNodeTree::hasChildren(const ItemIndex& parentIndex) const {
    const QZNode* node = nodeOf(parentIndex);
    // Looking for a first child is enough here; no count is needed.
    return node && node->firstChild();
}

} // namespace qz
