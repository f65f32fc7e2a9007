// Popup placement against a 400 × 300 root (flips, margins, clamping, explicit points), its DPI rescale
// back and forth, and the close rules traced through clicks, focus and a dying target.
#include "qz/widgets/QZPopupWindow.h"

#include "ControlsFixture.h"

#include <string>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// A popup of a fixed preferred size.
class SizedPopup : public QZPopupWindow {
public:
    SizedPopup(QZWidget* target, uint32_t options, int32_t w, int32_t h)
        : QZPopupWindow(target, options), w(w), h(h) {}
    // Ignores its argument and answers the same numbers each time, so a rectangle that differs
    // from w and h in the expectations comes from placement and not from measuring content.
    PreferredSize getPreferredSize(uint32_t) override { return {0, w, w, 0, h, h, 0}; }
    // Public and mutable: SameSideMovesSlideCrossingMovesJump writes h on a popup that is already
    // showing to make it too tall for its side.
    int32_t w, h;
};

// Formats as "x,y WxH", so one string comparison covers all four numbers and a failure prints both
// rectangles in readable form.
std::string popupRectText(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

class PopupWindowTest : public ControlsFixture {
protected:
    // panel comes from the base fixture, so the base SetUp runs before it is resized.
    void SetUp() override {
        ControlsFixture::SetUp();
        panel->setRect({0, 0, 400, 300});
    }
};

// Pure geometry: place() is called directly with a root size of 400 × 300, and no popup is shown,
// so neither layout nor animation takes part.
TEST_F(PopupWindowTest, PlaceCoversSidesFlipsAndClamping) {
    struct Case {
        const char* name;
        Rect target;
        int32_t w, h;
        // As the cases read it: 0 is left, 1 above, 2 right, 3 below, and another value such as 7
        // falls back to left.
        int32_t side;
        // distance pushes the popup away from the anchor across the chosen side; shift moves it
        // along that side, so it changes x for below and y for right.
        int32_t distance, shift;
        int32_t x, y; // explicit point, -5555 unset
        const char* expected;
    };
    const int32_t u = PopupShowRequest::kUnset;
    // The clamped results imply a margin of 4. Cut below: the anchor ends at 100, leaving 300 - 4
    // - 100 = 196. Right without a flip: 340 + 60 is exactly 400, so the side holds, then x is
    // clamped to 400 - 4 - 60 = 336. Too wide: 400 - 4 - 420 = -24, so the right margin wins over
    // the left one.
    const Case cases[] = {
        {"below with room, as wide as the target",
         {100, 100, 120, 20},
         80,
         40,
         3,
         0,
         0,
         u,
         u,
         "100,120 120x40"},
        {"below near the bottom flips above (more room above)",
         {100, 260, 50, 20},
         80,
         40,
         3,
         0,
         0,
         u,
         u,
         "100,220 80x40"},
        {"below without the room but more of it below: cut to it",
         {100, 80, 50, 20},
         80,
         200,
         3,
         0,
         0,
         u,
         u,
         "100,100 80x196"},
        {"above with room", {100, 100, 50, 20}, 80, 40, 1, 0, 0, u, u, "100,60 80x40"},
        {"above near the top flips below", {100, 10, 50, 20}, 80, 40, 1, 0, 0, u, u, "100,30 80x40"},
        {"right passing the edge opens on the left",
         {300, 100, 50, 20},
         60,
         40,
         2,
         0,
         0,
         u,
         u,
         "240,100 60x40"},
        {"right: the flip test ignores the margin, the clamp does not",
         {290, 100, 50, 20},
         60,
         40,
         2,
         0,
         0,
         u,
         u,
         "336,100 60x40"},
        {"left with room", {200, 100, 50, 20}, 60, 40, 0, 0, 0, u, u, "140,100 60x40"},
        {"left without room opens on the right", {20, 100, 50, 20}, 60, 40, 0, 0, 0, u, u, "70,100 60x40"},
        {"an unknown side is placed as left", {200, 100, 50, 20}, 60, 40, 7, 0, 0, u, u, "140,100 60x40"},
        {"wider than the area: at the right margin, left of the left one",
         {0, 100, 420, 20},
         80,
         40,
         3,
         0,
         0,
         u,
         u,
         "-24,120 420x40"},
        {"distance moves away from the anchor", {100, 100, 50, 20}, 80, 40, 3, 6, 0, u, u, "100,126 80x40"},
        {"shift moves along the edge (x for below)",
         {100, 100, 50, 20},
         80,
         40,
         3,
         0,
         7,
         u,
         u,
         "107,120 80x40"},
        {"shift moves along the edge (y for right)",
         {100, 100, 50, 20},
         60,
         40,
         2,
         0,
         7,
         u,
         u,
         "150,107 60x40"},
        {"above with a distance is clamped vertically",
         {100, 50, 50, 20},
         80,
         40,
         1,
         10,
         0,
         u,
         u,
         "100,4 80x40"},
        {"an explicit point above the root stays without distance or shift",
         {0, 0, 50, 20},
         80,
         40,
         3,
         0,
         0,
         10,
         -20,
         "10,-20 80x40"},
        {"the same point with a distance is clamped", {0, 0, 50, 20}, 80, 40, 3, 1, 0, 10, -20, "10,4 80x40"},
    };
    for (const Case& c : cases) {
        auto* target = place(new QZWidget, "target", c.target);
        SizedPopup popup(target, 0, c.w, c.h);
        PopupShowRequest request;
        request.side = c.side;
        request.distance = c.distance;
        request.shift = c.shift;
        request.x = c.x;
        request.y = c.y;
        // The popup's own preferred size is only a starting point: in the first case 80 wide
        // becomes 120 to match the target, while a 50 wide target leaves it at 80.
        EXPECT_EQ(popupRectText(request.place(&popup, target, {400, 300}, {0, 0})), c.expected) << c.name;
        delete target;
    }
}

// The preferred width of 300 is capped at 120 by maxWidth. The height inset makes the anchor 20 +
// 10 = 30 tall, so the popup starts at 100 + 30 = 130; the overlap then takes 10 back and it
// starts at 120.
TEST_F(PopupWindowTest, PlaceAppliesInsetsOverlapAndMaxWidth) {
    auto* target = place(new QZWidget, "target", {100, 100, 50, 20});
    SizedPopup popup(target, 0, 300, 40);
    PopupShowRequest request;
    request.insets[0] = 4;  // width
    request.insets[1] = 10; // height: the popup starts below the taller anchor
    request.maxWidth = 120;
    EXPECT_EQ(popupRectText(request.place(&popup, target, {400, 300}, {0, 0})), "100,130 120x40");
    request.overlap = 5; // the anchor loses 10 of its height
    EXPECT_EQ(popupRectText(request.place(&popup, target, {400, 300}, {0, 0})), "100,120 120x40");
}

TEST_F(PopupWindowTest, DpiChangesBackAndForthRestoreThePlacement) {
    auto* target = place(new QZWidget, "target", {100, 100, 50, 20});
    auto* popup = new SizedPopup(target, 0, 80, 40);
    PopupShowRequest request;
    request.x = 10;
    request.y = 20;
    request.distance = 5;
    request.shift = 3;
    popup->show(request);
    ASSERT_EQ(popup->getParent(), root);
    EXPECT_EQ(popup->getPlacedDpi(), 96);
    struct Step {
        float scale;
        int32_t x, y, distance, shift;
    };
    // At 1.5 the values 5 and 3 become 7.5 and 4.5, stored as 7 and 4. Scaling those back gives
    // about 4.67 and 2.67, so truncating both ways would drift to 4 and 2. The second round trip
    // catches loss that builds up over repeated changes.
    const Step steps[] = {
        {1.5f, 15, 30, 7, 4}, {1.0f, 10, 20, 5, 3}, {1.5f, 15, 30, 7, 4}, {1.0f, 10, 20, 5, 3}};
    for (const Step& s : steps) {
        root->setScaleFactor(s.scale, true);
        // The stored placement is read after a layout pass at the new scale, not straight after
        // the scale change.
        popup->layoutNow();
        const PopupShowRequest& p = popup->getPlacement();
        EXPECT_EQ(popup->getPlacedDpi(), uint16_t(s.scale * 96)) << s.scale;
        EXPECT_EQ(p.x, s.x) << s.scale;
        EXPECT_EQ(p.y, s.y) << s.scale;
        EXPECT_EQ(p.distance, s.distance) << s.scale;
        EXPECT_EQ(p.shift, s.shift) << s.scale;
    }
    delete popup;

    // An unset point is never scaled.
    auto* second = new SizedPopup(target, 0, 80, 40);
    second->show(PopupShowRequest{});
    root->setScaleFactor(1.5f, true);
    second->layoutNow();
    // Multiplying the marker by 1.5 would give a number that no longer equals kUnset, so the popup
    // would seem to have an explicit point.
    EXPECT_EQ(second->getPlacement().x, PopupShowRequest::kUnset);
    EXPECT_EQ(second->getPlacement().y, PopupShowRequest::kUnset);
    // Puts the root back to the scale the test started with.
    root->setScaleFactor(1.0f, true);
    delete second;
}

TEST_F(PopupWindowTest, OutsideClicksCloseByOptions) {
    struct Case {
        uint32_t options;
        const char* clicked; // "target", "other" or "popup"
        bool closes;
    };
    const Case cases[] = {
        {0, "other", true},
        {0, "target", true},
        {PopupWindowOptions::TargetInside, "target", false},
        {PopupWindowOptions::TargetInside, "other", true},
        {PopupWindowOptions::PassInputThrough, "other", true},
        {0, "popup", false},
    };
    for (const Case& c : cases) {
        auto* target = place(new QZWidget, "target", {100, 100, 50, 20});
        auto* other = place(new QZWidget, "other", {300, 250, 50, 20});
        auto* popup = new SizedPopup(target, c.options, 80, 40);
        popup->show(PopupShowRequest{});
        settle();
        // Turns false once the popup is deleted, so the outcome can be tested without touching a
        // pointer that may dangle.
        WidgetSafePtrT<QZWidget> alive(popup);
        const std::string which = c.clicked;
        // The popup opens below its target at 100,120 with a size of 80 × 40, so 110,130 lies
        // inside it and outside the target, which ends at y 120.
        const jx::Vec2T<int32_t> at = which == "target"  ? jx::Vec2T<int32_t>{110, 110}
                                      : which == "other" ? jx::Vec2T<int32_t>{310, 260}
                                                         : jx::Vec2T<int32_t>{110, 130};
        // This press goes straight to onEvent, apart from the simulated click below, and checks
        // the return value alone: true means consumed.
        WidgetEvent press(EventType::MouseDown);
        press.target = popup;
        const bool passes = (c.options & PopupWindowOptions::PassInputThrough) != 0;
        EXPECT_EQ(popup->onEvent(press), !passes)
            << "a press on the popup is consumed unless it passes input";
        // A closing popup fades out before it is deleted.
        run({click(at.x, at.y), wait(0.05), wait(0.2)});
        EXPECT_EQ(!alive, c.closes) << c.options << " " << c.clicked;
        // A case that keeps its popup open has to delete it here, before the panel is reset for
        // the next case.
        if (alive) delete popup;
        resetPanel();
        (void)other;
    }
}

TEST_F(PopupWindowTest, DyingTargetClosesThePopup) {
    auto* target = place(new QZWidget, "target", {100, 100, 50, 20});
    auto* popup = new SizedPopup(target, 0, 80, 40);
    popup->show(PopupShowRequest{});
    WidgetSafePtrT<QZWidget> alive(popup);
    // The test neither closes nor deletes the popup itself; the target's death alone has to bring
    // that about within the simulated 0.25 s.
    QZWidget::die(target);
    run({wait(0.05), wait(0.2)});
    EXPECT_FALSE(alive);
}

TEST_F(PopupWindowTest, ClosingReturnsTheFocus) {
    auto* field = place(new QZWidget, "field", {10, 10, 50, 20});
    field->changeFlags(WidgetFlags::Focusable, 0);
    auto* target = place(new QZWidget, "target", {100, 100, 50, 20});
    // The field takes the focus before the popup is shown, because that is the widget the popup
    // must remember and return to.
    ASSERT_TRUE(QZWidget::setFocus(field, FocusReason::None, false));
    auto* popup = new SizedPopup(target, 0, 80, 40);
    popup->show(PopupShowRequest{});
    auto* inner = new QZWidget;
    inner->changeFlags(WidgetFlags::Focusable, 0);
    inner->rect = {0, 0, 20, 20};
    popup->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
    ASSERT_TRUE(QZWidget::setFocus(inner, FocusReason::None, false));
    // The remembered widget must still be the field after the focus has moved inside the popup.
    EXPECT_EQ(popup->getFocusReturnWidget(), field);
    QZBaseWindow::close(popup);
    // Checked right after close() with no simulated time in between, so the focus must not wait
    // for the fade.
    EXPECT_EQ(QZWidget::getFocusedWidget(), field);
}

TEST_F(PopupWindowTest, SameSideMovesSlideCrossingMovesJump) {
    auto* target = place(new QZWidget, "target", {100, 100, 50, 20});
    auto* popup = new SizedPopup(target, 0, 80, 40);
    popup->show(PopupShowRequest{});
    settle();
    ASSERT_EQ(popup->getRect().x, 100);
    // Same side: the target moves right 30, the popup slides after it over 0.1 s.
    target->setRect({130, 100, 50, 20});
    // With true the move is animated: x is still 100 right after the call, lies between 100 and
    // 130 after 0.06 s, and is exactly 130 once 0.16 s have passed.
    popup->updatePlacement(true);
    EXPECT_EQ(popup->getRect().x, 100);
    run({wait(0.02), wait(0.04)});
    EXPECT_GT(popup->getRect().x, 100);
    EXPECT_LT(popup->getRect().x, 130);
    run({wait(0.1)});
    EXPECT_EQ(popup->getRect().x, 130);
    // Crossing: grown too tall for the room below, the popup flips above its target and jumps there.
    const int32_t rootH = root->getRect().h;
    // Leaves 60 below the target, enough for the popup's height of 40, so it starts out on the
    // lower side at rootH - 60.
    target->setRect({100, rootH - 80, 50, 20});
    popup->updatePlacement(false);
    ASSERT_EQ(popup->getRect().y, rootH - 60);
    popup->h = 100;
    // h was written directly, so the popup is invalidated before it is placed again with the new
    // height.
    popup->invalidate(3, false);
    popup->updatePlacement(true);
    // A height of 100 does not fit into the 60 below, so the popup ends at the target's top: rootH
    // - 80 - 100 = rootH - 180. No time is run first, which proves the jump even though animation
    // was requested.
    EXPECT_EQ(popup->getRect().y, rootH - 180);
    EXPECT_EQ(popup->getRect().h, 100);
    delete popup;
}

} // namespace
} // namespace qz::testing
