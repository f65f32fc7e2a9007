// Drag previews over the fake window thread: with the toolkit's native-preview option and a platform that
// allows windows of their own, the drag handler takes its preview into a native window of its own, moves
// that window with the pointer and closes it when the drag ends.
#include "BackendTestSupport.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/QZDragHandlerWidget.h"
#include "qz/core/QZViewportRoot.h"

#include <algorithm>
#include <string>

namespace qz::testing {
namespace {

using Point = jx::Vec2T<int32_t>;

class PreviewBadge : public QZWidget {
public:
    PreferredSize getPreferredSize(uint32_t) override { return {0, 40, 40, 0, 20, 20, 0}; }
};

class DragPreviewFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        main->x = main->y = 0;
        source = new QZWidget;
        source->setRect({10, 200, 50, 50});
        main->root->addChildRelative(source, ChildRelation::Before, nullptr, 0);
    }
    bool recorded(const std::string& line) {
        const auto requests = fake.requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }
    QZWidget* source = nullptr;
};

TEST_F(DragPreviewFixture, APreviewGetsAWindowOfItsOwnOnlyWithTheOptionAndAPlatformThatAllowsIt) {
    struct Case {
        const char* name;
        uint32_t options;
        bool platform;
        bool preview;
        bool own;
    };
    const Case cases[] = {
        {"option, platform, preview", ToolkitOptions::NativeDragPreviews, true, true, true},
        {"no option", 0, true, true, false},
        {"no platform windows", ToolkitOptions::NativeDragPreviews, false, true, false},
        {"no preview", ToolkitOptions::NativeDragPreviews, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit->options = c.options;
        ui->viewportInterface = c.platform ? backend.get() : nullptr;
        ui->pointerRootPosition = {100, 100};
        QZWidget* preview = c.preview ? new PreviewBadge : nullptr;
        QZDragHandlerWidget* handler = QZDragHandlerWidget::beginDrag(source, nullptr, preview, {5, 6});
        ASSERT_NE(handler, nullptr);
        Viewport* own = handler->ownWindow();
        EXPECT_EQ(own != nullptr, c.own);
        if (own) {
            EXPECT_EQ(own->flags, 122u);
            EXPECT_EQ(handler->getParent(), own->root);
            EXPECT_EQ(ui->viewports.getParentViewport(own), main);
            // Where the preview showed in the source's window: the pointer plus the offset, 40 × 20.
            EXPECT_EQ(fake.lastCreate.x, 105);
            EXPECT_EQ(fake.lastCreate.y, 106);
            EXPECT_EQ(fake.lastCreate.width, 40);
            EXPECT_EQ(fake.lastCreate.height, 20);
            const uint32_t expected = detached::WindowFlags::Transparent | detached::WindowFlags::Popup |
                                      detached::WindowFlags::TopMost | detached::WindowFlags::NoTaskBarIcon |
                                      detached::WindowFlags::NoActivate;
            EXPECT_EQ(fake.lastCreate.flags & expected, expected);
        } else {
            EXPECT_EQ(handler->getParent(), main->root);
        }
        QZWidget::die(handler);
        stepNow();
    }
}

TEST_F(DragPreviewFixture, TheWindowFollowsThePointerAndClosesWithTheDrag) {
    toolkit->options = ToolkitOptions::NativeDragPreviews;
    ui->viewportInterface = backend.get();
    toolkit->addMouseMove(main, {100, 100}, 0);
    toolkit->drainInput();
    QZDragHandlerWidget* handler = QZDragHandlerWidget::beginDrag(source, nullptr, new PreviewBadge, {5, 6});
    ASSERT_NE(handler, nullptr);
    Viewport* own = handler->ownWindow();
    ASSERT_NE(own, nullptr);
    const std::string slot = std::to_string(own->platformSlot - 1);
    WidgetSafePtrT<QZWidget> alive(handler);

    // The pointer moves by (50, 20) in the source's window: the preview's window moves as far.
    const Point pointer{150, 120};
    handler->update(handler->getRoot()->convertFromScreen(pointer));
    EXPECT_TRUE(recorded("position " + slot + " 155 126"));
    EXPECT_EQ(handler->getRect().x, 0) << "the handler fills its own window's root";

    {
        // The handler goes at once instead of fading out first.
        AnimationSuspendScope quiet(true);
        handler->drop(handler->getRoot()->convertFromScreen(pointer));
    }
    EXPECT_FALSE(alive);
    stepNow();
    EXPECT_TRUE(recorded("destroy " + slot));
}

} // namespace
} // namespace qz::testing
