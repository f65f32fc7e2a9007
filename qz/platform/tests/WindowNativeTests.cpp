// Framed windows with native windows of their own, over the fake window thread: opening by kind asks
// for a window with the kind's flags and the title, the title and position follow, maximising shows the
// native window maximised (the backend choosing the show command), drags on the grip and the title become
// native resize and move drags, and a window dragged out of its viewport follows the pointer natively.
#include "BackendTestSupport.h"

#include "qz/core/QZViewportRoot.h"
#include "qz/core/WidgetEvent.h"
#include "qz/platform/testing/NullViewports.h"
#include "qz/widgets/QZWindow.h"

#include <algorithm>
#include <string>

namespace qz::testing {
namespace {

// Opens windows hosted in viewports of their own and compares the text requests the fake window
// thread recorded, along with viewport state such as moving and resizing. SetUp makes the backend
// the UI's viewport interface, so calls on a window or on ui->viewports end as request lines.
// openNative leaves the new viewport in own, and slot() gives the number those lines carry. A
// request is matched as a whole line, either anywhere in the list, in the part added since a saved
// count, or as the newest entry.
bool hasWindowRequest(const std::vector<std::string>& requests, const std::string& line) {
    return std::find(requests.begin(), requests.end(), line) != requests.end();
}

// A viewport interface that keeps what a native resize was asked with and does nothing else.
class ResizeRecorder : public NullViewports {
public:
    void beginResize(Viewport*, Point, Point least) override { minimum = least; }

    // Starts at a value no real minimum has, so a resize that never reached the recorder fails the
    // comparison.
    Point minimum{-1, -1};
};

class WindowNativeFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        // The counting renderer lacks the backend's required feature: hand the interface over here.
        ui->viewportInterface = backend.get();
        mainRoot = main->root;
        mainRoot->setRect({0, 0, 400, 300});
    }
    // A titled window opened with a native window of its own at (30, 20), 160 × 120.
    QZWindow* openNative(WindowKind kind = WindowKind::Normal, uint16_t options = WindowOptions::Resizable) {
        auto* window = new QZWindow;
        WindowDesc desc;
        desc.kind = kind;
        desc.options = options;
        desc.title = jx::ImmutableString("Opened");
        desc.width = 160;
        desc.height = 120;
        desc.x = 30;
        desc.y = 20;
        // Position and size carry their own "given" marks. The test of window kinds below marks
        // only the size.
        desc.hasSize = desc.hasPosition = 1;
        desc.parent = mainRoot;
        // The widget is returned and its viewport kept in own, which is null when no native window
        // was made. Tests that need the viewport assert it before going on.
        own = QZWindow::open(window, desc);
        return window;
    }
    // platformSlot is one above the slot in the request lines: 1 there reads "0" here. own must
    // not be null.
    std::string slot() const { return std::to_string(own->platformSlot - 1); }

    QZWidget* mainRoot = nullptr;
    Viewport* own = nullptr;
};

