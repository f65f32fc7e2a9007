// Moving, resizing, maximising and raising a window: the border zones and their cursors, border and grip
// resizing with the minimum size, body dragging inside the parent, the title's double click, the chrome's
// buttons and the "close" shortcut, maximise and restore through the placeholder, and raising under the
// TopMost windows.
#include "qz/widgets/QZWindow.h"

#include "ControlsFixture.h"

#include "jx/Hash.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using WinRect = jx::RectT<int32_t>;
using WinPoint = jx::Vec2T<int32_t>;

// Shared helpers for the moving tests. The input steps that down, move, up and wait return are
// callable: run takes a list of them, while a trailing pair of parentheses runs a single one at
// once, so a test can check the state between press and release.
class WindowMovingTest : public ControlsFixture {
public:
    // A titled window at (50, 50, 200, 150) in the panel.
    QZWindow* makeWindow(uint32_t settings = WindowSettings::Default, QZWidget* parent = nullptr) {
        auto* w = place(new QZWindow, "w", {50, 50, 200, 150}, parent);
        w->setText(jx::ImmutableString("Title"));
        // Setting the Maximized bit this way changes the flags but leaves the rectangle at 200 by
        // 150 and makes no placeholder; toggleMaximize does that part. Settling afterwards lets
        // tests read the title's size and the chrome's rectangles straight away.
        w->setWindowSettings(settings);
        settle();
        return w;
    }
    // The children from `from` on (from the first when null).
    std::vector<QZWidget*> childrenOf(const QZWidget* parent, QZWidget* from = nullptr) {
        // Starting at a given sibling lets a test compare the root's children from the panel on,
        // whatever comes before it.
        std::vector<QZWidget*> out;
        for (QZWidget* c = from ? from : parent->firstChild(); c; c = c->nextInList())
            out.push_back(c);
        return out;
    }
    // The halfway move makes the drag arrive in two steps, so a handler that added up the offsets
    // from the press would overshoot.
    void drag(int32_t x, int32_t y, int32_t dx, int32_t dy) {
        run({down(x, y), move(x + dx / 2, y + dy / 2), move(x + dx, y + dy), up(x + dx, y + dy)});
    }
};

TEST_F(WindowMovingTest, BorderZonesAndTheirCursors) {
    struct Case {
        WinPoint at; // window coordinates
        int32_t zone;
    };
    // The window is 200 by 150 with a border of 10, counted inclusively: x = 210 still hits and
    // 211 does not. At (-11, 5) the point is too far left for a corner, yet it lies in the top
    // band and so gives Top, while (211, 75) lies in no band and gives None.
    const Case cases[] = {
        {{-10, 5}, ResizeZone::TopLeft}, // exactly the border width outside the left edge, in the top band
        {{-11, 5}, ResizeZone::Top},        {{100, -10}, ResizeZone::Top},
        {{100, 160}, ResizeZone::Bottom},   {{5, 75}, ResizeZone::Left},
        {{195, 75}, ResizeZone::Right},     {{200, 0}, ResizeZone::TopRight},
        {{0, 150}, ResizeZone::BottomLeft}, {{210, 160}, ResizeZone::BottomRight},
        {{100, 75}, ResizeZone::None},      {{211, 75}, ResizeZone::None},
    };
    QZWindow* w = makeWindow();
    for (const Case& c : cases)
        EXPECT_EQ(w->hitTestResizeBorder(c.at, 0), c.zone) << c.at.x << "," << c.at.y;
    EXPECT_EQ(w->hitTestResizeBorder({-35, 75}, 1), ResizeZone::Left) << "touch takes the wider border";

    // Outside the window the border still hits it, and the hovered window shows the zone's cursor.
    const struct {
        WinPoint root;
        int32_t cursor;
    } hovers[] = {{{45, 120}, 26}, {{255, 120}, 19}, {{150, 205}, 23}, {{150, 45}, 20}, {{45, 45}, 22},
                  {{255, 45}, 21}, {{45, 205}, 25},  {{255, 205}, 24}, {{150, 150}, 0}};
    for (const auto& h : hovers) {
        move(h.root.x, h.root.y)();
        EXPECT_EQ(QZWidget::getHoveredWidget(), w) << h.root.x << "," << h.root.y;
        EXPECT_EQ(w->getMouseCursor().kind, h.cursor) << h.root.x << "," << h.root.y;
    }
    // The right edge is at 250, so the border ends at 260 and this is the first point past it.
    move(261, 120)();
    EXPECT_NE(QZWidget::getHoveredWidget(), w) << "beyond the border";

    // Narrower than two borders: the left zones win.
    w->setRect({50, 50, 15, 150});
    EXPECT_EQ(w->hitTestResizeBorder({8, 75}, 0), ResizeZone::Left);
    EXPECT_EQ(w->hitTestResizeBorder({8, 0}, 0), ResizeZone::TopLeft);

    // Maximised, docked or without animation: no zone, no cursor.
    // A docking window loses Resizable as it docks.
    const uint32_t docked = (WindowSettings::Default | WindowSettings::Docked) & ~WindowSettings::Resizable;
    for (uint32_t bit : {WindowSettings::Default | WindowSettings::Maximized, docked,
                         WindowSettings::Default | WindowSettings::NoAnimation}) {
        // The narrow rectangle from the check above has to go first, so that (45, 120) and (52,
        // 120) again lie just outside and just inside the left edge.
        w->setRect({50, 50, 200, 150});
        w->setWindowSettings(bit);
        EXPECT_EQ(w->hitTestResizeBorder({0, 0}, 0), ResizeZone::None) << bit;
        move(45, 120)();
        EXPECT_NE(QZWidget::getHoveredWidget(), w) << "no border outside " << bit;
        // Two units inside the left edge a resizable window would show the resize cursor, so a
        // cursor of 0 here proves the inner half of the border is off too.
        move(52, 120)();
        EXPECT_EQ(w->getMouseCursor().kind, 0) << bit;
    }
}

