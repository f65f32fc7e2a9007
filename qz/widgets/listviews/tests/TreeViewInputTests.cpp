// The tree view's keys, pointer and selection on the headless backend, as tables: arrow navigation in display
// order with shift and ctrl, wrap-around per key kind, right and left opening, closing and moving, enter and
// repeats, clicks by click mode, a press on a multi-selection, double clicks on parents, header sorting, F2
// past read-only columns, "selectall" per mode and the DPI-scaled focus padding.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetListener.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/TreeViewFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// Hands hand-made key, pointer and shortcut events straight to a tree view and compares the
// outcome: current item, selection, open items and whether the event was consumed. The source and
// the view are replaced by subclasses that record sorts and edits and report success, while a
// listener records activations and selection changes. The fixture's helpers build an event, pass
// it to the view and lay out again, so the next step sees up-to-date rows. Cases of a table share
// one view, so a case first restores the state it depends on.
constexpr uint32_t kInputPadDown = 104, kInputPadA = 95;

// Three columns (the first read-only, the second hidden) and a sort that answers what it is asked.
class InputTree : public EngineTestTree {
public:
    int32_t columnCount() const override { return 3; }
    bool columnInfo(int32_t column, ColumnInfo& out) const override {
        // Column 2 is the one without a flag. The F2 test therefore expects its edit there, and
        // the header test clicks that column's button.
        out.flags = column == 0 ? ColumnInfo::kReadOnly : column == 1 ? ColumnInfo::kHidden : 0;
        return true;
    }
    bool canSort(int32_t) const override { return sortable; }
    // Records the order first and the column second, the reverse of the pair the header test reads
    // from the header: a header state of (2, 1) appears here as {1, 2}.
    bool sort(int32_t order, int32_t column) override {
        sorts.emplace_back(order, column);
        return true;
    }
    bool sortable = true;
    std::vector<std::pair<int32_t, int32_t>> sorts;
};

// Records the edits asked for; every one succeeds.
class EditRecordingTree : public QZTreeView {
public:
    // Takes the place of the view's own inline editing, so no editor opens and a test sees just
    // which item and column were asked for.
    bool beginInlineEdit(const ItemIndex& item, int32_t column) override {
        edits.emplace_back(EngineTestTree::idOf(item), column);
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> edits;
};

struct InputEvents : WidgetListener {
    bool onWidgetEvent(QZWidget*, const WidgetEvent& event) override {
        // Clicks without a valid item are skipped, as there is no id to record for them.
        if (event.type == EventType::Click && event.item.isValid())
            activations.emplace_back(EngineTestTree::idOf(event.item), event.count);
        if (event.type == EventType::Changed) changedIds.push_back(event.id);
        return false;
    }
    std::vector<std::pair<int32_t, int32_t>> activations; // {item id, click count}
    std::vector<QZID> changedIds;
};

// Top level 0 (children 4, 5, 6), 1, 2 (children 7, 8), 3; 0 and 2 open: display order 0 4 5 6 1 2 7 8 3.
class TreeViewInput : public TreeViewFixtureT<InputTree, EditRecordingTree> {
protected:
    void SetUp() override {
        TreeViewFixtureT::SetUp();
        // Ids follow the order of adding, so these loops fix them: 0 to 3 at the top, 4 to 6 below
        // item 0, 7 and 8 below item 2. Another order would shift the ids that the tables below
        // rely on.
        for (int32_t i = 0; i < 4; ++i)
            tree.add(-1);
        for (int32_t i = 0; i < 3; ++i)
            tree.add(0);
        for (int32_t i = 0; i < 2; ++i)
            tree.add(2);
        showView({0, 0, 200, 400});
        // The enter and space tests need this flag; the enter test clears it at its end to show
        // that Enter is then passed on.
        view->changeFlags(WidgetFlags::KeyClick, 0);
        // The listener is a member of the fixture and the view is destroyed in TearDown, so the
        // listener outlives the view.
        view->addListener(&events);
        view->setItemExpanded(tree.indexOf(0), true);
        view->setItemExpanded(tree.indexOf(2), true);
        pass();
        QZWidget::setFocus(view, FocusReason::Programmatic, true);
    }
    // Returns whether the view consumed the event. The target stays unset here, and sendKey fills
    // in the view. With the defaults this is a first key press without modifiers; a repeat value
    // of 1 marks a held key.
    bool key(uint32_t code, uint32_t modifiers = 0, uint32_t type = EventType::KeyDown, uint8_t repeat = 0) {
        WidgetEvent e(type);
        e.specialKey = code;
        e.modifiers = modifiers;
        e.keyFlags = repeat;
        return sendKey(e);
    }
    // Sends a single event, aimed either at the item's cell or at the row around it, which is the
    // difference the content-down mode looks at. It returns nothing because the ASSERT macros need
    // a void function; a failed one leaves this helper but not the calling test.
    void pointer(int32_t id, uint32_t type, int32_t count, bool onCell, uint32_t modifiers = 0) {
        QZVirtualTreeRow* row = rowOf(id);
        ASSERT_NE(row, nullptr) << id;
        WidgetEvent e(type);
        e.button = 1;
        e.count = count;
        e.modifiers = modifiers;
        QZWidget* target = onCell ? row->innerRow.firstChild() : static_cast<QZWidget*>(row);
        ASSERT_NE(target, nullptr);
        e.target = target;
        view->onEvent(e);
        // No release follows the event, so the dragged state, which belongs to no single widget,
        // is reset by hand before the next event.
        QZWidget::setPointerDragged(false);
        pass();
    }
    // Walks the ids upwards, so the result is sorted by id and not by display order. The bound 9
    // is the number of items in the fixture and has to grow with them.
    std::vector<int32_t> selected() {
        std::vector<int32_t> ids;
        for (int32_t id = 0; id < 9; ++id)
            if (view->selection.isSelected(tree.indexOf(id))) ids.push_back(id);
        return ids;
    }
    bool open(int32_t id) { return view->isItemExpanded(tree.indexOf(id)); }

