// Bits of a widget's state (the low 22 bits count as the widget state); the selector state
// pseudo-classes map onto them.
#pragma once

#include <cstdint>

namespace qz::css::WidgetStateBits {
inline constexpr uint32_t Disabled = 0x1;
inline constexpr uint32_t FocusVisible = 0x2;
inline constexpr uint32_t Focused = 0x4;
inline constexpr uint32_t ParentFocused = 0x8;
inline constexpr uint32_t ChildFocused = 0x10;
inline constexpr uint32_t Pressed = 0x20;
inline constexpr uint32_t ParentPressed = 0x40;
inline constexpr uint32_t ChildPressed = 0x80;
inline constexpr uint32_t PressedRight = 0x100;
inline constexpr uint32_t PressedOther = 0x200;
inline constexpr uint32_t Selected = 0x400;
inline constexpr uint32_t ParentSelected = 0x800;
inline constexpr uint32_t Active = 0x1000;
inline constexpr uint32_t ParentActive = 0x2000;
inline constexpr uint32_t Hovered = 0x4000;
inline constexpr uint32_t ParentHovered = 0x8000;
inline constexpr uint32_t ChildHovered = 0x10000;
inline constexpr uint32_t DropTarget = 0x20000;
inline constexpr uint32_t KeyEdit = 0x40000; // a value widget takes arrow keys after Enter
inline constexpr uint32_t Indeterminate = 0x80000;
inline constexpr uint32_t Link = 0x100000;
inline constexpr uint32_t Visited = 0x200000;
inline constexpr uint32_t Mask = 0x3FFFFF;
// The parent- bits: what a widget hands down to its children of its own state.
inline constexpr uint32_t ParentBits =
    ParentFocused | ParentPressed | ParentSelected | ParentActive | ParentHovered;
} // namespace qz::css::WidgetStateBits
