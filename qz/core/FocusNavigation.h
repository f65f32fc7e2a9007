// Keyboard focus navigation: the tab order of a focus scope, and moves by direction (arrow keys, the
// gamepad's direction pad) to the nearest suitable widget, searching outward through the tree.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

class QZWidget;

// Directions 3 and 4 grow coordinates.
enum class FocusDirection : int32_t { None = 0, Left = 1, Up = 2, Right = 3, Down = 4 };

// Why the keyboard focus moves (QZWidget::setFocus). Listeners receive it as a number. The navigation
// moves (Tab, Arrow, Gamepad) carry the keyboard bit 0x4, for which the focused widget is scrolled into view.
enum class FocusReason : int32_t {
    None = 0,          // no cause worth telling: it leaves the remembered navigation direction alone
    Programmatic = 1,  // the program moves it; clearing the focus this way also refreshes the active window
    Pointer = 2,       // a press of the pointer
    Tab = 44,          // the tab order (Tab, and the gamepad's up and down in gamepad tab mode)
    Arrow = 148,       // the arrow keys
    Gamepad = 84,      // the gamepad's direction pad
    PopupClosed = 256, // a closing popup gives the focus back
};
inline constexpr int32_t kFocusReasonKeyboardBit = 0x4;

constexpr bool isKeyboardFocusReason(FocusReason reason) {
    return (static_cast<int32_t>(reason) & kFocusReasonKeyboardBit) != 0;
}

// What the UI context remembers of the last directional move: its direction (None when nothing is focused
// afterwards, and after tab moves and pointer focus changes) and the focused widget's root rectangle.
struct FocusNavigationRecord {
    FocusDirection direction = FocusDirection::None;
    jx::RectT<int32_t> rootRect{};
};

// The direction a key asks for: None with any modifier, for keys the UI context's defaults do not route
// to navigation, and for every other key.
FocusDirection keyToFocusDirection(int32_t keyCode, uint32_t modifiers);

// The part of the tree inside which navigation from `widget` stays: the outermost activating widget up to
// the first focus boundary, or the root when there is none.
QZWidget* findFocusScope(QZWidget* widget);

// An unconsumed key down on `widget` (the focused widget, or the key's target when nothing has focus):
// a direction move, else Tab (Shift: backward) and, in gamepad tab mode, gamepad up and down through the
// tab order. True when the focus moved.
bool moveFocusByKey(QZWidget* widget, int32_t keyCode, uint32_t modifiers);

// Moves the focus to the next (forward) or previous widget of the tab order after `widget`, wrapping once
// inside its focus scope; true when the focus moved.
bool moveFocusInTree(QZWidget* widget, bool forward, FocusReason reason);

// Moves the focus in `direction`: first into `origin`'s own descendants, then to the nearest candidate
// collected from `container` outward (never outside `scope`). `origin` and `originRect` (root coordinates)
// may be null. True when the focus moved.
bool moveFocusInDirection(QZWidget* container, QZWidget* origin, FocusDirection direction, QZWidget* scope,
                          const jx::RectT<int32_t>* originRect, FocusReason reason);

// Clears the remembered direction of the current UI context.
void clearFocusNavigationDirection();

} // namespace qz