TEST_F(WindowMovingTest, BorderDragsResizeWithTheMinimumSize) {
    struct Case {
        const char* name;
        WinPoint press; // root coordinates
        WinPoint delta;
        WinRect expected; // with m the minimum size where -1 stands
    };
    // The edge opposite the dragged one stays put. Dragging the left edge by -10 moves x from 50
    // to 40 and widens 200 to 210, so the right edge remains at 250. The last two rows drag past
    // the opposite edge, where the size must stop at the minimum instead of turning negative.
    const Case cases[] = {
        {"right", {255, 120}, {30, 0}, {50, 50, 230, 150}},
        {"bottom-right", {255, 205}, {20, 10}, {50, 50, 220, 160}},
        {"left", {45, 120}, {-10, 0}, {40, 50, 210, 150}},
        {"top", {150, 45}, {0, -20}, {50, 30, 200, 170}},
        {"top-left", {45, 45}, {10, 10}, {60, 60, 190, 140}},
        {"left past the minimum", {45, 120}, {300, 0}, {-1, 50, -1, 150}},
        {"bottom past the minimum", {150, 205}, {0, -300}, {50, 50, 200, -1}},
    };
    for (const Case& c : cases) {
        QZWindow* w = makeWindow();
        const int32_t m = w->getMinResizeSize().x;
        // One value m stands for the minimum width and the minimum height below, which holds only
        // while both are equal.
        ASSERT_EQ(m, w->getMinResizeSize().y);
        ASSERT_GT(m, 0);
        WinRect expected = c.expected;
        // When the left edge hits the minimum, x has to stop as well: 250 - m keeps the right edge
        // in place. Without that the window would be pushed along by the pointer.
        if (expected.x == -1) expected.x = 250 - m; // the right edge stays
        if (expected.w == -1) expected.w = m;
        if (expected.h == -1) expected.h = m;
        // The press runs alone so the zone can be checked before any movement. The zone lasts from
        // press to release, and the rectangle is compared before the release because resizing
        // follows the pointer live.
        down(c.press.x, c.press.y)();
        EXPECT_NE(w->getResizeZone(), ResizeZone::None) << c.name;
        run({move(c.press.x + c.delta.x / 2, c.press.y + c.delta.y / 2),
             move(c.press.x + c.delta.x, c.press.y + c.delta.y)});
        EXPECT_EQ(w->getRect(), expected) << c.name;
        up(c.press.x + c.delta.x, c.press.y + c.delta.y)();
        EXPECT_EQ(w->getResizeZone(), ResizeZone::None) << c.name;
        resetPanel();
    }
}

