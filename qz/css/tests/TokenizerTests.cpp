#include "qz/css/CSSParser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qz::css {
namespace {

struct Tok {
    uint8_t kind;
    std::string text;
    float number;
    uint8_t nonInteger, bad, escaped;
    bool ws;
};

std::vector<Tok> tokenize(std::string_view text) {
    StyleStore store;
    CSSParser parser(text, &store);
    std::vector<Tok> out;
    for (;;) {
        CSSToken t;
        parser.nextToken(t);
        if (t.kind == TokEnd) {
            EXPECT_EQ(t.text, nullptr);
            break;
        }
        out.push_back({t.kind, std::string(t.view()), t.number, t.nonInteger, t.bad, t.escaped,
                       parser.whitespaceBefore});
    }
    return out;
}

std::string kinds(const std::vector<Tok>& tokens) {
    std::string s;
    for (const Tok& t : tokens)
        s += std::to_string(t.kind) + " ";
    return s;
}

TEST(CssTokenizer, ClassifiesTokens) {
    struct Case {
        const char* input;
        const char* kinds;     // kinds of all tokens, space separated with a trailing space
        const char* firstText; // text of the first token
    };
    const Case cases[] = {
        {"color", "1 ", "color"},
        {"-webkit-box", "1 ", "-webkit-box"},
        {"--accent", "1 ", "--accent"},
        {"-\\31 x", "1 ", "-\\31 x"},
        {"-5px", "5 ", "-5px"},
        {"-.5", "3 ", "-.5"},
        {"+.5e3", "3 ", "+.5e3"},
        {"3e", "5 ", "3e"},
        {"50%", "4 ", "50%"},
        {"#123", "2 ", "123"},
        {"#", "28 ", "#"},
        {"@", "28 ", "@"},
        {"@-x", "25 ", "-x"},
        {"@media", "25 ", "media"},
        {"rgb(", "26 ", "rgb"},
        {"url(a.png)", "27 ", "a.png"},
        {"URL( \"a b\" )", "27 ", "a b"},
        {"url (x)", "1 15 1 16 ", "url"},
        {"'x'", "6 ", "x"},
        {"%", "28 ", "%"},
        {"\\", "28 ", "\\"},
        {"a/**/b", "1 1 ", "a"},
        {"a // note\nb", "1 1 ", "a"},
        {"a/*/ b */c", "1 1 ", "a"},
        {"a /* open", "1 ", "a"},
        {"!;:,.*>{}()[]/-+~=", "24 8 7 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 ", "!"},
        {"\xc3\xa9t\xc3\xa9", "1 ", "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.input);
        ASSERT_FALSE(tokens.empty()) << c.input;
        EXPECT_EQ(kinds(tokens), c.kinds) << c.input;
        EXPECT_EQ(tokens[0].text, c.firstText) << c.input;
    }
}

TEST(CssTokenizer, NulIsANameByte) {
    auto tokens = tokenize(std::string_view("a\0b c", 5));
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text, std::string("a\0b", 3));
}

TEST(CssTokenizer, Numbers) {
    struct Case {
        const char* input;
        float value;
        uint8_t nonInteger;
    };
    const Case cases[] = {
        {"0", 0.0f, 0},
        {"12", 12.0f, 0},
        {"-7", -7.0f, 0},
        {"+.5e3", 500.0f, 1},
        {"1.25", 1.25f, 1},
        {"1e3", 1000.0f, 1},
        {"1E-2", 0.01f, 1},
        {"12345678901234567890", 12345678901234567890.0f, 0},
        {"1e39", FLT_MAX, 1},
        {"1e-50", 0.0f, 1},
        {"-1e39", -FLT_MAX, 1},
        {"0e999999999999", 0.0f, 1},
        {"1e99999999999999999999", FLT_MAX, 1},
        {"1e-99999999999999999999", 0.0f, 1},
        {"3.4028235e38", FLT_MAX, 1},
        {"1.17549435e-38", 1.17549435e-38f, 1},
        {"1e-39", 0.0f, 1},
        {"0.1", 0.1f, 1},
        {"123.456e-2", 1.23456f, 1},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.input);
        ASSERT_EQ(tokens.size(), 1u) << c.input;
        EXPECT_EQ(tokens[0].kind, TokNumber) << c.input;
        EXPECT_FLOAT_EQ(tokens[0].number, c.value) << c.input;
        EXPECT_EQ(tokens[0].nonInteger, c.nonInteger) << c.input;
    }
}

