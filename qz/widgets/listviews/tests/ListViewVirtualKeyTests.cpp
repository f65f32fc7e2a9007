// The virtual list view's keys as scripted traces through the key entry point: the gamepad's direction pad
// and A button, the cycle settings of each key kind, home and end over items that cannot be selected, page
// up and down with and without select-on-pagenav, and what the "no-interact" and "none" select modes still
// allow (activation, programmatic selection) and refuse (keys, clicks, hover).
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetListener.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

// Runs the virtual list view's keyboard, gamepad and pointer rules against one list of 60 equal
// rows. The fixture owns source, delegate and listener, and the view works on their addresses, so
// the view has to go first at teardown. Each press goes down and up through the view's key entry
// point and is followed by a layout, after which the tests read the current row, the selected
// rows, the scroll offset and the recorded activations. The tables reuse one view, so every case
// first undoes the flags, selection and modes left by the case before.
constexpr uint32_t kPadA = 95, kPadUp = 103, kPadDown = 104, kPadLeft = 105, kPadRight = 106;
// Ids run from 1000 to 1059, clear of the row numbers 0 to 59, so an expectation that holds a row
// cannot be met by an id.
constexpr QZID kKeyTraceFirstId = 1000;

class KeyTraceCell : public QZWidget {
public:
    // Minimum, preferred and maximum height are all 20, so the rows are equally high and the page
    // test may take the pitch and height of slot 0 for every row.
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 50, kUnboundedSize, 20, 20, 20, 0};
    }
};

class KeyTraceDelegate : public test::CellOnlyDelegate {
public:
    // A recycled row hands its cell back as existing. It is kept unchecked because this delegate
    // makes one kind of cell and nothing in it depends on the item.
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 0;
        return existing ? existing : new KeyTraceCell();
    }
};

class KeyTraceSource : public StringItemSource {
public:
    // The root and invalid indexes answer 0 before the cast, which holds only for items of this
    // source. The flags are read from the item at each call, so a write through flagsOf needs no
    // second copy here.
    uint32_t itemFlags(const ItemIndex& index) const override {
        return index.isValid() && !isRootIndex(index) ? static_cast<StringItem*>(index.item)->flags : 0;
    }
};

// Activations: the Click events the view sends for an item (the key-click Click of the view has no item).
struct KeyTraceClicks : WidgetListener {
    // Answers false for every event, so that recording does not claim it and the consumed result
    // of a press comes from the view.
    bool onWidgetEvent(QZWidget*, const WidgetEvent& event) override {
        if (event.type == EventType::Click && event.item.isValid())
            rows.push_back({event.item.row, event.count});
        if (event.type == EventType::Changed) ++changed;
        return false;
    }
    // A single pointer press on row 3 is recorded as {3, 1}, Enter or the pad's A button on row 5
    // as {5, 2}.
    std::vector<std::pair<int32_t, int32_t>> rows; // {row, count}
    int changed = 0;
};

