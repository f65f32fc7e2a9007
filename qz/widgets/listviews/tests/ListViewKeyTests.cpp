// QZListView keys and clicks: arrows over rows that cannot take the selection, cycling by key or gamepad,
// shift and ctrl gestures, clicks with modifiers, and the events the view sends.
#include "qz/widgets/listviews/tests/ListViewKeyFixture.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// One keystroke on a fresh view: the item flags and options to set up, the row to start on, and
// the current row, selection and key-down answer expected afterwards.
struct ListKeyCase {
    const char* name;
    std::vector<uint32_t> flags;
    int32_t start;
    uint32_t key;
    uint32_t modifiers;
    bool keyCycle, gamepadCycle, multiselect, consumeArrows;
    int32_t wantCurrent;
    std::vector<int32_t> wantSelected;
    bool wantHandled;
};

TEST_F(ListViewKeys, ArrowKeysAndGestures) {
    const std::vector<uint32_t> plain(5, 0u);
    // Only rows 0 and 4 can take the selection, so one arrow press has to cross three rows in
    // either direction.
    const std::vector<uint32_t> blocked = {0, kListKeySep, kListKeyDisabled, kListKeyHidden, 0};
    // The current row and the selection are checked apart because they can differ: ctrl+down from
    // row 1 makes row 2 current but leaves {1} selected, whereas shift+down gives {1, 2}. At the
    // last row without cycling nothing moves, and consume-arrows alone decides whether the key
    // counts as handled. Code 104 moves down like the arrow but obeys the gamepad option: from row
    // 4 it stays with key cycle on and wraps to row 0 with gamepad cycle on.
    const ListKeyCase cases[] = {
        {"down moves and selects", plain, 1, KeyCode::Down, 0, false, false, false, true, 2, {2}, true},
        {"up moves and selects", plain, 1, KeyCode::Up, 0, false, false, false, true, 0, {0}, true},
        {"separator, disabled and hidden rows are skipped down",
         blocked,
         0,
         KeyCode::Down,
         0,
         false,
         false,
         false,
         true,
         4,
         {4},
         true},
        {"and up", blocked, 4, KeyCode::Up, 0, false, false, false, true, 0, {0}, true},
        {"down on the last row without cycling stays",
         plain,
         4,
         KeyCode::Down,
         0,
         false,
         false,
         false,
         true,
         4,
         {4},
         true},
        {"and answers consume-arrows", plain, 4, KeyCode::Down, 0, false, false, false, false, 4, {4}, false},
        {"key cycle wraps to the first selectable row",
         {kListKeySep, 0, 0},
         2,
         KeyCode::Down,
         0,
         true,
         false,
         false,
         true,
         1,
         {1},
         true},
        {"up with key cycle wraps to the last row",
         plain,
         0,
         KeyCode::Up,
         0,
         true,
         false,
         false,
         true,
         4,
         {4},
         true},
        {"a gamepad code ignores key cycle", plain, 4, 104, 0, true, false, false, true, 4, {4}, true},
        {"and uses gamepad cycle", plain, 4, 104, 0, false, true, false, true, 0, {0}, true},
        {"shift+down extends from the anchor",
         plain,
         1,
         KeyCode::Down,
         KeyModifier::Shift,
         false,
         false,
         true,
         true,
         2,
         {1, 2},
         true},
        {"shift is ignored without multiselect",
         plain,
         1,
         KeyCode::Down,
         KeyModifier::Shift,
         false,
         false,
         false,
         true,
         2,
         {2},
         true},
        {"ctrl+down moves without changing the selection",
         plain,
         1,
         KeyCode::Down,
         KeyModifier::Ctrl,
         false,
         false,
         true,
         true,
         2,
         {1},
         true},
        {"ctrl+shift+down adds",
         plain,
         1,
         KeyCode::Down,
         KeyModifier::Ctrl | KeyModifier::Shift,
         false,
         false,
         true,
         true,
         2,
         {1, 2},
         true},
        {"super does nothing",
         plain,
         1,
         KeyCode::Down,
         KeyModifier::Super,
         false,
         false,
         false,
         true,
         1,
         {1},
         true},
        {"left outside tree mode is not handled",
         plain,
         1,
         KeyCode::Left,
         0,
         false,
         false,
         false,
         true,
         1,
         {1},
         false},
    };
    for (const ListKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Since build appends, a second case of five items would otherwise run on ten rows.
        source.clear();
        // build only overwrites the pointer, so the previous case's view must be removed here.
        if (view) QZWidget::die(view);
        view = nullptr;
        build(c.flags);
        view->setKeyCycle(c.keyCycle);
        view->setGamepadCycle(c.gamepadCycle);
        view->setMultiselect(c.multiselect);
        view->setConsumeArrows(c.consumeArrows);
        // Replacing the selection also makes the start row the anchor, from which the shift cases
        // extend.
        view->getSelection().setCurrentItem(item(c.start), SelectOpReplace, SelectReasonKey, false);
        layout();
        // If the start row was not taken, the results of the key would mean nothing, so the test
        // stops here.
        ASSERT_EQ(current(), c.start);
        EXPECT_EQ(press(c.key, c.modifiers), c.wantHandled);
        EXPECT_EQ(current(), c.wantCurrent);
        EXPECT_EQ(selectedRows(), c.wantSelected);
        // The listener is shared by the views of the whole loop, so each view gives it up before
        // the next is built.
        view->removeListener(&events);
    }
}

