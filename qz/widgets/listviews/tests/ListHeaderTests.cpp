// The column header: sort arrows and their classes, buttons rebuilt from the columns and lined up with
// them (reaching into the column gaps), arrow-key focus moves, the events it consumes, and the hold that
// places it once after the columns are arranged.
#include "ListBoxFixture.h"

#include "qz/core/FocusNavigation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetListener.h"
#include "qz/models/ItemSource.h"

#include "jx/Hash.h"

#include <memory>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// One per button (a listener sits in one widget's list at a time): records the focus changes it hears as
// {button, focused, reason} into a log the recorders share.
struct HeaderFocusChange {
    // Child index of the button in the header, fixed when its recorder is attached.
    int32_t button;
    bool focused;
    int32_t reason;
};

// The log is held by reference, so it has to outlive the recorder. The arrow-key test declares its
// log before the recorders, which destroys them in the right order.
class HeaderFocusRecorder : public WidgetListener {
public:
    HeaderFocusRecorder(int32_t button, std::vector<HeaderFocusChange>& log) : button(button), log(log) {}
    // The widget argument is ignored: the index given at construction already says which button is
    // reporting.
    void onFocusChanged(QZWidget*, bool focused, int32_t reason) override {
        log.push_back({button, focused, reason});
    }

private:
    int32_t button;
    std::vector<HeaderFocusChange>& log;
};

class ListHeaderTest : public ListBoxFixture {
protected:
    // Columns 100, 60, 80 and 40 wide, 6 apart, under a shown header 24 high.
    QZListBox* makeHeaded() {
        // Column spacing 6 and row gap 0. The row's cells give the columns their widths: 100 + 60
        // + 80 + 40 plus three gaps of 6 is 298, so everything fits in the 500 available.
        QZListBox* list = makeList({0, 0, 500, 200}, 6, 0);
        addRow(list, {cellWidths(20, 100, 100), cellWidths(20, 60, 60), cellWidths(20, 80, 80),
                      cellWidths(20, 40, 40)});
        const ColumnInfo names[] = {{jx::ImmutableString("Name"), 0},
                                    {jx::ImmutableString("Size"), 0},
                                    {jx::ImmutableString("Type"), 0},
                                    {jx::ImmutableString("Date"), 0}};
        list->setColumns(names);
        // Minimum and preferred height are both set, so the expected button rects can count on
        // exactly 24.
        LayoutParams tall;
        tall.minHeight = tall.prefHeight = 24;
        list->getHeader().setLayoutParams(tall);
        list->setShowHeader(true);
        // The tests read button rects as soon as this returns, so the layout that creates and
        // places the buttons has to run here.
        layOut();
        return list;
    }
    static QZColumnButton* button(QZListHeader& header, int32_t i) {
        return typedCast<QZColumnButton>(header.getChildAt(i));
    }
    // Style classes are looked up by the hash of their name, so the name must be hashed the same
    // way here.
    static bool hasClass(QZWidget& w, const char* name) { return w.styleKey.hasClass(jx::hashId(name)); }
    // Hands a key press straight to the header's onEvent, without going through focus dispatch.
    // The result says whether the header consumed the key.
    static bool key(QZListHeader& header, uint32_t code) {
        WidgetEvent e(EventType::KeyDown);
        e.target = &header;
        e.specialKey = code;
        return header.onEvent(e);
    }
};

