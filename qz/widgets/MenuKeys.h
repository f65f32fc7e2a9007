// qz::MenuKeys: what a key pressed in an open menu does. The list has already moved its current row for
// the navigation keys; the menu window carries out the answer (activation, sub-menus, stepping along a
// menu bar).
#pragma once

#include <cstdint>

namespace qz {

enum class MenuKeyAction {
    NotConsumed,           // the key goes on to other handling
    Consumed,              // nothing more to do (the list moved, or Enter found no current row)
    CloseMenu,             // this menu window closes
    ActivateCurrent,       // the current row is activated (click count 1) and its sub-menu opened by keyboard
    OpenSubMenuOrStepNext, // the current row's sub-menu opens; with none open afterwards, the next bar menu
    StepNext,              // the next menu of the menu bar opens
    CloseSubMenu,          // this sub-menu closes itself
    StepPrevious,          // the previous menu of the menu bar opens
};

struct MenuKeys {
    // `modifiers` as in key events (1 ctrl, 2 shift, 4 alt, 8 super); `currentValid`: the list has a
    // current row; `isSubMenu`: the menu was opened from another menu's row.
    static MenuKeyAction onKeyDown(uint32_t key, uint32_t modifiers, bool repeat, bool currentValid,
                                   bool isSubMenu) noexcept;
};

} // namespace qz
