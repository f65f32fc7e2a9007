// The window thread's keyboard tables.
#include "qz/platform/KeyCodes.h"

#include "qz/platform/WindowInput.h"

namespace qz::detached {

namespace key_codes {

// Translates keyboard input into the toolkit's key codes, modifier bits and text. Virtual keys go
// through the ranges and then the single entries, while scan codes index a table of positions;
// both use the same code numbering, with 0 for no key. For text, joinUtf16Unit merges surrogate
// pairs into code points, which encodeUtf8 can turn into bytes.
struct Range {
    uint8_t firstKey, lastKey;
    uint8_t firstCode;
};

// Virtual-key ranges that map to consecutive codes.
constexpr Range kRanges[] = {
    {0x70, 0x7B, 28}, // F1..F12
    {0x60, 0x69, 40}, // keypad 0..9
    {0x30, 0x39, 50}, // digits 0..9
    {0x41, 0x5A, 60}, // A..Z
};

struct Single {
    uint8_t key;
    uint8_t code;
};

// Several keys may share a code: the generic Control key 0x11 gives 86 just as the left one, 0xA2,
// does. No key here lies within a range above, so the lookup order does not matter.
constexpr Single kSingles[] = {
    {0x1B, 1},  {0x0D, 2},  {0x09, 3},  {0x20, 4},  {0x08, 5},  {0x26, 6},  {0x28, 7},  {0x25, 8},
    {0x27, 9},  {0x2D, 10}, {0x2E, 11}, {0x24, 12}, {0x23, 13}, {0x21, 14}, {0x22, 15}, {0x2C, 16},
    {0xBB, 17}, {0xBD, 18}, {0xDB, 19}, {0xDD, 20}, {0xBA, 21}, {0xDE, 22}, {0xBC, 23}, {0xBE, 24},
    {0x6E, 24}, {0xBF, 25}, {0xDC, 26}, {0xC0, 27}, {0x11, 86}, {0xA2, 86}, {0xA3, 87}, {0x12, 88},
    {0xA4, 88}, {0xA5, 89}, {0x10, 90}, {0xA0, 90}, {0xA1, 91}, {0x5B, 92}, {0x5C, 93},
};

// Physical key codes of scan codes 0..53 (US layout positions).
constexpr uint8_t kPhysical[54] = {
    0,  0,  51, 52, 53, 54, 55, 56, 57, 58, 59, 50, 18, 17, 0, 0, // 0..15: digit row, minus, equals
    76, 82, 64, 77, 79, 84, 80, 68, 74, 75, 19, 20, 0,  0,        // 16..29: Q..P, brackets
    60, 78, 63, 65, 66, 67, 69, 70, 71, 21, 22, 27, 0,  26,       // 30..43: A..L, ; ' ` and backslash
    85, 83, 62, 81, 61, 73, 72, 23, 24, 25,                       // 44..53: Z..M , . /
};

} // namespace key_codes

int32_t platformKeyCode(uint32_t virtualKey) {
    // For key 0x43 the last range gives 60 + (0x43 - 0x41) = 62.
    for (const key_codes::Range& r : key_codes::kRanges)
        if (virtualKey >= r.firstKey && virtualKey <= r.lastKey)
            return r.firstCode + int32_t(virtualKey - r.firstKey);
    for (const key_codes::Single& s : key_codes::kSingles)
        if (virtualKey == s.key) return s.code;
    return 0;
}

int32_t physicalKeyCode(uint32_t scanCode) {
    // Entries are one byte each, so sizeof is also the number of entries.
    return scanCode < sizeof(key_codes::kPhysical) ? key_codes::kPhysical[scanCode] : 0;
}

uint32_t scanCodeOfPhysicalKey(int32_t code) {
    // Zero fills the table's gaps, so searching for it would wrongly answer scan code 14.
    if (code == 0) return 0;
    for (uint32_t scan = 2; scan < sizeof(key_codes::kPhysical); ++scan)
        if (key_codes::kPhysical[scan] == code) return scan;
    return 0;
}

int32_t packModifiers(const ModifierKeys& k) {
    using namespace PlatformModifiers;
    return (k.leftAlt ? LeftAlt : 0) | (k.rightAlt ? RightAlt : 0) | (k.leftCtrl ? LeftCtrl : 0) |
           (k.rightCtrl ? RightCtrl : 0) | (k.leftShift ? LeftShift : 0) | (k.rightShift ? RightShift : 0) |
           (k.leftSuper ? LeftSuper : 0) | (k.rightSuper ? RightSuper : 0) | (k.capsLock ? CapsLock : 0);
}

// The caller keeps `pending` between calls, starting at 0. A high surrogate is stored there and
// answers 0; the next unit always clears it, so a high one without its partner is dropped. 0xD83D
// followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
uint32_t joinUtf16Unit(uint32_t& pending, uint32_t unit) {
    const uint32_t high = pending;
    pending = 0;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pending = unit;
        return 0;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!high) return 0;
        return 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
    }
    return unit;
}

// Answers the number of bytes written, or 0 with `out` untouched for surrogates and values above
// 0x10FFFF. 0x20AC takes three bytes: E2 82 AC.
int32_t encodeUtf8(uint32_t c, uint8_t out[4]) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    if (c < 0x80) {
        out[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = uint8_t(0xF0 | (c >> 18));
    out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
    out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[3] = uint8_t(0x80 | (c & 0x3F));
    return 4;
}

} // namespace qz::detached
