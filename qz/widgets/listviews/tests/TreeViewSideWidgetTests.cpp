// The tree view's side widgets (the widgets a delegate puts above and below an item's line) on the headless
// backend: which rows get them, where a row places them around its line, how rows with them stack, and that
// the view leaves presses and the hover inside them alone; with them, a drag of the kinetic scroller
// that began on a row takes the pointer capture to the view.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/KineticScrollPool.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/listviews/tests/TreeViewFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

constexpr int32_t kTopSideHeight = 6;
constexpr int32_t kBottomSideHeight = 4;
constexpr int32_t kCellHeight = 20; // FixedRowCell

class SideWidget : public QZWidget {
    QZOBJECT(SideWidget, QZWidget)

public:
    SideWidget(int32_t kind, int32_t height) : kind(kind), height(height) {}
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 40, kUnboundedSize, height, height, height, 0};
    }
    int32_t kind;
    int32_t height;
};

// Fixed-height cells, and side widgets of the kinds each item's entry in `kinds` names (bit 1 above the
// line, bit 2 below it); a row keeps the side widget it has.
class SideWidgetDelegate : public test::FixedRowCellDelegate {
public:
    bool usesDecorations() override { return enabled; }
    uint32_t decorationFlags(ItemSource*, const ItemIndex& index, ItemSourceViewer*) override {
        const auto it = kinds.find(EngineTestTree::idOf(index));
        return it == kinds.end() ? 0 : it->second;
    }
    QZWidget* createDecorationWidget(ItemSource*, const ItemIndex&, int32_t kind, QZWidget* existing,
                                     ItemSourceViewer*) override {
        if (existing) return existing;
        ++made;
        return new SideWidget(kind, kind == 1 ? kTopSideHeight : kBottomSideHeight);
    }
    bool enabled = true;
    std::map<int32_t, uint32_t> kinds;
    int made = 0;
};

class TreeViewSideWidgets : public ToolkitFixture {
protected:
    // Ten top-level items (ids 0..9): 0 both side widgets, 1 the top one, 2 the bottom one, the rest none.
    void SetUp() override {
        ToolkitFixture::SetUp();
        for (int32_t i = 0; i < 10; ++i)
            tree.add(-1);
        delegate.kinds = {{0, 3}, {1, 1}, {2, 2}};
    }
    void show() {
        view = new QZTreeView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setRowSpacing(0);
        view->setClickMode(TreeClickMode::Down);
        view->setItemSource(&tree, &delegate);
        pass();
    }
    void TearDown() override {
        QZWidget::setCapturedWidget(nullptr, 0, false);
        QZWidget::setHoveredWidget(nullptr, 0);
        if (view) QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    void pass() {
        view->invalidate(3, false);
        view->layoutNow();
    }
    QZVirtualTreeRow* rowOf(int32_t id) { return view->rowForItem(tree.indexOf(id)); }
    // The first cell of a row's line.
    static QZWidget* cellOf(QZVirtualTreeRow* row) {
        for (QZWidget* w = row->innerRow.firstChild(); w; w = w->nextInList())
            if (w != &row->expander) return w;
        return nullptr;
    }

    EngineTestTree tree;
    SideWidgetDelegate delegate;
    QZTreeView* view = nullptr;
};

TEST_F(TreeViewSideWidgets, SideWidgetsSitAboveAndBelowTheLineAndRowsMakeRoomForThem) {
    show();
    struct Case {
        int32_t id;
        bool top;
        bool bottom;
    };
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}};
    int64_t expectedTop = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QZVirtualTreeRow* row = rowOf(c.id);
        ASSERT_NE(row, nullptr);
        const int32_t t = c.top ? kTopSideHeight : 0;
        const int32_t b = c.bottom ? kBottomSideHeight : 0;
        ASSERT_EQ(row->topDecoration != nullptr, c.top);
        ASSERT_EQ(row->bottomDecoration != nullptr, c.bottom);
        if (c.top) {
            EXPECT_EQ(static_cast<SideWidget*>(row->topDecoration)->kind, 1);
            EXPECT_EQ(row->topDecoration->getParent(), row);
            EXPECT_EQ(row->topDecoration->getRect(), (jx::RectT<int32_t>{0, 0, 200, t}));
        }
        EXPECT_EQ(row->innerRow.getRect(), (jx::RectT<int32_t>{0, t, 200, kCellHeight}));
        if (c.bottom) {
            EXPECT_EQ(static_cast<SideWidget*>(row->bottomDecoration)->kind, 2);
            EXPECT_EQ(row->bottomDecoration->getRect(), (jx::RectT<int32_t>{0, t + kCellHeight, 200, b}));
        }
        // Each row is as tall as its line with its side widgets; the next one starts below them.
        EXPECT_EQ(row->getRect().h, t + kCellHeight + b);
        EXPECT_EQ(view->engine.rowTop(row), expectedTop);
        expectedTop += t + kCellHeight + b;
    }
    EXPECT_EQ(delegate.made, 4);
}

