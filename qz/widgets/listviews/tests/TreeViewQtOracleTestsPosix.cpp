// The tree view against Qt 5's QTreeView as an oracle (offscreen platform, per-pixel scrolling, uniform rows
// of our measured row height): over the same random tree, the same expanded items and the same scroll offset,
// the item under every viewport y must be the same once our scroll estimate has converged.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"
#include "testsupport/OffscreenQtApplication.h"

#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

// Qt's offscreen platform loads fontconfig, whose process-wide caches are never freed: not our leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// A cell with the same three 20s whatever it shows, so row height cannot vary from item to item;
// Qt's uniform-row mode needs exactly that.
class OracleCell : public QZWidget {
    QZOBJECT(OracleCell, QZWidget)

public:
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 40, kUnboundedSize, 20, 20, 20, 0};
    }
};

class OracleDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 1;
        // A cell handed in is reused as it is, since it holds nothing that depends on the item.
        return existing ? existing : new OracleCell();
    }
};

class TreeViewQtOracleTest : public ToolkitFixture {};

TEST_F(TreeViewQtOracleTest, ItemUnderEveryViewportYMatchesQTreeView) {
    // Qt needs its application object before the first widget is constructed, so this precedes the
    // QTreeView below.
    qz::test::offscreenQtApplication();
    // The fixed seed repeats the same tree and the same expanded set on every run. The expansion
    // loop goes on drawing from this generator, so an extra draw here changes which items open.
    std::mt19937 rng(75);
    EngineTestTree tree;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 150; ++i)
        ids.push_back(tree.add(-1));
    // The parent is drawn from all ids added so far, nested ones included, so the tree grows
    // several levels deep.
    for (int32_t i = 0; i < 900; ++i)
        ids.push_back(tree.add(ids[rng() % ids.size()]));

    OracleDelegate delegate;
    auto* view = new QZTreeView();
    mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setRect({0, 0, 240, 330});
    view->setItemSource(&tree, &delegate);
    view->invalidate(3, false);
    view->layoutNow();
    const int32_t viewport = view->container.getRect().h;
    ASSERT_GT(viewport, 0);

    // The same tree as a Qt model, each item carrying our id.
    QStandardItemModel model;
    std::map<int32_t, QStandardItem*> qtItems;
    struct Copy {
        static void run(EngineTestTree& t, EngineTestTree::Node* node, QStandardItem* parent,
                        std::map<int32_t, QStandardItem*>& out) {
            for (EngineTestTree::Node* child : node->children) {
                auto* item = new QStandardItem(QString::number(child->id));
                item->setData(child->id, Qt::UserRole);
                // Appending hands the item to the model; the map only borrows the pointer.
                parent->appendRow(item);
                out[child->id] = item;
                run(t, child, item, out);
            }
        }
    };
    // Id -1 is the parent given for top-level items, so its node pairs with Qt's invisible root.
    Copy::run(tree, tree.nodeById(-1), model.invisibleRootItem(), qtItems);

    QTreeView qt;
    qt.setModel(&model);
    qt.setHeaderHidden(true);
    qt.setUniformRowHeights(true);
    // Without a frame or visible scroll bars Qt's viewport fills the widget, so both views show
    // the same height. The hidden vertical bar still keeps the range and value used below.
    qt.setFrameShape(QFrame::NoFrame);
    qt.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    qt.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    qt.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Expand a random third of the items with children in both views.
    for (int32_t id : ids) {
        // Childless items are skipped before a number is drawn, so they use up none of the
        // sequence.
        if (tree.nodeById(id)->children.empty() || rng() % 3 != 0) continue;
        view->setItemExpanded(tree.indexOf(id), true);
        qt.expand(model.indexFromItem(qtItems[id]));
    }
    view->invalidate(3, false);
    view->layoutNow();
    std::vector<QZVirtualTreeRow*> probe;
    auto* firstRow = static_cast<QZVirtualTreeRow*>(view->container.firstChild());
    ASSERT_NE(firstRow, nullptr);
    // The pitch comes from a row already laid out and goes to Qt as the size hint of each item,
    // before Qt is shown.
    const int32_t pitch = firstRow->lineHeight();
    for (auto& [id, item] : qtItems)
        item->setData(QSize(40, pitch), Qt::SizeHintRole);
    qt.resize(240, viewport);
    qt.show();
    QApplication::processEvents();
    ASSERT_EQ(qt.viewport()->height(), viewport);

    const int64_t rows = view->visibleRowCount();
    ASSERT_EQ(view->contentHeight, rows * pitch) << "uniform rows: the estimate is exact";
    EXPECT_EQ(view->scrollInfo.maxY, qt.verticalScrollBar()->maximum());

    std::mt19937 positions(7);
    std::vector<int64_t> offsets = {0, 1, view->scrollInfo.maxY / 2, view->scrollInfo.maxY};
    // The modulus is maxY + 1, so the last offset can be drawn too.
    for (int i = 0; i < 12; ++i)
        offsets.push_back(int64_t(positions() % uint32_t(view->scrollInfo.maxY + 1)));
    for (int64_t offset : offsets) {
        SCOPED_TRACE(offset);
        view->setScrollPosition(0, offset, true);
        view->invalidate(3, false);
        view->layoutNow();
        qt.verticalScrollBar()->setValue(int(offset));
        QApplication::processEvents();
        // Had the layout moved the offset, the two views would be compared at different places.
        ASSERT_EQ(view->scrollInfo.y, offset);
        // Our rows by line, top-down.
        std::vector<std::pair<int64_t, int32_t>> lines;
        // rowTop leaves out the shift of a pinned row, so sticky headers are compared at their
        // place in the flow.
        for (auto* row = static_cast<QZVirtualTreeRow*>(view->container.firstChild()); row;
             row = row->nextRow(false))
            if (!row->ownLineHidden)
                lines.emplace_back(view->engine.rowTop(row), EngineTestTree::idOf(row->index));
        size_t at = 0;
        // The index only moves forward, as both y and the tops increase. With offset 1 and a pitch
        // of 20 the tops are -1, 19, 39: y 18 stays on the first line, y 19 steps to the second.
        for (int32_t y = 0; y < viewport; ++y) {
            while (at + 1 < lines.size() && lines[at + 1].first <= y)
                ++at;
            // Below the last line this gives -1, matching an invalid index from Qt.
            const int32_t ours = (at < lines.size() && lines[at].first <= y && y < lines[at].first + pitch)
                                     ? lines[at].second
                                     : -1;
            const QModelIndex index = qt.indexAt(QPoint(5, y));
            const int32_t theirs = index.isValid() ? index.data(Qt::UserRole).toInt() : -1;
            ASSERT_EQ(ours, theirs) << "y " << y;
        }
    }
    // The view was given pointers to the local tree and delegate, so it goes before they do.
    QZWidget::die(view);
    settle();
}

} // namespace
} // namespace qz::testing