TEST_F(WindowMovingTest, MinimumResizeSizeComesFromTheTitleElseFifty) {
    QZWindow* w = makeWindow();
    w->setPadding(0, 3, 0, 5);
    settle();
    const int32_t t = w->getTitleSize();
    // One title height comes from the title itself, and the vertical chrome adds a second one plus
    // the padding of 3 + 5. A title of 20 therefore gives 48.
    EXPECT_EQ(w->getMinResizeSize().x, t + t + 8) << "the title and the window's vertical chrome";
    w->getTitleBar().setVisibility(2);
    // Without a title there is nothing to measure and the fixed 50 applies. It follows the scale
    // factor, so 1.5 makes it 75.
    EXPECT_EQ(w->getMinResizeSize(), (WinPoint{50, 50}));
    w->setScaleFactor(1.5f, true);
    EXPECT_EQ(w->getMinResizeSize(), (WinPoint{75, 75}));
}

TEST_F(WindowMovingTest, BodyDragKeepsTheGrabbedPointInsideTheParent) {
    struct Case {
        const char* name;
        uint32_t settings;
        bool throughContent; // the press lands on a content widget, which takes the capture
        WinPoint delta;
        WinRect expected;
    };
    const uint32_t dragMoves = WindowSettings::Default | WindowSettings::DragMoves;
    // The grabbed point is what gets limited, not the window's edges. Pressed at (100, 100) in the
    // window and dragged by 900, it stops at (400, 300) in the parent, which puts the window at
    // (300, 200). Dragged the other way it stops at (0, 0), which puts the window at (-100, -100).
    const Case cases[] = {
        {"body", dragMoves, false, {10, 20}, {60, 70, 200, 150}},
        {"content", dragMoves, true, {10, 20}, {60, 70, 200, 150}},
        {"far right and down", dragMoves, false, {900, 900}, {300, 200, 200, 150}},
        {"far left and up", dragMoves, false, {-900, -900}, {-100, -100, 200, 150}},
        {"without DragMoves", WindowSettings::Default, false, {10, 20}, {50, 50, 200, 150}},
        {"without animation", dragMoves | WindowSettings::NoAnimation, false, {10, 20}, {50, 50, 200, 150}},
    };
    for (const Case& c : cases) {
        QZWindow* w = makeWindow(c.settings);
        RecordingWidget* content = nullptr;
        if (c.throughContent) {
            content = new RecordingWidget("content", &trace);
            w->addChildRelative(content, ChildRelation::Before, nullptr, 0);
            settle();
        }
        // The press lands at (100, 100) in the window.
        down(150, 150)();
        // With content under the pointer the content holds the capture, so the window cannot rely
        // on being the captured widget to follow the drag. PressChain is set on the window in both
        // cases, and also in the rows where the window does not move.
        EXPECT_EQ(QZWidget::getCapturedWidget(), c.throughContent ? static_cast<QZWidget*>(content) : w)
            << c.name;
        EXPECT_TRUE(w->getFlags2() & WidgetFlags2::PressChain) << c.name;
        run({move(150 + c.delta.x / 2, 150 + c.delta.y / 2), move(150 + c.delta.x, 150 + c.delta.y),
             up(150 + c.delta.x, 150 + c.delta.y)});
        EXPECT_EQ(w->getRect(), c.expected) << c.name;
        EXPECT_FALSE(w->getFlags2() & WidgetFlags2::PressChain) << "the capture is gone " << c.name;
        resetPanel();
    }
}

TEST_F(WindowMovingTest, TheMoverMovesTheWindowAndADoubleClickOnTheTitleMaximises) {
    QZWindow* w = makeWindow();
    const WinRect title = w->getMover().getRootRect();
    const WinPoint at{title.x + title.w / 2, title.y + title.h / 2};
    // The default settings lack DragMoves, so the body would not move this window; the mover works
    // without that setting.
    drag(at.x, at.y, 20, 10);
    EXPECT_EQ(w->getRect(), (WinRect{70, 60, 200, 150}));

    // The clock moves on so the drag's press lies well before the next one. The third argument is
    // the click count, given as 1 and then 2, and the points include the drag's offset because the
    // title has moved with the window.
    backend.now += 2.0;
    root->dispatchPointerAt({at.x + 20, at.y + 10}, 1, 1, 0, false);
    up(at.x + 20, at.y + 10)();
    EXPECT_FALSE(w->isMaximized()) << "a single click";
    root->dispatchPointerAt({at.x + 20, at.y + 10}, 1, 2, 0, false);
    EXPECT_TRUE(w->isMaximized()) << "a double click";
    // Checked before the release on purpose: the double click itself must give up the capture, or
    // the mover could go on dragging a window that is being maximised.
    EXPECT_EQ(QZWidget::getCapturedWidget(), nullptr) << "the press lets the pointer go";
    up(at.x + 20, at.y + 10)();
    run({wait(0.05), wait(1.0)});
    EXPECT_EQ(w->getRect(), root->getPaddingRect());
    EXPECT_FALSE(w->getMover().isEnabled()) << "a maximised window's mover does not move it";
}

