// A tree view over an EngineTestTree in the headless backend's main root, for the tests that drive it by
// keys, pointer and drags: the view with its source and fixed-height cells, a layout pass, key events, the
// current item and row lookups by item id.
#pragma once

#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

namespace qz::testing {

template <class Tree = qz::test::EngineTestTree, class View = QZTreeView>
class TreeViewFixtureT : public ToolkitFixture {
protected:
    // A new view at `rect` (row spacing 0) showing the tree.
    void showView(const jx::RectT<int32_t>& rect) {
        view = new View();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect(rect);
        view->setRowSpacing(0);
        view->setItemSource(&tree, &delegate);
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
    // Hands a key event to the view (targeted at it unless the event names a target), then lays out.
    bool sendKey(WidgetEvent& e) {
        if (!e.target) e.target = view;
        const bool consumed = view->onEvent(e);
        pass();
        return consumed;
    }
    void select(int32_t id) {
        view->selection.setCurrentItem(tree.indexOf(id), SelectOpReplace, SelectReasonUnknown, false);
        pass();
    }
    int32_t current() {
        const ItemIndex c = view->selection.currentItem();
        return c.isValid() ? qz::test::EngineTestTree::idOf(c) : -1;
    }
    QZVirtualTreeRow* rowOf(int32_t id) { return view->rowForItem(tree.indexOf(id)); }

    Tree tree;
    test::FixedRowCellDelegate delegate;
    View* view = nullptr;
};

using TreeViewFixture = TreeViewFixtureT<>;

} // namespace qz::testing