TEST(CssTokenizer, LongDigitRunsKeepFifteenDigits) {
    std::string digits(5000, '9');
    auto tokens = tokenize(digits);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].number, FLT_MAX);
    std::string fraction = "0." + std::string(5000, '0') + "1";
    tokens = tokenize(fraction);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].number, 0.0f);
    // 1 followed by 30 zeros, then a long fraction: the fraction digits are dropped.
    tokens = tokenize("1" + std::string(30, '0') + "." + std::string(3000, '7'));
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_FLOAT_EQ(tokens[0].number, 1e30f);
}

// Up to 15 significant digits and a power of ten within 22 either way: the value is the double nearest the
// written number, narrowed, the same as strtod's. Each case is read bare, signed and with a unit.
TEST(CssTokenizer, NumbersWithShortMantissasReadAsStrtodDoes) {
    const char* const cases[] = {
        "0.375",
        "1.5",
        "0.1",
        "0.2",
        "0.3",
        "3.14159",
        "33.333333",
        "0.0000001",
        "7e-7",
        "2.5e+3",
        "123456789012345",
        "999999999999999e-22",
        "100000000000000e8",
        "1e22",
        "1e-22",
        ".5e-1",
        "0.1e1",
        "4.35e-20",
        "9.87654321e10",
        "16777217",
        "16777219",
        "0.0000000000000000000001",
        "65535.99999",
        "1.17549435e-14",
        "340282346638528e9",
        "0.000000000000001",
        // Halfway between two floats: a double off by its last bit would narrow to the wrong neighbour.
        "64140.259765625",
        "65366.916015625",
        "62164.072265625",
        "58679.150390625",
        "6.4358650390625e4",
    };
    struct Form {
        const char* sign;
        const char* unit;
        uint8_t kind;
    };
    const Form forms[] = {
        {"", "", TokNumber}, {"-", "", TokNumber}, {"+", "%", TokPercentage}, {"-", "px", TokDimension}};
    for (const char* number : cases) {
        const float expected = static_cast<float>(std::strtod(number, nullptr));
        for (const Form& form : forms) {
            const std::string text = std::string(form.sign) + number + form.unit;
            auto tokens = tokenize(text);
            ASSERT_EQ(tokens.size(), 1u) << text;
            EXPECT_EQ(tokens[0].kind, form.kind) << text;
            EXPECT_EQ(tokens[0].text, text);
            EXPECT_EQ(tokens[0].number, form.sign[0] == '-' ? -expected : expected) << text;
        }
    }
}

// Names ended by "(", by a backslash that may or may not start an escape, or by a dot, and dots that start a
// number or stand alone: each is read as one token kind or split where the look-ahead says.
TEST(CssTokenizer, NamesAndDotsAtTheirLookAhead) {
    struct Case {
        const char* input;
        const char* kinds;
        const char* firstText;
        uint8_t firstEscaped;
    };
    const Case cases[] = {
        {"url(", "27 ", "", 0},
        {"URL(x)", "27 ", "x", 0},
        {"urlx(", "26 ", "urlx", 0},
        {"ur(", "26 ", "ur", 0},
        {"u\\72l(x)", "26 1 16 ", "u\\72l", 1},
        {"var(--a)", "26 1 16 ", "var", 0},
        {"a\\(b", "1 ", "a\\(b", 1},
        {"a\\", "1 28 ", "a", 0},
        {"a\\\n", "1 28 ", "a", 0},
        {"\\41 b", "1 ", "\\41 b", 1},
        {"-(", "20 15 ", "-", 0},
        {"-a(", "26 ", "-a", 0},
        {"--(", "26 ", "--", 0},
        {".a", "10 1 ", ".", 0},
        {".5", "3 ", ".5", 0},
        {".", "10 ", ".", 0},
        {"a.b", "1 10 1 ", "a", 0},
        {"1.a", "3 10 1 ", "1", 0},
        {"#a.b", "2 10 1 ", "a", 0},
        {"..5", "10 3 ", ".", 0},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.input);
        ASSERT_FALSE(tokens.empty()) << c.input;
        EXPECT_EQ(kinds(tokens), c.kinds) << c.input;
        EXPECT_EQ(tokens[0].text, c.firstText) << c.input;
        EXPECT_EQ(tokens[0].escaped, c.firstEscaped) << c.input;
    }
}

