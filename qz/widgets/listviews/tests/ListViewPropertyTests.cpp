// QZListView's property list and resource keys: the own entries in order, their setters, and what a
// resource node sets (every own key but "indent-first-level", plus the items).
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/properties/PropertyBase.h"
#include "qz/properties/PropertyTable.h"
#include "qz/widgets/listviews/QZListView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using ListViewProperties = ToolkitFixture;

TEST_F(ListViewProperties, OwnEntriesFollowTheListBoxListInOrder) {
    const PropertyList& list = QZListView::getClassProperties();
    const PropertyList& base = QZListBox::getClassProperties();
    const std::vector<std::string> own = {
        "click-expand",      "tree",          "select-on-hover", "selectable", "multiselect",
        "key-cycle",         "gamepad-cycle", "consume-arrows",  "tree-lines", "indent-first-level",
        "no-key-focus-items"};
    const int32_t first = base.regular().count();
    ASSERT_EQ(list.regular().count(), first + int32_t(own.size()));
    for (size_t i = 0; i < own.size(); ++i)
        EXPECT_EQ(std::string(list.regular().property(first + int32_t(i))->getName().view()), own[i]);
    EXPECT_EQ(list.primaryValueKind, PropertyList::ValueInt);
}

TEST_F(ListViewProperties, ResourceNodesSetEveryOwnKeyButIndentFirstLevel) {
    struct Case {
        const char* text;
        int32_t rows;
        bool tree, multiselect, keyCycle, selectable, indentFirstLevel;
    };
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
        view->syncRows();
        EXPECT_EQ(view->getSource(), &view->getDefaultItems()) << "the built-in items are the view's source";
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

} // namespace
} // namespace qz::testing