class ListViewVirtualKeys : public ToolkitFixture {
protected:
    // The source is filled before the view gets it, and the layout runs before the tests begin, so
    // rows and engine slots exist when a test asks for rowAt or slot(0). The focus comes last,
    // once the view is in the tree.
    void SetUp() override {
        ToolkitFixture::SetUp();
        for (int32_t i = 0; i < kItems; ++i)
            source.appendItem(new StringItem(jx::ImmutableString("item"), kKeyTraceFirstId + QZID(i)), true);
        view = new QZListViewVirtual();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setItemSource(&source, {}, &delegate);
        view->addListener(&clicks);
        layout();
        QZWidget::setFocus(view, FocusReason::Programmatic, true);
    }
    // The view refers to the fixture's source, delegate and listener, so it is disposed of and
    // settled while they and the toolkit still exist.
    void TearDown() override {
        QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    // Lays out the parent before the child: the container fills its rows into the rectangle that
    // the view's own layout gives it. Without the invalidation a view that counts as laid out
    // could skip the work.
    void layout() {
        view->invalidate(3, false);
        view->layoutNow();
        view->getContainer().layoutNow();
    }
    // Asks the source for a new index at each call, so no index is kept across a change of the
    // items.
    ItemIndex item(int32_t row) { return source.child(row, source.rootIndex()); }
    // Gives write access to the item's own flags. Writing tells nobody, so the caller has to
    // notify the source and lay out before it expects the rows to follow.
    uint32_t& flagsOf(int32_t row) { return static_cast<StringItem*>(item(row).item)->flags; }
    // Down and up of one key through the entry point; answers whether the press was consumed.
    bool press(uint32_t code, uint32_t modifiers = 0) {
        // Only the answer to the key down counts. The key up follows so that no key stays held
        // into the next press, and the layout lets callers read rows and scroll offset at once.
        const bool consumed = view->invokeKey(view, int32_t(code), 0, modifiers, true, 0, 0, 0);
        view->invokeKey(view, int32_t(code), 0, modifiers, false, 0, 0, 0);
        layout();
        return consumed;
    }
    // Answers -1 without a current item, the same mark that the case table uses. The current item
    // is state of its own beside the selected set, which is why the tests check both.
    int32_t currentRow() {
        const ItemIndex current = view->getSelection().currentItem();
        return current.isValid() ? current.row : -1;
    }
    // Asks the selection about every row, also those scrolled out of view, and in ascending order,
    // so the result compares directly with a sorted list.
    std::vector<int32_t> selectedRows() {
        std::vector<int32_t> rows;
        for (int32_t r = 0; r < kItems; ++r)
            if (view->getSelection().isSelected(item(r))) rows.push_back(r);
        return rows;
    }
    // Presses on the cell inside the row, as a pointer over the content would. The row must be
    // inside the laid-out band, since rowAt is used without a check; rows near the top qualify
    // while the list is unscrolled.
    void dispatchRowPress(int32_t row) {
        WidgetEvent e(EventType::MouseDown);
        e.button = 1;
        e.count = 1;
        dispatchEvent(view->getContainer().rowAt(row)->firstChild(), e);
        // The drag mark is static and outlives this press, so it is cleared before the next one.
        QZWidget::setPointerDragged(false);
    }

    static constexpr int32_t kItems = 60;
    KeyTraceSource source;
    KeyTraceDelegate delegate;
    KeyTraceClicks clicks;
    QZListViewVirtual* view = nullptr;
};

// One line of the trace table: the settings, the items' flags and start row, the keys, then what
// must hold afterwards. The table fills it by position, so swapping two of the neighbouring bools
// or inserting one between them still compiles but changes the meaning of every case.
struct KeyTraceCase {
    const char* name;
    ItemSelectMode mode;
    bool consumeArrows, keyCycle, gamepadCycle, selectOnPageNav;
    std::vector<std::pair<int32_t, uint32_t>> flagged; // row, item flags
    int32_t start;                                     // made current with reason Unknown; -1: none
    std::vector<uint32_t> keys;
    int32_t current; // afterwards; -1: none
    std::vector<int32_t> selected;
    int consumed; // of the last press: 1, 0, or -1 when not asked
    std::vector<std::pair<int32_t, int32_t>> activations;
};

// Each case is brought to a known state, plays its keys in order and is judged once at the end.
// With several keys the rows describe the end of the trace, while the consumed answer belongs to
// the last key alone.
TEST_F(ListViewVirtualKeys, ScriptedKeyTraces) {
    using M = ItemSelectMode;
    constexpr int32_t last = kItems - 1;
    const uint32_t disabled = ItemFlags::kDisabled, separator = ItemFlags::kSeparator;
    // With 60 items the last row is 59. When it is disabled, End from row 2 lands on 58, and so
    // does a pad up from row 0 with gamepad-cycle, because both look for a selectable row.
    const KeyTraceCase cases[] = {
        {"gamepad down without a current item takes the first selectable one",
         M::Multi,
         true,
         false,
         false,
         true,
         {{0, separator}},
         -1,
         {kPadDown},
         1,
         {1},
         1,
         {}},
        {"gamepad down and up move like the arrows",
         M::Multi,
         true,
         false,
         false,
         true,
         {},
         -1,
         {kPadDown, kPadDown, kPadDown, kPadUp},
         1,
         {1},
         1,
         {}},
        {"gamepad down at the end stops without gamepad-cycle, even with key-cycle",
         M::Multi,
         true,
         true,
         false,
         true,
         {},
         last,
         {kPadDown},
         last,
         {last},
         1,
         {}},
        {"gamepad down at the end wraps with gamepad-cycle",
         M::Multi,
         true,
         false,
         true,
         true,
         {},
         last,
         {kPadDown},
         0,
         {0},
         1,
         {}},
        {"an arrow down at the end does not wrap with gamepad-cycle alone",
         M::Multi,
         true,
         false,
         true,
         true,
         {},
         last,
         {KeyCode::Down},
         last,
         {last},
         1,
         {}},
        {"gamepad up wraps to the last selectable item",
         M::Multi,
         true,
         false,
         true,
         true,
         {{last, disabled}},
         0,
         {kPadUp},
         last - 1,
         {last - 1},
         1,
         {}},
        {"gamepad left is consumed only with consume-arrows",
         M::Multi,
         false,
         false,
         false,
         true,
         {},
         3,
         {kPadLeft},
         3,
         {3},
         0,
         {}},
        {"gamepad right with consume-arrows",
         M::Multi,
         true,
         false,
         false,
         true,
         {},
         3,
         {kPadRight},
         3,
         {3},
         1,
         {}},
        {"gamepad A activates the current item as a double activation",
         M::Multi,
         true,
         false,
         false,
         true,
         {},
         4,
         {kPadA},
         4,
         {4},
         -1,
         {{4, 2}}},
        {"end skips a disabled last item",
         M::Multi,
         true,
         false,
         false,
         true,
         {{last, disabled}},
         2,
         {KeyCode::End},
         last - 1,
         {last - 1},
         1,
         {}},
        {"home skips a separator first item",
         M::Multi,
         true,
         false,
         false,
         true,
         {{0, separator}},
         7,
         {KeyCode::Home},
         1,
         {1},
         1,
         {}},
        {"home and end without select-on-pagenav only scroll",
         M::Multi,
         true,
         false,
         false,
         false,
         {},
         7,
         {KeyCode::End, KeyCode::Home},
         7,
         {7},
         1,
         {}},
        {"no-interact: an arrow selects nothing and is consumed",
         M::NoInteract,
         true,
         false,
         false,
         true,
         {},
         -1,
         {KeyCode::Down},
         -1,
         {},
         1,
         {}},
        {"no-interact without consume-arrows leaves the arrow",
         M::NoInteract,
         false,
         false,
         false,
         true,
         {},
         -1,
         {KeyCode::Down},
         -1,
         {},
         0,
         {}},
        {"no-interact: arrows and the pad keep a current item set by the program",
         M::NoInteract,
         true,
         false,
         false,
         true,
         {},
         5,
         {KeyCode::Down, kPadDown, KeyCode::Up},
         5,
         {5},
         1,
         {}},
        {"no-interact: home, end and page keys select nothing",
         M::NoInteract,
         true,
         false,
         false,
         true,
         {},
         5,
         {KeyCode::End, KeyCode::PageUp, KeyCode::Home, KeyCode::PageDown},
         5,
         {5},
         1,
         {}},
        {"no-interact: enter and gamepad A still activate the current item",
         M::NoInteract,
         true,
         false,
         false,
         true,
         {},
         5,
         {KeyCode::Enter, kPadA},
         5,
         {5},
         -1,
         {{5, 2}, {5, 2}}},
        {"none: nothing becomes current, so enter activates nothing",
         M::None,
         true,
         false,
         false,
         true,
         {},
         5,
         {KeyCode::Enter, KeyCode::Down},
         -1,
         {},
         1,
         {}},
        {"none without consume-arrows", M::None, false, false, false, true, {}, -1, {kPadUp}, -1, {}, 0, {}},
    };
    for (const KeyTraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The items are shared by all cases, so flags of the previous case are wiped before this
        // case sets its own. The single notification below covers both writes.
        for (int32_t r = 0; r < kItems; ++r)
            flagsOf(r) = 0;
        for (const auto& [row, flags] : c.flagged)
            flagsOf(row) = flags;
        source.notifyItemsChanged(source.rootIndex(), IndexRangeSet{{0, kItems - 1}});
        // Multi is restored before clearing, so a restrictive mode left by the previous case has
        // no say in the reset.
        view->setSelectMode(ItemSelectMode::Multi);
        view->getSelection().clearAll(false);
        // Emptying the selection is not relied on to drop the current item, from which the next
        // arrow key would start.
        view->getSelection().setCurrentItem({}, SelectOpNone, SelectReasonUnknown, false);
        view->setSelectMode(c.mode);
        view->setConsumeArrows(c.consumeArrows);
        view->setKeyCycle(c.keyCycle);
        view->setGamepadCycle(c.gamepadCycle);
        view->setSelectOnPageNav(c.selectOnPageNav);
        // Runs under the case's own mode, which is part of the test: with "none" the start row 5
        // is refused and the current row stays -1, while "no-interact" accepts it.
        if (c.start >= 0) view->selectItemIfAllowed(item(c.start), SelectReasonUnknown);
        layout();
        // Cleared after the start row is set, so that only activations caused by the keys are
        // compared.
        clicks.rows.clear();
        bool consumed = false;
        for (uint32_t key : c.keys)
            consumed = press(key);
        EXPECT_EQ(currentRow(), c.current);
        EXPECT_EQ(selectedRows(), c.selected);
        if (c.consumed >= 0) {
            EXPECT_EQ(consumed, c.consumed == 1);
        }
        EXPECT_EQ(clicks.rows, c.activations);
    }
}

// Page down selects the item after the last row that starts inside the viewport, page up the item before
// the first row that reaches into it; both then scroll by the viewport's height.
TEST_F(ListViewVirtualKeys, PageKeysSelectAcrossTheViewportAndScrollByIt) {
    QZListViewVirtualContainer& c = view->getContainer();
    // The pitch is the distance from one row's start to the next, the height is the row alone;
    // page down needs the first, page up both.
    const int32_t pitch = c.engine.slot(0).pitch;
    const int32_t height = c.engine.slot(0).height;
    const int32_t H = c.getPaddingRect().h;
    // Guards the divisions by the pitch below.
    ASSERT_GT(pitch, 0);
    // A third of the list is 20 pitches. Paging two viewports down therefore stays clear of the
    // end, where the offset would be clamped.
    ASSERT_LT(H, kItems * pitch / 3) << "three pages fit in the list";
    // Rows start at k * pitch - S: the last starting above H, the first ending below 0.
    auto lastStartingInside = [&](int64_t S) { return int32_t((S + H - 1) / pitch); };
    // Skips rows whose bottom edge is at or above the viewport's top. With pitch and height 20 and
    // S = 300, row 14 ends exactly at 0 and is skipped, so the answer is 15 and page up aims at
    // 14.
    auto firstReachingInside = [&](int64_t S) {
        int32_t k = 0;
        while (int64_t(k) * pitch + height - S <= 0)
            ++k;
        return k;
    };
    struct Step {
        uint32_t key;
        bool selectOnPageNav;
        uint32_t disabledNextTarget; // flags given to the row the step would otherwise select
    };
    // The steps build on each other: the offset before each is 0, H, 2H, H, 2H, H and 0, so the
    // last page up starts at the top. Reordering them changes what each one tests.
    const Step steps[] = {
        {KeyCode::PageDown, true, 0},
        {KeyCode::PageDown, true, ItemFlags::kDisabled},
        {KeyCode::PageUp, true, 0},
        {KeyCode::PageDown, false, 0},
        {KeyCode::PageUp, true, ItemFlags::kSeparator},
        {KeyCode::PageUp, true, 0},
        {KeyCode::PageUp, true, 0}, // at the top: the first row itself
    };
    // Carried from step to step, because a page key without select-on-pagenav must leave the
    // earlier row current.
    int32_t expectedCurrent = -1;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        for (int32_t r = 0; r < kItems; ++r)
            flagsOf(r) = 0;
        // Taken before the press, since both the target row and the expected offset are reckoned
        // from the old position.
        const int64_t S = view->scrollInfo.y;
        const bool down = s.key == KeyCode::PageDown;
        // For example, with pitch 20, H = 300 and S = 0 the last row starting inside is (0 + 299)
        // / 20 = 14, so page down aims at row 15, which starts exactly at the lower edge.
        int32_t target = down ? lastStartingInside(S) + 1 : firstReachingInside(S) - 1;
        if (!down && target < 0) target = 0;
        // Used only by steps away from both ends, so the blocked row has a selectable neighbour in
        // the direction of travel.
        if (s.disabledNextTarget) {
            flagsOf(target) = s.disabledNextTarget;
            target += down ? 1 : -1; // the next or previous selectable item passes over it
        }
        source.notifyItemsChanged(source.rootIndex(), IndexRangeSet{{0, kItems - 1}});
        layout();
        view->setSelectOnPageNav(s.selectOnPageNav);
        EXPECT_TRUE(press(s.key));
        if (s.selectOnPageNav) expectedCurrent = target;
        EXPECT_EQ(currentRow(), expectedCurrent);
        EXPECT_EQ(view->scrollInfo.y, std::clamp<int64_t>(S + (down ? H : -H), 0, view->scrollInfo.maxY));
    }
    // At the end the last row is its own target; a disabled one gives way to the selectable item before it.
    view->setSelectOnPageNav(false);
    // With select-on-pagenav off, End brings the list to its lower end without selecting the last
    // row, which leaves the selection to the page down under test.
    press(KeyCode::End);
    view->setSelectOnPageNav(true);
    flagsOf(kItems - 1) = ItemFlags::kDisabled;
    source.notifyItemChanged(item(kItems - 1));
    layout();
    EXPECT_TRUE(press(KeyCode::PageDown));
    EXPECT_EQ(currentRow(), kItems - 2);
    // Key ups and presses of the page keys are left to others.
    for (uint32_t type : {EventType::KeyUp, EventType::KeyPressed}) {
        // Dispatched straight to the view, because press() would send a key down as well.
        WidgetEvent e(type);
        e.specialKey = KeyCode::PageDown;
        EXPECT_FALSE(dispatchEvent(view, e)) << type;
    }
}

