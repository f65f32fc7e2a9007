// The tree view following its source's batches on the headless backend: a lazily loading source is asked for
// its top level when it is attached and after a reset, and a reorder drops what held rows of the old order
// (the inline editor, expand animations, the pending expansion, an animated scroll to an item).
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/KineticScrollPool.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

class BatchEditor : public QZWidget {
    QZOBJECT(BatchEditor, QZWidget)

public:
    BatchEditor() { changeFlags(WidgetFlags::Focusable, 0); }
    int32_t getValueKind() const override { return 1; }
};

// Records the items whose children the view asks for, and makes editors for inline editing.
class LoadRecordingTree : public EngineTestTree {
public:
    void loadChildren(const ItemIndex& index) override { loads.push_back(idOf(index)); }
    QZWidget* createEditor(const ItemIndex&, int32_t, ItemSourceViewer*) override {
        return new BatchEditor();
    }
    bool commitEditor(const ItemIndex&, int32_t, QZWidget*) override { return true; }
    // An empty reset batch, as a source sends when it re-reads everything.
    void resetAll() {
        beginReset();
        endReset();
    }
    std::vector<int32_t> loads;
};

constexpr int32_t kRootId = -100;

class TreeViewSourceBatch : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ui->now = 10.0;
        lazy = tree.add(-1, QZTreeView::kChildrenNotLoaded);
        for (int32_t i = 0; i < 40; ++i)
            last = tree.add(-1);
        for (int32_t i = 0; i < 5; ++i)
            tree.add(kParent);
        view = new QZTreeView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setRowSpacing(0);
    }
    void TearDown() override {
        QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    void pass() {
        view->invalidate(3, false);
        view->layoutNow();
    }

    LoadRecordingTree tree;
    test::FixedRowCellDelegate delegate;
    QZTreeView* view = nullptr;
    static constexpr int32_t kParent = 1;
    int32_t lazy = -1, last = -1;
};

TEST_F(TreeViewSourceBatch, TopLevelIsLoadedOnAttachAndAfterAReset) {
    view->setItemSource(&tree, &delegate);
    EXPECT_EQ(tree.loads, std::vector<int32_t>{kRootId});
    pass();
    tree.loads.clear();
    tree.resetAll();
    EXPECT_EQ(tree.loads, std::vector<int32_t>{kRootId});
    EXPECT_TRUE(view->isItemExpanded(view->rootItemIndex())) << "the root stays open after the reset";
    tree.loads.clear();
    view->setItemSource(nullptr);
    EXPECT_TRUE(tree.loads.empty()) << "detaching asks nothing";
}

TEST_F(TreeViewSourceBatch, ReorderDropsEditorAnimationsAndScrollTargets) {
    view->setExpandAnim(true);
    view->setExpandAnimDuration(0.4);
    view->setEditing(true);
    view->setItemSource(&tree, &delegate);
    pass();
    ASSERT_GT(view->scrollInfo.maxY, 0);

    // An editor open, a lazy item waiting for its children, an animated scroll towards the last item still
    // running, an expansion animating.
    ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(3), 0));
    pass();
    ASSERT_TRUE(view->isEditing());
    view->setItemExpanded(tree.indexOf(lazy), true);
    ASSERT_FALSE(view->pendingExpandItem.isEmpty());
    view->animateScrollItemIntoView(tree.indexOf(last));
    ASSERT_FALSE(view->scrollTargetItem.isEmpty());
    KineticScrollPool& kinetic = ui->kineticScroll;
    ASSERT_NE(kinetic.get(kinetic.find(view)), nullptr);
    view->setItemExpanded(tree.indexOf(kParent), true);
    ASSERT_EQ(view->runningExpandAnimations(), 1);

    tree.reverse(-1);
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(view->runningExpandAnimations(), 0);
    EXPECT_TRUE(view->pendingExpandItem.isEmpty());
    EXPECT_TRUE(view->scrollTargetItem.isEmpty());
    EXPECT_EQ(kinetic.get(kinetic.find(view)), nullptr) << "the animated scroll stopped";
    EXPECT_EQ(view->currentRow, nullptr);
    EXPECT_TRUE(view->engine.fullRebuildPending);

    // The expansion survives the re-keying; the rows come back in the new order.
    pass();
    EXPECT_TRUE(view->isItemExpanded(tree.indexOf(kParent)));
    auto* first = static_cast<QZVirtualTreeRow*>(view->container.firstChild());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(EngineTestTree::idOf(first->index), last);
}

} // namespace
} // namespace qz::testing