TEST_F(WindowMovingTest, TheButtonsAndTheCloseShortcut) {
    QZWindow* w = makeWindow();
    WidgetEvent click(EventType::Click);
    dispatchEvent(&w->getMaximizeButton(), click);
    EXPECT_TRUE(w->isMaximized());
    // The animation has to run out before the button is used again. After the second click the
    // parent is the panel once more, since maximising had moved the window into the root.
    run({wait(0.05), wait(1.0)});
    dispatchEvent(&w->getMaximizeButton(), click);
    EXPECT_FALSE(w->isMaximized());
    run({wait(0.05), wait(1.0)});
    EXPECT_EQ(w->getParent(), panel);

    // The window is deleted as a result of closing, so the test watches it through a safe pointer,
    // which turns false then, and must not touch the raw pointer afterwards.
    WidgetSafePtrT<QZWidget> alive(w);
    WidgetEvent shortcut(EventType::Shortcut);
    shortcut.id = jx::hashId("close");
    w->setWindowSetting(WindowSettings::Docked, true);
    dispatchEvent(w, shortcut);
    EXPECT_TRUE(alive) << "a docked window refuses the close shortcut";
    w->setWindowSetting(WindowSettings::Docked, false);
    dispatchEvent(w, shortcut);
    run({wait(0.05), wait(1.0)});
    EXPECT_FALSE(alive);

    QZWindow* other = makeWindow();
    WidgetSafePtrT<QZWidget> otherAlive(other);
    WidgetEvent press(EventType::MouseDown);
    // The press counts as handled but must not close anything; closing waits for the Click sent
    // below.
    EXPECT_TRUE(dispatchEvent(&other->getCloseButton(), press)) << "the close button takes every event";
    EXPECT_TRUE(otherAlive);
    dispatchEvent(&other->getCloseButton(), click);
    run({wait(0.05), wait(1.0)});
    EXPECT_FALSE(otherAlive) << "its Click closes the window";
}

