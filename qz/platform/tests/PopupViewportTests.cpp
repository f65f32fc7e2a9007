// Popups over the fake window thread: a popup that does not fit its root gets a native window of its own
// (a popup viewport) placed on the monitor, and an outside click closes it and destroys that window.
#include "BackendTestSupport.h"

#include "qz/core/QZViewportRoot.h"
#include "qz/widgets/QZPopupWindow.h"

#include <algorithm>
#include <string>

namespace qz::testing {
namespace {

// Shows popups of a fixed size over a faked window thread and checks when a popup gets a viewport
// of its own, how its window is requested and that an outside click ends both. The fixture sets up
// one monitor, the main viewport at the desktop origin and two widgets. Each test moves the target
// first and then shows a popup, which is placed below it.
class FixedSizePopup : public QZPopupWindow {
public:
    FixedSizePopup(QZWidget* target, int32_t w, int32_t h) : QZPopupWindow(target, 0), w(w), h(h) {}
    PreferredSize getPreferredSize(uint32_t) override { return {0, w, w, 0, h, h, 0}; }
    int32_t w, h;
};

class PopupViewportFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        ui->viewportInterface = backend.get();
        MonitorInfo monitor;
        monitor.bounds = {0, 0, 1920, 1080};
        monitor.workArea = {0, 0, 1920, 1040};
        monitor.primary = 1;
        toolkit->monitors = {monitor};
        // With the main viewport at the origin, root and desktop coordinates are the same, so a
        // target at (100, 270) and 20 high puts the popup at (100, 290) on the monitor.
        main->x = main->y = 0;
        target = new QZWidget;
        main->root->addChildRelative(target, ChildRelation::Before, nullptr, 0);
        elsewhere = new QZWidget;
        main->root->addChildRelative(elsewhere, ChildRelation::Before, nullptr, 0);
        // Covers x 300 to 349 and y 10 to 59, clear of the popup, so a press at (310, 20) is an
        // outside click.
        elsewhere->setRect({300, 10, 50, 50});
    }
    QZWidget* target = nullptr;
    QZWidget* elsewhere = nullptr;
};

TEST_F(PopupViewportFixture, APopupGetsItsOwnViewportOnlyWhenItNeedsOne) {
    struct Case {
        const char* name;
        jx::RectT<int32_t> target;
        // As the cases show, 0 gives an own window only to a popup that does not fit, 2 also to
        // one that fits, and 3 to neither; a switch of 0 overrules even 2.
        uint8_t mode;
        bool own;
        uint8_t separateWindows = 1; // the UI context's switch for native windows of their own
    };
    const Case cases[] = {
        {"fits in the root", {100, 100, 80, 20}, 0, false},
        {"below the root's edge", {100, 270, 80, 20}, 0, true},
        {"below the edge, never", {100, 270, 80, 20}, 3, false},
        {"fits, always", {100, 100, 80, 20}, 2, true},
        {"always, separate windows switched off", {100, 100, 80, 20}, 2, false, 0},
        {"below the edge, separate windows switched off", {100, 270, 80, 20}, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, so that a 0 does not carry over into the next one.
        ui->defaults().separateNativeWindows = c.separateWindows;
        target->setRect(c.target);
        auto* popup = new FixedSizePopup(target, 120, 60);
        PopupShowRequest request;
        request.viewportMode = c.mode;
        popup->show(request);
        Viewport* own = popup->getViewport();
        EXPECT_EQ(own != nullptr, c.own);
        if (own) {
            EXPECT_EQ(own->flags, 59u);
            EXPECT_EQ(ui->viewports.getParentViewport(own), main);
            EXPECT_EQ(typedCast<QZViewportRoot>(own->root)->getHostedWindow(), popup);
        } else {
            EXPECT_EQ(popup->getParent(), main->root);
        }
        // The popup goes before the next case shows its own, with a viewport update in between.
        delete popup;
        ui->viewports.update();
    }
}

TEST_F(PopupViewportFixture, AnOutsideClickDestroysThePopupsNativeWindow) {
    target->setRect({100, 270, 80, 20});
    auto* popup = new FixedSizePopup(target, 120, 60);
    popup->show(PopupShowRequest{});
    Viewport* own = popup->getViewport();
    ASSERT_NE(own, nullptr);
    // The fake's log numbers slots one lower than platformSlot. The text is built now because the
    // viewport must not be read after the click.
    const std::string slot = std::to_string(own->platformSlot - 1);
    // Below the target on the monitor: at (100, 290) on the desktop, 120 × 60, shown without activation.
    EXPECT_EQ(fake.lastCreate.x, 100);
    EXPECT_EQ(fake.lastCreate.y, 290);
    EXPECT_EQ(fake.lastCreate.width, 120);
    EXPECT_EQ(fake.lastCreate.height, 60);
    const uint32_t expected = detached::WindowFlags::NoDecoration | detached::WindowFlags::NoActivate |
                              detached::WindowFlags::NoTaskBarIcon | detached::WindowFlags::TopMost |
                              detached::WindowFlags::Popup;
    EXPECT_EQ(fake.lastCreate.flags & expected, expected);
    const auto requests = fake.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "show " + slot + " 2"), requests.end());

    // The raw pointer cannot tell whether the popup was deleted; the safe pointer turns null when
    // it is.
    WidgetSafePtrT<QZWidget> alive(popup);
    toolkit->addMouseButton(main, {310, 20}, 1, true, 0);
    toolkit->addMouseButton(main, {310, 20}, 1, false, 0);
    toolkit->drainInput();
    stepNow();
    EXPECT_FALSE(alive);
    const auto after = fake.requests();
    EXPECT_NE(std::find(after.begin(), after.end(), "destroy " + slot), after.end());
}

} // namespace
} // namespace qz::testing