// "no-interact" refuses clicks and hover as it refuses keys, yet activates, and takes a programmatic
// value; "none" refuses that too.
TEST_F(ListViewVirtualKeys, NoInteractRefusesPointerSelectionButActivates) {
    struct Case {
        ItemSelectMode mode;
        int64_t valueAfterSet; // setValue(7)
    };
    const Case cases[] = {
        {ItemSelectMode::NoInteract, 7}, {ItemSelectMode::None, -1}, {ItemSelectMode::Multi, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const bool interactive = c.mode == ItemSelectMode::Multi;
        // The same reset as in the key traces: Multi first, then selection and current item, then
        // the mode under test.
        view->setSelectMode(ItemSelectMode::Multi);
        view->getSelection().clearAll(true);
        view->getSelection().setCurrentItem({}, SelectOpNone, SelectReasonUnknown, false);
        view->setSelectMode(c.mode);
        // In this mode the press itself selects and activates, so no Click event has to follow.
        view->setClickMode(ListClickMode::Down);
        clicks.rows.clear();
        dispatchRowPress(3);
        EXPECT_EQ(selectedRows(), interactive ? std::vector<int32_t>{3} : std::vector<int32_t>{});
        // The activation names the pressed row, not the selected one, so it comes as {3, 1} even
        // under "none", where nothing is selected.
        EXPECT_EQ(clicks.rows, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}}))
            << "activated all the same";

        // Drops row 3 in the Multi case, so that row 6 can only come from the hover.
        view->getSelection().clearAll(true);
        view->setSelectOnHover(true);
        view->setHoverRow(view->getContainer().rowAt(6), false);
        EXPECT_EQ(selectedRows(), interactive ? std::vector<int32_t>{6} : std::vector<int32_t>{});
        // Ends the hover and its setting before the next case, which uses the same rows.
        view->setHoverRow(nullptr, false);
        view->setSelectOnHover(false);

        // Select-all is a user action too: Multi consumes it and selects all 60 rows, the other
        // two modes leave it unconsumed and select none.
        WidgetEvent shortcut(EventType::Shortcut);
        shortcut.id = jx::hashId("selectall");
        EXPECT_EQ(dispatchEvent(view, shortcut), interactive);
        EXPECT_EQ(int32_t(selectedRows().size()), interactive ? kItems : 0);

        view->getSelection().clearAll(true);
        view->setValue(7);
        EXPECT_EQ(view->getValue(), c.valueAfterSet);
    }
}

// A gamepad direction or arrow pressed on the column header hands the focus to the view with its reason.
TEST_F(ListViewVirtualKeys, HeaderDirectionKeysFocusTheView) {
    view->setShowHeader(true);
    layout();
    QZWidget* header = &view->getHeader();
    // The header object can be had by reference in any case; the parent shows that it really is in
    // the tree.
    ASSERT_TRUE(header->getParent());
    struct Case {
        uint32_t key;
        bool moves;
    };
    const Case cases[] = {{kPadDown, true}, {KeyCode::Up, true}, {KeyCode::Enter, false}};
    for (const Case& c : cases) {
        // SetUp and the moving cases leave the focus on the view. Without dropping it, the Enter
        // case would find the view focused though the key did nothing.
        QZWidget::setFocus(nullptr, FocusReason::Programmatic, true);
        WidgetEvent e(EventType::KeyDown);
        e.specialKey = c.key;
        dispatchEvent(header, e);
        EXPECT_EQ(QZWidget::getFocusedWidget() == view, c.moves) << c.key;
    }
}

} // namespace
} // namespace qz::testing