TEST_F(WindowMovingTest, MaximiseAndRestoreThroughThePlaceholder) {
    // The two passes differ in the home parent. From the panel the window changes its parent to
    // the root and back; from the root it stays under the same parent, so its old place is kept by
    // the placeholder alone.
    for (const bool inRoot : {false, true}) {
        auto* before = place(new QZWidget, "before", {0, 0, 10, 10}, inRoot ? root : panel);
        QZWindow* w = makeWindow(WindowSettings::Default | WindowSettings::Centered, inRoot ? root : nullptr);
        auto* after = place(new QZWidget, "after", {0, 0, 10, 10}, inRoot ? root : panel);
        QZWidget* home = w->getParent();
        const uint32_t gravity = w->getGravity();
        const WinRect start = w->getRect();

        // Maximising leaves a second QZWindow behind at the old place. It takes no input, has
        // visibility 1, and carries the old rectangle and the Centered bit, which is what the
        // later restore reads.
        w->toggleMaximize(true);
        QZWindow* holder = w->getPlaceholder();
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->getParent(), home);
        EXPECT_EQ(holder->getRect(), start);
        EXPECT_EQ(holder->getVisibility(), 1u);
        EXPECT_TRUE(holder->getFlags() & WidgetFlags::IgnoreInput);
        EXPECT_EQ(holder->getWindowSettings(), WindowSettings::Centered);
        EXPECT_EQ(w->getParent(), root);
        EXPECT_EQ(w->getGravity(), 15u);
        // The placeholder takes the window's place, also in the root; the window comes to the front.
        EXPECT_EQ(childrenOf(home, inRoot ? panel : nullptr),
                  inRoot ? (std::vector<QZWidget*>{panel, before, holder, after, w})
                         : (std::vector<QZWidget*>{before, holder, after}));
        EXPECT_EQ(root->lastChild(), w);
        // A quarter of a second in, the rectangle must still be on its way; after another second
        // it has to match the root's padding rectangle exactly.
        run({wait(0.05), wait(0.2)});
        const WinRect midway = w->getRect();
        EXPECT_NE(midway, root->getPaddingRect()) << "the rect animates";
        run({wait(1.0)});
        EXPECT_EQ(w->getRect(), root->getPaddingRect());

        // Clearing Centered while maximised makes the later check meaningful: the bit can then
        // come back only from the placeholder.
        w->setWindowSetting(WindowSettings::Centered, false);
        w->toggleMaximize(false);
        EXPECT_FALSE(w->isMaximized());
        // The window is no longer maximised at once, but the placeholder has to live until the
        // animation ends, because the way home depends on it. The waits below let it finish before
        // parent, rectangle and gravity are compared.
        EXPECT_EQ(w->getPlaceholder(), holder) << "the placeholder waits for the animation";
        run({wait(0.05), wait(1.0)});
        EXPECT_EQ(w->getPlaceholder(), nullptr);
        EXPECT_EQ(w->getParent(), home);
        EXPECT_EQ(w->getRect(), start);
        EXPECT_EQ(w->getGravity(), gravity);
        EXPECT_TRUE(w->getWindowSettings() & WindowSettings::Centered) << "taken back from the placeholder";
        // Out of the root the window takes the placeholder's place; activation then raises it.
        EXPECT_EQ(childrenOf(home, inRoot ? panel : nullptr),
                  inRoot ? (std::vector<QZWidget*>{panel, before, after, w})
                         : (std::vector<QZWidget*>{before, after, w}));
        EXPECT_EQ(QZBaseActivatingWidget::getActive(), w);
        delete before;
        delete after;
        delete w;
    }
}

TEST_F(WindowMovingTest, RestoreWithoutAPlaceholderOnlyClearsTheBit) {
    // The bit is set directly, so there is no placeholder to go back to. Restoring must then leave
    // rectangle and parent alone, and the wait gives a late animation the chance to show itself.
    QZWindow* w = makeWindow(WindowSettings::Default | WindowSettings::Maximized);
    const WinRect r = w->getRect();
    w->toggleMaximize(false);
    EXPECT_FALSE(w->isMaximized());
    run({wait(0.05), wait(1.0)});
    EXPECT_EQ(w->getRect(), r);
    EXPECT_EQ(w->getParent(), panel);
}

