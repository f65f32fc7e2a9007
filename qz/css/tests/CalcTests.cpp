/*
 * Pushes calc(), min(), max() and clamp() text through the parser and then the evaluator, and
 * checks the two stages separately, because an expression can parse and still have no value.
 * Parsing stores a calc program in a StyleStore and yields a value that carries its index;
 * evaluation runs that program against a ValueEnvironment, which supplies dpi, font sizes and
 * custom properties. The last test skips the parser and feeds hand-built postfix programs to the
 * evaluator, including ones that are not well formed.
 */
#include "ValueTestSupport.h"
#include "qz/css/CalcEvaluator.h"
#include "qz/css/CustomPropertyTable.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::css {
namespace {

using testing::joined;
using testing::parseOne;

// Parses `text` as a value and evaluates it when it is a calc value.
struct Evaluated {
    testing::Parsed parsed;
    // Stays a default CSSValue when parsing yields no calc value, so a parse failure and a failed
    // evaluation look the same here; only `parsed` tells them apart.
    CSSValue result;
};

// The payload of a calc value is an index into `store`, which dies when this function returns.
// Evaluation therefore has to happen here, and callers may compare the returned kind but not look
// the program up again.
Evaluated parseAndEvaluate(std::string_view text, const ValueEnvironment& env = {}) {
    StyleStore store;
    Evaluated e;
    e.parsed = parseOne(store, text);
    if (e.parsed.value.kind == ValueCalc)
        e.result = evaluateCalc(env, store, static_cast<uint16_t>(e.parsed.value.payload));
    return e;
}

TEST(CssCalc, ParsesAndEvaluates) {
    struct Case {
        const char* input;
        bool parses;
        bool evaluates;
        float value;
        uint8_t unit;
        const char* errors;
    };
    // With the default environment 1em is 16px and 1in is 96px, so 10px + 2em gives 10 + 32 = 42,
    // and 1in + 3pt gives 96 + 4 = 100. clamp() takes minimum, value, maximum: clamp(1px, 5px,
    // 3px) lowers 5 to 3. Rows that parse but do not evaluate mix percentages with lengths,
    // multiply two lengths, divide by zero or meet a reference that has no usable value.
    const Case cases[] = {
        {"calc(10px + 2em)", true, true, 42, UnitPx, ""},
        {"calc(10px+ 2em)", false, false, 0, 0, "'+' / '-' inside calc() require whitespace on both sides"},
        {"calc(10px +2em)", false, false, 0, 0, "expected ')' to close calc-family function"},
        {"calc(10px -5px)", false, false, 0, 0, "expected ')' to close calc-family function"},
        {"calc(100% - 10px)", true, false, 0, 0, ""},
        {"calc(2 * 3px)", true, true, 6, UnitPx, ""},
        {"calc(3px * 2px)", true, false, 0, 0, ""},
        {"calc(3px / 0)", true, false, 0, 0, ""},
        {"calc(10px / 2)", true, true, 5, UnitPx, ""},
        {"calc(2 / 4)", true, true, 0.5f, UnitNone, ""},
        {"calc(50% * 2)", true, true, 100, UnitPercent, ""},
        {"calc(1in + 3pt)", true, true, 100, UnitPx, ""},
        {"calc(1.5 + 2)", true, true, 3.5f, UnitNone, ""},
        {"calc((1px + 2px) * 3)", true, true, 9, UnitPx, ""},
        {"calc(2ex + 1ch + 1rem)", true, true, 40, UnitPx, ""},
        {"min(1px, 2px, 3px)", true, true, 1, UnitPx, ""},
        {"max(1em, 10px)", true, true, 16, UnitPx, ""},
        {"MAX(1px, 1%)", true, false, 0, 0, ""},
        {"clamp(1px, 5px, 3px)", true, true, 3, UnitPx, ""},
        {"clamp(4px, 1px, 9px)", true, true, 4, UnitPx, ""},
        {"clamp(1px, 2px)", false, false, 0, 0, "clamp() requires three comma-separated arguments"},
        {"calc(1px + min(2px, 3px) * 2)", true, true, 5, UnitPx, ""},
        {"calc(1deg)", false, false, 0, 0, "Unknown dimension unit in calc()"},
        {"calc(foo(1) + 2px)", false, false, 0, 0, "unsupported function inside calc()"},
        {"calc(;)", false, false, 0, 0, "expected number, dimension, percentage, var(), or '(' in calc()"},
        {"calc((1px + 2px)", false, false, 0, 0, "expected ')' to close calc-family function"},
        {"calc((1px + 2px", false, false, 0, 0, "expected ')' in calc() sub-expression"},
        {"calc(1px + calc(2px", false, false, 0, 0, "expected ')' in nested calc-family function"},
        {"calc(var(--missing, 4px) + 1px)", true, true, 5, UnitPx, ""},
        {"calc(var(--missing))", true, false, 0, 0, ""},
        {"calc(var(--missing, red))", true, false, 0, 0, ""},
        {"calc(var(12))", false, false, 0, 0, "var() expects --name"},
        {"calc(var(--a, 1px ; x", false, false, 0, 0, "unterminated var() in calc(): expected ')'"},
    };
    for (const Case& c : cases) {
        Evaluated e = parseAndEvaluate(c.input);
        EXPECT_EQ(e.parsed.value.kind, c.parses ? ValueCalc : ValueNone) << c.input;
        EXPECT_EQ(joined(e.parsed.errors), c.errors) << c.input;
        if (!c.evaluates) {
            EXPECT_EQ(e.result, CSSValue{}) << c.input;
            continue;
        }
        EXPECT_EQ(e.result.kind, ValueFloat) << c.input;
        EXPECT_EQ(e.result.unit, c.unit) << c.input;
        // Pixel results carry aux 1, while percentages and plain numbers carry 0, so a comparison
        // with a whole CSSValue has to include that mark.
        EXPECT_EQ(e.result.aux, c.unit == UnitPx ? 1 : 0) << c.input;
        EXPECT_NEAR(e.result.asFloat(), c.value, 1e-4f) << c.input;
    }
}

// A failure at any depth must consume the text up to the parenthesis that closes the outermost
// function, leaving `next` as the following token, and must report one error rather than one per
// open level.
TEST(CssCalc, FailureSkipsTheWholeFamily) {
    const char* inputs[] = {"calc(1deg + (2px * f(3))) next", "calc((1px + (2px +3px))) next",
                            "min(1px, foo(a(b))) next", "calc(1px +2em) next"};
    for (const char* input : inputs) {
        auto parsed = parseOne(input);
        EXPECT_EQ(parsed.value, CSSValue{}) << input;
        EXPECT_EQ(parsed.nextKind, TokIdent) << input;
        EXPECT_EQ(parsed.errors.size(), 1u) << input;
    }
    // Recovery stops at the end of a declaration.
    EXPECT_EQ(parseOne("calc(1deg; next").nextKind, TokSemicolon);
}

TEST(CssCalc, UnitsFollowTheEnvironment) {
    ValueEnvironment env;
    env.dpi = 192;
    env.rootFontSize = 10;
    env.exRatio = 0.4f;
    env.chRatio = 0.6f;
    struct Case {
        const char* input;
        float px;
    };
    // At 192 dpi one px becomes 2 and 72pt, one inch, becomes 192. Font-relative units come from
    // the root size of 10 and are not scaled by dpi again: 2em is 20, 1ex is 0.4 * 10 = 4.
    const Case cases[] = {{"calc(1px)", 2},   {"calc(72pt)", 192}, {"calc(25.4mm)", 192}, {"calc(2em)", 20},
                          {"calc(2rem)", 20}, {"calc(1ex)", 4},    {"calc(1ch)", 6},      {"calc(1in)", 192}};
    for (const Case& c : cases)
        EXPECT_NEAR(parseAndEvaluate(c.input, env).result.asFloat(), c.px, 1e-3f) << c.input;
}

TEST(CssCalc, ReferencesResolveAgainstTheEnvironment) {
    CustomPropertyTable merged;
    merged.add({jx::hashId("--w"), CSSValue::integer(5, UnitEm), 0, 0});
    merged.add({jx::hashId("--pct"), CSSValue::real(30, UnitPercent), 0, 0});
    merged.add({jx::hashId("--none"), CSSValue{}, 0, 0});
    merged.add({jx::hashId("--name"), CSSValue::make(ValueNameHash, 7), 0, 0});
    merged.sort();
    ValueEnvironment env;
    env.customProperties = &merged;
    struct Case {
        const char* input;
        CSSValue expected;
    };
    // --w is 5em, so doubling it gives 5 * 16 * 2 = 160px. An entry with an empty value counts as
    // absent and lets the fallback in, 3 + 1 = 4. An entry of an unusable kind does not: --name
    // makes the whole expression fail although a fallback is given.
    const Case cases[] = {
        {"calc(var(--w) * 2)", CSSValue::make(ValueFloat, std::bit_cast<uint32_t>(160.0f), UnitPx, 1)},
        {"calc(var(--pct) + 5%)", CSSValue::real(35, UnitPercent)},
        {"calc(var(--none, 3) + 1)", CSSValue::real(4)},
        {"calc(var(--name, 3) + 1)", CSSValue{}},
        {"calc(var(--w) + 1)", CSSValue{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseAndEvaluate(c.input, env).result, c.expected) << c.input;
}

// `depth` counts the outer calc( too, so nested(3, "1px") gives "calc(((1px)))".
std::string nested(int depth, const char* inner) {
    std::string text = "calc(";
    for (int d = 1; d < depth; ++d)
        text += "(";
    text += inner;
    for (int d = 1; d < depth; ++d)
        text += ")";
    return text + ")";
}

TEST(CssCalc, NestingLimit) {
    Evaluated ok = parseAndEvaluate(nested(64, "1px + 2px"));
    EXPECT_TRUE(ok.parsed.errors.empty());
    EXPECT_EQ(ok.result.asFloat(), 3.0f);
    Evaluated deep = parseAndEvaluate(nested(65, "1px + 2px") + " next");
    EXPECT_EQ(joined(deep.parsed.errors), "calc() nesting too deep");
    EXPECT_EQ(deep.parsed.value, CSSValue{});
    EXPECT_EQ(deep.parsed.nextKind, TokIdent);
    // Far deeper input is cut at the limit without exhausting the stack.
    Evaluated huge = parseAndEvaluate(nested(100000, "1px"));
    EXPECT_EQ(joined(huge.parsed.errors), "calc() nesting too deep");
}

std::string minOf(int arguments) {
    std::string text = "min(";
    for (int k = 0; k < arguments; ++k)
        text += (k ? ", " : "") + std::to_string(k + 1) + "px";
    return text + ")";
}

TEST(CssCalc, ManyArguments) {
    Evaluated wide = parseAndEvaluate(nested(60, minOf(255).c_str()));
    EXPECT_TRUE(wide.parsed.errors.empty());
    EXPECT_EQ(wide.result.asFloat(), 1.0f);
    Evaluated tooWide = parseAndEvaluate(minOf(256));
    EXPECT_EQ(joined(tooWide.parsed.errors), "min()/max() requires 1+ arguments");
    // 257 is tried as well as 256 because a count that wrapped at 256 would turn it into a valid
    // single argument.
    EXPECT_EQ(parseAndEvaluate(minOf(257)).parsed.value, CSSValue{});
}

TEST(CssCalc, EvaluatesLongAndMalformedPrograms) {
    StyleStore store;
    // The program is postfix: 5000 pushes come first, so the evaluator holds 5000 operands before
    // the first of the 4999 additions, each of which replaces two operands with one and so leaves
    // a single result.
    std::vector<CalcOp> sum;
    for (int k = 0; k < 5000; ++k) {
        CalcOp push;
        push.operandKind = OperandInteger;
        push.payload = 1;
        sum.push_back(push);
    }
    CalcOp add;
    add.opcode = CalcAdd;
    sum.insert(sum.end(), 4999, add);
    uint16_t index = store.addCalcList(sum);
    EXPECT_EQ(evaluateCalc({}, store, index), CSSValue::real(5000));

    struct Malformed {
        std::vector<CalcOp> ops;
    };
    CalcOp one;
    one.operandKind = OperandInteger;
    one.payload = 1;
    CalcOp min0;
    min0.opcode = CalcMin;
    CalcOp min3 = min0;
    min3.argumentCount = 3;
    CalcOp clamp;
    clamp.opcode = CalcClamp;
    CalcOp bogus;
    bogus.opcode = 99;
    // In order: an addition with no operands, one with a single operand, two values left over at
    // the end, a min without an argument count, a min that wants three values but finds two, a
    // clamp with two, and an unknown opcode. Each has to give an empty value.
    const Malformed programs[] = {{{add}},       {{one, add}},       {{one, one}},
                                  {{one, min0}}, {{one, one, min3}}, {{one, one, clamp}},
                                  {{one, bogus}}};
    for (const Malformed& m : programs)
        EXPECT_EQ(evaluateCalc({}, store, store.addCalcList(m.ops)), CSSValue{});
    EXPECT_EQ(evaluateCalc({}, store, kNoIndex), CSSValue{});
}

} // namespace
} // namespace qz::css
