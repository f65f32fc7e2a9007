// Translations of window-thread input: key codes, modifiers and UTF-8.
#include "qz/platform/WindowInput.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::detached {
namespace {

// Checks, through tables of cases, how platform key codes and modifier bits become toolkit values,
// how UTF-8 bytes become a code point and a length, and which code points count as printable. Each
// test loops over its own table with expectations that don't stop the loop, and tags a failure
// with the row's name or hex value, so one run reports every wrong row. The tests share no state
// and can run in any order.
TEST(WindowInput, PlatformKeysMapToToolkitKeys) {
    struct Case {
        const char* key;
        int32_t platform;
        int32_t toolkit;
    };
    // Ordinary keys shift by 9 (1 becomes 10, 85 becomes 94) and repeating keys by 1 (94 becomes
    // 95), while the modifier keys between them are reordered. Codes outside the table give 0.
    const Case cases[] = {
        {"no key", 0, 0},
        {"escape", 1, 10},
        {"F5", 32, 41},
        {"keypad 7", 47, 56},
        {"Q", 76, 85},
        {"Z", 85, 94},
        {"VK_CONTROL (left)", 86, 3},
        {"right ctrl", 87, 4},
        {"left alt", 88, 1},
        {"right super", 93, 8},
        {"first repeating", 94, 95},
        {"last repeating", 108, 109},
        {"past the table", 109, 0},
        {"negative", -1, 0},
        {"key-state range", 255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolkitKeyCode(c.platform), c.toolkit) << c.key;
}

TEST(WindowInput, PlatformModifiersMapToToolkitBits) {
    struct Case {
        int32_t platform;
        uint32_t toolkit;
    };
    // Left and right variants fall on one bit, so the last row gives 1 | 2 | 4 = 7.
    const Case cases[] = {
        {0, 0},
        {0x4, 1},
        {0x8, 1},
        {0x10, 2},
        {0x20, 2},
        {0x1, 4},
        {0x2, 4},
        {0x40, 8},
        {0x80, 8},
        {0x100, 0}, // caps lock is no modifier
        {0x4 | 0x20 | 0x2, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolkitModifiers(c.platform), c.toolkit) << std::hex << c.platform;
}

TEST(WindowInput, Utf8DecodingRejectsMalformedSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t codePoint; // kInvalidCodePoint: malformed
        // Malformed input has length 1 whatever its lead byte announced, so a caller can step over
        // one byte and resume.
        int32_t length;
    };
    const Case cases[] = {
        {"ascii", "a", 'a', 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"bad continuation", "\xC3\x41", kInvalidCodePoint, 1},
        {"truncated three bytes", "\xE2\x82", kInvalidCodePoint, 1},
        {"lone continuation", "\x80", kInvalidCodePoint, 1},
        {"overlong", "\xC0\xAF", kInvalidCodePoint, 1},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kInvalidCodePoint, 1},
        {"encoded surrogate stays a surrogate", "\xED\xA0\x80", 0xD800, 3},
        {"invalid lead", "\xF8\x88\x80\x80\x80", kInvalidCodePoint, 1},
    };
    for (const Case& c : cases) {
        const Decoded d =
            decodeUtf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()));
        EXPECT_EQ(d.codePoint, c.codePoint) << c.name;
        EXPECT_EQ(d.length, c.length) << c.name;
    }
}

TEST(WindowInput, PrintableExcludesControlsDeleteAndPrivateUse) {
    // The pairs sit on both sides of a boundary: 0x1F and 0x20, 0xF8FF and 0xF900.
    const std::pair<uint32_t, bool> cases[] = {{0x1F, false},   {0x20, true},    {0x7F, false},
                                               {0xE000, false}, {0xF8FF, false}, {0xF900, true},
                                               {0xE9, true}};
    for (auto [codePoint, printable] : cases)
        EXPECT_EQ(isPrintable(codePoint), printable) << std::hex << codePoint;
}

} // namespace
} // namespace qz::detached
