// Keyboard focus navigation: tab order inside focus scopes, directional moves with their tie-breaks and
// overlap rule, containers and scroll containers on the way, and the frame step's focus fix-up.
#include "qz/core/FocusNavigation.h"

#include "jx/Arena.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetServices.h"

#include "ToolkitFixture.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// Test widget that carries a name and reports whatever scroll state a test stores in `scroll`. A
// test turns it into a scroll container by filling in `scroll`; the others leave it at its
// default.
class NavWidget : public QZWidget {
public:
    explicit NavWidget(std::string name) : name(std::move(name)) {}
    ScrollInfo getScrollInfo() const override { return scroll; }
    // Children shift against the scroll position: at scroll.y = 30 a child at y 40 shows at y 10.
    // At position 0, where the tests start, the offset is zero and child rects can be read as
    // written.
    jx::Vec2T<int32_t> getChildOffset() const override {
        return {static_cast<int32_t>(-scroll.x), static_cast<int32_t>(-scroll.y)};
    }
    std::string name;
    ScrollInfo scroll{};
};

// A window: keyboard navigation stays inside it unless it is docked.
class NavWindow : public QZBaseActivatingWidget {
public:
    explicit NavWindow(std::string name) : name(std::move(name)) {}
    // `docked` starts false, so a new NavWindow floats and bounds the tab order until a test docks
    // it.
    bool isFloating() const override { return !docked; }
    std::string name;
    bool docked = false;
};

// Each test class holds its own name, hence the two casts. Null gives "none" and a widget of
// neither class gives "?", so focus on an unexpected widget shows up as a failed comparison with
// readable text.
std::string navNameOf(const QZWidget* w) {
    if (!w) return "none";
    if (auto* n = dynamic_cast<const NavWidget*>(w)) return n->name;
    if (auto* t = dynamic_cast<const NavWindow*>(w)) return t->name;
    return "?";
}

class FocusNavigationTest : public ToolkitFixture {
protected:
    // The base fixture has to be set up first, because the root widget fetched here comes from it.
    void SetUp() override {
        ToolkitFixture::SetUp();
        root = mainRoot();
        root->rect = {0, 0, 400, 300};
    }
    // Inserting Before with a null sibling puts the new child last, so tree order is the order of
    // the add calls, which the tab and tie-break tests rely on. The parent takes the widget over:
    // pointers returned here must not be used after a deleteAllChildren on that parent.
    template <typename W = NavWidget>
    W* add(QZWidget* parent, const char* name, Rect rect, bool focusable = true) {
        auto* w = new W(name);
        w->rect = rect;
        if (focusable) w->changeFlags(WidgetFlags::Focusable, 0);
        parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        return w;
    }
    std::string focused() const { return navNameOf(ui->focused); }
    // Presses a key on the focused widget (or `w`) and answers where the focus is.
    std::string press(QZWidget* w, uint32_t key, uint32_t modifiers = 0) {
        // `w` counts only while nothing has the focus, so a second press continues from wherever
        // the first one ended, whatever is passed. The result of the move is dropped: a key that
        // moves nothing shows up as an unchanged name.
        moveFocusByKey(ui->focused ? ui->focused : w, int32_t(key), modifiers);
        return focused();
    }
    QZWidget* root = nullptr;
};

// Starts on c, the last child, so the first Tab has to wrap. A focusable window is itself a stop
// in the cycle (c, window, a), while a plain one is passed over (c, a, b).
TEST_F(FocusNavigationTest, TabWrapsThroughTheWindowWhenItIsFocusable) {
    for (bool windowFocusable : {true, false}) {
        SCOPED_TRACE(windowFocusable);
        root->deleteAllChildren();
        auto* window = add<NavWindow>(root, "window", {0, 0, 300, 200}, windowFocusable);
        add(window, "a", {0, 0, 10, 10});
        add(window, "b", {0, 20, 10, 10});
        auto* c = add(window, "c", {0, 40, 10, 10});
        // Focusable and next in tree order after the window, so a Tab that left the window instead
        // of wrapping would land here and fail the first step.
        add(root, "outside", {350, 0, 10, 10});
        QZWidget::setFocus(c, FocusReason::Programmatic, false);
        struct Step {
            uint32_t modifiers;
            const char* withWindow;
            const char* withoutWindow;
        };
        // Each step continues from the previous one. The two columns meet at the second Shift+Tab:
        // it goes from the window to c in one run and from a to c in the other.
        const Step steps[] = {{0, "window", "a"},
                              {0, "a", "b"},
                              {KeyModifier::Shift, "window", "a"},
                              {KeyModifier::Shift, "c", "c"},
                              {KeyModifier::Shift, "b", "b"}};
        for (const Step& s : steps)
            EXPECT_EQ(press(nullptr, KeyCode::Tab, s.modifiers),
                      windowFocusable ? s.withWindow : s.withoutWindow);
    }
}

