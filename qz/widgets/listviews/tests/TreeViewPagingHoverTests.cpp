// The tree view's page and home/end keys, selection on hover, context-menu copies, keys from the column
// header and from rows, and the animated scroll into view that re-aims when rows move, on the headless
// backend: 40 top-level items of 20-px rows in a 200-px viewport.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/KineticScrollPool.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetListener.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/listviews/ListInputKinds.h"
#include "qz/widgets/listviews/tests/TreeViewFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// Listener that notes the context-menu events the view sends out, and leaves other event types
// unrecorded. It returns false for each event, so the true that the test expects from the view's
// onEvent is not this listener's answer.
struct ContextMenuCopies : WidgetListener {
    bool onWidgetEvent(QZWidget* sender, const WidgetEvent& event) override {
        if (event.type == EventType::ContextMenu)
            copies.push_back({sender, event.target, event.item, event.x, event.y});
        return false;
    }
    // Fields are copied out one by one because the event is only a reference passed into the call,
    // while the test reads the values after onEvent has returned.
    struct Copy {
        QZWidget* sender;
        QZWidget* target;
        ItemIndex item;
        int32_t x, y;
    };
    std::vector<Copy> copies;
};

// Items 0..39 at the top level; 39 has the children 40 and 41, open.
class TreeViewPaging : public TreeViewFixture {
protected:
    // Ids follow the order of the add calls: 0 to 39 at the top level, then 40 and 41 under 39.
    // With 39 open there are 42 rows of 20 px, 840 px in all, which the scroll limits and the End
    // cases below rely on.
    void SetUp() override {
        TreeViewFixture::SetUp();
        for (int32_t i = 0; i < 40; ++i)
            tree.add(-1);
        tree.add(39);
        tree.add(39);
        showView({0, 0, 200, 200});
        view->changeFlags(WidgetFlags::KeyClick, 0);
        view->setItemExpanded(tree.indexOf(39), true);
        pass();
        QZWidget::setFocus(view, FocusReason::Programmatic, true);
    }
    // Sends one key event and returns whether it was consumed. The target stays null unless a test
    // aims the key at a widget, such as a header button or a row's cell.
    bool key(uint32_t code, QZWidget* target = nullptr, uint32_t type = EventType::KeyDown) {
        WidgetEvent e(type);
        e.specialKey = code;
        e.target = target;
        return sendKey(e);
    }
    // The pass after the jump lays the rows out for the new position, so rowOf and topOf can be
    // asked straight afterwards.
    void scrollTo(int64_t y) {
        view->setScrollPosition(0, y, true);
        pass();
    }
    int32_t viewport() const { return view->container.getRect().h; }
    // The top of an item's row in the viewport; INT64_MIN without one.
    int64_t topOf(int32_t id) {
        QZVirtualTreeRow* row = rowOf(id);
        // A row can exist while its own line is hidden, and that counts as no row. INT64_MIN then
        // fails a check that the top is at least 0.
        return row && !row->ownLineHidden ? view->engine.rowTop(row) : INT64_MIN;
    }
};

