// The four markup parsers: the listed cases of each format, the run invariants, bad input that must stay
// linear, and seeded inputs against a Python transcription of the rules.
#include "qz/widgets/TextMarkup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// "text|start-end:flags" for every run; flags b i u s and #colour.
std::string describeMarkupRuns(std::string_view display, const std::vector<StyleRun>& runs) {
    std::string out(display);
    for (const StyleRun& r : runs) {
        out += "|" + std::to_string(r.start) + "-" + std::to_string(r.end) + ":";
        if (r.bold) out += "b";
        if (r.italic) out += "i";
        if (r.underline) out += "u";
        if (r.strike) out += "s";
        if (r.hasColour) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "#%08x", r.colour);
            out += hex;
        }
    }
    return out;
}

std::string parseToDescription(TextFormatType format, std::string_view raw) {
    jx::ImmutableString display = jx::ImmutableString::fromView("stale");
    std::vector<StyleRun> runs(3);
    parseMarkupText(format, raw, display, runs);
    return describeMarkupRuns(display.view(), runs);
}

// Ordered, non-empty, touching, covering the display text.
::testing::AssertionResult markupRunsValid(std::string_view display, const std::vector<StyleRun>& runs) {
    int32_t at = 0;
    for (const StyleRun& r : runs) {
        if (r.start != at || r.end <= r.start)
            return ::testing::AssertionFailure() << "run " << r.start << "-" << r.end;
        at = r.end;
    }
    if (at != int32_t(display.size())) return ::testing::AssertionFailure() << "runs end at " << at;
    return ::testing::AssertionSuccess();
}

struct MarkupCase {
    TextFormatType format;
    const char* raw;
    const char* expected;
};

TEST(TextMarkup, ListedCasesOfEveryFormat) {
    using F = TextFormatType;
    const MarkupCase cases[] = {
        // Section-sign codes.
        {F::Minecraft,
         "\xc2\xa7"
         "cHi",
         "Hi|0-2:#ff5555ff"},
        {F::Minecraft,
         "\xc2\xa7"
         "CHi",
         "Hi|0-2:#ff5555ff"},
        {F::Minecraft, "\xc2\xa7zA", "\xc2\xa7zA|0-4:"},
        {F::Minecraft,
         "\xc2\xa7lb\xc2\xa7"
         "4c",
         "bc|0-1:b|1-2:#ff0000aa"},
        {F::Minecraft, "ab\xc2\xa7", "ab\xc2\xa7|0-4:"},
        {F::Minecraft, "a\xc2\xa7kb", "ab|0-1:|1-2:"},
        {F::Minecraft,
         "\xc2\xa7"
         "6\xc2\xa7ox\xc2\xa7rY",
         "xY|0-1:i#ff00aaff|1-2:"},
        {F::Minecraft,
         "\xc2\xa7\xc2\xa7"
         "a",
         "\xc2\xa7|0-2:"},
        // Bracket tags.
        {F::Bbcode, "[b]a[i]b[/b]c", "abc|0-1:b|1-2:bi|2-3:"},
        {F::Bbcode, "[B]x[/B]", "x|0-1:b"},
        {F::Bbcode, "[color=#FF0000]x[/color]", "x|0-1:#ff0000ff"},
        {F::Bbcode, "[color=Dark_Gray]x[/color]", "x|0-1:#ff404040"},
        {F::Bbcode, "[color=#f00]x", "[color=#f00]x|0-13:"},
        {F::Bbcode, "[/i]y", "y|0-1:"},
        {F::Bbcode, "[x][]", "[x][]|0-5:"},
        {F::Bbcode, "[color]a[/color]", "[color]a|0-8:"},
        {F::Bbcode, "[[b]z]", "[z]|0-1:|1-3:b"},
        {F::Bbcode, "[u][s]a[/u]b", "ab|0-1:us|1-2:"},
        {F::Bbcode, "[COLOR=aqua]a", "a|0-1:#ffffff00"},
        {F::Bbcode, "a[/]", "a[/]|0-4:"},
        // Emphasis markers.
        {F::Discord, "**a**", "a|0-1:b"},
        {F::Discord, "***a***", "a|0-1:bi"},
        {F::Discord, "*a_", "a|0-1:i"},
        {F::Discord, "a\\*b", "a*b|0-3:"},
        {F::Discord, "~a", "~a|0-2:"},
        {F::Discord, "__u__", "u|0-1:u"},
        {F::Discord, "~~s~~x", "sx|0-1:s|1-2:"},
        {F::Discord, "\\\\*x", "\\x|0-1:|1-2:i"},
        {F::Discord, "a\\", "a\\|0-2:"},
        // SGR escapes.
        {F::Ansi, "\x1b[1;31mx\x1b[0my", "xy|0-1:b#ff0000aa|1-2:"},
        {F::Ansi, "\x1b[1mx\x1b[my", "xy|0-1:b|1-2:"},
        {F::Ansi, "\x1b[38;5;1mx", "x|0-1:b"},
        {F::Ansi, "a\x1b[12", "a\x1b[12|0-5:"},
        {F::Ansi, "\x1b[3xy", "\x1b[3xy|0-5:"},
        {F::Ansi, "\x1b[99999999999mx", "x|0-1:"},
        {F::Ansi, "\x1b[97;4mx\x1b[39;24my", "xy|0-1:u#ffffffff|1-2:"},
        {F::Ansi,
         "\x1b"
         "ax",
         "\x1b"
         "ax|0-3:"},
        {F::Ansi, "\x1b[1;1;1;1;1;1;1;0;3mx", "x|0-1:"},
        // No markup and no text.
        {F::Bbcode, "", ""},
        {F::Discord, "plain", "plain|0-5:"},
        {F::None, "**a**", "**a**"},
    };
    for (const MarkupCase& c : cases)
        EXPECT_EQ(parseToDescription(c.format, c.raw), c.expected)
            << ::testing::PrintToString(std::string(c.raw));
}