// No item is made current before the key. Row 0 is a separator, so the first row that can be
// selected is row 1.
TEST_F(ListViewKeys, WithoutACurrentItemArrowsSelectTheFirstSelectableRow) {
    build({kListKeySep, 0, 0});
    EXPECT_TRUE(press(KeyCode::Down));
    EXPECT_EQ(current(), 1);
}

// Each case starts with row 1 selected and clicks row 3. Row 3 becomes current whatever the
// modifiers; they only decide the selection. With multiselect, ctrl adds to it for {1, 3}, shift
// takes the range {1, 2, 3}, and alt replaces it like a plain click. Without multiselect, ctrl and
// shift replace it too.
TEST_F(ListViewKeys, ClicksWithModifiers) {
    struct Case {
        bool multiselect;
        uint32_t modifiers;
        std::vector<int32_t> want;
    };
    const Case cases[] = {
        {false, 0, {3}},
        {false, KeyModifier::Ctrl, {3}},
        {false, KeyModifier::Shift, {3}},
        {true, KeyModifier::Ctrl, {1, 3}},
        {true, KeyModifier::Shift, {1, 2, 3}},
        {true, KeyModifier::Alt, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.multiselect) + " " + std::to_string(c.modifiers));
        source.clear();
        if (view) QZWidget::die(view);
        build(std::vector<uint32_t>(5, 0u));
        view->setMultiselect(c.multiselect);
        // Row 1 is both the selection that ctrl adds to and the anchor that the shift range starts
        // from.
        view->getSelection().setCurrentItem(item(1), SelectOpReplace, SelectReasonClick, false);
        // The click is made by hand and sent straight to the row, so no press or release comes
        // before it.
        WidgetEvent click(EventType::Click);
        click.count = 1;
        click.button = 1;
        click.modifiers = c.modifiers;
        dispatchEvent(rowAt(3), click);
        EXPECT_EQ(current(), 3);
        EXPECT_EQ(selectedRows(), c.want);
        view->removeListener(&events);
    }
}

// The second press of a double click is enough: a mouse down with count 2 on row 1 makes the view
// send a click for row 1 with count 2. Enter sends the same kind of event for the current item.
TEST_F(ListViewKeys, DoubleClickOnALeafSendsAClickWithCountTwoAndEnterActivates) {
    build(std::vector<uint32_t>(3, 0u), true);
    WidgetEvent press2(EventType::MouseDown);
    press2.count = 2;
    press2.button = 1;
    dispatchEvent(rowAt(1)->firstColumn.columnWidget(), press2);
    ASSERT_FALSE(events.clicks.empty());
    EXPECT_EQ(events.clicks.back(), std::make_pair(1, 2));
    // Enter is tried on another row than the double click, so the earlier entry (1, 2) cannot
    // satisfy the last check.
    view->getSelection().setCurrentItem(item(2), SelectOpReplace, SelectReasonKey, false);
    layout();
    press(KeyCode::Enter);
    EXPECT_EQ(events.clicks.back(), std::make_pair(2, 2));
}

