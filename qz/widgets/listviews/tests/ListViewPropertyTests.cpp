// QZListView's property list and resource keys: the own entries in order, their setters, and what a
// resource node sets (every own key but "indent-first-level", plus the items).
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/properties/MultiPropertyBase.h"
#include "qz/properties/PropertyBase.h"
#include "qz/properties/PropertyPath.h"
#include "qz/properties/PropertyTable.h"
#include "qz/widgets/listviews/QZListView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using ListViewProperties = ToolkitFixture;

// The own entries must come after all of the base list's entries, so own entry i sits at index
// first + i. A key inserted in the middle, dropped or moved fails here even if it still works by
// name.
TEST_F(ListViewProperties, OwnEntriesFollowTheListBoxListInOrder) {
    const PropertyList& list = QZListView::getClassProperties();
    const PropertyList& base = QZListBox::getClassProperties();
    const std::vector<std::string> own = {
        "click-expand",      "tree",          "select-on-hover", "selectable", "multiselect",
        "key-cycle",         "gamepad-cycle", "consume-arrows",  "tree-lines", "indent-first-level",
        "no-key-focus-items"};
    const int32_t first = base.regular().count();
    // This has to be an assert: the loop below reads the table at first + i and would run past its
    // end if the list were shorter.
    ASSERT_EQ(list.regular().count(), first + int32_t(own.size()));
    for (size_t i = 0; i < own.size(); ++i)
        EXPECT_EQ(std::string(list.regular().property(first + int32_t(i))->getName().view()), own[i]);
    EXPECT_EQ(list.primaryValueKind, PropertyList::ValueInt);
}

// Each case parses a node text, inflates a fresh view from it and reads the getters back. The
// first case names no own key, so it also pins the defaults that the other two are read against.
TEST_F(ListViewProperties, ResourceNodesSetEveryOwnKeyButIndentFirstLevel) {
    struct Case {
        const char* text;
        int32_t rows;
        bool tree, multiselect, keyCycle, selectable, indentFirstLevel;
    };
    // The second case gives all five flags the opposite of their default, yet indent-first-level
    // still reads true afterwards. The third gives words that are no booleans, and both flags stay
    // false.
    const Case cases[] = {
        {"items\n\titem\n\t\ttext first\n\titem\n\t\ttext second\n", 2, false, false, false, true, true},
        {"tree true\nmultiselect true\nkey-cycle true\nselectable false\nindent-first-level false\n", 0, true,
         true, true, false, true},
        {"tree maybe\nmultiselect perhaps\n", 0, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QZNode node;
        ASSERT_TRUE(node.readData(c.text));
        auto* view = new QZListView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        InflateContext context;
        context.node = &node;
        view->onInflate(context);
        // The rows are counted right after this call, with no layout pass in between.
        view->syncRows();
        EXPECT_EQ(view->getSource(), &view->getDefaultItems()) << "the built-in items are the view's source";
        // The loop below casts child r without a check, so the count must hold first. The texts
        // array has two entries, which is also the most rows a case may ask for.
        ASSERT_EQ(view->rowLayout.getChildCount(), c.rows);
        const char* texts[] = {"first", "second"};
        for (int32_t r = 0; r < c.rows; ++r) {
            auto* row = static_cast<QZSubtreeLayout*>(view->rowLayout.getChildAt(r));
            EXPECT_EQ(row->index.row, r);
            EXPECT_EQ(std::string(ItemSource::itemText(row->index, 0).view()), texts[r]);
        }
        EXPECT_EQ(view->getTree(), c.tree);
        EXPECT_EQ(view->getMultiselect(), c.multiselect);
        EXPECT_EQ(view->getKeyCycle(), c.keyCycle);
        EXPECT_EQ(view->getSelectable(), c.selectable);
        EXPECT_EQ(view->getIndentFirstLevel(), c.indentFirstLevel);
        QZWidget::die(view);
    }
}

// The flag fields of a "columns" element read and write their own bit of the column's flags word, and the
// name field its name, through a path into that element.
TEST_F(ListViewProperties, ColumnFlagFieldsWriteTheirBitsThroughThePath) {
    const PropertyTable& table = QZListView::getClassProperties().regular();
    const int32_t at = table.indexOfName("columns");
    ASSERT_GE(at, 0);
    const PropertyBase* columns = table.property(at);
    // The cast is unchecked and holds only while "columns" is registered as a property with
    // sub-properties.
    const PropertyTable& fields = static_cast<const MultiPropertyBase*>(columns)->subProperties();
    struct Case {
        const char* key;
        bool on;
        uint32_t before, after;
    };
    // The value 0x7 has all three bits set, so clearing one shows which bit a key owns: expand
    // leaves 0x6 and owns 1, hidden leaves 0x5 and owns 2, no-text-select leaves 0x3 and owns 4.
    const Case cases[] = {
        {"expand", true, 0x0, ColumnFlags::Expand},
        {"expand", false, 0x7, 0x6},
        {"hidden", true, ColumnFlags::Expand, ColumnFlags::Expand | ColumnFlags::Hidden},
        {"hidden", false, 0x7, 0x5},
        {"no-text-select", true, 0x0, ColumnFlags::NoTextSelect},
        {"no-text-select", false, 0x7, 0x3},
    };
    auto* view = new QZListView();
    mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    // Two columns, so that one can be written while the other shows whether the path reached the
    // wrong element.
    view->getColumns().assign(2, ListColumn{});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.on ? " on" : " off"));
        const int32_t index = fields.indexOfName(c.key);
        ASSERT_GE(index, 0);
        // The first step of the path names the property, the view and the element; the second only
        // names the field inside that element.
        PropertyAccess top;
        top.property = columns;
        top.target = view;
        top.elementIndex = 1;
        PropertyAccess field;
        field.property = fields.property(index);
        view->getColumns()[1].flags = c.before;
        view->getColumns()[0].flags = 0;
        bool value = c.on;
        ASSERT_TRUE(columns->applyPath(top, &field, 1, int32_t(PropertyPathOp::Set), &value));
        EXPECT_EQ(view->getColumns()[1].flags, c.after);
        EXPECT_EQ(view->getColumns()[0].flags, 0u) << "the other column keeps its flags";
        // Starts as the opposite of the expected value, so a get that writes nothing fails the
        // check below.
        bool read = !c.on;
        PropertyPathGet get{&read, false};
        ASSERT_TRUE(columns->applyPath(top, &field, 1, int32_t(PropertyPathOp::Get), &get));
        EXPECT_EQ(read, c.on);
    }
    // The name field beside them.
    PropertyAccess top;
    top.property = columns;
    top.target = view;
    top.elementIndex = 0;
    PropertyAccess name;
    name.property = fields.property(fields.indexOfName("name"));
    jx::ImmutableString text = jx::ImmutableString::fromLiteral("Size");
    ASSERT_TRUE(columns->applyPath(top, &name, 1, int32_t(PropertyPathOp::Set), &text));
    EXPECT_EQ(view->getColumns()[0].name.view(), "Size");
    QZWidget::die(view);
}

} // namespace
} // namespace qz::testing
