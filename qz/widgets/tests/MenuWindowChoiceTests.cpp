// Choosing a menu item: the Click that bubbles to the opener, items that handle their choice with an
// action, and actions that delete the opener or close the menu while the choice is running.
#include "qz/widgets/QZMenuButton.h"

#include "ControlsFixture.h"

#include <string>

namespace qz::testing {
namespace {

// Runs a menu item's choice to its end and compares the trace of what happened with the expected
// one. A case picks an opener and an action, opens the menu, chooses the item directly instead of
// sending pointer events, and then looks at which widgets survived. Since an action may destroy
// the opener or the menu while the choice is still on the call stack, both are held through weak
// guards, and after the choice they are reached through those guards.
enum class ChoiceAction { None, Log, DeleteOpener, CloseMenu };
enum class ChoiceOpener { MenuButton, PlainWidget };

class MenuWindowChoiceTest : public ControlsFixture {};

TEST_F(MenuWindowChoiceTest, ActionsClicksAndDeathsDuringTheChoice) {
    struct Case {
        const char* name;
        ChoiceOpener opener;
        ChoiceAction action;
        // Flag 0x20 marks the item as disabled and 0x2 as a separator.
        uint32_t flags;
        // The trace entries in order, each followed by a space; an empty text means that neither
        // an action ran nor a Click was seen.
        const char* trace;
        bool openerAlive;
    };
    const Case cases[] = {
        {"an item without action sends its Click to the opener", ChoiceOpener::MenuButton, ChoiceAction::None, 0,
         "id=7 menu:Click ", true},
        {"an action handles the choice: no Click", ChoiceOpener::MenuButton, ChoiceAction::Log, 0, "action ", true},
        {"a disabled item keeps its action from running", ChoiceOpener::MenuButton, ChoiceAction::Log, 0x20, "",
         true},
        {"a separator keeps its action from running", ChoiceOpener::MenuButton, ChoiceAction::Log, 0x2, "", true},
        {"an action deleting the button takes its menu along", ChoiceOpener::MenuButton, ChoiceAction::DeleteOpener,
         0, "action ", false},
        {"an action deleting a plain opener: no Click, the menu closes", ChoiceOpener::PlainWidget,
         ChoiceAction::DeleteOpener, 0, "action ", false},
        {"an action closing the menu: closed once, no Click", ChoiceOpener::MenuButton, ChoiceAction::CloseMenu, 0,
         "action ", true},
    };
    for (const Case& c : cases) {
        trace.clear();
        QZWidget* opener = nullptr;
        QZMenuWindow* menu = nullptr;
        std::vector<MenuItem> items(1);
        items[0].text = jx::ImmutableString("Item");
        items[0].id = 7;
        items[0].flags = c.flags;
        // Declared before the actions, which capture them by reference, and filled after the menu
        // exists. That works because an action does not run before choose is called.
        WidgetSafePtrT<QZWidget> openerGuard;
        WidgetSafePtrT<QZWidget> menuGuard;
        switch (c.action) {
        case ChoiceAction::None: break;
        case ChoiceAction::Log: items[0].action = [this] { log("action"); }; break;
        case ChoiceAction::DeleteOpener:
            items[0].action = [this, &openerGuard] {
                log("action");
                // Deletes the opener outright, in the middle of the choice that its own menu is
                // running.
                delete openerGuard.get();
            };
            break;
        case ChoiceAction::CloseMenu:
            items[0].action = [this, &menuGuard] {
                log("action");
                // Closes the menu from inside its own choice, so the menu has to notice that it is
                // dying and not close a second time.
                QZWidget::die(menuGuard.get());
            };
            break;
        }
        // A menu button builds its menu from its own items. For a plain widget the test creates
        // the window itself and has to insert it into the root.
        if (c.opener == ChoiceOpener::MenuButton) {
            auto* button = place(new QZMenuButton, "button", {10, 10, 80, 20});
            button->getItems() = items;
            menu = button->openMenu();
            opener = button;
        } else {
            opener = place(new QZWidget, "plain", {10, 10, 80, 20});
            menu = new QZMenuWindow(opener, items);
            root->insertChildRelative(menu, ChildRelation::Before, nullptr, 0);
        }
        ASSERT_NE(menu, nullptr) << c.name;
        name(menu, "menu");
        openerGuard.set(opener);
        menuGuard.set(menu);
        // The Click's item id, read where it arrives.
        struct IdProbe : WidgetListener {
            std::vector<std::string>* out = nullptr;
            // Returning false lets the Click travel on. The id is noted first and the menu's own
            // entry follows, which gives "id=7 menu:Click".
            bool onWidgetEvent(QZWidget*, const WidgetEvent& event) override {
                if (event.type == EventType::Click) out->push_back("id=" + std::to_string(event.extra[0]));
                return false;
            }
        } probe;
        probe.out = &trace;
        menu->addListener(&probe);

        menu->choose(0);

        // The probe lives on the stack of this loop pass, so a menu that survived the choice must
        // forget it before the pass ends.
        if (menuGuard) menuGuard->removeListener(&probe);
        std::string got;
        for (const std::string& entry : trace) got += entry + " ";
        EXPECT_EQ(got, c.trace) << c.name;
        EXPECT_EQ(bool(openerGuard), c.openerAlive) << c.name;
        // Either outcome is fine: the menu may be deleted already or still be on its way out.
        EXPECT_TRUE(!menuGuard || menuGuard->isDying()) << c.name << ": the menu stays open";
        // Deleting the opener may take the menu along. The second guard is then empty, and
        // deleting null does nothing.
        delete openerGuard.get();
        delete menuGuard.get();
    }
}

TEST_F(MenuWindowChoiceTest, AnIndexOutsideTheItemsChoosesNothing) {
    auto* button = place(new QZMenuButton, "button", {10, 10, 80, 20});
    button->getItems().resize(2);
    // The nearest indices outside two items, one on each side.
    for (const int32_t index : {-1, 2}) {
        QZMenuWindow* menu = button->openMenu();
        ASSERT_NE(menu, nullptr);
        name(menu, "menu");
        trace.clear();
        menu->choose(index);
        EXPECT_TRUE(trace.empty()) << index;
        EXPECT_EQ(button->getMenu(), menu) << index << ": the menu stays open";
    }
    // The button takes its open menu along, so the menu needs no deletion of its own.
    delete button;
}

} // namespace
} // namespace qz::testing