    InputEvents events;
};

struct KeyStep {
    uint32_t code;
    uint32_t modifiers;
};

TEST_F(TreeViewInput, ArrowKeysMoveSelectOpenAndClose) {
    constexpr uint32_t S = KeyModifier::Shift, C = KeyModifier::Ctrl;
    struct Case {
        const char* what;
        ItemSelectMode mode;
        bool keyCycle, padCycle, consumeArrows;
        std::vector<int32_t> closed; // items closed before the keys
        int32_t start;
        std::vector<KeyStep> keys;
        int32_t current;
        std::vector<int32_t> selected;
        bool lastConsumed;
    };
    // Selections are written in ascending ids, as selected() returns them. In "shift across
    // levels" three steps down from 6 visit 1, 2 and 7, so the range 6 1 2 7 is listed as {1, 2,
    // 6, 7}. In "left on a top-level leaf" item 1 has no parent item to go to, and the item shown
    // before it is 6.
    const std::vector<Case> cases = {
        {"down in display order",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         0,
         {{KeyCode::Down, 0}},
         4,
         {4},
         true},
        {"down leaves a subtree",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         6,
         {{KeyCode::Down, 0}},
         1,
         {1},
         true},
        {"up into an open subtree's end",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         1,
         {{KeyCode::Up, 0}},
         6,
         {6},
         true},
        {"shift extends from the anchor",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         5,
         {{KeyCode::Down, S}, {KeyCode::Down, S}},
         1,
         {1, 5, 6},
         true},
        {"shift across levels",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         6,
         {{KeyCode::Down, S}, {KeyCode::Down, S}, {KeyCode::Down, S}},
         7,
         {1, 2, 6, 7},
         true},
        {"ctrl moves only the current item",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         4,
         {{KeyCode::Down, C}},
         5,
         {4},
         true},
        {"shift is ignored in single mode",
         ItemSelectMode::Single,
         false,
         false,
         true,
         {},
         4,
         {{KeyCode::Down, S}},
         5,
         {5},
         true},
        {"the end without cycling: consumed",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         3,
         {{KeyCode::Down, 0}},
         3,
         {3},
         true},
        {"the end without cycling: passed on",
         ItemSelectMode::Multi,
         false,
         false,
         false,
         {},
         3,
         {{KeyCode::Down, 0}},
         3,
         {3},
         false},
        {"key-cycle wraps down",
         ItemSelectMode::Multi,
         true,
         false,
         true,
         {},
         3,
         {{KeyCode::Down, 0}},
         0,
         {0},
         true},
        {"key-cycle wraps up to the last shown",
         ItemSelectMode::Multi,
         true,
         false,
         true,
         {},
         0,
         {{KeyCode::Up, 0}},
         3,
         {3},
         true},
        {"gamepad-cycle leaves the keyboard alone",
         ItemSelectMode::Multi,
         false,
         true,
         true,
         {},
         3,
         {{KeyCode::Down, 0}},
         3,
         {3},
         true},
        {"gamepad-cycle wraps the pad",
         ItemSelectMode::Multi,
         false,
         true,
         true,
         {},
         3,
         {{kInputPadDown, 0}},
         0,
         {0},
         true},
        {"right opens a closed parent",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {2},
         2,
         {{KeyCode::Right, 0}},
         2,
         {2},
         true},
        {"right again enters it",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {2},
         2,
         {{KeyCode::Right, 0}, {KeyCode::Right, 0}},
         7,
         {7},
         true},
        {"left goes to the parent",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         8,
         {{KeyCode::Left, 0}},
         2,
         {2},
         true},
        {"left closes an open parent",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         8,
         {{KeyCode::Left, 0}, {KeyCode::Left, 0}},
         2,
         {2},
         true},
        {"left on a top-level leaf: the previous item",
         ItemSelectMode::Multi,
         false,
         false,
         true,
         {},
         1,
         {{KeyCode::Left, 0}},
         6,
         {6},
         true},
        {"no-interact moves nothing",
         ItemSelectMode::NoInteract,
         false,
         false,
         true,
         {},
         4,
         {{KeyCode::Down, 0}},
         4,
         {4},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start is set up in multi mode and the mode under test is applied after select(), so
        // the cases begin with the same kind of selection. The no-interact case needs this, as it
        // expects item 4 to remain selected.
        view->setSelectMode(ItemSelectMode::Multi);
        // Earlier cases leave items closed: "left closes an open parent" ends with item 2 shut.
        // Both parents are opened again before the case closes its own, and the layout pass then
        // brings the rows in line.
        for (int32_t id : {0, 2})
            view->setItemExpanded(tree.indexOf(id), true);
        for (int32_t id : c.closed)
            view->setItemExpanded(tree.indexOf(id), false);
        pass();
        select(c.start);
        view->setSelectMode(c.mode);
        view->setKeyCycle(c.keyCycle);
        view->setGamepadCycle(c.padCycle);
        view->setConsumeArrows(c.consumeArrows);
        // Overwritten by each key, so the expectation concerns the last key of the sequence.
        bool consumed = false;
        for (const KeyStep& k : c.keys)
            consumed = key(k.code, k.modifiers);
        EXPECT_EQ(current(), c.current);
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(consumed, c.lastConsumed);
    }
    // Right opened item 2 and left closed it again in the cases above: the states follow.
    select(2);
    // The last case left the view in no-interact mode, where the arrow keys change nothing. Item 2
    // is open at this point because that case's setup opened it.
    view->setSelectMode(ItemSelectMode::Multi);
    EXPECT_TRUE(open(2));
    key(KeyCode::Left);
    EXPECT_FALSE(open(2));
    key(KeyCode::Right);
    EXPECT_TRUE(open(2));
}

TEST_F(TreeViewInput, EnterTogglesParentsActivatesLeavesAndIgnoresRepeats) {
    select(2);
    EXPECT_TRUE(key(KeyCode::Enter));
    EXPECT_FALSE(open(2));
    EXPECT_TRUE(key(KeyCode::Enter));
    EXPECT_TRUE(open(2));
    EXPECT_TRUE(events.activations.empty()) << "a parent is not activated";
    select(7);
    EXPECT_TRUE(key(KeyCode::Enter));
    EXPECT_TRUE(key(KeyCode::Enter, 0, EventType::KeyDown, 1)) << "a repeat is consumed";
    EXPECT_TRUE(key(KeyCode::Space, 0, EventType::KeyPressed));
    EXPECT_TRUE(key(kInputPadA, 0, EventType::KeyPressed));
    EXPECT_FALSE(key(KeyCode::Space, 0, EventType::KeyDown)) << "space acts on the pressed event";
    // The three entries come from the first Enter, the pressed Space and the pressed pad button.
    // The repeated Enter was consumed without an activation, and the Space key-down was not
    // consumed at all. An activation arrives as a click event with a count of 2, hence {7, 2}.
    EXPECT_EQ(events.activations, (std::vector<std::pair<int32_t, int32_t>>{{7, 2}, {7, 2}, {7, 2}}));
    view->changeFlags(0, WidgetFlags::KeyClick);
    EXPECT_FALSE(key(KeyCode::Enter)) << "without the key-click flag";
}

TEST_F(TreeViewInput, ClicksSelectByClickMode) {
    struct Case {
        const char* what;
        TreeClickMode mode;
        bool onCell;
        uint32_t type;
        bool selects;
    };
    const Case cases[] = {
        {"content-down: a press on the cell", TreeClickMode::ContentDown, true, EventType::MouseDown, true},
        {"content-down: a press on the row's empty area", TreeClickMode::ContentDown, false,
         EventType::MouseDown, false},
        {"content-down: the click on the empty area", TreeClickMode::ContentDown, false, EventType::Click,
         true},
        {"down: a press anywhere", TreeClickMode::Down, false, EventType::MouseDown, true},
        {"down: a click selects nothing", TreeClickMode::Down, true, EventType::Click, false},
        {"click: a press selects nothing", TreeClickMode::Click, true, EventType::MouseDown, false},
        {"click: the click", TreeClickMode::Click, true, EventType::Click, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(1);
        view->setClickMode(c.mode);
        // The event stands alone: a click is sent without the press that would precede it in real
        // use, so a case shows what that one event selects. Item 1 was made current beforehand, so
        // an event that selects nothing leaves 1.
        pointer(5, c.type, 1, c.onCell);
        EXPECT_EQ(current(), c.selects ? 5 : 1);
    }
    // In multi mode a press on an item of the selection keeps it (a drag may follow); the click selects it
    // alone.
    view->setClickMode(TreeClickMode::ContentDown);
    select(4);
    // Selecting item 4 set the anchor, and the shifted step extends the selection to item 5, the
    // next one shown.
    key(KeyCode::Down, KeyModifier::Shift);
    ASSERT_EQ(selected(), (std::vector<int32_t>{4, 5}));
    pointer(4, EventType::MouseDown, 1, true);
    EXPECT_EQ(selected(), (std::vector<int32_t>{4, 5}));
    pointer(4, EventType::Click, 1, true);
    EXPECT_EQ(selected(), (std::vector<int32_t>{4}));
    // Ctrl toggles (and moves the anchor), shift adds the display-order range from the anchor.
    pointer(6, EventType::MouseDown, 1, true, KeyModifier::Ctrl);
    EXPECT_EQ(selected(), (std::vector<int32_t>{4, 6}));
    // The anchor is now item 6, so the range up to item 2 in display order is 6 1 2. It is added
    // to the selection, which is why item 4 stays although it lies outside the range.
    pointer(2, EventType::MouseDown, 1, true, KeyModifier::Shift);
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 2, 4, 6}));
    // In single mode the modifiers count for nothing.
    view->setSelectMode(ItemSelectMode::Single);
    pointer(8, EventType::MouseDown, 1, true, KeyModifier::Ctrl);
    EXPECT_EQ(selected(), (std::vector<int32_t>{8}));
}

