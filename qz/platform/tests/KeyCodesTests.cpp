// The window thread's keyboard tables: virtual keys, scan-code positions checked against the kernel's own
// list of set-1 key codes, the modifier word and the joining of UTF-16 character units.
#include "qz/platform/KeyCodes.h"
#include "qz/platform/WindowInput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qz::detached {
namespace {

// Checks both ends of each run, such as 0x41 to 60 and 0x5A to 85 for the letters. A key without a
// side gives the left key's code, so 0x11 and 0xA2 are both 86, and anything unknown gives 0,
// including 0x7C just past the function keys and 0x100 beyond a byte. These codes are not the ones
// the router takes: A is 60 here and 69 there.
TEST(KeyCodes, VirtualKeysGiveTheirPlatformCodes) {
    struct Case {
        uint32_t virtualKey;
        int32_t code;
    };
    const Case cases[] = {
        {0x1B, 1},
        {0x0D, 2},
        {0x09, 3},
        {0x20, 4},
        {0x08, 5},
        {0x26, 6},
        {0x28, 7},
        {0x25, 8},
        {0x27, 9},
        {0x2D, 10},
        {0x2E, 11},
        {0x24, 12},
        {0x23, 13},
        {0x21, 14},
        {0x22, 15},
        {0x2C, 16},
        {0xBB, 17},
        {0xBD, 18},
        {0xDB, 19},
        {0xDD, 20},
        {0xBA, 21},
        {0xDE, 22},
        {0xBC, 23},
        {0xBE, 24},
        {0x6E, 24},
        {0xBF, 25},
        {0xDC, 26},
        {0xC0, 27},
        {0x70, 28},
        {0x7B, 39},
        {0x60, 40},
        {0x69, 49},
        {0x30, 50},
        {0x39, 59},
        {0x41, 60},
        {0x5A, 85},
        {0x11, 86},
        {0xA2, 86},
        {0xA3, 87},
        {0x12, 88},
        {0xA4, 88},
        {0xA5, 89},
        {0x10, 90},
        {0xA0, 90},
        {0xA1, 91},
        {0x5B, 92},
        {0x5C, 93},
        // Keys the toolkit does not know.
        {0x00, 0},
        {0x14, 0},
        {0x7C, 0},
        {0x6A, 0},
        {0x5D, 0},
        {0xFF, 0},
        {0x100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platformKeyCode(c.virtualKey), c.code) << std::hex << c.virtualKey;
}

// KEY_* values of the kernel's input codes are the set-1 scan codes of a PC keyboard.
std::map<std::string, uint32_t> kernelKeyCodes() {
    // If the header can't be opened, the loop never runs and the map stays empty, which the caller
    // catches by checking its size.
    std::map<std::string, uint32_t> codes;
    std::ifstream file("/usr/include/linux/input-event-codes.h");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string define, name;
        uint32_t value = 0;
        // A define whose value is another name fails the number extraction and is skipped, as are
        // lines that are not defines.
        if (words >> define >> name >> value && define == "#define" && name.rfind("KEY_", 0) == 0)
            codes[name] = value;
    }
    return codes;
}

// The expected table is built by joining two lists on the key's name: the kernel gives the scan
// code and the virtual key gives the platform code. KEY_A is scan code 30 and its virtual key 0x41
// gives 60, so physicalKeyCode(30) must be 60. The result relies on platformKeyCode, which the
// test above checks.
TEST(KeyCodes, ScanCodesGiveTheKeyAtThatPositionOnAUsLayout) {
    const std::map<std::string, uint32_t> kernel = kernelKeyCodes();
    ASSERT_GT(kernel.size(), 100u) << "the kernel's key list is readable";
    // Each position's key as a Win32 virtual key.
    std::map<std::string, uint32_t> virtualKeyAt = {
        {"KEY_MINUS", 0xBD},     {"KEY_EQUAL", 0xBB},      {"KEY_LEFTBRACE", 0xDB}, {"KEY_RIGHTBRACE", 0xDD},
        {"KEY_SEMICOLON", 0xBA}, {"KEY_APOSTROPHE", 0xDE}, {"KEY_GRAVE", 0xC0},     {"KEY_BACKSLASH", 0xDC},
        {"KEY_COMMA", 0xBC},     {"KEY_DOT", 0xBE},        {"KEY_SLASH", 0xBF},
    };
    // The virtual keys of digits and letters equal their ASCII codes, so the character serves both
    // as the end of the name and as the value.
    for (char d = '0'; d <= '9'; ++d)
        virtualKeyAt[std::string("KEY_") + d] = uint32_t(d);
    for (char l = 'A'; l <= 'Z'; ++l)
        virtualKeyAt[std::string("KEY_") + l] = uint32_t(l);

    std::map<uint32_t, int32_t> expected;
    for (const auto& [name, virtualKey] : virtualKeyAt) {
        // Asserted first because at() throws for a missing name.
        ASSERT_TRUE(kernel.count(name)) << name;
        expected[kernel.at(name)] = platformKeyCode(virtualKey);
    }
    // Goes through every one-byte scan code, so a position that wrongly gives a key fails just
    // like one that gives the wrong key.
    for (uint32_t scan = 0; scan < 256; ++scan) {
        const auto it = expected.find(scan);
        EXPECT_EQ(physicalKeyCode(scan), it == expected.end() ? 0 : it->second) << "scan code " << scan;
    }
    // And back: each of those keys is found at its own position; codes no position carries give 0.
    for (const auto& [scan, code] : expected)
        EXPECT_EQ(scanCodeOfPhysicalKey(code), scan) << code;
    // Includes 40, the number pad's 0: it types a digit but is not the key in the digit row, so it
    // must not be given that key's position.
    for (int32_t code : {0, 1, 28, 40, 86, 93, 200})
        EXPECT_EQ(scanCodeOfPhysicalKey(code), 0u) << code;
}

// Left and right keys have separate bits, so holding both ctrls sets two. All nine flags together
// fill the low nine bits, 0x1FF.
TEST(KeyCodes, ModifierKeysPackIntoThePlatformWord) {
    using namespace PlatformModifiers;
    struct Case {
        ModifierKeys keys;
        int32_t word;
    };
    ModifierKeys bothCtrl;
    bothCtrl.leftCtrl = bothCtrl.rightCtrl = true;
    ModifierKeys caps;
    caps.capsLock = true;
    ModifierKeys all{true, true, true, true, true, true, true, true, true};
    ModifierKeys rightAltShift;
    rightAltShift.rightAlt = rightAltShift.leftShift = true;
    const Case cases[] = {
        {ModifierKeys{}, 0}, {bothCtrl, LeftCtrl | RightCtrl},
        {caps, 0x100},       {rightAltShift, RightAlt | LeftShift},
        {all, 0x1FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packModifiers(c.keys), c.word);
}

// A high half is kept in pending and delivers 0 until its low half arrives: 0xD83D and 0xDE00 give
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half without its partner is dropped and does not
// spoil the unit after it.
TEST(KeyCodes, CharacterUnitsJoinIntoCodePoints) {
    struct Case {
        std::vector<uint32_t> units;
        std::vector<uint32_t> delivered; // one entry per unit; 0 where nothing is delivered
    };
    const Case cases[] = {
        {{0x41}, {0x41}},
        {{0xE9}, {0xE9}},
        {{0xD83D, 0xDE00}, {0, 0x1F600}},
        {{0xDBFF, 0xDFFF}, {0, 0x10FFFF}},
        {{0xDE00, 0x41}, {0, 0x41}},                 // a lone low half
        {{0xD83D, 0x42}, {0, 0x42}},                 // a high half followed by a plain unit
        {{0xD83D, 0xD83D, 0xDE00}, {0, 0, 0x1F600}}, // the second high half replaces the first
    };
    for (const Case& c : cases) {
        // Carries the high half from one call to the next, so it lives as long as one case and
        // starts empty for each.
        uint32_t pending = 0;
        for (size_t i = 0; i < c.units.size(); ++i)
            EXPECT_EQ(joinUtf16Unit(pending, c.units[i]), c.delivered[i])
                << std::hex << c.units[0] << " unit " << i;
    }
}

// The values sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
// and 0x10000. Decoding must give back the length as well as the code point.
TEST(KeyCodes, CodePointsEncodeAsUtf8AndDecodeBack) {
    for (uint32_t c : {0x1u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
        uint8_t bytes[4] = {};
        const int32_t n = encodeUtf8(c, bytes);
        ASSERT_GT(n, 0) << std::hex << c;
        const Decoded d = decodeUtf8(bytes, n);
        EXPECT_EQ(d.codePoint, c);
        EXPECT_EQ(d.length, n);
    }
    uint8_t bytes[4];
    // Surrogates and values above 0x10FFFF have no UTF-8 form, and a length of 0 reports that.
    for (uint32_t c : {0xD800u, 0xDFFFu, 0x110000u})
        EXPECT_EQ(encodeUtf8(c, bytes), 0) << std::hex << c;
}

} // namespace
} // namespace qz::detached