// The columns start at 0, 106, 172 and 258. The spacing of 6 exceeds the header gap of 5 by 1, and
// that pixel goes to the button on the left: the first spans 0 to 101, the gap runs to 106, and
// the next starts exactly on its column. The last button has no gap on its right and stays 40
// wide.
TEST_F(ListHeaderTest, ButtonsFollowTheColumnsAndReachIntoTheGaps) {
    QZListBox* list = makeHeaded();
    QZListHeader& header = list->getHeader();
    ASSERT_EQ(header.getChildCount(), 4);
    // Header gap 5 (the default), column spacing 6: inner edges reach 0 left and 1 right into the gaps.
    std::vector<Rect> rects;
    for (QZWidget* b = header.firstChild(); b; b = b->nextInList())
        rects.push_back(b->rect);
    EXPECT_EQ(rects,
              (std::vector<Rect>{{0, 0, 101, 24}, {106, 0, 61, 24}, {172, 0, 81, 24}, {258, 0, 40, 24}}));
    for (int32_t i = 0; i < 4; ++i) {
        QZColumnButton* b = button(header, i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getColumnIndex(), i);
        // All buttons share one id, so only the column index tells them apart.
        EXPECT_EQ(b->id, jx::hashId("HeaderButton"));
        EXPECT_EQ(b->getGravity(), GravityBits::Left | GravityBits::Top | GravityBits::Bottom);
        // Only the first button accepts key focus after a fresh layout; the others are reached
        // from it with the arrow keys.
        EXPECT_EQ((b->getFlags2() & WidgetFlags2::NoKeyFocus) != 0, i != 0) << i;
        EXPECT_TRUE(b->getLabel().getSqueezable());
        EXPECT_TRUE(hasClass(b->getSortIcon(), "sort-arrow"));
        // Each button owns its icon from the start, but the icon takes no part in the layout until
        // the button has a sort order.
        EXPECT_TRUE(b->getSortIcon().isGone());
    }
    EXPECT_EQ(header.getChildAt(2)->getText().view(), "Type");
}

// With no header gap the whole spacing of 6 is shared, 3 to each side. Button 0 ends at 100 + 3 =
// 103, where button 1 starts (106 - 3), and button 1 is 3 + 60 + 3 = 66 wide. The last button
// gains only on its left: x 258 - 3 = 255, width 43.
TEST_F(ListHeaderTest, AZeroHeaderGapLetsNeighboursTouchInTheMiddleOfTheColumnGap) {
    addSheet("QZListHeader { column-gap: 0px; }");
    QZListBox* list = makeHeaded();
    QZListHeader& header = list->getHeader();
    ASSERT_EQ(header.getSpacing(), 0);
    EXPECT_EQ(header.getChildAt(0)->rect, (Rect{0, 0, 103, 24}));
    EXPECT_EQ(header.getChildAt(1)->rect, (Rect{103, 0, 66, 24}));
    EXPECT_EQ(header.getChildAt(3)->rect, (Rect{255, 0, 43, 24}));
}

// The steps run on one header without a reset, so each also checks that the state left by the step
// before is undone: the third step moves the arrow from button 1 to button 3 and expects button 1
// back at order 0.
TEST_F(ListHeaderTest, SortIndicatorMovesTheArrowAndSwapsItsClasses) {
    struct Step {
        int32_t column, order;
        int32_t storedColumn, storedOrder;
        std::vector<int32_t> orders; // per button
        int32_t arrowAt;             // button whose icon shows, -1 none
        const char* arrowClass;
    };
    // Order 1 gives the arrow the class "down" and order 2 "up". Clearing does not store the
    // values passed in: {2, 0} leaves column -1 and order 1.
    const Step steps[] = {
        {1, 1, 1, 1, {0, 1, 0, 0}, 1, "down"},
        {1, 2, 1, 2, {0, 2, 0, 0}, 1, "up"},
        {3, 1, 3, 1, {0, 0, 0, 1}, 3, "down"},
        {2, 0, -1, 1, {0, 0, 0, 0}, -1, ""}, // order 0 clears the arrow
        {9, 2, 9, 2, {0, 0, 0, 0}, -1, ""},  // no button: only stored
        {0, 2, 0, 2, {2, 0, 0, 0}, 0, "up"},
    };
    QZListBox* list = makeHeaded();
    QZListHeader& header = list->getHeader();
    int n = 0;
    for (const Step& s : steps) {
        header.setSortIndicator(s.column, s.order);
        EXPECT_EQ(header.getSortColumn(), s.storedColumn) << n;
        EXPECT_EQ(header.getSortOrder(), s.storedOrder) << n;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(button(header, i)->getSortOrder(), s.orders[size_t(i)]) << n << " " << i;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(button(header, i)->getSortIcon().isGone(), i != s.arrowAt) << n << " " << i;
        // Without an arrow there is no icon whose classes could be checked, and -1 is no child
        // index. The counter is advanced here because continue skips the increment at the end of
        // the loop.
        if (s.arrowAt < 0) {
            ++n;
            continue;
        }
        QZIcon& icon = button(header, s.arrowAt)->getSortIcon();
        EXPECT_TRUE(hasClass(icon, s.arrowClass)) << n;
        // The opposite class must be gone as well. The second step flips the same button from
        // "down" to "up", and a class left behind would let both style rules match.
        EXPECT_FALSE(hasClass(icon, s.arrowClass[0] == 'u' ? "down" : "up")) << n;
        ++n;
    }
}