TEST_F(TreeViewPaging, PageAndHomeEndKeysMoveTheCurrentItemAndScroll) {
    ASSERT_EQ(viewport(), 200);
    const int64_t maximum = view->scrollInfo.maxY;
    // Content height less viewport: 840 - 200 = 640, the scroll position that End must reach.
    ASSERT_EQ(maximum, 42 * 20 - 200);
    struct Case {
        const char* what;
        bool selectOnPageNav;
        int32_t unselectable; // an item made unselectable first, -1 none
        int32_t start;
        int64_t scroll;
        uint32_t key;
        int32_t current;
        int64_t scrolled;
    };
    // At scroll 0 rows 0 to 9 fill the viewport, so page down picks 10 and scrolls to 200, where
    // 10 is the top row. If 10 is unselectable the current item is 9, yet the scroll is still 200,
    // which leaves 9 just above the viewport. At scroll 400 the first visible row is 20, so page
    // up picks 19.
    const Case cases[] = {
        {"page down: after the last visible row", true, -1, 0, 0, KeyCode::PageDown, 10, 200},
        {"page down onto an unselectable item: the one before", true, 10, 0, 0, KeyCode::PageDown, 9, 200},
        {"page up: before the first visible row", true, -1, 25, 400, KeyCode::PageUp, 19, 200},
        {"page up at the top: the first row itself", true, -1, 5, 0, KeyCode::PageUp, 0, 0},
        {"page down without select-on-pagenav only scrolls", false, -1, 3, 0, KeyCode::PageDown, 3, 200},
        {"home", true, -1, 20, 300, KeyCode::Home, 0, 0},
        {"home past an unselectable first item", true, 0, 20, 300, KeyCode::Home, 1, 0},
        {"end: the last visible descendant", true, -1, 3, 0, KeyCode::End, 41, maximum},
        {"end before an unselectable last row", true, 41, 3, 0, KeyCode::End, 40, maximum},
        {"end without select-on-pagenav only scrolls", false, -1, 3, 0, KeyCode::End, 3, maximum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one tree, so every item's flags are written again to clear what the
        // previous case disabled.
        for (int32_t id = 0; id < 42; ++id)
            tree.nodeById(id)->flags = id == c.unselectable ? ItemFlags::kDisabled : 0;
        view->setSelectOnPageNav(c.selectOnPageNav);
        scrollTo(c.scroll);
        select(c.start);
        // Each start item lies fully inside the viewport at its case's scroll, and this confirms
        // that selecting it did not move the view before the key is sent.
        ASSERT_EQ(view->scrollInfo.y, c.scroll);
        EXPECT_TRUE(key(c.key));
        EXPECT_EQ(current(), c.current);
        EXPECT_EQ(view->scrollInfo.y, c.scrolled);
    }
}

TEST_F(TreeViewPaging, HoverSelectsOnlyWithSelectOnHover) {
    // Puts the pointer on the cell inside the row, then hands the view the hover event directly. A
    // negative id means the pointer is over nothing.
    const auto hover = [&](int32_t id, uint8_t source = 0) {
        QZWidget::setHoveredWidget(id < 0 ? nullptr : rowOf(id)->innerRow.firstChild(), 0);
        WidgetEvent e(EventType::HoverChanged);
        e.target = view;
        e.source = source;
        EXPECT_TRUE(view->onEvent(e));
        pass();
    };
    const auto hovered = [&](int32_t id) { return (rowOf(id)->innerRow.state & StateBits::Hovered) != 0; };
    select(1);
    hover(3);
    EXPECT_EQ(current(), 1) << "hovering alone selects nothing";
    EXPECT_TRUE(hovered(3));
    EXPECT_EQ(EngineTestTree::idOf(view->hoverItem.index()), 3);

    view->setSelectOnHover(true);
    hover(4);
    EXPECT_EQ(current(), 4);
    EXPECT_TRUE(view->selection.isSelected(tree.indexOf(4)));
    EXPECT_TRUE(hovered(4));
    // A touch selects as well but marks no hover (the pointer's own hover state left out).
    QZWidget::setHoveredWidget(nullptr, 0);
    // Called directly instead of through the hover helper, which would put the pointer on a cell
    // and so mark the row hovered.
    view->setHoverRow(rowOf(5), true);
    pass();
    EXPECT_EQ(current(), 5);
    EXPECT_FALSE(hovered(5));
    EXPECT_FALSE(hovered(4)) << "the old hover row lost its state";

    // An unselectable row has no hover item: it clears the selection, except in single-no-deselect mode.
    tree.nodeById(6)->flags = ItemFlags::kDisabled;
    view->setSelectMode(ItemSelectMode::SingleNoDeselect);
    hover(6);
    EXPECT_EQ(current(), 5);
    view->setSelectMode(ItemSelectMode::Single);
    // Moving to 7 first gives the selection a new item and takes the hover off row 6, so the next
    // hover enters row 6 afresh and has something to clear.
    hover(7);
    hover(6);
    EXPECT_EQ(current(), -1);
    EXPECT_FALSE(view->hoverItem.isValid());
    hover(-1);
    EXPECT_EQ(view->hoverRow, nullptr);
}

TEST_F(TreeViewPaging, ContextMenusOnRowsAreSentAgainFromTheViewWithTheItem) {
    ContextMenuCopies copies;
    view->addListener(&copies);
    // Two and a half rows: item 7's row top lands at 7 * 20 - 50 = 90 in the viewport, so a
    // position that ignored the scroll would show.
    scrollTo(50);
    QZWidget* cell = rowOf(7)->innerRow.firstChild();
    ASSERT_NE(cell, nullptr);
    WidgetEvent e(EventType::ContextMenu);
    e.target = cell;
    e.x = 3;
    e.y = 4;
    EXPECT_TRUE(view->onEvent(e));
    // One entry only: the listener hears the event sent again from the view, not the original
    // aimed at the cell.
    ASSERT_EQ(copies.copies.size(), 1u);
    const ContextMenuCopies::Copy& copy = copies.copies[0];
    EXPECT_EQ(copy.sender, view);
    EXPECT_EQ(copy.target, view);
    EXPECT_EQ(copy.item, tree.indexOf(7));
    const jx::Vec2T<int32_t> inView = cell->convertToAncestor({3, 4}, view);
    EXPECT_EQ(copy.x, inView.x);
    EXPECT_EQ(copy.y, inView.y);
    // Works out the same y from the engine's row top, so the check does not rest on
    // convertToAncestor alone for the scroll offset.
    const int32_t cellInRow = cell->convertToAncestor({0, 0}, rowOf(7)).y;
    EXPECT_EQ(int64_t(copy.y), view->engine.rowTop(rowOf(7)) + cellInRow + 4 + view->container.getRect().y)
        << "the row's place in the scrolled view";
    // The listener lives on this test's stack while the view belongs to the fixture, so it has to
    // be detached before the test returns.
    view->removeListener(&copies);
}

TEST_F(TreeViewPaging, KeysFromTheHeaderAndFromRowsReachTheView) {
    view->setShowHeader(true);
    pass();
    view->getHeader().rebuildButtons();
    QZWidget* button = view->getHeader().firstChild();
    ASSERT_NE(button, nullptr);
    struct Case {
        const char* what;
        uint32_t key;
        uint32_t type;
        bool consumed;
        bool focused;
    };
    const Case cases[] = {
        {"an arrow moves the focus into the view", KeyCode::Down, EventType::KeyDown, true, true},
        {"a gamepad direction too", list_input::kGamepadLeft, EventType::KeyDown, true, true},
        {"a released arrow does not", KeyCode::Down, EventType::KeyUp, false, false},
        {"nor another key", KeyCode::Enter, EventType::KeyDown, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Focus, focus ring and current item are set again for each case, since a consumed key
        // moves the focus to the view and turns the ring off.
        QZWidget::setFocus(button, FocusReason::Programmatic, true);
        QZWidget::setShowFocus(true);
        select(2);
        EXPECT_EQ(key(c.key, button, c.type), c.consumed);
        EXPECT_EQ(QZWidget::getFocusedWidget() == view, c.focused);
        if (c.focused) {
            EXPECT_FALSE(isShowFocus()) << "the focus ring goes";
        }
        EXPECT_EQ(current(), 2) << "the header's keys move no item";
    }
    // A key aimed at a row's cell is handled as the view's own and gives it the focus.
    QZWidget::setFocus(button, FocusReason::Programmatic, true);
    select(2);
    // The same Down key that only moved the focus when it came from the header here also moves the
    // current item, from 2 to 3.
    EXPECT_TRUE(key(KeyCode::Down, rowOf(2)->innerRow.firstChild()));
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(QZWidget::getFocusedWidget(), view);
}

TEST_F(TreeViewPaging, AnimatedScrollIntoViewFollowsItsItemWhenRowsMove) {
    view->setFocusScrollPadding(10);
    KineticScrollPool& pool = ui->kineticScroll;
    // Frames of the fake clock, as the toolkit runs them: the scroller steps, then the layout.
    const auto frame = [&] {
        backend.now += 1.0 / 60.0;
        toolkit->frameTick();
    };
    // Looks the scroller up afresh on each call and gives null once it is gone or no longer in
    // animated mode, which is what ends the loop below.
    const auto state = [&] {
        KineticScrollState* s = pool.get(pool.find(view));
        return s && s->mode == KineticScrollState::AnimatedScroll ? s : nullptr;
    };
    frame();
    frame();
    ASSERT_EQ(view->scrollInfo.y, 0);
    view->animateScrollItemIntoView(tree.indexOf(30));
    ASSERT_TRUE(view->scrollTargetItem.isValid());
    ASSERT_NE(state(), nullptr);
    // 600 + 20 + 10 - 200 = 430, below the maximum of 640, so the end of the content does not
    // limit the target.
    EXPECT_EQ(state()->y.target, 30 * 20 + 20 + 10 - 200)
        << "the item's bottom and padding at the viewport's";
    // Five rows come in at the top while it runs: item 30 moves 100 px down and the scroll re-aims at it.
    tree.insert(-1, 0, 5);
    frame();
    ASSERT_NE(state(), nullptr);
    // Id 30 now sits at flat position 35, so the target becomes 700 + 20 + 10 - 200 = 530 after a
    // single frame.
    EXPECT_EQ(state()->y.target, 35 * 20 + 20 + 10 - 200);
    // The bound of 600 frames is ten seconds of fake clock, so a scroll that never ends fails the
    // next check instead of hanging the test.
    for (int i = 0; i < 600 && state(); ++i)
        frame();
    EXPECT_EQ(state(), nullptr);
    EXPECT_GE(topOf(30), 0);
    EXPECT_LE(topOf(30) + 20, viewport() - 10) << "the item shows with its padding";
    scrollTo(view->scrollInfo.y - 1);
    EXPECT_FALSE(view->scrollTargetItem.isValid())
        << "the next pass after a finished scroll drops its target";

    // An item under a closed parent is not scrolled to.
    view->setItemExpanded(tree.indexOf(39), false);
    pass();
    // Read after the pass, so that a scroll change caused by closing the parent is not mistaken
    // for one made by the call below.
    const int64_t before = view->scrollInfo.y;
    view->animateScrollItemIntoView(tree.indexOf(40));
    EXPECT_FALSE(view->scrollTargetItem.isValid());
    EXPECT_EQ(view->scrollInfo.y, before);
}

} // namespace
} // namespace qz::testing