TEST_F(TreeViewInput, DoublePressTogglesParentsAndEditsLeaves) {
    // Editing is on from the start, so the empty edit list after the press on item 2 is due to the
    // item being a parent and not to a disabled editor.
    view->setEditing(true);
    view->setClickMode(TreeClickMode::ContentDown);
    pointer(2, EventType::MouseDown, 2, true);
    EXPECT_FALSE(open(2));
    EXPECT_TRUE(view->edits.empty()) << "a parent is never edited";
    pointer(2, EventType::MouseDown, 2, true);
    EXPECT_TRUE(open(2));
    pointer(7, EventType::MouseDown, 2, true);
    ASSERT_EQ(view->edits.size(), 1u);
    EXPECT_EQ(view->edits[0].first, 7);
    // With single-click-expand the click toggles.
    view->setSingleClickExpand(true);
    // A single click with a count of 1 is enough now. Item 2 was left open by the second double
    // press above, so the click closes it.
    pointer(2, EventType::Click, 1, true);
    EXPECT_FALSE(open(2));
}

TEST_F(TreeViewInput, HeaderClicksCycleTheSort) {
    view->getHeader().rebuildButtons();
    QZColumnButton* button = nullptr;
    // The button is found by its column index, not by its place in the header, because column 1 is
    // hidden and positions need not match columns.
    for (QZWidget* w = view->getHeader().firstChild(); w && !button; w = w->nextInList())
        if (auto* b = typedCast<QZColumnButton>(w); b && b->getColumnIndex() == 2) button = b;
    ASSERT_NE(button, nullptr);
    // The event names the button as its target but goes to the view, whose handler changes the
    // sort. The lambda returns the header's state as {column, order}.
    const auto click = [&] {
        WidgetEvent e(EventType::Click);
        e.target = button;
        EXPECT_TRUE(view->onEvent(e));
        return std::make_pair(view->getHeader().getSortColumn(), view->getHeader().getSortOrder());
    };
    EXPECT_EQ(click(), std::make_pair(2, 1)) << "ascending";
    EXPECT_EQ(click(), std::make_pair(2, 2)) << "descending";
    EXPECT_EQ(click(), std::make_pair(-1, 1)) << "unsorted";
    EXPECT_EQ(click(), std::make_pair(2, 1));
    // The third click makes the header unsorted, yet the source is still asked, with column -1, so
    // it can restore its own order. The fourth click begins the cycle again.
    EXPECT_EQ(tree.sorts, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 2}, {1, -1}, {1, 2}}));
    tree.sortable = false;
    click();
    EXPECT_EQ(tree.sorts.size(), 4u) << "a source that cannot sort is not asked";
}