// Two answers are kept apart here: the key still counts as a navigation key, yet the move reports
// false and leaves the focus alone. Ctrl with Shift is listed so that the backward modifier does
// not let the move through. A key-up is not a navigation key at all.
TEST_F(FocusNavigationTest, TabWithCtrlOrAltMovesNothingButIsANavigationKey) {
    auto* a = add(root, "a", {0, 0, 10, 10});
    add(root, "b", {0, 20, 10, 10});
    QZWidget::setFocus(a, FocusReason::Programmatic, false);
    for (uint32_t modifiers : {KeyModifier::Ctrl, KeyModifier::Alt, KeyModifier::Ctrl | KeyModifier::Shift}) {
        EXPECT_FALSE(moveFocusByKey(a, int32_t(KeyCode::Tab), modifiers));
        WidgetEvent event(EventType::KeyDown);
        event.specialKey = KeyCode::Tab;
        event.modifiers = modifiers;
        EXPECT_TRUE(event.isFocusNavigationKey());
    }
    WidgetEvent up(EventType::KeyUp);
    up.specialKey = KeyCode::Tab;
    EXPECT_FALSE(up.isFocusNavigationKey());
    EXPECT_EQ(focused(), "a");
}

TEST_F(FocusNavigationTest, ArrowsAreOffByDefaultAndFollowTheDefaults) {
    auto* a = add(root, "a", {0, 0, 10, 10});
    add(root, "b", {50, 0, 10, 10});
    QZWidget::setFocus(a, FocusReason::Programmatic, false);
    WidgetEvent right(EventType::KeyDown);
    right.specialKey = KeyCode::Right;
    // The event is asked again below after the default changes, without being rebuilt: the answer
    // follows the current defaults, not those at construction.
    EXPECT_FALSE(right.isFocusNavigationKey());
    EXPECT_FALSE(moveFocusByKey(a, int32_t(KeyCode::Right), 0));
    EXPECT_EQ(keyToFocusDirection(105, 0), FocusDirection::Left); // the gamepad pad moves by default

    ui->defaults().arrowKeyNavigation = 1;
    EXPECT_TRUE(right.isFocusNavigationKey());
    right.modifiers = KeyModifier::Shift;
    EXPECT_FALSE(right.isFocusNavigationKey());
    EXPECT_EQ(press(a, KeyCode::Right), "b");
    EXPECT_EQ(ui->focusNavigation.direction, FocusDirection::Right);
    // b sits directly under the root, so its rect in root coordinates equals its own rect.
    EXPECT_EQ(ui->focusNavigation.rootRect, (Rect{50, 0, 10, 10}));

    // In gamepad tab mode the pad's up and down walk the tab order and left and right do nothing.
    ui->defaults().gamepadTabNavigation = 1;
    EXPECT_EQ(keyToFocusDirection(105, 0), FocusDirection::None);
    // The focus is on b here, so key 103 steps back to a and 104 forward to b again. Both are tab
    // moves now, which is why the remembered direction drops back to None.
    EXPECT_EQ(press(a, 103), "a");
    EXPECT_EQ(ui->focusNavigation.direction, FocusDirection::None);
    EXPECT_EQ(press(a, 104), "b");
    EXPECT_FALSE(moveFocusByKey(ui->focused, 106, 0));
}

TEST_F(FocusNavigationTest, NoKeyFocusWidgetsAreSkippedButTakeThePointerFocus) {
    ui->defaults().arrowKeyNavigation = 1;
    auto* a = add(root, "a", {0, 0, 10, 10});
    auto* skipped = add(root, "skipped", {20, 0, 10, 10});
    add(root, "c", {40, 0, 10, 10});
    // The flag goes on the middle widget, which is next both in tab order and to the right of a.
    // Tab and the arrows must step over it, while a direct setFocus still succeeds.
    skipped->changeFlags2(WidgetFlags2::NoKeyFocus, 0);
    QZWidget::setFocus(a, FocusReason::Programmatic, false);
    EXPECT_EQ(press(a, KeyCode::Tab), "c");
    EXPECT_EQ(press(a, KeyCode::Left), "a");
    EXPECT_EQ(press(a, KeyCode::Right), "c");
    EXPECT_TRUE(QZWidget::setFocus(skipped, FocusReason::Programmatic, false));
    EXPECT_EQ(focused(), "skipped");
}

