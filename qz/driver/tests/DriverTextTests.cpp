// The command grammar: tokens, named arguments, numbers, buttons, modifier lists, key names, and the
// JSON string writer.
#include "qz/base/ByteBuffer.h"
#include "qz/core/WidgetEvent.h"
#include "qz/driver/DriverText.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

// Checks the parsing helpers behind the driver's commands and the writers of its replies, mostly
// as tables of input and expected result. The helpers work on string views: nextToken moves the
// caller's view forward, while the number, button, modifier and key parsers map unusable text to a
// fallback value and report no error. The last tests cover JSON escaping and cutting text without
// splitting a UTF-8 character.
TEST(DriverText, TokensSplitAtSpacesAndTabsOnly) {
    std::string_view rest = " \tMOUSE_MOVE\t 10  20\r\n ";
    EXPECT_EQ(nextToken(rest), "MOUSE_MOVE");
    // The rest starts at the blank that ended the token; the next call skips leading blanks
    // itself. A caller can therefore hand the rest on unchanged.
    EXPECT_EQ(rest, "\t 10  20\r\n ");
    EXPECT_EQ(nextToken(rest), "10");
    EXPECT_EQ(nextToken(rest), "20\r\n"); // line breaks are not blanks
    EXPECT_EQ(nextToken(rest), "");
    EXPECT_TRUE(rest.empty());
}

TEST(DriverText, NamedArguments) {
    struct Case {
        const char* line;
        const char* name;
        bool found;
        const char* value;
    };
    // The name has to match as a whole, so "maximum=3" is passed over and max gives 9. A name with
    // nothing after '=' counts as found with an empty value, which differs from a missing name.
    const Case cases[] = {
        {"since=3 max=10", "max", true, "10"},
        {"since=3 MAX=10", "max", true, "10"},
        {"since=3 max=", "max", true, ""},
        {"title=\"a b\" max=4", "max", true, "4"},
        {"title=\"a b\"", "title", true, "a b"},
        {"title=\"open max=4", "max", false, ""}, // an unclosed quote ends the search
        {"max = 10", "max", false, ""},           // blanks around '=' break the pair
        {"plain words only", "max", false, ""},
        {"", "max", false, ""},
        {"maximum=3 max=9", "max", true, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string_view value = "untouched";
        EXPECT_EQ(findNamedArgument(c.line, c.name, value), c.found);
        // The value is compared just for found names, so the table makes no promise about what the
        // output holds after a failed search.
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(DriverText, NumbersReadAsAtolButSaturate) {
    struct Case {
        const char* token;
        int32_t value;
    };
    // Digits are read up to the first other character, so "12abc" gives 12 and text without
    // leading digits gives 0. Values beyond 32 bits stop at the nearest limit: 2147483648 becomes
    // 2147483647. In the last row the 1234 lies behind the first 31 bytes, so just zeros are read.
    const Case cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
        {"9999999999999999999999999999999", 2147483647}, // 31 digits
        {"00000000000000000000000000000001234", 0},      // only 31 bytes are read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parseNumber(c.token), c.value);
    }
    // Id hashes keep all 32 bits and wrap as atol's answer cast to 32 bits does.
    struct HashCase {
        const char* token;
        uint32_t value;
    };
    // Hashes need a parser of their own because parseNumber would clamp 4026531841 to 2147483647.
    // Here the low 32 bits are kept: 4294967296 is 2^32 and wraps to 0, and -1 becomes 0xFFFFFFFF.
    const HashCase hashCases[] = {
        {"42", 42u},
        {"4026531841", 0xF0000001u},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0u},
        {"-1", 0xFFFFFFFFu},
        {"+7x", 7u},
        {" \t12", 12u},
        {"abc", 0u},
        {"", 0u},
        {"00000000000000000000000000000001234", 0u}, // only 31 bytes are read
    };
    for (const HashCase& c : hashCases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parseIdHash(c.token), c.value);
    }
    EXPECT_FLOAT_EQ(parseFloat("-2.5"), -2.5f);
    // Text that doesn't give a finite float reads as exactly 0, so callers don't get a NaN or an
    // infinity from a command.
    EXPECT_EQ(parseFloat("nan"), 0.0f);
    EXPECT_EQ(parseFloat("inf"), 0.0f);
    EXPECT_EQ(parseFloat("1e99"), 0.0f); // overflows a float
    EXPECT_EQ(parseFloat(""), 0.0f);
}