TEST_F(ListHeaderTest, ClearingTheSortColumnHidesItsArrow) {
    QZListBox* list = makeHeaded();
    QZListHeader& header = list->getHeader();
    header.setSortIndicator(2, 1);
    // Moving the indicator to another column has to reset the old button itself, not just the
    // column stored in the header.
    header.setSortIndicator(1, 2);
    EXPECT_TRUE(button(header, 2)->getSortIcon().isGone());
    EXPECT_EQ(button(header, 2)->getSortOrder(), 0);
    // Set on the button directly, past the header. A value other than 1 or 2 shows no arrow.
    button(header, 1)->setSortOrder(5);
    EXPECT_TRUE(button(header, 1)->getSortIcon().isGone());
}

TEST_F(ListHeaderTest, AnIndicatorSetBeforeItsButtonExistedShowsOnTheNewButton) {
    QZListBox* list = makeHeaded();
    QZListHeader& header = list->getHeader();
    // Four columns have buttons 0 to 3, so column 5 can only be remembered for now.
    header.setSortIndicator(5, 2);
    EXPECT_EQ(header.getSortColumn(), 5);
    // Six columns bring in buttons 4 and 5 at the next layout. Button 5 must pick up the stored
    // order 2, while button 4, created along with it, stays at 0.
    const ColumnInfo six[] = {{}, {}, {}, {}, {}, {}};
    list->setColumns(six);
    layOut();
    ASSERT_EQ(header.getChildCount(), 6);
    EXPECT_EQ(button(header, 5)->getSortOrder(), 2);
    EXPECT_FALSE(button(header, 5)->getSortIcon().isGone());
    EXPECT_EQ(button(header, 4)->getSortOrder(), 0);
}

TEST_F(ListHeaderTest, ButtonsAreCreatedAndDeletedToMatchTheColumns) {
    QZListBox* list = makeHeaded();
    QZListHeader& header = list->getHeader();
    // The first four titles are left blank; only the two new columns are named, so the text check
    // below reads a title that arrived with this call.
    const ColumnInfo six[] = {
        {}, {}, {}, {}, {jx::ImmutableString("Five"), 0}, {jx::ImmutableString("Six"), 0}};
    list->setColumns(six);
    layOut();
    ASSERT_EQ(header.getChildCount(), 6);
    EXPECT_EQ(header.getChildAt(5)->getText().view(), "Six");
    EXPECT_EQ(button(header, 5)->getColumnIndex(), 5);
    // Resizing the vector in place runs no code of the list, so invalidateColumns has to announce
    // the change before the layout can drop the surplus buttons.
    list->getColumns().resize(3);
    list->invalidateColumns();
    layOut();
    EXPECT_EQ(header.getChildCount(), 3);
}

TEST_F(ListHeaderTest, ArrowKeysMoveTheFocusBetweenButtons) {
    QZListBox* list = makeHeaded();
    QZListHeader& header = list->getHeader();
    std::vector<HeaderFocusChange> log;
    std::vector<std::unique_ptr<HeaderFocusRecorder>> recorders;
    for (int32_t i = 0; i < header.getChildCount(); ++i) {
        recorders.push_back(std::make_unique<HeaderFocusRecorder>(i, log));
        ASSERT_TRUE(header.getChildAt(i)->addListener(recorders.back().get()));
    }
    // Switched off first, so that the ShowFocus check at the end proves that the arrow keys
    // switched it on.
    QZWidget::setShowFocus(false);
    struct Step {
        uint32_t key;
        int32_t focused;
    };
    // Left stops at the first button while Right wraps from the last one to the first, so the two
    // ends behave differently.
    const Step steps[] = {
        {KeyCode::Right, 0},                                          // nothing focused: the first button
        {KeyCode::Right, 1}, {KeyCode::Left, 0},  {KeyCode::Left, 0}, // Left on the first stays there
        {KeyCode::Right, 1}, {KeyCode::Right, 2}, {KeyCode::Right, 3},
        {KeyCode::Right, 0}, // Right on the last wraps
    };
    // Every move is heard by the button losing the focus, then by the one gaining it; a step that stays
    // on its button is heard by none.
    const int32_t arrow = int32_t(FocusReason::Arrow);
    // Built from the steps instead of written out. The first step adds one entry, the second Left
    // adds none and each of the other six adds two, 13 in all.
    std::vector<HeaderFocusChange> expected;
    // -1 means that no button has the focus yet, so the first move expects a gain without a loss
    // before it.
    int32_t previous = -1;
    int n = 0;
    for (const Step& s : steps) {
        EXPECT_TRUE(key(header, s.key)) << n;
        EXPECT_EQ(QZWidget::getFocusedWidget(), header.getChildAt(s.focused)) << n;
        if (s.focused != previous) {
            if (previous >= 0) expected.push_back({previous, false, arrow});
            expected.push_back({s.focused, true, arrow});
        }
        previous = s.focused;
        ++n;
    }
    // Asserted, not just expected, because the loop below indexes both vectors by the length of
    // the first.
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].button, expected[i].button) << i;
        EXPECT_EQ(log[i].focused, expected[i].focused) << i;
        EXPECT_EQ(log[i].reason, expected[i].reason) << i;
    }
    EXPECT_TRUE(ui->pointerFlags & PointerFlags::ShowFocus);
    // Up is left unconsumed, so the caller can still offer it to something else.
    EXPECT_FALSE(key(header, KeyCode::Up));
}

