// What the list views ask of an event: pointer and key event types, the gamepad's key codes, and the
// modifiers that count for selection keys.
#pragma once

#include "qz/core/WidgetEvent.h"

#include <cstdint>

namespace qz::list_input {

constexpr uint32_t kGamepadFirst = KeyCode::GamepadA;
constexpr uint32_t kGamepadLast = 109;
constexpr uint32_t kGamepadUp = 103, kGamepadDown = 104, kGamepadLeft = 105, kGamepadRight = 106;
constexpr uint32_t kModifierMask =
    KeyModifier::Ctrl | KeyModifier::Shift | KeyModifier::Alt | KeyModifier::Super;

inline bool isPointerEvent(uint32_t type) {
    return type == EventType::Click || type == EventType::MouseDown || type == EventType::MouseUp ||
           type == EventType::MouseMove;
}

inline bool isKeyEvent(uint32_t type) {
    return type == EventType::KeyDown || type == EventType::KeyUp || type == EventType::KeyPressed;
}

} // namespace qz::list_input