// Parsers read every token into the same record. A token read after one that set every field (a bad string
// with escapes, a negative escaped dimension with a fraction, ...) must carry none of them over: each token
// of the second kind reads as it does from a fresh record.
TEST(CssTokenizer, TokensReadIntoOneRecordKeepNothingOfThePreviousOne) {
    // Escapes of letters that are not hex digits, so that none takes the blank after it.
    const char* const first[] = {"'a\\q\n", "-1.5e3x\\w", "url(a\\q b)", "#a\\q", "@a\\q", "50.5%", "--x\\q"};
    const char* const second[] = {";",  ".",  "a",  "f(",  "-b",     "7",    "7px",
                                  "1%", "#f", "@m", "'s'", "url(u)", "\\41", "+"};
    for (const char* before : first) {
        for (const char* after : second) {
            const std::string text = std::string(before) + " " + after;
            SCOPED_TRACE(text);
            StyleStore store;
            CSSParser alone(after, &store);
            CSSToken expected;
            alone.nextToken(expected);
            CSSParser parser(text, &store);
            CSSToken record;
            for (parser.nextToken(record); record.kind != TokEnd && !parser.whitespaceBefore;)
                parser.nextToken(record);
            ASSERT_TRUE(parser.whitespaceBefore);
            EXPECT_EQ(record.kind, expected.kind);
            EXPECT_EQ(record.view(), expected.view());
            EXPECT_EQ(record.number, expected.number);
            EXPECT_EQ(record.nonInteger, expected.nonInteger);
            EXPECT_EQ(record.bad, expected.bad);
            EXPECT_EQ(record.escaped, expected.escaped);
        }
    }
}

TEST(CssTokenizer, WhitespaceBefore) {
    auto tokens = tokenize("a/**/b /**/c\td");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_FALSE(tokens[0].ws);
    EXPECT_FALSE(tokens[1].ws); // a comment alone is not whitespace
    EXPECT_TRUE(tokens[2].ws);
    EXPECT_TRUE(tokens[3].ws);
}

TEST(CssTokenizer, Strings) {
    struct Case {
        const char* input;
        const char* text;
        uint8_t bad, escaped;
        const char* rest; // kinds after the string
    };
    const Case cases[] = {
        {"\"abc\"", "abc", 0, 0, ""},           {"'a\"b'", "a\"b", 0, 0, ""},
        {"\"a\nb\"", "a", 1, 0, "1 6 "},        {"\"a\\\nb\"", "a\\\nb", 0, 1, ""},
        {"\"a\\\r\nb\"", "a\\\r\nb", 0, 1, ""}, {"\"a\\\"b\"", "a\\\"b", 0, 1, ""},
        {"\"open", "open", 0, 0, ""},           {"\"ends\\", "ends\\", 0, 1, ""},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.input);
        ASSERT_FALSE(tokens.empty()) << c.input;
        EXPECT_EQ(tokens[0].kind, TokString) << c.input;
        EXPECT_EQ(tokens[0].text, c.text) << c.input;
        EXPECT_EQ(tokens[0].bad, c.bad) << c.input;
        EXPECT_EQ(tokens[0].escaped, c.escaped) << c.input;
        tokens.erase(tokens.begin());
        EXPECT_EQ(kinds(tokens), c.rest) << c.input;
    }
}

TEST(CssTokenizer, Urls) {
    struct Case {
        const char* input;
        const char* text;
        uint8_t bad;
        const char* rest;
    };
    const Case cases[] = {
        {"url(  a.png  ) x", "a.png", 0, "1 "},
        {"url(a b) x", "a", 1, "1 "},
        {"url('q.png') x", "q.png", 0, "1 "},
        {"url('q.png' y) x", "q.png", 1, "1 "},
        {"url(a\"b) x", "a", 1, "1 "},
        {"url(a(b) x", "a", 1, "1 "},
        {"url(a\\)b) x", "a\\)b", 0, "1 "},
        {"url(a\nb) x", "a", 1, "1 16 1 "},
        {"url(abc", "abc", 0, ""},
        {"url(", "", 0, ""},
        {"url(a\\", "a", 1, ""},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.input);
        ASSERT_FALSE(tokens.empty()) << c.input;
        EXPECT_EQ(tokens[0].kind, TokUrl) << c.input;
        EXPECT_EQ(tokens[0].text, c.text) << c.input;
        EXPECT_EQ(tokens[0].bad, c.bad) << c.input;
        tokens.erase(tokens.begin());
        EXPECT_EQ(kinds(tokens), c.rest) << c.input;
    }
}