TEST_F(ListViewKeys, TurningSelectableOffClearsAndSendsTheUnknownReason) {
    build(std::vector<uint32_t>(3, 0u));
    view->getSelection().setCurrentItem(item(1), SelectOpReplace, SelectReasonKey, false);
    // Selecting row 1 may have been noted as well, so the list is emptied to leave only what
    // setSelectable sends.
    events.changedIds.clear();
    view->setSelectable(false);
    EXPECT_TRUE(view->getSelection().isEmpty());
    ASSERT_FALSE(events.changedIds.empty());
    // The id of a Changed event is the hash of the reason's name, so a test can compare it with
    // the hashed text.
    EXPECT_EQ(events.changedIds.back(), jx::hashId("SelectReasonUnknown"));
    EXPECT_EQ(view->getValue(), -1);
    // The current row is compared with its value just before the key, so the check does not depend
    // on what turning selection off did to it.
    const int32_t before = current();
    press(KeyCode::Down);
    EXPECT_EQ(current(), before) << "keys move nothing while the view is not selectable";
    EXPECT_TRUE(view->getSelection().isEmpty());
}

TEST_F(ListViewKeys, LeftAndRightOpenCloseAndWalkTheTree) {
    build({0, 0}, true);
    // build makes top-level items only, so the children are added afterwards and need another
    // layout before the view knows of them.
    source.appendChild(item(0), new StringItem(jx::ImmutableString("child a")), false);
    source.appendChild(item(0), new StringItem(jx::ImmutableString("child b")), false);
    layout();
    view->getSelection().setCurrentItem(item(0), SelectOpReplace, SelectReasonKey, false);
    layout();
    struct Step {
        uint32_t key;
        bool wantOpen;
        int32_t wantDepth; // of the current item
        int32_t wantRow;
    };
    // The steps form one walk, each starting where the last one ended. Depth 1 is a top-level item
    // and depth 2 its child; both are needed, since the parent and its first child are each row 0
    // among their siblings. Right and Left therefore do two things each: they first open or close
    // a row where that is possible, and otherwise move into the children or out to the parent.
    const Step steps[] = {
        {KeyCode::Right, true, 1, 0}, // opens the row, current stays
        {KeyCode::Right, true, 2, 0}, // into the first child
        {KeyCode::Down, true, 2, 1},  // the second child
        {KeyCode::Left, true, 1, 0},  // a leaf: to its parent
        {KeyCode::Left, false, 1, 0}, // closes the parent
        {KeyCode::Down, false, 1, 1}, // over the closed children to the next top row
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.key) + " to row " + std::to_string(step.wantRow));
        EXPECT_TRUE(press(step.key));
        // The parent's state is checked at each step, because moving from a child to its parent
        // must leave it open; only the next Left closes it.
        EXPECT_EQ(rowAt(0)->isExpanded(), step.wantOpen);
        const ItemIndex c = view->getSelection().currentItem();
        EXPECT_EQ(ItemSource::depth(c), step.wantDepth);
        EXPECT_EQ(c.row, step.wantRow);
    }
}

TEST_F(ListViewKeys, HeaderClicksSortAscendingDescendingThenUnsorted) {
    build({0, 0, 0});
    const char* texts[] = {"b", "c", "a"};
    for (int32_t r = 0; r < 3; ++r)
        static_cast<StringItem*>(item(r).item)->text = jx::ImmutableString(texts[r]);
    view->refresh();
    layout();
    // Joins the texts in the order of the laid-out rows, so it shows what the view displays.
    auto rowTexts = [&] {
        std::string out;
        for (int32_t r = 0; r < view->rowLayout.getChildCount(); ++r)
            out += std::string(ItemSource::itemText(rowAt(r)->index, 0).view());
        return out;
    };
    struct Step {
        int32_t wantColumn, wantOrder;
        const char* wantRows;
    };
    // Each entry is one more click on the same column. The third drops the sort column to -1 and
    // resets the order to 1, but the rows keep their last order "cba". The fourth starts again
    // with ascending.
    const Step steps[] = {{0, 1, "abc"}, {0, 2, "cba"}, {-1, 1, "cba"}, {0, 1, "abc"}};
    for (const Step& step : steps) {
        EXPECT_TRUE(view->sortByHeaderColumn(0));
        layout();
        EXPECT_EQ(view->getHeader().getSortColumn(), step.wantColumn);
        EXPECT_EQ(view->getHeader().getSortOrder(), step.wantOrder);
        EXPECT_EQ(rowTexts(), step.wantRows);
    }
}