TEST(TextMarkup, HexColoursAndTagRecognition) {
    struct HexCase {
        const char* text;
        bool ok;
        uint32_t colour;
    };
    const HexCase hex[] = {
        {"#FF0000", true, 0xff0000ffu}, {"#0a0B0c", true, 0xff0c0b0au}, {"#f00", false, 0},
        {"#12345g", false, 0},          {"123456#", false, 0},          {"#1234567", false, 0}};
    for (const HexCase& c : hex) {
        const std::optional<uint32_t> got = parseHexColor7(c.text);
        EXPECT_EQ(got.has_value(), c.ok) << c.text;
        if (got) {
            EXPECT_EQ(*got, c.colour) << c.text;
        }
    }
    struct TagCase {
        const char* text;
        int32_t kind;
        bool closing;
        int32_t length;
    };
    const TagCase tags[] = {{"[b]", 1, false, 3},     {"[/I]", 2, true, 4},
                            {"[/color]", 5, true, 8}, {"[color=red]x", 5, false, 11},
                            {"[b", 0, false, 0},      {"[/]", 0, false, 0},
                            {"[bb]", 0, false, 0},    {"[color=#00ff00]", 5, false, 15}};
    for (const TagCase& c : tags) {
        const std::optional<BBCodeTag> tag = parseBBCodeTag(c.text, 0);
        EXPECT_EQ(tag.has_value(), c.kind != 0) << c.text;
        if (!tag) continue;
        EXPECT_EQ(tag->kind, c.kind) << c.text;
        EXPECT_EQ(tag->closing, c.closing) << c.text;
        EXPECT_EQ(tag->length, c.length) << c.text;
    }
}

// A megabyte of "[" without "]" and long runs of markup finish in one pass.
TEST(TextMarkup, LargeAndHostileInputsStayLinear) {
    const std::string brackets(1 << 20, '[');
    const std::string stars(1 << 20, '*');
    std::string escapes;
    for (int i = 0; i < 100000; ++i)
        escapes += "\x1b[1;31";
    std::string tags;
    for (int i = 0; i < 100000; ++i)
        tags += "[b][color=red]";
    struct Case {
        TextFormatType format;
        const std::string* raw;
        size_t displaySize;
    };
    const Case cases[] = {{TextFormatType::Bbcode, &brackets, brackets.size()},
                          {TextFormatType::Discord, &stars, 0},
                          {TextFormatType::Ansi, &escapes, escapes.size()},
                          {TextFormatType::Bbcode, &tags, 0}};
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        jx::ImmutableString display;
        std::vector<StyleRun> runs;
        parseMarkupText(c.format, *c.raw, display, runs);
        EXPECT_EQ(display.size(), c.displaySize);
        EXPECT_TRUE(markupRunsValid(display.view(), runs));
        // A quadratic pass over a megabyte would take minutes; this is a hang guard, not a speed target.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

std::string unhexMarkup(const std::string& hex) {
    if (hex == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(TextMarkup, SeededInputsMatchThePythonTranscription) {
    std::ifstream in(QZ_TEXT_MARKUP_CASES);
    ASSERT_TRUE(in) << "the markup cases were not generated";
    std::string line;
    int count = 0, failures = 0;
    while (std::getline(in, line) && failures < 10) {
        std::istringstream f(line);
        std::string tag, name, rawHex, displayHex;
        size_t runCount = 0;
        f >> tag >> name >> rawHex >> displayHex >> runCount;
        TextFormatType format = TextFormatType::None;
        if (name == "minecraft")
            format = TextFormatType::Minecraft;
        else if (name == "bbcode")
            format = TextFormatType::Bbcode;
        else if (name == "discord")
            format = TextFormatType::Discord;
        else if (name == "ansi")
            format = TextFormatType::Ansi;
        ASSERT_NE(format, TextFormatType::None) << line;
        std::vector<StyleRun> expected(runCount);
        for (StyleRun& r : expected) {
            uint32_t has, b, i, u, s;
            f >> r.start >> r.end >> has >> r.colour >> b >> i >> u >> s;
            r.hasColour = uint8_t(has), r.bold = uint8_t(b), r.italic = uint8_t(i), r.underline = uint8_t(u),
            r.strike = uint8_t(s);
        }
        const std::string raw = unhexMarkup(rawHex);
        jx::ImmutableString display;
        std::vector<StyleRun> runs;
        parseMarkupText(format, raw, display, runs);
        const std::string want = unhexMarkup(displayHex);
        const std::string got = describeMarkupRuns(display.view(), runs);
        const std::string wanted = describeMarkupRuns(want, expected);
        if (got != wanted || !markupRunsValid(display.view(), runs)) {
            ++failures;
            ADD_FAILURE() << name << " raw " << rawHex << "\n got " << ::testing::PrintToString(got)
                          << "\nwant " << ::testing::PrintToString(wanted);
        }
        ++count;
    }
    EXPECT_EQ(count, 80000);
}

} // namespace
} // namespace qz
