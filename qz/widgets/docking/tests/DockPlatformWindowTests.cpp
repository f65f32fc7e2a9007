// A floating dock window dragged by its title mostly out of its root, over the fake window thread with a
// monitor: it gets a native window of its own, without decoration and without taking activation.
#include "qz/platform/tests/BackendTestSupport.h"

#include "qz/core/BackendI.h"
#include "qz/core/Viewport.h"
#include "qz/widgets/docking/QZDockWindow.h"

namespace qz::testing {
namespace {

// Plays one press, move and release per case on the title of a floating dock window and asks the
// window for its viewport between the move and the release. The setup supplies what the tear-out
// works with: a backend as the viewport interface, one monitor, and a main viewport at a known
// place. A short move must leave the window in the root, a long one must give it a viewport.
class DockPlatformWindowTest : public BackendFixture {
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
        // With the main viewport at the origin, root coordinates and desktop coordinates coincide,
        // so the dragged window still lands on the 1920 by 1080 monitor.
        main->x = main->y = 0;
    }
};

TEST_F(DockPlatformWindowTest, AWindowDraggedMostlyOutOfTheRootGetsItsOwnNativeWindow) {
    struct Case {
        const char* name;
        jx::Vec2T<int32_t> by;
        bool own;
    };
    const Case cases[] = {{"inside the root", {20, 10}, false},
                          {"mostly outside, on the monitor", {300, 40}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* w = new QZDockWindow;
        w->setText("Tool");
        main->root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect({40, 40, 200, 120});
        settle();
        const jx::RectT<int32_t> title = w->getMover().getRootRect();
        const jx::Vec2T<int32_t> grab{title.x + 30, title.y + title.h / 2};
        main->root->dispatchPointerAt(grab, 1, 1, 0, false);
        main->root->invokePointerMove({grab.x + c.by.x, grab.y + c.by.y}, 0, false);
        EXPECT_TRUE(w->isDragStarted()) << "past the secondary threshold";
        Viewport* own = w->getViewport();
        // The inside case expects no viewport at all from a window that lives in the main root, so
        // null or not null decides.
        EXPECT_EQ(own != nullptr, c.own);
        if (own) {
            EXPECT_EQ(own->flags & (ViewportFlags::NoDecoration | ViewportFlags::NoActivate),
                      ViewportFlags::NoDecoration | ViewportFlags::NoActivate);
        }
        // The drag ends and settles before the delete, so the next case starts without a held
        // press.
        main->root->invokePointerUp({grab.x + c.by.x, grab.y + c.by.y}, 1, 0, false);
        settle();
        delete w;
        settle();
    }
}

} // namespace
} // namespace qz::testing
