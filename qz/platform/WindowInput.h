// Translations from the window thread's input vocabulary to the toolkit's: platform key codes to toolkit
// key codes, platform modifier words to toolkit modifier bits, and the decoding of the UTF-8 that
// character and text events carry.
#pragma once

#include <cstdint>

namespace qz::detached {

namespace PlatformModifiers {
inline constexpr int32_t LeftAlt = 0x1;
inline constexpr int32_t RightAlt = 0x2;
inline constexpr int32_t LeftCtrl = 0x4;
inline constexpr int32_t RightCtrl = 0x8;
inline constexpr int32_t LeftShift = 0x10;
inline constexpr int32_t RightShift = 0x20;
inline constexpr int32_t LeftSuper = 0x40;
inline constexpr int32_t RightSuper = 0x80;
inline constexpr int32_t CapsLock = 0x100;
} // namespace PlatformModifiers

// Platform key codes run 0..108; the key-state table covers 0..255.
inline constexpr int32_t kPlatformKeyCount = 109;
inline constexpr int32_t kKeyStateCount = 256;

// The toolkit key code of a platform (or physical) key code; 0 for none.
int32_t toolkitKeyCode(int32_t platformKey);
// Toolkit modifier bits (1 ctrl, 2 shift, 4 alt, 8 super) of a platform modifier word.
uint32_t toolkitModifiers(int32_t platformModifiers);
// At least 32, not 127, outside the private-use block U+E000..U+F8FF.
bool isPrintable(uint32_t codePoint);
bool isSurrogate(uint32_t codePoint);

// Decodes one UTF-8 sequence at text[0..length): the code point and the bytes it used, or a code point of
// kInvalidCodePoint and 1 byte for a malformed lead, a bad continuation byte, a truncated or overlong
// sequence, or a value above U+10FFFF. Encoded surrogates decode as such (CESU-style text from UTF-16
// code units); callers decide what to do with them.
inline constexpr uint32_t kInvalidCodePoint = 0xFFFFFFFFu;
struct Decoded {
    uint32_t codePoint = kInvalidCodePoint;
    int32_t length = 1;
};
Decoded decodeUtf8(const uint8_t* text, int32_t length);

} // namespace qz::detached
