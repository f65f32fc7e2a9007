// A window's title bar shown and hidden: instantly (the bar jumps, the content moves at once, and the rest of
// the settings' consequences are not replayed) or through the settings word.
#include "BackendTestSupport.h"

#include "qz/widgets/QZToggleContainer.h"
#include "qz/widgets/QZWindow.h"

namespace qz::testing {
namespace {

// Counts the settings changes it is told about.
class TbCountingWindow : public QZWindow {
public:
    // SetUp sets this back to 0 as its last step, so a test sees only the changes it made itself.
    int settingsChanges = 0;

protected:
    void onSettingsChanged(uint32_t oldSettings) override {
        ++settingsChanges;
        // Passed on to the base class, so the window reacts as it would without the counter.
        QZWindow::onSettingsChanged(oldSettings);
    }
};

class WindowTitleBar : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        window = new TbCountingWindow;
        window->setText(jx::ImmutableString("Title"));
        main->root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        window->setRect({20, 20, 240, 180});
        content = new QZWidget;
        content->setGravity(15);
        window->addChildRelative(content, ChildRelation::Before, nullptr, 0);
        // Lays out the window and its content, whose rectangle the tests read as their starting
        // point.
        settle();
        window->settingsChanges = 0;
    }
    TbCountingWindow* window = nullptr;
    QZWidget* content = nullptr;
};

TEST_F(WindowTitleBar, HidingInstantlyMovesTheContentUpAtOnceWithoutASettingsChange) {
    // Measured while the bar is open, since the expected positions below are derived from it.
    const int32_t title = window->getTitleSize();
    ASSERT_GT(title, 0) << "the open title bar takes room";
    const jx::RectT<int32_t> shown = content->rect;
    ASSERT_EQ(window->getTitleBar().getValue(), 1);
    ASSERT_GT(shown.h, 0) << "the content fills the window below the bar";

    window->setTitleBarShown(false, true);
    EXPECT_EQ(window->getWindowSettings() & WindowSettings::TitleBar, 0u);
    EXPECT_EQ(window->getTitleBar().getValue(), 0) << "the bar closes in the same call";
    EXPECT_EQ(window->settingsChanges, 0) << "the other settings' consequences are not replayed";
    // With a bar of 24, content at y 24 and 156 high would move to y 0 and become 180 high. No
    // settle comes between, so the layout must be done inside the call.
    EXPECT_EQ(content->rect.y, shown.y - title) << "the content took the bar's room at once";
    EXPECT_EQ(content->rect.h, shown.h + title);

    // Both routes are tried on a bar that is already hidden, as the settings route would otherwise
    // count a change.
    window->setTitleBarShown(false, true);
    window->setTitleBarShown(false, false);
    EXPECT_EQ(window->settingsChanges, 0) << "unchanged: nothing happens";

    window->setTitleBarShown(true, true);
    EXPECT_EQ(window->getTitleBar().getValue(), 1);
    EXPECT_EQ(content->rect.y, shown.y);
    EXPECT_EQ(window->settingsChanges, 0);
}

TEST_F(WindowTitleBar, HidingThroughTheSettingsTellsTheWindow) {
    // The second argument is what differs from the test above: false goes through the settings
    // word, so each real change is counted once.
    window->setTitleBarShown(false, false);
    EXPECT_EQ(window->settingsChanges, 1);
    EXPECT_EQ(window->getWindowSettings() & WindowSettings::TitleBar, 0u);
    // This route also closes the bar before the call returns, with no settle needed.
    EXPECT_EQ(window->getTitleBar().getValue(), 0);
    window->setTitleBarShown(true, false);
    EXPECT_EQ(window->settingsChanges, 2);
    EXPECT_EQ(window->getTitleBar().getValue(), 1);
}

} // namespace
} // namespace qz::testing
