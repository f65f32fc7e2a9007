// The node-tree source over a parsed resource tree: its five cells and navigation with the root index
// standing for the root node (the list views' tests check the colour swatch cell).
#include "ModelTestSupport.h"
#include "NodeTreeFixture.h"

#include "qz/base/QZNode.h"
#include "qz/models/ItemSourceNodeTree.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz::testing {
namespace {

TEST(NodeTreeSourceCells, NameValueLineAndPositions) {
    NodeTreeFixture f;
    const ItemIndex size = f.top(3);
    const TokenPosition& at = static_cast<QZNode*>(size.item)->position();
    EXPECT_EQ(f.cell(size, 0), "size");
    EXPECT_EQ(f.cell(size, 1), "12");
    EXPECT_EQ(f.cell(size, 2), "7");
    EXPECT_EQ(f.cell(size, 3),
              "{" + std::to_string(at.tokenOffset) + ", " + std::to_string(at.tokenLength) + "}");
    EXPECT_EQ(f.cell(size, 4),
              "{" + std::to_string(at.valueOffset) + ", " + std::to_string(at.valueLength) + "}");
    EXPECT_EQ(at.tokenLength, 4);
    EXPECT_TRUE(f.source.value(size, 5).isNull());
    // A number is no text: the value cell stays empty, as it does for a node without value.
    const Value half = f.source.value(f.inPanel(2), 1);
    EXPECT_EQ(half.type(), Value::kString);
    EXPECT_EQ(f.cell(f.inPanel(2), 1), "");
    EXPECT_EQ(f.cell(f.top(1), 1), "");
    EXPECT_EQ(f.cell(f.top(0), 1), "");

    const char* const names[] = {"Name", "Value", "ln", "t", "v"};
    for (int32_t column = 0; column < 5; ++column) {
        ColumnInfo info;
        ASSERT_TRUE(f.source.columnInfo(column, info));
        EXPECT_EQ(info.name, jx::ImmutableString(names[column]));
        EXPECT_EQ(info.flags, column == 0 ? ColumnInfo::kExpand : 0u);
    }
    ColumnInfo none;
    EXPECT_FALSE(f.source.columnInfo(5, none));
    EXPECT_EQ(f.source.columnCount(), 5);
    EXPECT_EQ(f.source.getTypeDepth(), 2);
}

// An array value shows its first element in the "Value" cell when that is a string, else nothing.
TEST(NodeTreeSourceCells, ArrayValueShowsItsFirstStringElement) {
    NodeTreeFixture f;
    QZNode* node = static_cast<QZNode*>(f.top(0).item);
    struct Case {
        const char* name;
        const char* first; // null: a number first
        const char* cell;
    };
    const Case cases[] = {{"a string first", "left", "left"}, {"a number first", nullptr, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueArray* array = ValueArray::createWithCapacity(2);
        ASSERT_NE(array, nullptr);
        if (c.first)
            array->addNew()->setString(jx::ImmutableString(c.first));
        else
            array->addNew()->setInt(7);
        array->addNew()->setString(jx::ImmutableString("right"));
        node->value().setArray(array, 1);
        ASSERT_EQ(node->value().type(), Value::kArray);
        EXPECT_EQ(f.cell(f.top(0), 1), c.cell);
    }
}

TEST(NodeTreeSourceNavigation, RootIndexChildrenAndParents) {
    NodeTreeFixture f;
    const ItemIndex root = f.source.rootIndex();
    EXPECT_EQ(f.source.childCount(root), 4);
    EXPECT_EQ(f.source.parent(f.top(2)), root);
    EXPECT_FALSE(f.source.parent(root).isValid());
    EXPECT_EQ(f.source.parent(f.inPanel(2)), f.top(1));
    EXPECT_EQ(f.source.firstChild(f.top(1)), f.inPanel(0));
    EXPECT_EQ(f.source.lastChild(f.top(1)), f.inPanel(2));
    EXPECT_EQ(f.source.nextSibling(f.inPanel(0)), f.inPanel(1));
    EXPECT_EQ(f.source.previousSibling(f.inPanel(1)), f.inPanel(0));
    EXPECT_FALSE(f.source.nextSibling(f.inPanel(2)).isValid());
    EXPECT_FALSE(f.source.previousSibling(f.top(0)).isValid());
    EXPECT_FALSE(f.source.child(3, f.top(1)).isValid());
    EXPECT_TRUE(f.source.hasChildren(f.top(1)));
    EXPECT_FALSE(f.source.hasChildren(f.top(0)));
    EXPECT_EQ(f.cell(f.top(2), 0), "last");
    EXPECT_EQ(ItemSource::depth(f.inPanel(1)), 2);

    // A reset replaces the root; without one the source is empty.
    ItemReference kept = ItemReference::fromIndex(f.inPanel(1));
    f.source.beginReset();
    f.source.root = nullptr;
    f.source.endReset();
    EXPECT_FALSE(kept.isValid());
    EXPECT_EQ(f.source.childCount(root), 0);
    EXPECT_FALSE(f.source.firstChild(root).isValid());
    EXPECT_TRUE(f.source.value(root, 0).isNull());
}

} // namespace
} // namespace qz::testing
