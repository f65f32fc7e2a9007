// The words of keyboard shortcuts, in text and symbol form. Symbol bytes are the UTF-8 encodings of their
// code points (as Python's chr(cp).encode() gives them), written out byte by byte.
#include "qz/widgets/ShortcutText.h"

#include "qz/core/WidgetEvent.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

// Checks how a packed shortcut becomes a list of words, first for single key names, then for
// modifiers with a key, and last for a list that already holds something. The helper here joins
// the words with a bar, so one string shows their order and number. An empty word after another
// would leave a trailing bar, so "Ctrl" also proves that a nameless key adds no word.
std::string joined(uint64_t shortcut, bool symbols) {
    llvm::SmallVector<jx::ImmutableString, 6> words;
    shortcutToText(shortcut, words, symbols);
    std::string out;
    for (const jx::ImmutableString& w : words)
        out += (out.empty() ? "" : "|") + std::string(w.view());
    return out;
}

TEST(ShortcutText, KeyNamesInBothForms) {
    struct Case {
        uint32_t key;
        const char* text;
        const char* symbol;
    };
    // The table samples both ends of each run of codes and the values just outside, such as 49
    // after F12, 58 before 0 and 95 after Z. Codes within a run are consecutive: S is 69 + 18 =
    // 87. Space keeps its word in symbol form, while Insert has none and gives an empty string.
    const Case cases[] = {
        {10, "Esc", "\xe2\x8e\x8b"},
        {11, "Enter", "\xe2\x86\xa9"},
        {12, "Tab", "\xe2\x87\xa5"},
        {13, "Space", "Space"},
        {14, "Backspace", "\xe2\x8c\xab"},
        {15, "Up", "\xe2\x86\x91"},
        {16, "Down", "\xe2\x86\x93"},
        {17, "Left", "\xe2\x86\x90"},
        {18, "Right", "\xe2\x86\x92"},
        {19, "Insert", ""},
        {20, "Del", "\xe2\x8c\xa6"},
        {21, "Home", "\xe2\x86\x96"},
        {22, "End", "\xe2\x86\x98"},
        {23, "PgUp", "\xe2\x87\x9e"},
        {24, "PgDn", "\xe2\x87\x9f"},
        {25, "", ""},
        {26, "+", "+"},
        {27, "-", "-"},
        {28, "[", "["},
        {29, "]", "]"},
        {30, ";", ";"},
        {31, "'", "'"},
        {32, ",", ","},
        {33, ".", "."},
        {34, "/", "/"},
        {35, "\\", "\\"},
        {36, "`", "`"},
        {37, "F1", "F1"},
        {45, "F9", "F9"},
        {46, "F10", "F10"},
        {48, "F12", "F12"},
        {49, "", ""},
        {58, "", ""},
        {59, "0", "0"},
        {68, "9", "9"},
        {69, "A", "A"},
        {87, "S", "S"},
        {94, "Z", "Z"},
        {95, "", ""},
        {0, "", ""},
        {0xFFFFFFFF, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(keyName(c.key, false).view()), c.text) << c.key;
        EXPECT_EQ(std::string(keyName(c.key, true).view()), c.symbol) << c.key;
    }
}

TEST(ShortcutText, ModifiersComeInFixedOrderBeforeTheKey) {
    // The words do not follow the order of the bits: Shift is 2 and Alt is 4, yet Alt is written
    // first. 0xF0 contains none of these four bits, so only the key remains.
    constexpr uint32_t ctrl = 1, shift = 2, alt = 4, super = 8;
    struct Case {
        uint32_t key;
        uint32_t modifiers;
        const char* text;
        const char* symbols;
    };
    const Case cases[] = {
        {87, ctrl | shift, "Ctrl|Shift|S", "\xe2\x8c\x83|\xe2\x87\xa7|S"},
        {69, alt | ctrl, "Ctrl|Alt|A", "\xe2\x8c\x83|\xe2\x8c\xa5|A"},
        {46, super | shift | alt | ctrl, "Ctrl|Alt|Shift|Win|F10",
         "\xe2\x8c\x83|\xe2\x8c\xa5|\xe2\x87\xa7|\xe2\x8c\x98|F10"},
        {25, ctrl, "Ctrl", "\xe2\x8c\x83"},          // a key without a name: only the modifiers
        {19, shift, "Shift|Insert", "\xe2\x87\xa7"}, // Insert has no symbol
        {0, ctrl | shift, "", ""},                   // no key: no shortcut at all
        {23, 0, "PgUp", "\xe2\x87\x9e"},
        {87, 0xF0, "S", "S"}, // unknown modifier bits add nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(joined(packShortcut(c.key, c.modifiers), false), c.text) << c.key << " " << c.modifiers;
        EXPECT_EQ(joined(packShortcut(c.key, c.modifiers), true), c.symbols) << c.key << " " << c.modifiers;
    }
}

// The list is appended to and not cleared, so a caller can put its own words in front. The
// modifier value 1 is Ctrl, which adds two words to the one already there.
TEST(ShortcutText, WordsAreAppendedAfterWhatTheListHolds) {
    llvm::SmallVector<jx::ImmutableString, 6> words;
    words.push_back(jx::ImmutableString("first"));
    shortcutToText(packShortcut(KeyCode::Enter, 1), words, false);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].view(), "first");
    EXPECT_EQ(words[1].view(), "Ctrl");
    EXPECT_EQ(words[2].view(), "Enter");
}

} // namespace
} // namespace qz