TEST(CssTokenizer, Escapes) {
    struct Case {
        const char* input;
        uint8_t kind;
        const char* text;
    };
    const Case cases[] = {
        {"\\41 bc", TokIdent, "\\41 bc"},     {"\\41\r\nbc", TokIdent, "\\41\r\nbc"},
        {"\\1234567", TokIdent, "\\1234567"}, {"a\\.b", TokIdent, "a\\.b"},
        {"#\\31 a", TokHash, "\\31 a"},       {"5\\70x", TokDimension, "5\\70x"},
        {"@\\61", TokAtKeyword, "\\61"},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.input);
        ASSERT_EQ(tokens.size(), 1u) << c.input;
        EXPECT_EQ(tokens[0].kind, c.kind) << c.input;
        EXPECT_EQ(tokens[0].text, c.text) << c.input;
        EXPECT_EQ(tokens[0].escaped, 1) << c.input;
    }
    // A backslash before a line break escapes nothing.
    EXPECT_EQ(kinds(tokenize("a\\\nb")), "1 28 1 ");
}

TEST(CssTokenizer, ByteOrderMarkIsSkipped) {
    EXPECT_TRUE(tokenize("\xEF\xBB\xBF").empty());
    auto tokens = tokenize("\xEF\xBB\xBF"
                           "a");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].text, "a");
}

TEST(CssTokenizer, DimensionUnitIsTrailingLetters) {
    StyleStore store;
    CSSParser parser("12.5px 3e2em 1e", &store);
    const char* units[] = {"px", "em", "e"};
    for (const char* unit : units) {
        CSSToken t;
        parser.nextToken(t);
        EXPECT_EQ(t.kind, TokDimension);
        EXPECT_EQ(t.unit(), unit);
    }
}

TEST(CssTokenizer, LookAheadAndCounters) {
    StyleStore store;
    CSSParser parser("a \"x\ny", &store);
    EXPECT_EQ(parser.peekToken().kind, TokIdent);
    EXPECT_EQ(parser.peekToken().kind, TokIdent); // peeking twice reads once
    EXPECT_EQ(parser.consumed, 0u);
    parser.consumeToken();
    parser.consumeToken(); // reads and drops the bad string
    EXPECT_EQ(parser.consumed, 2u);
    EXPECT_EQ(parser.badTokens, 1u);
    parser.reportError("first");
    ASSERT_EQ(store.errors().size(), 1u);
    EXPECT_EQ(store.errors()[0].offset, 4u); // just past the string, before the line feed
    EXPECT_TRUE(parser.errorFlag);
    EXPECT_EQ(parser.peekToken().kind, TokIdent);
    parser.reportError("second");
    EXPECT_EQ(store.errors()[1].offset, 6u); // a peeked token counts as read
}

// Every prefix of the text, tokenized from a heap block of exactly its size: any read past the end
// lands outside the block, which the address sanitizer reports.
void tokenizeEveryPrefix(std::string_view text) {
    for (size_t n = 0; n <= text.size(); ++n) {
        std::unique_ptr<char[]> copy(new char[n == 0 ? 1 : n]);
        std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), copy.get());
        StyleStore store;
        CSSParser parser(std::string_view(copy.get(), n), &store);
        uint32_t guard = 0;
        for (CSSToken t;; ++guard) {
            const char* before = parser.cursor;
            parser.nextToken(t);
            if (t.kind == TokEnd) break;
            ASSERT_GT(parser.cursor, before) << "no progress in prefix " << n;
            ASSERT_LE(parser.cursor, parser.end);
            ASSERT_LE(t.text + t.length, parser.end);
        }
    }
}

// Names are scanned 32 bytes at a time while 32 remain and byte by byte at the end of the text: every
// length across three blocks, each kind of name, ending at the text's end, before a delimiter, and with an
// escape that the scan must resume after.
TEST(CssTokenizer, NamesOfEveryLengthAcrossTheBlockScan) {
    struct Case {
        const char* prefix;
        uint8_t kind;
    };
    const Case cases[] = {{"", TokIdent}, {"#", TokHash}, {"@", TokAtKeyword}, {"7", TokDimension}};
    for (const Case& c : cases) {
        for (size_t length = 1; length <= 100; ++length) {
            std::string name;
            // Letters of both cases, '-', '_', a digit and a byte above 0x7F; 'a' first, so every kind
            // starts a name.
            for (size_t i = 0; i < length; ++i)
                name += "ab-_9Z\x80"[i % 7];
            for (const char* after : {"", ";", " x", "\\41z;"}) {
                SCOPED_TRACE(std::string(c.prefix) + name + after);
                const std::string text = std::string(c.prefix) + name + after;
                const auto tokens = tokenize(text);
                ASSERT_FALSE(tokens.empty());
                std::string expected =
                    (c.kind == TokDimension ? std::string(c.prefix) : std::string()) + name;
                const bool escape = after[0] == '\\';
                if (escape) expected += "\\41z";
                EXPECT_EQ(tokens[0].kind, c.kind);
                EXPECT_EQ(tokens[0].text, expected);
                EXPECT_EQ(tokens[0].escaped, escape ? 1 : 0);
                EXPECT_EQ(tokens.size(), after[0] == '\0' ? 1u : 2u);
            }
        }
    }
}

