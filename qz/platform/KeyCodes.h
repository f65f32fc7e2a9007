// The window thread's keyboard vocabulary, kept free of the platform so that tests check it natively:
// virtual keys to platform key codes, set-1 scan codes to physical key codes (the key at that position on
// a US layout), key states to the platform modifier word, and the joining of UTF-16 character units.
#pragma once

#include <cstdint>

namespace qz::detached {

// The platform key code of a Win32 virtual key; 0 for a key the toolkit does not know.
int32_t platformKeyCode(uint32_t virtualKey);
// The platform key code of the key at a set-1 scan code's position on a US layout; 0 for none.
int32_t physicalKeyCode(uint32_t scanCode);
// The lowest scan code (2 to 53) whose physical key code is `code`; 0 for none.
uint32_t scanCodeOfPhysicalKey(int32_t code);

// Which modifier keys are down (and whether Caps Lock is on) when an event is made.
struct ModifierKeys {
    bool leftAlt = false, rightAlt = false, leftCtrl = false, rightCtrl = false;
    bool leftShift = false, rightShift = false, leftSuper = false, rightSuper = false;
    bool capsLock = false;
};
// The platform modifier word (WindowInput.h's PlatformModifiers bits).
int32_t packModifiers(const ModifierKeys& keys);

// The character of one WM_CHAR code unit. A high surrogate waits in `pending` for its low half; a lone
// half (a low one without a high one before it, or a high one followed by anything but a low one) is
// dropped. Answers the code point to deliver, or 0 when there is none yet.
uint32_t joinUtf16Unit(uint32_t& pending, uint32_t unit);
// The UTF-8 form of a code point (at most 4 bytes); 0 bytes for a surrogate or a value past U+10FFFF.
int32_t encodeUtf8(uint32_t codePoint, uint8_t out[4]);

} // namespace qz::detached
