// Under the real window thread: a menu and a combo box's drop-down that do not fit the editor open in
// native popup windows of their own that never become the active window; a click on a menu row chooses it
// (the Click reaches the menu's target), one on a drop-down row selects it in the combo box; a click outside
// closes the list without a choice.
#include "qz/base/ThreadQueue.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetEvent.h"
#include "qz/platform/tests/HostedEditorWin32.h"
#include "qz/platform/win32/WindowBackendWin32.h"
#include "qz/widgets/menus/QZComboBox.h"
#include "qz/widgets/menus/QZMenuButton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>

namespace qz::detached {
namespace {

using testing::HostedEditorWin32;

// What the application thread saw; written there, read by the test under the mutex.
struct MenuPopupProbe {
    std::mutex mutex;
    HWND menuWindow = nullptr; // the native window of the open menu or drop-down
    std::string clicks;        // ids of the Clicks the menu's target received
    int64_t comboValue = -1;
    bool dropDownOpen = false; // in any window
};
MenuPopupProbe gMenuProbe;

// A menu button at the bottom of the 400 × 300 editor and a combo box as tall as most of it: neither list
// fits inside the editor.
class MenuPopupApp final : public BaseApplication {
public:
    void createUI() override {
        QZWidget* root = currentViewportRoot();
        auto* madeButton = new QZMenuButton;
        root->addChildRelative(madeButton, ChildRelation::Before, nullptr, 0);
        madeButton->setRect({100, 270, 80, 20});
        madeButton->setText(jx::ImmutableString("Menu"));
        madeButton->getItems().appendItem(new MenuItem(jx::ImmutableString("Open"), QZID(1), 0u));
        madeButton->getItems().appendItem(new MenuItem(jx::ImmutableString("Quit"), QZID(3), 0u));
        madeButton->eventHandlers.push_back({[](QZWidget*, const WidgetEvent& event) {
                                                 if (event.type == EventType::Click &&
                                                     typedCast<QZMenuWindow>(event.target)) {
                                                     std::lock_guard<std::mutex> guard(gMenuProbe.mutex);
                                                     gMenuProbe.clicks += std::to_string(event.id) + " ";
                                                 }
                                                 return false;
                                             },
                                             this});
        button.set(madeButton);
        auto* madeCombo = new QZComboBox;
        root->addChildRelative(madeCombo, ChildRelation::Before, nullptr, 0);
        madeCombo->setRect({220, 20, 120, 260});
        for (int i = 0; i < 12; ++i)
            madeCombo->appendItem(QZID(0), jx::ImmutableString(std::to_string(i).c_str()));
        madeCombo->setValue(11);
        combo.set(madeCombo);
    }
    void destroyUI() override {}
    void onClose(bool&) override {}
    void onFrame() override {
        requestExtraFrames(2);
        HWND open = nullptr;
        if (auto* menuButton = static_cast<QZMenuButton*>(button.get())) {
            QZMenuWindow* menu = menuButton->findOpenMenu();
            if (menu && !menu->isDying()) open = nativeWindowOf(menu);
        }
        auto* comboBox = static_cast<QZComboBox*>(combo.get());
        QZMenuWindow* dropDown = comboBox ? comboBox->activeMenuWindow() : nullptr;
        if (dropDown) open = nativeWindowOf(dropDown);
        std::lock_guard<std::mutex> guard(gMenuProbe.mutex);
        gMenuProbe.dropDownOpen = dropDown != nullptr;
        gMenuProbe.menuWindow = open;
        gMenuProbe.comboValue = comboBox ? comboBox->getValue() : -1;
    }

private:
    static HWND nativeWindowOf(QZWidget* widget) {
        Viewport* own = widget->getViewport();
        return own ? static_cast<HWND>(own->nativeWindow) : nullptr;
    }
    WidgetSafePtrT<QZWidget> button;
    WidgetSafePtrT<QZWidget> combo;
};

class MenuPopupFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new MenuPopupApp; }
};

HWND openMenuWindow() {
    std::lock_guard<std::mutex> guard(gMenuProbe.mutex);
    return gMenuProbe.menuWindow;
}

TEST(MenuPopupsWin32, MenusThatDoNotFitOpenNativePopupsThatChooseAndClose) {
    setApplicationMain(nullptr);
    MenuPopupFactory factory;
    {
        std::lock_guard<std::mutex> guard(gMenuProbe.mutex);
        gMenuProbe.menuWindow = nullptr;
        gMenuProbe.clicks.clear();
    }
    HostedEditorWin32 hosted(400, 300);
    ASSERT_NE(hosted.host.window, nullptr);
    HWND editor = hosted.editor;
    ASSERT_NE(editor, nullptr);
    hosted.idle(std::chrono::milliseconds(500));
    const HWND activeBefore = GetActiveWindow();

    struct Case {
        const char* name;
        POINT opener; // in the editor
        double rowAt; // the clicked point as a fraction of the list's height; 0: outside
        const char* clicks;
        int64_t comboValue;
    };
    const Case cases[] = {
        // Two rows: the second is the lower half.
        {"a click on the menu's second row", {110, 275}, 0.75, "3 ", 11},
        {"a click outside the menu", {110, 275}, 0.0, "", 11},
        {"a click outside the drop-down", {230, 150}, 0.0, "", 11},
        // Twelve rows, all shown: the middle of the fourth.
        {"a click on the drop-down's fourth row", {230, 150}, 3.5 / 12, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(gMenuProbe.mutex);
            gMenuProbe.clicks.clear();
        }
        hosted.clickScreen(hosted.onScreen(c.opener.x, c.opener.y));
        ASSERT_TRUE(hosted.pump([] { return openMenuWindow() != nullptr; }))
            << "no native window for the list; a drop-down open in the editor: " << gMenuProbe.dropDownOpen;
        HWND popup = openMenuWindow();
        hosted.idle(std::chrono::milliseconds(300));
        const LONG_PTR exStyle = GetWindowLongPtrW(popup, GWL_EXSTYLE);
        EXPECT_TRUE(exStyle & WS_EX_NOACTIVATE);
        RECT r{};
        GetWindowRect(popup, &r);
        RECT client{};
        GetClientRect(editor, &client);
        const POINT editorTopLeft = hosted.onScreen(0, 0),
                    editorBottomRight = hosted.onScreen(client.right, client.bottom);
        EXPECT_TRUE(r.top < editorTopLeft.y || r.bottom > editorBottomRight.y)
            << "the list reaches beyond the editor";
        EXPECT_EQ(GetActiveWindow(), activeBefore) << "opening";

        // A row by where it lies in the list's height; 0 clicks a point of the editor away from both lists.
        const POINT point = c.rowAt > 0
                                ? POINT{(r.left + r.right) / 2, r.top + LONG((r.bottom - r.top) * c.rowAt)}
                                : hosted.onScreen(20, 20);
        hosted.clickScreen(point);
        EXPECT_TRUE(hosted.pump([] { return openMenuWindow() == nullptr; })) << "the list stays open";
        hosted.idle(std::chrono::milliseconds(300));
        std::lock_guard<std::mutex> guard(gMenuProbe.mutex);
        EXPECT_EQ(gMenuProbe.clicks, c.clicks);
        EXPECT_EQ(gMenuProbe.comboValue, c.comboValue);
        EXPECT_NE(GetActiveWindow(), popup) << "the popup never becomes the active window";
    }
}

} // namespace
} // namespace qz::detached