TEST_F(ListViewKeys, GapsBetweenRowsAndTheIndentationHitRows) {
    build({0, 0}, true);
    source.appendChild(item(0), new StringItem(jx::ImmutableString("child")), false);
    view->setRowSpacing(6);
    layout();
    // The child's row is looked up below, so the parent is opened and laid out again before
    // anything is measured.
    rowAt(0)->setExpanded(true, false);
    layout();
    QZSubtreeLayout* top = rowAt(0);
    // Half the spacing above and below a row still hits it; further out misses.
    EXPECT_EQ(top->hitTest({5, -3}, false), HitCode::WidgetAndChildren);
    // A spacing of 6 gives 3 px on either side. Above, -3 is the last hit and -4 misses; below,
    // the first pixel past the row is at h, so h + 2 is the third and last one.
    EXPECT_EQ(top->hitTest({5, top->getRect().h + 2}, false), HitCode::WidgetAndChildren);
    EXPECT_EQ(top->hitTest({5, -4}, false), HitCode::Miss);
    // The child's first column: the indentation left of its first child misses the wrapper.
    auto* child = static_cast<QZSubtreeLayout*>(top->childLayout.firstChild());
    ASSERT_NE(child, nullptr);
    QZFirstColumnItemWrapper& wrapper = child->firstColumn;
    ASSERT_NE(wrapper.firstChild(), nullptr);
    // The edge is read from the layout instead of being computed, so the two hit tests sit exactly
    // on either side of it: one pixel to the left misses and the edge itself hits.
    const int32_t firstX = wrapper.firstChild()->getRect().x;
    EXPECT_GE(firstX, view->indentForDepth(1));
    EXPECT_EQ(wrapper.hitTest({firstX - 1, 2}, false), HitCode::Miss);
    EXPECT_NE(wrapper.hitTest({firstX, 2}, false), HitCode::Miss);
}