TEST_F(WindowMovingTest, RaisingKeepsTopMostWindowsAbove) {
    struct Case {
        const char* name;
        std::vector<uint32_t> settings; // the panel's windows, bottom first; bit 0x1000 marks a gone one
        int32_t raised;
        std::vector<int32_t> order;
    };
    const uint32_t top = WindowSettings::Default | WindowSettings::TopMost;
    const uint32_t plain = WindowSettings::Default;
    const uint32_t gone = 0x80000000; // marks a gone window in the table
    // Orders list the windows by their starting index, bottom first. Raising looks down from the
    // top past the unbroken run of TopMost windows and stops beneath it. In the last row window 3
    // is TopMost but window 2 is gone and ends the run, so window 0 lands between them: {1, 2, 0,
    // 3}.
    const Case cases[] = {
        {"below two TopMost", {plain, plain, top, top}, 0, {1, 0, 2, 3}},
        {"already there", {plain, plain, top, top}, 1, {0, 1, 2, 3}},
        {"no TopMost: to the end", {plain, plain, plain}, 0, {1, 2, 0}},
        {"a TopMost one to the very end", {plain, top, top}, 1, {0, 2, 1}},
        {"a gone TopMost ends the run", {plain, top, top | gone, top}, 0, {1, 2, 0, 3}},
    };
    for (const Case& c : cases) {
        std::vector<QZWindow*> windows;
        for (uint32_t s : c.settings) {
            auto* w = new QZWindow;
            // Not accepting activation: inserting an active window would raise it already.
            w->setWindowSettings(s & ~gone & ~WindowSettings::CanActivate);
            place(w, "w", {0, 0, 50, 50});
            // The table's own mark was masked out of the settings above; here it becomes
            // visibility 2.
            if (s & gone) w->setVisibility(2);
            windows.push_back(w);
        }
        windows[size_t(c.raised)]->bringToFront();
        std::vector<QZWidget*> expected;
        for (int32_t i : c.order)
            expected.push_back(windows[size_t(i)]);
        EXPECT_EQ(childrenOf(panel), expected) << c.name;
        resetPanel();
    }

    // Owned windows with RaiseWithOwner follow their owner; TopMost owned ones do not.
    auto passive = [] {
        // These windows refuse activation for the same reason as above: inserting them must not
        // change the order being set up.
        auto* w = new QZWindow;
        w->setAcceptsActivation(false);
        return w;
    };
    auto* owner = place(passive(), "owner", {0, 0, 50, 50});
    auto* follower = place(passive(), "follower", {0, 0, 50, 50});
    auto* other = place(passive(), "other", {0, 0, 50, 50});
    auto* loner = place(passive(), "loner", {0, 0, 50, 50});
    loner->setWindowSetting(WindowSettings::RaiseWithOwner, false);
    QZBaseWindow::setOwner(follower, owner);
    QZBaseWindow::setOwner(loner, owner);
    // Taken out and put back with the temporary flag, loner moves to the bottom, so the order is
    // loner, owner, follower, other. Raising the owner carries follower along just above it, while
    // loner, whose RaiseWithOwner is cleared, stays where it is.
    panel->removeChild(loner, 1);
    panel->insertChildRelative(loner, ChildRelation::After, nullptr, 1);
    owner->bringToFront();
    EXPECT_EQ(childrenOf(panel), (std::vector<QZWidget*>{loner, other, owner, follower}));
}

TEST_F(WindowMovingTest, TheGripResizesItsWindow) {
    struct Case {
        const char* name;
        uint32_t settings;
        WinPoint delta;
        WinPoint size; // -1: the minimum
    };
    // Growing adds the drag to 200 by 150. Shrinking by 400 would give negative sizes and has to
    // stop at the minimum on both axes.
    const Case cases[] = {
        {"grow", WindowSettings::Default, {30, 20}, {230, 170}},
        {"shrink past the minimum", WindowSettings::Default, {-400, -400}, {-1, -1}},
        {"maximised", WindowSettings::Default | WindowSettings::Maximized, {30, 20}, {200, 150}},
        {"disabled without animation",
         WindowSettings::Default | WindowSettings::NoAnimation,
         {30, 20},
         {200, 150}},
    };
    for (const Case& c : cases) {
        QZWindow* w = makeWindow(c.settings);
        QZResizer& grip = w->getResizer();
        grip.setLayoutParams({14, 14, 14, 14, 14, 14});
        grip.setVisibility(0); // reachable also where the window hides it, to see that it does nothing
        name(&grip, "grip");
        panel->recorded = {EventType::Changed};
        settle();
        const WinRect g = grip.getRootRect();
        ASSERT_EQ(g.w, 14);
        // The point lies 2 units from the window's corner, inside the border zone of a resizable
        // window too. The recorded events below show that the grip takes the press there, not the
        // border.
        const WinPoint at{g.x + 12, g.y + 12};
        const int32_t m = w->getMinResizeSize().x;
        const std::string script =
            runScript({down(at.x, at.y), move(at.x + c.delta.x / 2, at.y + c.delta.y / 2),
                       move(at.x + c.delta.x, at.y + c.delta.y), up(at.x + c.delta.x, at.y + c.delta.y)});
        EXPECT_EQ(w->getRect().w, c.size.x == -1 ? m : c.size.x) << c.name;
        EXPECT_EQ(w->getRect().h, c.size.y == -1 ? m : c.size.y) << c.name;
        EXPECT_EQ(w->getRect().x, 50) << c.name;
        // Only the row without animation disables the grip. The maximised row keeps it enabled, so
        // the events are expected there as well, although the window stays at 200 by 150.
        if (grip.isEnabled()) {
            EXPECT_EQ(script, "grip:Changed+ grip:Changed") << c.name;
        }
        resetPanel();
    }
}

} // namespace
} // namespace qz::testing