TEST_F(WindowNativeFixture, OpeningByKindAsksForAWindowWithItsFlagsAndTitle) {
    namespace WF = detached::WindowFlags;
    struct Case {
        const char* name;
        WindowKind kind;
        // 0 leaves the choice to the kind, 1 asks for a native window and 2 refuses one. A popup
        // gets none with 0 but one with 1, and a normal window loses its own with 2.
        uint8_t nativeMode;
        uint16_t options;
        bool native;
        uint32_t windowFlags;
    };
    // The kind brings flags of its own and the options add to them: NoDecoration is the caller's
    // choice for the tool, while the overlay and the popup have it without asking.
    const Case cases[] = {
        {"normal", WindowKind::Normal, 0, 0, true, 0},
        {"dialog", WindowKind::Dialog, 0, 0, true, WF::NoTaskBarIcon},
        {"undecorated tool", WindowKind::Tool, 0, WindowOptions::NoDecoration, true,
         WF::TopMost | WF::NoTaskBarIcon | WF::NoDecoration},
        {"overlay", WindowKind::Overlay, 0, WindowOptions::Resizable, true,
         WF::Transparent | WF::TopMost | WF::NoTaskBarIcon | WF::NoInputs | WF::NoActivate |
             WF::NoDecoration},
        {"popup asked for one", WindowKind::Popup, 1, 0, true,
         WF::Popup | WF::TopMost | WF::NoTaskBarIcon | WF::NoActivate | WF::NoDecoration},
        {"popup automatic", WindowKind::Popup, 0, 0, false, 0},
        {"tooltip automatic", WindowKind::Tooltip, 0, 0, false, 0},
        {"never", WindowKind::Normal, 2, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* window = new QZWindow;
        WindowDesc desc;
        desc.nativeMode = c.nativeMode;
        desc.kind = c.kind;
        desc.options = c.options;
        desc.title = jx::ImmutableString("Opened");
        desc.width = 160;
        desc.height = 120;
        desc.hasSize = 1;
        desc.parent = mainRoot;
        // Only requests made after this point are examined, since a line left by an earlier case
        // could carry the same slot number and match by accident.
        const size_t before = fake.requests().size();
        Viewport* viewport = QZWindow::open(window, desc);
        // When no native window is made, open returns null and the widget becomes a plain child of
        // the parent in the description.
        EXPECT_EQ(viewport != nullptr, c.native);
        EXPECT_EQ(window->getViewport(), viewport);
        if (viewport) {
            const std::vector<std::string> all = fake.requests();
            const std::vector<std::string> asked(all.begin() + std::ptrdiff_t(before), all.end());
            const std::string s = std::to_string(viewport->platformSlot - 1);
            EXPECT_TRUE(hasWindowRequest(asked, "create " + s));
            EXPECT_EQ(fake.lastCreate.flags, c.windowFlags);
            EXPECT_EQ(fake.lastCreate.width, 160);
            EXPECT_TRUE(hasWindowRequest(asked, "title " + s + " Opened"));
            EXPECT_EQ(viewport->flags, WindowDesc::viewportFlags(c.kind, c.options));
            EXPECT_EQ(window->getParent(), viewport->root) << "the window lives in its own viewport";
        } else {
            EXPECT_EQ(window->getParent(), mainRoot);
        }
        // Deleting and settling before the next row keeps the requests of this window's closing
        // out of the next row's count.
        delete window;
        settle();
    }

    // Without a viewport interface a native window is never made.
    ui->viewportInterface = nullptr;
    QZWindow* window = openNative();
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(window->getParent(), mainRoot);
    // In the fallback the description's position and size become the rectangle inside the parent.
    EXPECT_EQ(window->getRect(), (jx::RectT<int32_t>{30, 20, 160, 120}));
    delete window;
}

TEST_F(WindowNativeFixture, TitlePositionAndMaximiseReachTheNativeWindow) {
    QZWindow* window = openNative();
    ASSERT_NE(own, nullptr);
    window->setText(jx::ImmutableString("Renamed"));
    EXPECT_TRUE(hasWindowRequest(fake.requests(), "title " + slot() + " Renamed"));
    window->setViewportPosition({70, 80});
    EXPECT_TRUE(hasWindowRequest(fake.requests(), "position " + slot() + " 70 80"));

    window->toggleMaximize(true);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(window->getPlaceholder(), nullptr) << "no placeholder for a native window";
    // The newest entry is compared instead of searching the list, because an identical show line
    // may already stand there from an earlier change. Command 5 is maximised and 1 is normal, as
    // the table of the next test lists.
    EXPECT_EQ(fake.requests().back(), "show " + slot() + " 5");
    EXPECT_EQ(ui->viewports.getShowState(own), ShowState::Maximized) << "the record answers at once";
    window->toggleMaximize(false);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(fake.requests().back(), "show " + slot() + " 1");
    EXPECT_EQ(ui->viewports.getShowState(own), ShowState::Normal);
    delete window;
}

TEST_F(WindowNativeFixture, TheBackendChoosesTheShowCommandOfAShowState) {
    struct Case {
        // Held as a plain integer so that a state with no name, such as 7, can be passed too.
        int32_t state;
        bool noActivate;
        const char* request; // what the window thread is asked for, before the window's slot
        const char* command; // after the slot; null for none
        int32_t recorded;
    };
    // Without activation, normal goes from command 1 to 2 and minimised from 3 to 4, while
    // maximised keeps 5. The unknown state 7 is shown like a normal window yet recorded as 7.
    // Fullscreen is a request of its own and has no command number.
    const Case cases[] = {
        {ShowState::Normal, false, "show", "1", ShowState::Normal},
        {ShowState::Normal, true, "show", "2", ShowState::Normal},
        {ShowState::Minimized, false, "show", "3", ShowState::Minimized},
        {ShowState::Minimized, true, "show", "4", ShowState::Minimized},
        {ShowState::Maximized, false, "show", "5", ShowState::Maximized},
        {ShowState::Maximized, true, "show", "5", ShowState::Maximized},
        {7, false, "show", "1", 7},
        {ShowState::Fullscreen, false, "fullscreen", nullptr, ShowState::Fullscreen},
    };
    QZWindow* window = openNative();
    ASSERT_NE(own, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.noActivate ? " without activation" : ""));
        // Each row starts from the normal state. This reset comes before the count is taken, so
        // whatever it asks for is not mistaken for the request under test.
        ui->viewports.setShowState(own, ShowState::Normal);
        // Replaces the whole flags word, which also clears the NoActivate left by the row before.
        own->flags = c.noActivate ? ViewportFlags::NoActivate : 0;
        const size_t before = fake.requests().size();
        ui->viewports.setShowState(own, c.state);
        // Exactly one request may be added. The check stops the test at once, as the newest entry
        // would otherwise belong to something else.
        ASSERT_EQ(fake.requests().size(), before + 1);
        EXPECT_EQ(fake.requests().back(), std::string(c.request) + " " + slot() +
                                              (c.command ? std::string(" ") + c.command : std::string()));
        EXPECT_EQ(ui->viewports.getShowState(own), c.recorded);
    }
    delete window;
}