// The row can hold the focus but the Tab key does not lead to it. Tab from the row leaves the list
// altogether, and Shift+Tab goes to the list itself first and only then to the widget before it.
// Coming from outside, the list is one single stop.
TEST_F(FocusNavigationTest, NoKeyFocusChildrenContainerIsLeftByTabAndFocusedByShiftTab) {
    add(root, "before", {0, 0, 10, 10});
    auto* list = add(root, "list", {0, 20, 100, 100});
    list->changeFlags2(WidgetFlags2::NoKeyFocusChildren, 0);
    auto* row = add(list, "row", {0, 0, 100, 10});
    add(root, "after", {0, 200, 10, 10});
    QZWidget::setFocus(row, FocusReason::Programmatic, false);
    EXPECT_EQ(press(nullptr, KeyCode::Tab), "after");
    QZWidget::setFocus(row, FocusReason::Programmatic, false);
    EXPECT_EQ(press(nullptr, KeyCode::Tab, KeyModifier::Shift), "list");
    EXPECT_EQ(press(nullptr, KeyCode::Tab, KeyModifier::Shift), "before");
    EXPECT_EQ(press(nullptr, KeyCode::Tab), "list");
    EXPECT_EQ(press(nullptr, KeyCode::Tab), "after");
}

TEST_F(FocusNavigationTest, ADockedWindowDoesNotStopTabAndAnUndockedOneDoes) {
    for (bool docked : {true, false}) {
        SCOPED_TRACE(docked);
        root->deleteAllChildren();
        auto* outer = add<NavWindow>(root, "outer", {0, 0, 400, 300}, false);
        add(outer, "a1", {0, 0, 10, 10});
        // Neither window is focusable, so each expected name is a leaf and shows directly which
        // scope the search used.
        auto* inner = add<NavWindow>(outer, "inner", {0, 50, 200, 100}, false);
        inner->docked = docked;
        add(inner, "b1", {0, 0, 10, 10});
        auto* b2 = add(inner, "b2", {0, 20, 10, 10});
        add(outer, "a2", {0, 200, 10, 10});
        QZWidget::setFocus(b2, FocusReason::Programmatic, false);
        EXPECT_EQ(findFocusScope(b2), docked ? static_cast<QZWidget*>(outer) : static_cast<QZWidget*>(inner));
        // Docked, the scope is the outer window and the next widget after b2 is a2. Undocked, the
        // scope is the inner window, whose last widget is b2, so Tab wraps to b1.
        EXPECT_EQ(press(nullptr, KeyCode::Tab), docked ? "a2" : "b1");
        // From outside, an undocked window is neither entered nor returned.
        QZWidget::setFocus(outer->firstChild(), FocusReason::Programmatic, false);
        EXPECT_EQ(press(nullptr, KeyCode::Tab), docked ? "b1" : "a2");
    }
}

