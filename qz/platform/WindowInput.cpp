// Key, modifier and UTF-8 translations of window-thread input.
#include "qz/platform/WindowInput.h"

namespace qz::detached {

int32_t toolkitKeyCode(int32_t platformKey) {
    // Modifier keys come last among the platform codes, in the order left ctrl, right ctrl, left alt,
    // right alt, left shift, right shift, left super, right super.
    static constexpr int32_t kModifierKeys[8] = {3, 4, 1, 2, 5, 6, 7, 8};
    if (platformKey >= 1 && platformKey <= 85) return platformKey + 9;
    if (platformKey >= 86 && platformKey <= 93) return kModifierKeys[platformKey - 86];
    if (platformKey >= 94 && platformKey <= 108) return platformKey + 1;
    return 0;
}

uint32_t toolkitModifiers(int32_t m) {
    using namespace PlatformModifiers;
    uint32_t bits = 0;
    if (m & (LeftCtrl | RightCtrl)) bits |= 1;
    if (m & (LeftShift | RightShift)) bits |= 2;
    if (m & (LeftAlt | RightAlt)) bits |= 4;
    if (m & (LeftSuper | RightSuper)) bits |= 8;
    return bits;
}

bool isPrintable(uint32_t c) {
    return c >= 32 && c != 127 && !(c >= 0xE000 && c <= 0xF8FF);
}

bool isSurrogate(uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

Decoded decodeUtf8(const uint8_t* text, int32_t length) {
    if (length <= 0) return {};
    const uint8_t lead = text[0];
    if (lead < 0x80) return {lead, 1};
    int32_t count = 0;
    uint32_t value = 0;
    uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    if (count > length) return {};
    for (int32_t i = 1; i < count; ++i) {
        if ((text[i] & 0xC0) != 0x80) return {};
        value = (value << 6) | (text[i] & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF) return {};
    return {value, count};
}

} // namespace qz::detached
