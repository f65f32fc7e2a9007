// QZListView tree lines: a nested row draws a tick, an open row with child rows a line down to the middle of
// its last child row; top-level rows draw no tick and closed rows no line.
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/listviews/QZListView.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::testing {
namespace {

class ListViewTreeLines : public PaintedTreeFixture {
protected:
    // Fill commands of the row's lines as printed.
    std::string lines(QZSubtreeLayout* row) {
        list.clear();
        row->paintTreeLines(&list, 0x66000000u);
        return printed();
    }
    static int countFills(const std::string& text) {
        int n = 0;
        for (size_t at = text.find("0x66000000"); at != std::string::npos;
             at = text.find("0x66000000", at + 1))
            ++n;
        return n;
    }
};

TEST_F(ListViewTreeLines, TicksForNestedRowsAndLinesForOpenParents) {
    makeRoot({0, 0, 300, 400});
    StringItemSource source;
    const ItemIndex parent = source.appendItem(new StringItem(jx::ImmutableString("parent")));
    source.appendChild(parent, new StringItem(jx::ImmutableString("a")), false);
    source.appendChild(parent, new StringItem(jx::ImmutableString("b")), false);
    auto* view = new QZListView();
    root->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setRect({0, 0, 300, 400});
    view->setTree(true);
    view->setTreeLines(true);
    view->ItemSourceViewer::setSource(&source);
    settleTree();
    auto* top = static_cast<QZSubtreeLayout*>(view->rowLayout.firstChild());
    ASSERT_NE(top, nullptr);
    const std::string closed = lines(top);
    EXPECT_EQ(countFills(closed), 0) << closed;
    top->setExpanded(true, false);
    settleTree();
    const std::string open = lines(top);
    EXPECT_EQ(countFills(open), 1) << open;
    auto* child = static_cast<QZSubtreeLayout*>(top->childLayout.firstChild());
    const std::string nested = lines(child);
    EXPECT_EQ(countFills(nested), 1) << nested;
    QZWidget::die(view);
}

} // namespace
} // namespace qz::testing
