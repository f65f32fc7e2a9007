// The node-tree source over a parsed resource tree: its five cells, the colour swatch cell and its reuse,
// and navigation with the root index standing for the root node.
#include "ModelTestSupport.h"

#include "qz/core/base/QZNode.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/ItemSourceNodeTree.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZColorSwatch.h"
#include "qz/widgets/QZLabel.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz::testing {
namespace {

// Line 7 holds "size"; "panel" has three children.
const char* const kNodeTreeText = "first 1\n"
                                  "panel\n"
                                  "\tred: \"#ff0000\"\n"
                                  "\tgreen: \"#00ff00\"\n"
                                  "\thalf: 3.5\n"
                                  "last\n"
                                  "size: \"12\"\n";

struct NodeTreeFixture {
    QZNode root;
    ItemSourceNodeTree source;
    NodeTreeFixture() {
        EXPECT_TRUE(root.readData(kNodeTreeText));
        source.root = &root;
    }
    ItemIndex top(int32_t row) { return source.child(row, source.rootIndex()); }
    ItemIndex inPanel(int32_t row) { return source.child(row, top(1)); }
    std::string cell(const ItemIndex& index, int32_t column) {
        return std::string(ItemSource::itemText(index, column).view());
    }
};

TEST(NodeTreeSourceCells, NameValueLineAndPositions) {
    NodeTreeFixture f;
    const ItemIndex size = f.top(3);
    const TokenPosition& at = static_cast<QZNode*>(size.item)->position();
    EXPECT_EQ(f.cell(size, 0), "size");
    EXPECT_EQ(f.cell(size, 1), "12");
    EXPECT_EQ(f.cell(size, 2), "7");
    EXPECT_EQ(f.cell(size, 3), "{" + std::to_string(at.tokenOffset) + ", " + std::to_string(at.tokenLength) + "}");
    EXPECT_EQ(f.cell(size, 4), "{" + std::to_string(at.valueOffset) + ", " + std::to_string(at.valueLength) + "}");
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

using NodeTreeSourceWidgets = ToolkitFixture;

TEST_F(NodeTreeSourceWidgets, ColourValuesGetASwatchThatIsReused) {
    NodeTreeFixture f;
    int32_t span = 1;
    std::unique_ptr<QZWidget> cell(f.source.createItemWidget(f.inPanel(0), 1, nullptr, nullptr, &span));
    auto* box = typedCast<QZBoxLayout>(cell.get());
    ASSERT_NE(box, nullptr);
    auto* swatch = typedCast<QZColorSwatch>(box->firstChild());
    ASSERT_NE(swatch, nullptr);
    auto* label = typedCast<QZLabel>(swatch->nextInList());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(swatch->getColor(), jx::Color(255, 0, 0));
    ASSERT_NE(swatch->getLayoutParams(), nullptr);
    EXPECT_EQ(swatch->getLayoutParams()->minWidth, 40);
    EXPECT_EQ(swatch->getLayoutParams()->prefWidth, 40);
    EXPECT_EQ(swatch->getLayoutParams()->prefHeight, 10);
    EXPECT_EQ(swatch->getLayoutParams()->maxWidth, kUnsetSize);
    EXPECT_EQ(label->getText(), jx::ImmutableString("#ff0000"));

    EXPECT_EQ(f.source.createItemWidget(f.inPanel(1), 1, cell.get(), nullptr, &span), cell.get());
    EXPECT_EQ(box->firstChild(), swatch);
    EXPECT_EQ(swatch->getColor(), jx::Color(0, 255, 0));
    EXPECT_EQ(label->getText(), jx::ImmutableString("#00ff00"));

    // Other cells are labels; a label offered for reuse is kept.
    std::unique_ptr<QZWidget> name(f.source.createItemWidget(f.inPanel(1), 0, nullptr, nullptr, &span));
    ASSERT_NE(typedCast<QZLabel>(name.get()), nullptr);
    EXPECT_EQ(name->getText(), jx::ImmutableString("green"));
    EXPECT_EQ(f.source.createItemWidget(f.inPanel(2), 1, name.get(), nullptr, &span), name.get());
    EXPECT_EQ(name->getText(), jx::ImmutableString(""));
    EXPECT_EQ(f.source.createItemWidget({}, 0, nullptr, nullptr, &span), nullptr);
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