TEST(DriverText, ButtonsAndModifiers) {
    EXPECT_EQ(parseButton("RIGHT"), 3);
    EXPECT_EQ(parseButton("middle"), 2);
    EXPECT_EQ(parseButton("left"), 1);
    // Unknown and empty names fall back to the left button, so a misspelt button still counts as
    // 1.
    EXPECT_EQ(parseButton("other"), 1);
    EXPECT_EQ(parseButton(""), 1);
    struct Case {
        const char* token;
        uint32_t bits;
    };
    // The result is the OR of one bit per modifier: shift is 2, cmd, meta and super share 8, and
    // ctrl with alt gives 5, so all four make 15. Both '|' and '+' separate names, and unknown or
    // empty names add nothing. "ctrlalt" has no separator, is one unknown name and gives 0.
    const Case cases[] = {
        {"ctrl|alt", 5}, {"CTRL+ALT", 5},   {"ctrl+foo+alt", 5},          {"shift+", 2},  {"", 0}, {"+", 0},
        {"cmd", 8},      {"Meta|super", 8}, {"ctrl+shift+alt+super", 15}, {"ctrlalt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parseModifiers(c.token), c.bits);
    }
}

TEST(DriverText, KeyNames) {
    struct Case {
        const char* name;
        int32_t code;
    };
    // Letters, digits and function keys form runs of codes: a to z are 69 to 94, 0 to 9 are 59 to
    // 68, and f1 to f12 are 37 to 48, so F9 is 37 + 8 = 45. Some keys have both a sign and a word,
    // such as "+" and "plus" for 26. A result of 0 means no key, as for "=", "f13" and the empty
    // name.
    const Case cases[] = {
        {"a", 69},
        {"A", 69},
        {"z", 94},
        {"Z", 94},
        {"0", 59},
        {"9", 68},
        {"+", 26},
        {"-", 27},
        {"[", 28},
        {"]", 29},
        {";", 30},
        {"'", 31},
        {",", 32},
        {".", 33},
        {"/", 34},
        {"\\", 35},
        {"`", 36},
        {"~", 36},
        {"=", 0},
        {"esc", 10},
        {"Escape", 10},
        {"enter", 11},
        {"RETURN", 11},
        {"tab", 12},
        {"space", 13},
        {"backspace", 14},
        {"up", 15},
        {"down", 16},
        {"left", 17},
        {"right", 18},
        {"insert", 19},
        {"delete", 20},
        {"home", 21},
        {"end", 22},
        {"pageup", 23},
        {"pagedown", 24},
        {"plus", 26},
        {"minus", 27},
        {"comma", 32},
        {"period", 33},
        {"slash", 34},
        {"backslash", 35},
        {"tilde", 36},
        {"semicolon", 30},
        {"quote", 31},
        {"leftbracket", 28},
        {"rightbracket", 29},
        {"f1", 37},
        {"F9", 45},
        {"f10", 46},
        {"f11", 47},
        {"F12", 48},
        {"f13", 0},
        {"", 0},
        {"é", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseKeyName(c.name), c.code);
    }
}

std::string json(std::string_view text) {
    ByteBuffer out;
    appendJsonString(out, text);
    return std::string(out.view());
}

TEST(DriverText, JsonStringEscapesQuotesBackslashesAndControlBytes) {
    // The array has no terminating NUL, so sizeof is exactly the six bytes to be escaped.
    const char six[] = {'a', '"', 'b', '\\', '\t', 0x01};
    EXPECT_EQ(json(std::string_view(six, sizeof six)), "\"a\\\"b\\\\\\t\\u0001\"");
    EXPECT_EQ(json("\b\f\n\r"), "\"\\b\\f\\n\\r\"");
    // The explicit length of 2 is needed because the first byte is NUL, where a view built from
    // the plain literal would end.
    EXPECT_EQ(json(std::string_view("\x00\x1f", 2)), "\"\\u0000\\u001f\"");
    EXPECT_EQ(json("caf\xc3\xa9 \x7f"), "\"caf\xc3\xa9 \x7f\"");
    EXPECT_EQ(json(""), "\"\"");
}

TEST(DriverText, CutsFallOnUtf8Boundaries) {
    const std::string text = "ab\xe2\x82\xac"; // "ab€": the euro sign is three bytes
    EXPECT_EQ(cutAtUtf8Boundary(text, 10), text);
    EXPECT_EQ(cutAtUtf8Boundary(text, 5), text);
    // The euro sign fills bytes 2 to 4, so a limit of 4 or 3 falls inside it and the cut moves
    // back to 2. Limits at or past the text's length of 5 keep all of it.
    EXPECT_EQ(cutAtUtf8Boundary(text, 4), "ab");
    EXPECT_EQ(cutAtUtf8Boundary(text, 3), "ab");
    EXPECT_EQ(cutAtUtf8Boundary(text, 2), "ab");
    EXPECT_EQ(cutAtUtf8Boundary(text, 0), "");
}

} // namespace
} // namespace qz