// Runs of names of every length, so that names begin at every offset of the 32-byte blocks the name scan
// reads and end inside a block, at its end and past it, some with an escape across a block's end. Each text
// is read twice by one parser, the second time after moving the cursor back, and cut at lengths near its end,
// where the scan goes byte by byte and the last name may be cut short.
TEST(CssTokenizer, RunsOfNamesAtEveryOffsetReadAgainAndCutNearTheEnd) {
    struct Case {
        const char* before; // outside the token's text
        const char* head;   // the token's text starts with it
        const char* after;
        uint8_t kind;
    };
    const Case cases[] = {
        {"", "", " ", TokIdent},      {"#", "", ",", TokHash}, {"@", "", ";", TokAtKeyword},
        {"", "7", " ", TokDimension}, {"", "", ":", TokIdent}, {"", "-", "\n  ", TokIdent},
    };
    struct Name {
        size_t offset;
        std::string text;
    };
    for (const Case& c : cases) {
        for (size_t step = 1; step <= 9; step += 2) {
            std::string text;
            std::vector<Name> names;
            for (size_t length = 1, turn = 0; length <= 140; length += step, ++turn) {
                std::string name = std::string(c.head) + "a";
                for (size_t i = 1; i < length; ++i)
                    name += "zY9-_\x80k"[(i + turn) % 7];
                if (turn % 5 == 4) name += "\\31 q";
                text += c.before;
                names.push_back({text.size(), name});
                text += name + c.after;
            }
            for (size_t cut = 0; cut <= 70; cut += cut < 4 ? 1 : 11) {
                const std::string_view sheet(text.data(), text.size() - cut);
                SCOPED_TRACE(std::string(c.head) + c.before + " step " + std::to_string(step) + " cut " +
                             std::to_string(cut));
                size_t whole = 0; // names that still start a token of the kind
                while (whole < names.size() && names[whole].offset + std::strlen(c.head) + 1 <= sheet.size())
                    ++whole;
                StyleStore store;
                CSSParser parser(sheet, &store);
                for (int pass = 0; pass < 2; ++pass) {
                    parser.cursor = parser.start;
                    size_t seen = 0;
                    for (CSSToken t;;) {
                        parser.nextToken(t);
                        if (t.kind == TokEnd) break;
                        if (t.kind != c.kind) continue;
                        ASSERT_LT(seen, whole);
                        const Name& want = names[seen++];
                        EXPECT_EQ(static_cast<size_t>(t.text - sheet.data()), want.offset);
                        // The end of the text may cut the last name short, escape and all.
                        if (want.offset + want.text.size() > sheet.size()) {
                            EXPECT_EQ(want.text.compare(0, t.length, t.view()), 0) << t.view();
                            continue;
                        }
                        EXPECT_EQ(t.view(), want.text);
                        EXPECT_EQ(t.escaped, want.text.find('\\') != std::string::npos ? 1 : 0) << want.text;
                    }
                    EXPECT_EQ(seen, whole);
                }
            }
        }
    }
}

TEST(CssTokenizer, PrefixesNeverReadPastTheEnd) {
    const char* fragments[] = {
        "a\\",
        "#\\",
        "@\\",
        "-\\",
        "--\\",
        "\"x\\",
        "'\\\r",
        "'\\\r\n",
        "url(\\",
        "url( x",
        "url(\"x",
        "url(x\\",
        "url(x )",
        "url(",
        "u\\72l(",
        "1e",
        "1e+",
        "1e-5",
        "1.",
        ".5",
        "+.",
        "-.5e",
        "5\\",
        "5\\41",
        "5\\41 ",
        "\\41\r",
        "\\41\r\n",
        "/*",
        "/* *",
        "//",
        "// x",
        "#-",
        "@-\\",
        "1%",
        "\xEF\xBB",
        "\xEF\xBB\xBF",
        "a(b",
        "@media screen{a{color:red}}",
        "x: url( a.png ) ; y: 'q\\\nz'",
        "\\123456789",
    };
    for (const char* fragment : fragments)
        tokenizeEveryPrefix(fragment);
}

} // namespace
} // namespace qz::css