// Capture decides for presses, moves and releases. The wheel is passed on even during a capture,
// and so is a click.
TEST_F(ListHeaderTest, TheHeaderConsumesPointerEventsOnlyWhileCapturedAndNeverTheWheel) {
    QZListBox* list = makeHeaded();
    QZListHeader& header = list->getHeader();
    struct Case {
        uint32_t type;
        bool captured;
        bool consumed;
    };
    const Case cases[] = {
        {EventType::Wheel, true, false},    {EventType::Wheel, false, false},
        {EventType::MouseDown, true, true}, {EventType::MouseDown, false, false},
        {EventType::MouseMove, true, true}, {EventType::MouseUp, true, true},
        {EventType::MouseUp, false, false}, {EventType::Click, true, false},
    };
    for (const Case& c : cases) {
        // The capture is set anew for every case, so no case depends on the one before it.
        QZWidget::setCapturedWidget(c.captured ? &header : nullptr, 1, false);
        WidgetEvent e(c.type);
        e.target = &header;
        EXPECT_EQ(header.onEvent(e), c.consumed) << c.type << " " << c.captured;
    }
    // The capture is not tied to this test's header object, so it is released before the tree goes
    // away.
    QZWidget::setCapturedWidget(nullptr, 0, false);
}

TEST_F(ListHeaderTest, AHeldHeaderIsPlacedOnceAfterTheColumnsAreArranged) {
    QZListBox* list = makeHeaded();
    QZListHeader& header = list->getHeader();
    const Rect before = header.getChildAt(1)->rect;
    header.setLayoutHeld(true);
    // Under FullFixed sizing the weight of 150 becomes the width of column 0, which moves column 1
    // to 150 + 6 = 156.
    list->getColumns()[0].weight = 150.0;
    list->setColumnSizing(ColumnSizing::FullFixed);
    list->invalidateColumns();
    // One pixel narrower, so that the rect really changes and the header has a resize to react to.
    header.setRect(
        {header.rect.x, header.rect.y, header.rect.w - 1, header.rect.h}); // a resize only marks it
    EXPECT_EQ(header.getChildAt(1)->rect, before);
    EXPECT_TRUE(header.headerFlags & HeaderFlagBits::PlaceButtons);
    // The order matters: the header takes its button positions from the arranged columns, so
    // relayout must follow layoutColumns.
    list->layoutColumns();
    header.relayout();
    EXPECT_EQ(header.getChildAt(1)->rect.x, 156);
    EXPECT_FALSE(header.headerFlags & HeaderFlagBits::PlaceButtons);
    // The flags word also carries the number of the column layout the buttons were last placed
    // for. Equality with the list's own number means that the placement is up to date.
    const uint32_t generation =
        (header.headerFlags & HeaderFlagBits::GenerationMask) >> HeaderFlagBits::GenerationShift;
    EXPECT_EQ(generation, list->getLayoutGeneration());
    header.setLayoutHeld(false);
    EXPECT_FALSE(header.isLayoutHeld());
}

} // namespace
} // namespace qz::testing