// With select-on-hover the hovered item is selected, unless a press is held on an item whose flags ask to
// keep the selection where the press put it (0x1).
TEST_F(ListViewKeys, HoverSelectsUnlessAPressIsHeldOnAnItemThatKeepsTheSelection) {
    constexpr uint32_t kKeepsSelection = 0x1;
    build({0, kKeepsSelection, 0});
    view->setSelectOnHover(true);
    struct Case {
        const char* name;
        int32_t held; // the row a press is held on, -1 for none
        int32_t selected;
    };
    // The last case expects row 0, not the held row 1: holding the press selects nothing by
    // itself, it only stops the hover over row 2 from replacing what was selected before.
    const Case cases[] = {
        {"no press held", -1, 2},
        {"a press held on a plain item", 0, 2},
        {"a press held on an item that keeps the selection", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hovering row 0 with no press held gives each case the same start, whichever row the
        // previous case left selected.
        view->setHoveredRow(&rowAt(0)->row, false);
        ASSERT_EQ(selectedRows(), std::vector<int32_t>{0});
        // Capturing the mouse for the row's widget stands in for a held press, without sending a
        // press event that could change the selection.
        if (c.held >= 0) QZWidget::setCapturedWidget(&rowAt(c.held)->row, 1, false);
        view->setHoveredRow(&rowAt(2)->row, false);
        EXPECT_EQ(selectedRows(), std::vector<int32_t>{c.selected});
        // Letting go of the capture matters for the next case, whose first hover must be free to
        // select row 0.
        QZWidget::setCapturedWidget(nullptr, 0, false);
    }
}

// A widget inside a row's row part names that row's item; anything else names none.
TEST_F(ListViewKeys, ItemIndexAtAWidgetIsTheItemOfItsRow) {
    build({0, 0, 0});
    QZWidget* cell = rowAt(2)->row.firstChild();
    ASSERT_NE(cell, nullptr);
    struct Case {
        const char* name;
        QZWidget* widget;
        ItemIndex item;
    };
    // A default ItemIndex is the answer for "no item", and a null widget is a valid question that
    // gets it too.
    const Case cases[] = {
        {"a cell of the third row", cell, item(2)},
        {"the row part of the first row", &rowAt(0)->row, item(0)},
        {"the view itself", view, ItemIndex{}},
        {"no widget", nullptr, ItemIndex{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(view->itemIndexAt(c.widget), c.item);
    }
}

// A Changed event from a row's expander opens or closes the row as the expander's value says.
TEST_F(ListViewKeys, TheExpanderOpensAndClosesItsRow) {
    build({0, 0}, true);
    source.appendChild(item(0), new StringItem(jx::ImmutableString("child")), false);
    layout();
    QZSubtreeLayout* row = rowAt(0);
    ASSERT_NE(row, nullptr);
    QZToggleButton& button = row->firstColumn.expandButton;
    // The row starts closed, so opening has to come first; each pass then begins from the opposite
    // state.
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "checked" : "unchecked");
        // The value changes quietly; the event alone tells the row.
        const uint32_t suspended = button.getFlags() & WidgetFlags::EventsSuspended;
        button.changeFlags(WidgetFlags::EventsSuspended, 0);
        button.setValue(open ? 1 : 0);
        // The first argument sets bits and the second clears them. If the flag was off before,
        // suspended is 0 and the flag is cleared; if it was on, it is set again and nothing is
        // cleared.
        button.changeFlags(suspended, WidgetFlags::EventsSuspended & ~suspended);
        // Shows that the quiet change of value has not moved the row yet, so the result below
        // comes from the event.
        ASSERT_NE(row->expanded, open);
        WidgetEvent changed(EventType::Changed);
        dispatchEvent(&button, changed);
        layout();
        EXPECT_EQ(row->expanded, open);
        // The child's row stays in the layout after closing, so the count is 1 in both passes.
        EXPECT_EQ(row->childLayout.getChildCount(), 1);
    }
}

// Presses, releases, moves and context menus over a row's widgets reach the view's listeners once more as the
// view's own events, in its coordinates; clicks and keys are not copied that way.
TEST_F(ListViewKeys, PointerEventsOverRowsAreSentAgainFromTheView) {
    build({0, 0, 0});
    struct Seen : WidgetListener {
        bool onWidgetEvent(QZWidget* widget, const WidgetEvent& event) override {
            // The cell's own event may pass this listener too, with the cell as its target.
            // Keeping only events aimed at the widget listened to leaves just the ones the view
            // sends itself.
            if (event.target == widget) events.push_back({event.type, event.x, event.y});
            return false;
        }
        struct Event {
            uint32_t type;
            int32_t x, y;
        };
        std::vector<Event> events;
    } seen;
    view->addListener(&seen);
    QZWidget* cell = rowAt(2)->row.firstChild();
    ASSERT_NE(cell, nullptr);
    // The events below are placed at (3, 4) in the cell, so the view's copy should carry this same
    // point converted to the view.
    const jx::Vec2T<int32_t> atView = cell->convertToAncestor({3, 4}, view);
    struct Case {
        uint32_t type;
        bool copied;
    };
    const Case cases[] = {{EventType::MouseDown, true},
                          {EventType::MouseMove, true},
                          {EventType::MouseUp, true},
                          {EventType::ContextMenu, true},
                          {EventType::HoverChanged, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        seen.events.clear();
        WidgetEvent e(c.type);
        e.x = 3;
        e.y = 4;
        e.button = 2;
        e.count = 1;
        dispatchEvent(cell, e);
        // Exactly one copy is expected, and the test must stop otherwise, as the lines below read
        // the first entry.
        ASSERT_EQ(seen.events.size(), c.copied ? 1u : 0u);
        if (!c.copied) continue;
        EXPECT_EQ(seen.events[0].type, c.type);
        EXPECT_EQ(seen.events[0].x, atView.x);
        EXPECT_EQ(seen.events[0].y, atView.y);
    }
    // The listener is a local of this test, while the view lives on until TearDown, so it must be
    // taken off before it goes out of scope.
    view->removeListener(&seen);
}

} // namespace
} // namespace qz::testing