// Left is the mirror of Right in both tie-breaks: Right prefers the narrower candidate and then
// the earlier one, Left the wider and then the later one.
TEST_F(FocusNavigationTest, ArrowTiesBreakBySizeThenTreeOrderOppositeForLeftAndRight) {
    ui->defaults().arrowKeyNavigation = 1;
    struct Case {
        const char* name;
        uint32_t key;
        int32_t candidateX;
        int32_t firstWidth, secondWidth;
        const char* expected;
    };
    const Case cases[] = {
        {"right, same size: earlier in tree order", KeyCode::Right, 150, 20, 20, "first"},
        {"left, same size: later in tree order", KeyCode::Left, 30, 20, 20, "second"},
        {"right: narrower", KeyCode::Right, 150, 30, 20, "second"},
        {"left: wider", KeyCode::Left, 20, 30, 20, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->deleteAllChildren();
        auto* origin = add(root, "origin", {100, 100, 20, 20});
        // Both candidates overlap the origin's row by half, on either side, at the same primary distance.
        const int32_t leftAligned = c.key == KeyCode::Left;
        // For Left the candidates share their right edge, candidateX + 30. In the last case both
        // end at x 50: "first" starts at 20 and "second" at 30, each 50 away from the origin's
        // left edge. For Right they share the left edge 150, 30 away from the origin's right edge
        // 120. The rows 90 to 110 and 110 to 130 each cover 10 of the origin's 20.
        add(root, "first",
            {leftAligned ? c.candidateX + 30 - c.firstWidth : c.candidateX, 90, c.firstWidth, 20});
        add(root, "second",
            {leftAligned ? c.candidateX + 30 - c.secondWidth : c.candidateX, 110, c.secondWidth, 20});
        QZWidget::setFocus(origin, FocusReason::Programmatic, false);
        EXPECT_EQ(press(origin, c.key), c.expected);
    }
}

// "below" spans x 110 to 150 against the origin's 100 to 140, so it does reach further right, but
// its rows 200 to 220 miss the origin's 100 to 120. That rules it out for Right, and the origin
// for Left on the way back, though Down connects the two.
TEST_F(FocusNavigationTest, ACandidateOverlappingOnlyAlongTheMoveIsNeverChosen) {
    ui->defaults().arrowKeyNavigation = 1;
    auto* origin = add(root, "origin", {100, 100, 40, 20});
    add(root, "below", {110, 200, 40, 20}); // overlaps horizontally, not vertically
    QZWidget::setFocus(origin, FocusReason::Programmatic, false);
    EXPECT_FALSE(moveFocusByKey(origin, int32_t(KeyCode::Right), 0));
    EXPECT_EQ(press(origin, KeyCode::Down), "below");
    EXPECT_FALSE(moveFocusByKey(ui->focused, int32_t(KeyCode::Left), 0));
}

TEST_F(FocusNavigationTest, AFocusedWidgetsChildrenAreTriedFirst) {
    ui->defaults().arrowKeyNavigation = 1;
    auto* origin = add(root, "origin", {100, 100, 100, 100});
    // In root coordinates this child spans x 180 to 190, inside the origin's right edge at 200.
    // The first Right goes into the focused widget, and the second, now starting from the child,
    // leaves it for "near".
    add(origin, "inner", {80, 10, 10, 10});
    add(root, "near", {205, 100, 10, 10});
    QZWidget::setFocus(origin, FocusReason::Programmatic, false);
    EXPECT_EQ(press(origin, KeyCode::Right), "inner");
    EXPECT_EQ(press(origin, KeyCode::Right), "near");
}

// "outside" begins at y 110 and "hidden" at y 400, so distance alone would choose "outside". As
// long as the list can scroll further down, its own child wins; with maxY at 0 the nearer widget
// is taken.
TEST_F(FocusNavigationTest, AScrollContainersHiddenChildrenComeBeforeAnythingOutside) {
    ui->defaults().arrowKeyNavigation = 1;
    auto* list = add(root, "list", {0, 0, 100, 100}, false);
    list->scroll = {0, 0, 0, 0, 900, 0}; // can still scroll down
    auto* top = add(list, "top", {0, 0, 100, 20});
    add(list, "hidden", {0, 400, 100, 20});
    add(root, "outside", {0, 110, 100, 20});
    QZWidget::setFocus(top, FocusReason::Programmatic, false);
    EXPECT_EQ(press(top, KeyCode::Down), "hidden");
    list->scroll.maxY = 0; // no longer scrollable: nothing holds the search inside
    QZWidget::setFocus(top, FocusReason::Programmatic, false);
    EXPECT_EQ(press(top, KeyCode::Down), "outside");
}

TEST_F(FocusNavigationTest, FarTargetsKeepTheirOrder) {
    // Squared distances of this size overflow 32 bits; the nearer target must still win.
    ui->defaults().arrowKeyNavigation = 1;
    auto* list = add(root, "list", {0, 0, 100, 100}, false);
    list->scroll = {0, 0, 0, 0, 200000, 0};
    auto* top = add(list, "top", {0, 0, 100, 20});
    // "far" is added first so that tree order cannot produce the right answer by luck. Taking the
    // y offsets alone, 100000 squared wraps to 1,410,065,408 in signed 32 bits and 170000 squared
    // to -1,164,771,072, so "far" would compare as the nearer one.
    add(list, "far", {0, 170000, 100, 20});
    add(list, "near", {0, 100000, 100, 20});
    QZWidget::setFocus(top, FocusReason::Programmatic, false);
    EXPECT_EQ(press(top, KeyCode::Down), "near");
    EXPECT_EQ(press(top, KeyCode::Down), "far");
    EXPECT_EQ(press(top, KeyCode::Up), "near");
}

TEST_F(FocusNavigationTest, CandidateArrayIsReleasedOnEveryExit) {
    ui->defaults().arrowKeyNavigation = 1;
    auto* origin = add(root, "origin", {100, 100, 20, 20});
    add(root, "right", {150, 100, 20, 20});
    QZWidget::setFocus(origin, FocusReason::Programmatic, false);
    // The count is taken after the focus is set, so allocations made by setFocus do not disturb
    // it. The two moves cover the exit with a target and the one without: nothing lies to the
    // right of "right".
    const uint64_t live = jx::Arena::current()->liveCount();
    EXPECT_TRUE(moveFocusByKey(origin, int32_t(KeyCode::Right), 0));
    EXPECT_EQ(jx::Arena::current()->liveCount(), live);
    EXPECT_FALSE(moveFocusByKey(ui->focused, int32_t(KeyCode::Right), 0));
    EXPECT_EQ(jx::Arena::current()->liveCount(), live);
}

TEST_F(FocusNavigationTest, TabThroughInvokeKeyTurnsShowFocusOn) {
    auto* a = add(root, "a", {0, 0, 10, 10});
    add(root, "b", {0, 20, 10, 10});
    QZWidget::setFocus(a, FocusReason::Programmatic, false);
    // Switched off after the focus is set, so that the true at the end can only come from the key
    // passed through invokeKey.
    QZWidget::setShowFocus(false);
    EXPECT_TRUE(root->invokeKey(a, int32_t(KeyCode::Tab), 0, 0, true, 0, 0, 0));
    EXPECT_EQ(focused(), "b");
    EXPECT_TRUE(isShowFocus());
}

TEST_F(FocusNavigationTest, FocusLockStopsEveryMove) {
    ui->defaults().arrowKeyNavigation = 1;
    auto* a = add(root, "a", {0, 0, 10, 10});
    add(root, "b", {50, 0, 10, 10});
    QZWidget::setFocus(a, FocusReason::Programmatic, false);
    // Taken after the initial focus and held to the end of the test. Tab, arrow and the direct
    // tree move are tried separately, since each is an entry point of its own.
    FocusLock lock;
    EXPECT_FALSE(moveFocusByKey(a, int32_t(KeyCode::Tab), 0));
    EXPECT_FALSE(moveFocusByKey(a, int32_t(KeyCode::Right), 0));
    EXPECT_FALSE(moveFocusInTree(a, true, FocusReason::Tab));
}

// A move by arrow key leaves its direction behind, and a plain setFocus with the Programmatic
// reason resets it to None, even though it returns to the widget the move began from.
TEST_F(FocusNavigationTest, PointerFocusClearsTheRememberedDirection) {
    ui->defaults().arrowKeyNavigation = 1;
    auto* a = add(root, "a", {0, 0, 10, 10});
    add(root, "b", {50, 0, 10, 10});
    QZWidget::setFocus(a, FocusReason::Programmatic, false);
    press(a, KeyCode::Right);
    EXPECT_EQ(ui->focusNavigation.direction, FocusDirection::Right);
    QZWidget::setFocus(a, FocusReason::Programmatic, false);
    EXPECT_EQ(ui->focusNavigation.direction, FocusDirection::None);
}

// The widget a stays visible next to the hidden b, yet the focus goes to x, because the search
// starts at the box and not at b.
TEST_F(FocusNavigationTest, FrameStepPassesTheFocusOnFromAHiddenWidget) {
    add(root, "x", {0, 0, 10, 10});
    auto* box = add(root, "box", {0, 20, 100, 100}, false);
    add(box, "a", {0, 0, 10, 10});
    auto* b = add(box, "b", {0, 20, 10, 10});
    QZWidget::setFocus(b, FocusReason::Programmatic, false);
    b->setVisibility(1);
    toolkit->frameTick();
    EXPECT_EQ(focused(), "x"); // backward in tab order from the visible container above the hidden part

    // With the root itself hidden there is no visible container left to search from, so the focus
    // is cleared.
    root->setVisibility(1);
    toolkit->frameTick();
    EXPECT_EQ(focused(), "none");
}

} // namespace
} // namespace qz::testing