TEST_F(TreeViewInput, F2EditsTheFirstEditableColumn) {
    select(5);
    EXPECT_FALSE(key(KeyCode::F1 + 1)) << "editing off";
    view->setEditing(true);
    EXPECT_TRUE(key(KeyCode::F1 + 1));
    // The single entry also shows that the first F2, sent while editing was off, asked for no
    // edit.
    EXPECT_EQ(view->edits, (std::vector<std::pair<int32_t, int32_t>>{{5, 2}}))
        << "past the read-only and hidden";
}

TEST_F(TreeViewInput, SelectAllByMode) {
    WidgetEvent all(EventType::Shortcut);
    // The shortcut is identified by the hash of its name. The same event object is sent again
    // after each change of mode or selection.
    all.id = jx::hashId("selectall");
    all.target = view;
    view->setSelectMode(ItemSelectMode::Multi);
    select(5);
    EXPECT_TRUE(view->onEvent(all));
    EXPECT_EQ(selected(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    view->setItemExpanded(tree.indexOf(0), false);
    pass();
    // Cleared first, as the earlier call had selected items 4, 5 and 6 too. They are now inside
    // the closed item 0, and the next result must come from the new call alone.
    view->selection.clearAll(true);
    EXPECT_TRUE(view->onEvent(all));
    EXPECT_EQ(selected(), (std::vector<int32_t>{0, 1, 2, 3, 7, 8})) << "only the rows the tree shows";

    view->setSelectMode(ItemSelectMode::Single);
    select(3);
    view->onEvent(all);
    EXPECT_EQ(selected(), (std::vector<int32_t>{3})) << "a selection stays";
    view->selection.clearAll(true);
    view->onEvent(all);
    EXPECT_EQ(selected(), (std::vector<int32_t>{0})) << "nothing selected: the first item";
    view->setSelectMode(ItemSelectMode::NoInteract);
    // In no-interact mode the shortcut is not consumed, so the caller is free to pass it on.
    EXPECT_FALSE(view->onEvent(all));
}

TEST_F(TreeViewInput, SelectionChangesReportTheirReason) {
    // Drops whatever the setup reported, so the list below holds the three changes made here, in
    // order: a key, a press and a call from code.
    events.changedIds.clear();
    key(KeyCode::Down);
    pointer(5, EventType::MouseDown, 1, true);
    view->setValue(1);
    EXPECT_EQ(events.changedIds,
              (std::vector<QZID>{jx::hashId("SelectReasonKey"), jx::hashId("SelectReasonClick"),
                                 jx::hashId("SelectReasonUnknown")}));
    // Value 1 leads to item 1. The row at position 1 of the open tree is item 4, so the value does
    // not count displayed rows.
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(view->getValue(), 1);
}

TEST_F(TreeViewInput, FocusPaddingScalesWithTheDpi) {
    struct Case {
        float scale;
        int32_t padding;
        int32_t scaled;
    };
    // The padding is multiplied by the scale: 12 at 1.5 gives 18. The last case checks the upper
    // limit, where 32767 at 1.5 would be about 49150 but the result stays at 32767.
    const Case cases[] = {{1.0f, 12, 12}, {1.5f, 12, 18}, {2.0f, 12, 24}, {1.5f, 0, 0}, {1.5f, 32767, 32767}};
    for (const Case& c : cases) {
        // The scale is written directly into the view, so the calculation is tested without
        // rescaling a whole root.
        view->scale = c.scale;
        view->setFocusScrollPadding(c.padding);
        EXPECT_EQ(view->scaledFocusScrollPadding(), c.scaled) << c.scale << " " << c.padding;
    }
}

} // namespace
} // namespace qz::testing
