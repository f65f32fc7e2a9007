// Keyboard focus navigation: moving the focus along the tab order of a widget tree.
#pragma once

#include <cstdint>

namespace qz {

class QZWidget;

// The focus reason of tab-order moves (with the keyboard bit 0x4).
inline constexpr uint32_t kFocusReasonTab = 44;

// Moves the focus to the next (forward) or previous focusable widget of the tree, starting at `widget`;
// true when the focus moved.
bool moveFocusInTree(QZWidget* widget, bool forward, uint32_t reason);

// The focus move an unconsumed key down asks for: Tab moves forward through the tree of `widget`'s root,
// Shift+Tab backward; true when the focus moved.
bool moveFocusByKey(QZWidget* widget, int32_t keyCode, uint32_t modifiers);

} // namespace qz
