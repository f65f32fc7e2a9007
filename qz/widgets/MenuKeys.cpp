// The key table of an open menu.
#include "qz/widgets/MenuKeys.h"

#include "qz/core/WidgetEvent.h"

namespace qz {

namespace {

// Maps one key press to an action by a single switch that keeps no state, so the answer depends on
// the arguments alone. Keys outside the table come back as NotConsumed.
constexpr uint32_t kLeftAlt = 1;
constexpr uint32_t kRightAlt = 2;
constexpr uint32_t kGamepadUp = 103;
constexpr uint32_t kGamepadDown = 104;
constexpr uint32_t kGamepadLeft = 105;
constexpr uint32_t kGamepadRight = 106;

} // namespace

MenuKeyAction MenuKeys::onKeyDown(uint32_t key, uint32_t modifiers, bool repeat, bool currentValid,
                                  bool isSubMenu) noexcept {
    switch (key) {
    case kLeftAlt:
    case kRightAlt:
        return MenuKeyAction::CloseMenu;
    case KeyCode::Enter:
        // A held Enter must not activate row after row as the menus open and close under it.
        if (modifiers != 0 || repeat) return MenuKeyAction::NotConsumed;
        // With no current row Enter is still swallowed, so it doesn't reach other handling.
        return currentValid ? MenuKeyAction::ActivateCurrent : MenuKeyAction::Consumed;
    case KeyCode::Up:
    case KeyCode::Down:
    case KeyCode::Home:
    case KeyCode::End:
    case KeyCode::PageUp:
    case KeyCode::PageDown:
    case kGamepadUp:
    case kGamepadDown:
        return MenuKeyAction::Consumed;
    case KeyCode::Right:
    case kGamepadRight:
        if (modifiers != 0) return MenuKeyAction::NotConsumed;
        // Without a current row no sub-menu can open, so the step along the bar is asked for
        // directly.
        return currentValid ? MenuKeyAction::OpenSubMenuOrStepNext : MenuKeyAction::StepNext;
    case KeyCode::Left:
    case kGamepadLeft:
        // A sub-menu goes back to the menu it came from; a top menu has none and steps along the
        // bar.
        return isSubMenu ? MenuKeyAction::CloseSubMenu : MenuKeyAction::StepPrevious;
    default:
        return MenuKeyAction::NotConsumed;
    }
}

} // namespace qz