TEST_F(WindowNativeFixture, AWindowDraggedOutOfItsViewportFollowsThePointerInItsOwnWindow) {
    struct Case {
        const char* name;
        bool pressed; // the left button pressed on the window's body and held
        bool maximized;
        bool dragsOut;
    };
    const Case cases[] = {
        {"held on the body", true, false, true},
        {"held on the body while maximised", true, true, true},
        {"not held", false, false, false},
        {"not held while maximised", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* window = new QZWindow;
        mainRoot->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        window->setRect({40, 30, 160, 120});
        settle();
        // The window's corner (40, 30) plus a grab offset of (70, 60) gives (110, 90) in the main
        // root.
        const jx::Vec2T<int32_t> at{40 + 70, 30 + 60};
        if (c.pressed) {
            // The press must come before the viewport is created, because creation looks at
            // whether the pointer is already holding the window.
            mainRoot->dispatchPointerAt(at, 1, 1, 0, false);
            ASSERT_TRUE(window->getFlags2() & WidgetFlags2::PressChain)
                << "a press on the body holds the capture";
        }
        // Set while the window is still in the main root, so the new viewport receives a window
        // that is already maximised.
        window->setWindowSetting(WindowSettings::Maximized, c.maximized);
        const size_t before = fake.requests().size();
        own = ui->viewports.createWindowViewport(window, ViewportFlags::NoDecoration, main);
        ASSERT_NE(own, nullptr);
        const std::vector<std::string> all = fake.requests();
        const std::vector<std::string> asked(all.begin() + std::ptrdiff_t(before), all.end());
        // Held where the pointer holds it: 70, 60 from its corner, plus the root's inset.
        const jx::RectT<int32_t> r = own->root->getRect();
        const jx::Vec2T<int32_t> held = own->rootToWindow({70 + r.x, 60 + r.y});
        const std::string moveDrag =
            "movedrag " + slot() + " " + std::to_string(held.x) + " " + std::to_string(held.y);
        // Compared with the expected flag instead of just required, so the rows that are not held
        // also prove that no move drag was asked for.
        EXPECT_EQ(hasWindowRequest(asked, moveDrag), c.dragsOut);
        EXPECT_EQ(bool(own->moving), c.dragsOut);
        EXPECT_EQ(window->isMaximized(), c.maximized && !c.dragsOut)
            << "a dragged-out window is not maximised";
        // Only the last row, maximised and not held, passes its maximised state on to the native
        // window. In the second row the drag takes precedence.
        EXPECT_EQ(hasWindowRequest(asked, "show " + slot() + " 5"), c.maximized && !c.dragsOut);
        // The window now lives under the new viewport's root, so the release goes there and not to
        // mainRoot. It comes before the delete, so no press is carried into the next row.
        if (c.pressed) own->root->invokePointerUp(at, 1, 0, false);
        delete window;
        settle();
    }
}

TEST_F(WindowNativeFixture, GripAndTitleDragsBecomeNativeDrags) {
    QZWindow* window = openNative();
    ASSERT_NE(own, nullptr);
    QZWidget* root = own->root;
    // A fixed grip of 14 by 14 makes the press point below predictable. The size takes effect in
    // the settle that follows.
    window->getResizer().setLayoutParams({14, 14, 14, 14, 14, 14});
    settle();
    ASSERT_EQ(window->getParent(), root);
    EXPECT_FALSE(window->getMover().isEnabled()) << "a hosted window moves natively";

    // A press on the grip: the distance to the corner.
    const jx::RectT<int32_t> grip = window->getResizer().getRootRect();
    ASSERT_EQ(grip.w, 14);
    const jx::RectT<int32_t> r = root->getRect();
    // Inside the grip, with different offsets across and down so that swapped axes would show.
    const jx::Vec2T<int32_t> at{grip.x + 10, grip.y + 11};
    root->dispatchPointerAt(at, 1, 1, 0, false);
    EXPECT_EQ(QZWidget::getCapturedWidget(), &window->getResizer());
    EXPECT_TRUE(own->resizing);
    // The request carries a distance, not a position. Corner and pointer are both converted to
    // window coordinates before they are subtracted.
    const jx::Vec2T<int32_t> corner = own->rootToWindow({own->width, own->height});
    const jx::Vec2T<int32_t> pointer = own->rootToWindow(at);
    EXPECT_TRUE(hasWindowRequest(fake.requests(), "resizedrag " + slot() + " " +
                                                      std::to_string(corner.x - pointer.x) + " " +
                                                      std::to_string(corner.y - pointer.y)));
    // The release ends the grip's capture, which would otherwise receive the title press that
    // follows.
    root->invokePointerUp(at, 1, 0, false);
    EXPECT_FALSE(own->resizing);

    // A title drag past the drag distance: a move drag holding the window at the grab point.
    const jx::RectT<int32_t> title = window->getMover().getRootRect();
    const jx::Vec2T<int32_t> grab{title.x + 40, title.y + title.h / 2};
    root->dispatchPointerAt(grab, 1, 1, 0, false);
    // A move of 3 stays a click and one of 12 starts the drag, so the threshold lies between them.
    // Both are measured from the grab point.
    root->invokePointerMove({grab.x + 3, grab.y}, 0, false);
    EXPECT_FALSE(own->moving) << "within the drag distance";
    root->invokePointerMove({grab.x + 12, grab.y}, 0, false);
    EXPECT_TRUE(own->moving);
    // Computed from the point of the press, not from the pointer 12 further right, so the window
    // doesn't jump by the distance already travelled.
    const jx::Vec2T<int32_t> held = own->rootToWindow({grab.x + r.x, grab.y + r.y});
    EXPECT_TRUE(hasWindowRequest(fake.requests(), "movedrag " + slot() + " " + std::to_string(held.x) + " " +
                                                      std::to_string(held.y)));
    EXPECT_EQ(window->getRect().x, 0) << "the window stays put in its root";
    root->invokePointerUp({grab.x + 12, grab.y}, 1, 0, false);
    EXPECT_FALSE(own->moving);
    delete window;
}

TEST_F(WindowNativeFixture, ANativeResizeOfAFramedWindowKeepsItsChromesMinimum) {
    QZWindow* window = openNative();
    ASSERT_NE(own, nullptr);
    settle();
    ResizeRecorder recorder;
    // The recorder lives on this test's stack, so the backend has to be put back as the interface
    // before the test returns.
    ui->viewportInterface = &recorder;
    // Two candidates for the minimum: the window's own, which counts its frame, and the one from
    // the root's layout constraints. The resize has to be given the first.
    const jx::Vec2T<int32_t> framed = window->getMinResizeSize();
    const PreferredSize rootLeast =
        own->root->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    ASSERT_NE(framed.x, rootLeast.minWidth) << "the two minimums must differ for the check to mean anything";
    ui->viewports.beginPlatformResize(own);
    // The interface receives window coordinates, so the expected size goes through the same
    // conversion.
    EXPECT_EQ(recorder.minimum, own->rootToWindow(framed));
    ui->viewports.endPlatformResize(own);

    ui->viewportInterface = backend.get();
}

} // namespace
} // namespace qz::testing
