// The keys of an open menu: Alt closes, Enter activates only unmodified and unrepeated, navigation keys are
// consumed, Right opens a sub-menu or steps along the bar, Left closes a sub-menu or steps back.
#include "qz/widgets/MenuKeys.h"

#include "qz/core/WidgetEvent.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

// Checks the decision function for key presses in an open menu against a table, without creating a
// menu or a widget. A row gives the key, its modifiers, whether it is a repeat, whether a row of
// the list is current, and whether the menu is a sub-menu; the answer is an action for the caller
// to carry out. Consumed and NotConsumed differ in whether the key may travel further, though
// neither asks the menu to do something.
TEST(MenuKeys, KeyTable) {
    using A = MenuKeyAction;
    struct Case {
        const char* name;
        // In the rows below modifier 1 is ctrl and 2 is shift.
        uint32_t key, modifiers;
        bool repeat, currentValid, isSubMenu;
        MenuKeyAction expected;
    };
    // Modifiers do not count alike for all keys: End with shift is still consumed, while
    // shift+Right and ctrl+Enter pass. Keys 103 to 106 are the gamepad's up, down, left and right
    // and get the answers of the arrow keys. Right depends on there being a current row, Left on
    // the menu being a sub-menu.
    const Case cases[] = {
        {"left Alt closes", 1, 0, false, true, false, A::CloseMenu},
        {"right Alt closes a sub-menu too", 2, 0, false, true, true, A::CloseMenu},
        {"Enter on a row activates it", KeyCode::Enter, 0, false, true, false, A::ActivateCurrent},
        {"Enter without a current row is swallowed", KeyCode::Enter, 0, false, false, false, A::Consumed},
        {"ctrl+Enter passes", KeyCode::Enter, 1, false, true, false, A::NotConsumed},
        {"a repeated Enter passes", KeyCode::Enter, 0, true, true, false, A::NotConsumed},
        {"Down is the list's", KeyCode::Down, 0, false, true, false, A::Consumed},
        {"page up is the list's", KeyCode::PageUp, 0, false, false, false, A::Consumed},
        {"End is the list's", KeyCode::End, 2, false, true, false, A::Consumed},
        {"gamepad up is the list's", 103, 0, false, true, false, A::Consumed},
        {"gamepad down is the list's", 104, 0, false, true, false, A::Consumed},
        {"Right on a row opens its sub-menu, else the bar steps", KeyCode::Right, 0, false, true, false,
         A::OpenSubMenuOrStepNext},
        {"Right without a row steps along the bar", KeyCode::Right, 0, false, false, false, A::StepNext},
        {"gamepad right as Right", 106, 0, false, true, true, A::OpenSubMenuOrStepNext},
        {"shift+Right passes", KeyCode::Right, 2, false, true, false, A::NotConsumed},
        {"Left in a sub-menu closes only it", KeyCode::Left, 0, false, true, true, A::CloseSubMenu},
        {"Left in a root menu steps back along the bar", KeyCode::Left, 0, false, true, false,
         A::StepPrevious},
        {"gamepad left as Left", 105, 0, false, false, true, A::CloseSubMenu},
        {"Tab passes", KeyCode::Tab, 0, false, true, false, A::NotConsumed},
        {"Escape passes to the popup's own rules", KeyCode::Escape, 0, false, true, false, A::NotConsumed},
        {"a letter passes", KeyCode::LetterA, 0, false, true, false, A::NotConsumed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuKeys::onKeyDown(c.key, c.modifiers, c.repeat, c.currentValid, c.isSubMenu), c.expected)
            << c.name;
}

} // namespace
} // namespace qz::testing