TEST_F(TreeViewSideWidgets, AnItemThatDropsASideWidgetLosesIt) {
    show();
    QZVirtualTreeRow* row = rowOf(0);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->topDecoration, nullptr);
    delegate.kinds[0] = 2;
    view->bindRow(row, row->index, ItemWidgetUpdate::kAll);
    pass();
    EXPECT_EQ(row->topDecoration, nullptr);
    ASSERT_NE(row->bottomDecoration, nullptr);
    EXPECT_EQ(row->innerRow.getRect().y, 0);
    EXPECT_EQ(row->bottomDecoration->getRect().y, kCellHeight);
}

TEST_F(TreeViewSideWidgets, PointerAndHoverInsideSideWidgetsAreLeftToThem) {
    show();
    QZVirtualTreeRow* row = rowOf(0);
    ASSERT_NE(row, nullptr);
    struct Case {
        const char* name;
        QZWidget* target;
        bool handled; // the view selects the row and makes it the hover row
    };
    const Case cases[] = {
        {"above the line", row->topDecoration, false},
        {"below the line", row->bottomDecoration, false},
        {"a cell of the line", cellOf(row), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.target, nullptr);
        view->selection.clearAll(true);
        WidgetEvent press(EventType::MouseDown);
        press.target = c.target;
        press.button = 1;
        press.count = 1;
        view->onEvent(press);
        EXPECT_EQ(view->selection.isSelected(tree.indexOf(0)), c.handled);

        // Hovering the line first, then the target: a side widget clears the hover row.
        QZWidget::setHoveredWidget(cellOf(row), 0);
        WidgetEvent hover(EventType::HoverChanged);
        hover.target = view;
        view->onEvent(hover);
        ASSERT_EQ(view->hoverRow, row);
        QZWidget::setHoveredWidget(c.target, 0);
        view->onEvent(hover);
        EXPECT_EQ(view->hoverRow, c.handled ? row : nullptr);
        QZWidget::setHoveredWidget(nullptr, 0);
    }
}

// A press on a row that the kinetic scroller turned into a drag: the scroll moves the capture to the view.
TEST_F(TreeViewSideWidgets, KineticDragTakesTheCaptureFromTheRow) {
    for (int32_t i = 10; i < 60; ++i)
        tree.add(-1);
    show();
    struct Case {
        const char* name;
        int32_t mode;
        bool taken;
    };
    const Case cases[] = {
        {"idle scroller", KineticScrollState::Idle, false},
        {"dragging scroller", KineticScrollState::Dragging, true},
    };
    int64_t y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZVirtualTreeRow* row = view->rowForItem(tree.indexOf(5));
        ASSERT_NE(row, nullptr);
        QZWidget::setCapturedWidget(cellOf(row), 1, false);
        KineticScrollState* state = ui->kineticScroll.acquire(view);
        ASSERT_NE(state, nullptr);
        state->mode = c.mode;
        y += 10;
        view->setScrollPosition(0, y, true);
        ASSERT_EQ(view->scrollInfo.y, y);
        EXPECT_EQ(QZWidget::getCapturedWidget() == view, c.taken);
        ui->kineticScroll.releaseState(state);
        QZWidget::setCapturedWidget(nullptr, 0, false);
        pass();
    }
}

} // namespace
} // namespace qz::testing
