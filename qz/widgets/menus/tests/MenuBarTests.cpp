// The menu bar's keys: focus moving between its menu buttons round the ends, no wrap when arrow keys move
// the focus anyway, keys at widgets that are not its buttons, and Alt giving the focus up.
#include "qz/widgets/menus/QZMenuBar.h"
#include "qz/widgets/menus/QZMenuButton.h"

#include "qz/core/UIDefaults.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <string>

namespace qz::testing {
namespace {

// Tests call makeBar themselves; it refills bar and widgets, so after a resetPanel it has to run
// again before either is used.
class MenuBarTest : public ControlsFixture {
protected:
    // A bar of buttons "file", "edit", "view" with a plain focusable widget "other" between edit and view.
    void makeBar() {
        bar = place(new QZMenuBar, "bar", {0, 0, 400, 24});
        const char* names[] = {"file", "edit", "other", "view"};
        for (int i = 0; i < 4; ++i) {
            // Only index 2 is a plain widget, so "edit" (1) and "view" (3) are neighbouring
            // buttons with a foreign widget between them.
            QZWidget* w = i == 2 ? new QZWidget : new QZMenuButton;
            w->changeFlags(WidgetFlags::Focusable, 0);
            place(w, names[i], {i * 60, 0, 50, 24}, bar);
            widgets[i] = w;
        }
    }
    // "none" stands for no focused widget, so a lost focus can be compared like any name.
    std::string focusedName() {
        QZWidget* f = QZWidget::getFocusedWidget();
        return f ? panel->names[f] : "none";
    }
    QZMenuBar* bar = nullptr;
    QZWidget* widgets[4] = {};
};

TEST_F(MenuBarTest, ArrowKeysMoveTheFocusAlongTheBar) {
    struct Case {
        const char* name;
        // Index into widgets, used both for the starting focus and as the key event's target.
        int32_t from;
        uint32_t key;
        bool arrowNavigation;
        const char* focused;
    };
    // For instance, Right from index 1 has to skip index 2 and land on "view" at index 3.
    const Case cases[] = {
        {"Right steps to the next button, over other widgets", 1, KeyCode::Right, false, "view"},
        {"Left steps to the previous button", 1, KeyCode::Left, false, "file"},
        {"Left on the first button wraps to the last", 0, KeyCode::Left, false, "view"},
        {"Right on the last button wraps to the first", 3, KeyCode::Right, false, "file"},
        {"with arrow navigation the last button does not wrap", 3, KeyCode::Right, true, "view"},
        {"with arrow navigation the first button does not wrap", 0, KeyCode::Left, true, "file"},
        {"a widget that is no menu button moves nothing in the bar", 2, KeyCode::Right, false, "other"},
    };
    for (const Case& c : cases) {
        resetPanel();
        makeBar();
        // These defaults are shared state: set before the key is handled, and put back to 0 below
        // so that later cases and tests do not inherit arrow navigation.
        currentDefaults().arrowKeyNavigation = c.arrowNavigation ? 1 : 0;
        QZWidget::setFocus(widgets[c.from], FocusReason::None, false);
        // The event goes straight to the bar with the child as its target, so the result is the
        // bar's own answer.
        const bool consumed = bar->onEvent([&] {
            WidgetEvent e(EventType::KeyDown);
            e.specialKey = c.key;
            e.target = widgets[c.from];
            return e;
        }());
        currentDefaults().arrowKeyNavigation = 0;
        EXPECT_EQ(focusedName(), c.focused) << c.name;
        // The bar must consume a key exactly when the focus moved: "edit" to "view" expects true,
        // "view" staying at "view" expects false.
        EXPECT_EQ(consumed, std::string(c.focused) != panel->names[widgets[c.from]]) << c.name;
    }
}

TEST_F(MenuBarTest, AltGivesTheFocusUp) {
    makeBar();
    QZWidget::setFocus(widgets[1], FocusReason::None, false);
    WidgetEvent alt(EventType::KeyDown);
    alt.specialKey = 1;
    alt.modifiers = KeyModifier::Alt;
    bar->onEvent(alt);
    EXPECT_EQ(focusedName(), "none");
    // The first event took the focus away, so it is set again; otherwise "edit" could not be
    // expected after the second.
    QZWidget::setFocus(widgets[1], FocusReason::None, false);
    alt.modifiers = KeyModifier::Alt | KeyModifier::Ctrl;
    bar->onEvent(alt);
    EXPECT_EQ(focusedName(), "edit") << "only Alt alone";
}

TEST_F(MenuBarTest, TheBarIsAGravityLaidGroupRootThatTakesNoFocus) {
    makeBar();
    EXPECT_EQ(bar->getGravity(), 7u);
    // Masking both flags checks in one comparison that IsGroupRoot is set and Focusable is clear.
    EXPECT_EQ(bar->getFlags() & (WidgetFlags::Focusable | WidgetFlags::IsGroupRoot),
              WidgetFlags::IsGroupRoot);
    // makeBar assigns no group, so the buttons must get this id without the test's help; the
    // search from "file" to "edit" follows.
    EXPECT_EQ(widgets[0]->groupId, jx::hashId("menu_button"));
    EXPECT_EQ(widgets[0]->findNextInGroup(true, nullptr), widgets[1]);
}

} // namespace
} // namespace qz::testing
