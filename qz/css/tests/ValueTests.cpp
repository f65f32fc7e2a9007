/*
 * Checks how the parser turns CSS text into value words, error messages and a position in the
 * token stream, along with the keyword and color tables and numeric helpers. Most tests are tables
 * of input, expected value and expected errors; expectCases parses each row over a fresh store, so
 * messages cannot leak between rows. Tests that need prepared state, or several calls in a row,
 * drive a CSSParser directly, and there the order of calls matters because each one may consume
 * tokens.
 */
#include "ValueTestSupport.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSUnits.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qz::css {
namespace {

using testing::joined;
using testing::parseOne;

CSSValue f(float v, uint8_t unit = UnitNone) {
    return CSSValue::real(v, unit);
}
CSSValue i(int32_t v, uint8_t unit = UnitNone) {
    return CSSValue::integer(v, unit);
}
// Alpha sits in the top byte, then blue, green and red, so #f83931 is expected as 0xff3139f8.
CSSValue c(uint32_t word) {
    return CSSValue::color(word);
}
// Names, quoted strings and url() contents are all expected as the hash of their bare text,
// without quotes or the url wrapper.
CSSValue hashed(const char* text) {
    return CSSValue::make(ValueNameHash, jx::hashId(text));
}

// An expected value of {} means that the input yields no value. Errors left out means that none
// may be reported; several would be joined with "|".
struct ValueCase {
    const char* input;
    CSSValue expected;
    const char* errors = "";
};

// Floats are compared with a tolerance because unit conversions are inexact, while other payloads
// must match bit for bit.
void expectCases(const ValueCase* begin, const ValueCase* end) {
    for (const ValueCase* k = begin; k != end; ++k) {
        auto parsed = parseOne(k->input);
        EXPECT_EQ(parsed.value.kind, k->expected.kind) << k->input;
        EXPECT_EQ(parsed.value.unit, k->expected.unit) << k->input;
        EXPECT_EQ(parsed.value.aux, k->expected.aux) << k->input;
        if (k->expected.kind == ValueFloat)
            EXPECT_FLOAT_EQ(parsed.value.asFloat(), k->expected.asFloat()) << k->input;
        else
            EXPECT_EQ(parsed.value.payload, k->expected.payload) << std::hex << k->input;
        EXPECT_EQ(joined(parsed.errors), k->errors) << k->input;
    }
}

// Inches, centimetres, q and picas become pixels, while mm, pt and the font-relative units keep
// their unit. Times become whole milliseconds and angles plain degrees. Integers saturate at the
// 32-bit limits: 1e10s would be 1e13 ms and gives 2147483647.
TEST(CssValues, Tokens) {
    // A number written without a decimal point stays an integer, so 3px and 3.0px differ in kind.
    // A word that merely begins with a color name is still hashed as a name, and rotate() uses its
    // first angle and ignores what follows.
    const ValueCase cases[] = {
        {"3px", i(3, UnitPx)},
        {"3.0px", f(3, UnitPx)},
        {"50%", f(50, UnitPercent)},
        {"1in", f(96, UnitPx)},
        {"2.54cm", f(96, UnitPx)},
        {"10q", f(9.448819f, UnitPx)},
        {"2pc", f(32, UnitPx)},
        {"2s", i(2000)},
        {"1.5s", i(1500)},
        {"250ms", i(250)},
        {"0.5turn", f(180)},
        {"100grad", f(90)},
        {"1rad", f(57.295776f)},
        {"45DEG", f(45)},
        {"2Em", i(2, UnitEm)},
        {"1.5rem", f(1.5f, UnitRem)},
        {"3mm", i(3, UnitMm)},
        {"12pt", i(12, UnitPt)},
        {"2ex", i(2, UnitEx)},
        {"2ch", i(2, UnitCh)},
        {"12vw", {}, "Unknown dimension unit"},
        {"7", i(7)},
        {"-7.5", f(-7.5f)},
        {"3000000000", i(2147483647)},
        {"-3000000000", i(-2147483647 - 1)},
        {"1e10s", i(2147483647)},
        {"red", c(0xff0000ff)},
        {"Red", c(0xff0000ff)},
        {"RED", c(0xff0000ff)},
        {"rebeccapurple", c(0xff993366)},
        {"transparent", c(0)},
        {"currentcolor", CSSValue::keyword(KwCurrentColor)},
        {"inherit", CSSValue::make(ValueInherit, 0)},
        {"INHERIT", CSSValue::make(ValueInherit, 0)},
        {"no-repeat", CSSValue::keyword(KwNoRepeat)},
        {"thin", {}},
        {"MyFont", hashed("MyFont")},
        {"lightgoldenrodyellowish", hashed("lightgoldenrodyellowish")},
        {"'Open Sans'", hashed("Open Sans")},
        {"''", hashed("")},
        {"url(img/a.png)", hashed("img/a.png")},
        {"url(a b)", {}},
        {"@accent", CSSValue::make(ValueReference, jx::hashId("accent"))},
        {"#abc", c(0xffccbbaa)},
        {"#1234", c(0x44332211)},
        {"#f83931", c(0xff3139f8)},
        {"#11223344", c(0x44332211)},
        {"#12345", {}, "invalid hex color"},
        {"#ggg", {}, "invalid hex color"},
        {"rotate(90deg)", f(90)},
        {"rotate(0.25turn, junk)", f(90)},
        {"rotate(x)", f(0)},
        {"unknown(a (b) c(d(e)) )", {}},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(CssValues, BorderWidthKeywordsNeedTheFlag) {
    const char* names[] = {"thin", "medium", "thick"};
    const int widths[] = {1, 3, 5};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(parseOne(names[k], true).value, i(widths[k], UnitPx)) << names[k];
        // Without the flag these words give an empty value, not the name hash that an unknown word
        // would get.
        EXPECT_EQ(parseOne(names[k], false).value, CSSValue{}) << names[k];
    }
}

TEST(CssValues, UnconsumedAndSkippedTokens) {
    // A token that starts no value stays for the caller.
    EXPECT_EQ(parseOne(";").nextKind, TokSemicolon);
    // An unknown function is skipped whole, through its matching ")".
    auto parsed = parseOne("foo(a, (b), bar(c(d)), url(x)) next");
    // Skipping has to count nested parentheses; stopping at the first ")" would leave part of the
    // arguments to be read as the next value.
    EXPECT_EQ(parsed.value, CSSValue{});
    EXPECT_EQ(parsed.nextKind, TokIdent);
    EXPECT_TRUE(parsed.errors.empty());
}

TEST(CssValues, ColorFunctions) {
    // In hwb(0 100% 100%) white and black exceed 100% together, so they are scaled to equal shares
    // and give mid grey. An undefined var() makes the call unresolved without a message, whereas
    // an argument of the wrong type gives an empty value and an error.
    const ValueCase cases[] = {
        {"rgba(255, 0, 0, 128)", c(0x800000ff)},
        {"rgb(255 0 0 / 128)", c(0xff0000ff)},
        {"rgb(100% 0% 0% / 50%)", c(0x800000ff)},
        {"rgb(255 0 0 / 0.5)", c(0x800000ff)},
        {"rgb(300, -5, 127.4)", c(0xff7f00ff)},
        {"rgb(10 20 30)", c(0xff1e140a)},
        {"rgb(10 20 30 / 2)", c(0xff1e140a)},
        {"hsl(0 100% 50%)", c(0xff0000ff)},
        {"hsl(120, 100%, 25%)", c(0xff008000)},
        {"hsla(-120deg 100% 50% / 0.5)", c(0x80ff0000)},
        {"hsl(0.5turn 100% 50%)", c(0xffffff00)},
        {"hsl(0 0% 50%)", c(0xff808080)},
        {"hwb(0 0% 0%)", c(0xff0000ff)},
        {"hwb(0 100% 100%)", c(0xff808080)},
        {"hwb(240 20% 20%)", c(0xffcc3333)},
        {"oklab(100% 0 0)", c(0xffffffff)},
        {"oklab(0 0 0 / 50%)", c(0x80000000)},
        {"oklch(62.8% 0.2577 29.23)", c(0xff0000ff)},
        {"oklab(0.628 0.2249 0.1258)", c(0xff0000ff)},
        {"color(srgb 1 0.5 0)", c(0xff0080ff)},
        {"color(srgb 100% 50% 0% / 25%)", c(0x400080ff)},
        {"color(srgb-linear 1 0.21586 0)", c(0xff0080ff)},
        {"color(display-p3 1 0 0)", c(0xff0000ff)},
        {"alpha(red, 0.5)", c(0x800000ff)},
        {"alpha(#ff000080, 50%)", c(0x400000ff)},
        {"alpha(red)", c(0xff0000ff)},
        {"mix(red, blue)", c(0xff800080)},
        {"mix(red blue 0.25)", c(0xff4000bf)},
        {"mix(#00000000, #ffffffff, 2)", c(0xffffffff)},
        {"shade(#804020, 0)", c(0xff000000)},
        {"lighter(#808080)", c(0xffa6a6a6)},
        {"darker(#ff000080)", c(0x801b1b98)},
        {"alpha(12px, 0.5)", {}, "Expected a color argument"},
        {"mix(red, 3)", {}, "Expected a color argument"},
        {"alpha(var(--nothing), 0.5)", CSSValue::unresolved()},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(CssValues, ColorFunctionConsumesThroughItsParen) {
    auto parsed = parseOne("rgb(1 2 3 4 5 6 (7) f(8)) next");
    // The mask only replaces the alpha byte, so the expected word is 0x04030201. The surplus
    // numbers and nested parentheses are consumed without changing the color.
    EXPECT_EQ(parsed.value, c(0xff030201 & 0x04ffffff) /* alpha 4 without slash */);
    EXPECT_EQ(parsed.nextKind, TokIdent);
}

TEST(CssValues, Important) {
    struct ImportantCase {
        const char* input;
        uint16_t important;
        const char* errors;
        uint8_t next;
    };
    const ImportantCase cases[] = {
        {"!important; x", 1, "", TokIdent},
        {"! IMPORTANT x", 1, "", TokIdent},
        {"!importan; x", 0, "Expected 'important' after '!'", TokIdent},
        {"; x", 0, "", TokIdent},
        {"} x", 0, "", TokRightBrace},
    };
    for (const ImportantCase& k : cases) {
        StyleStore store;
        CSSParser parser(k.input, &store);
        // Two pending declarations are queued because the flag has to reach every one of them, as
        // when one shorthand has produced several.
        parser.declarations.push_back({1, 0, i(1)});
        parser.declarations.push_back({2, 0, i(2)});
        parser.parseImportant();
        for (const StyleDeclaration& d : parser.declarations)
            EXPECT_EQ(d.important, k.important) << k.input;
        EXPECT_EQ(store.errors().empty() ? std::string() : std::string(store.errors()[0].message.view()),
                  k.errors);
        // A semicolon is consumed, even after a misspelt word, but a closing brace stays for
        // whoever ends the block.
        EXPECT_EQ(parser.peekToken().kind, k.next) << k.input;
    }
}

TEST(CssValues, InheritAndSkipDeclaration) {
    StyleStore store;
    CSSParser parser("Inherit inherits a b(c;d) ; e", &store);
    EXPECT_TRUE(parser.peekInherit());
    // The first call consumed "Inherit", so this one sees "inherits", which must not match by
    // prefix and is left in place.
    EXPECT_FALSE(parser.peekInherit());
    EXPECT_EQ(parser.peekToken().kind, TokIdent);
    // The semicolon within b(c;d) is nested and does not end the skip; the one outside does, and
    // it is left unread, as is the "!" below.
    parser.skipDeclaration();
    EXPECT_EQ(parser.peekToken().kind, TokSemicolon);
    CSSParser bang("x y !important", &store);
    bang.skipDeclaration();
    EXPECT_EQ(bang.peekToken().kind, TokBang);
}

TEST(CssValues, KeywordAndColorTables) {
    auto byName = [](auto& a, auto& b) { return a.name < b.name; };
    EXPECT_TRUE(std::is_sorted(keywords().begin(), keywords().end(), byName));
    EXPECT_TRUE(std::is_sorted(namedColors().begin(), namedColors().end(), byName));
    for (const CSSKeyword& k : keywords()) {
        // Comparing addresses also catches duplicate names, which the sort check accepts: one
        // lookup cannot return both entries.
        EXPECT_EQ(findKeyword(k.name), &k);
        EXPECT_FALSE(k.keywordClass == KeywordOrdinary && k.id >= 12 && k.id <= 17) << k.name;
    }
    for (const NamedColor& n : namedColors()) {
        uint32_t color = 0;
        EXPECT_TRUE(findNamedColor(n.name, color));
        EXPECT_EQ(color >> 24, 0xffu) << n.name;
    }
    EXPECT_EQ(findKeyword("NO-REPEAT")->id, KwNoRepeat);
    EXPECT_EQ(findKeyword("round"), nullptr);
    uint32_t unused = 0;
    // Every table entry must be opaque, so "transparent" is kept out, although it does parse as
    // the color 0.
    EXPECT_FALSE(findNamedColor("transparent", unused));
}

TEST(CssValues, NumericHelpers) {
    struct RoundCase {
        float in;
        int16_t out;
    };
    // Halves round away from zero, and values beyond 16 bits saturate.
    for (const RoundCase& k : {RoundCase{2.5f, 3}, {-2.5f, -3}, {1e9f, 32767}, {-1e9f, -32768}, {0.49f, 0}})
        EXPECT_EQ(roundToInt16(k.in), k.out) << k.in;
    struct FixedCase {
        float in;
        uint32_t out;
    };
    // Values are scaled by 256 and rounded, so 1.5 / 256 becomes 2. Negatives give 0, and huge
    // values stop one short of the largest 32-bit number.
    for (const FixedCase& k :
         {FixedCase{1.0f, 256}, {-1.0f, 0}, {0.0f, 0}, {1.5f / 256.0f, 2}, {1e12f, 0xFFFFFFFEu}})
        EXPECT_EQ(toFixed8(k.in), k.out) << k.in;
    struct ByteCase {
        float in;
        uint8_t out;
    };
    // 0.0031308 is where the sRGB curve leaves its linear part: 0.0031308 x 12.92 x 255 is about
    // 10.3, hence 10.
    for (const ByteCase& k :
         {ByteCase{0.0f, 0}, {1.0f, 255}, {2.0f, 255}, {-1.0f, 0}, {0.0031308f, 10}, {0.5f, 188}})
        EXPECT_EQ(linearToSrgbByte(k.in), k.out) << k.in;
    // OKLab round trip over the grey ramp and a few saturated colours.
    for (uint32_t word : {0xff000000u, 0xffffffffu, 0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0x80336699u}) {
        float L, a, b, alpha;
        colorToOklab(word, L, a, b, alpha);
        // Equality is exact, so float error has to stay small enough to vanish when channels are
        // rounded to bytes; alpha must survive too.
        EXPECT_EQ(oklabToColor(L, a, b, alpha), word) << std::hex << word;
    }
    CSSToken token;
    StyleStore store;
    CSSParser parser("2in 3vw 1turn 5", &store);
    float px = 0;
    parser.nextToken(token);
    EXPECT_TRUE(absoluteLengthToPx(token, px));
    EXPECT_FLOAT_EQ(px, 192.0f);
    parser.nextToken(token);
    EXPECT_FALSE(absoluteLengthToPx(token, px));
    // A unit that is not an angle is ignored and the number passes through unchanged, just as the
    // plain 5 does below.
    EXPECT_FLOAT_EQ(angleToDegrees(token), 3.0f);
    parser.nextToken(token);
    EXPECT_FLOAT_EQ(angleToDegrees(token), 360.0f);
    parser.nextToken(token);
    EXPECT_FLOAT_EQ(angleToDegrees(token), 5.0f);
}

} // namespace
} // namespace qz::css
