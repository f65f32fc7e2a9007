// The expression evaluator against Python's parser and math, its error positions, its depth limit and
// its use of memory.
#include "qz/core/Expression.h"

#include "jx/Arena.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace qz {
namespace {

// Two hex digits make one byte, so "312b31" becomes "1+1". The encoding keeps blanks inside a text
// from splitting the columns of the table, and "-" stands for the empty text, which a stream could
// not read as a field.
std::string exprCaseText(const std::string& hex) {
    std::string text;
    if (hex == "-") return text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        text.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return text;
}

TEST(Expression, AgreesWithPythonOnGeneratedTexts) {
    std::ifstream file(QZ_EXPRESSION_CASES);
    ASSERT_TRUE(file) << "missing " << QZ_EXPRESSION_CASES;
    int cases = 0, accepted = 0;
    std::string line;
    while (std::getline(file, line)) {
        // Each line has three columns: the text in hex, whether it is accepted, and the expected
        // value, which matters only for accepted texts.
        std::istringstream in(line);
        std::string hex, value;
        int ok = 0;
        in >> hex >> ok >> value;
        const std::string text = exprCaseText(hex);
        int32_t error = -1;
        const double got = interpretExpression(text, error);
        ++cases;
        if (!ok) {
            // A rejected text must name a position from 1 to its length plus 1, the last for a
            // token missing at the end, and must give NaN.
            EXPECT_GT(error, 0) << "accepted \"" << text << "\"";
            EXPECT_LE(error, int32_t(text.size()) + 1) << text;
            EXPECT_TRUE(std::isnan(got)) << text;
            continue;
        }
        ++accepted;
        ASSERT_EQ(error, 0) << "rejected \"" << text << "\" at " << error;
        if (value == "nan") {
            EXPECT_TRUE(std::isnan(got)) << text << " = " << got;
        } else if (value == "inf" || value == "-inf") {
            // Infinities are compared exactly, apart from the branch below, because its tolerance
            // would itself be infinite.
            EXPECT_EQ(got, value == "inf" ? HUGE_VAL : -HUGE_VAL) << text << " = " << got;
        } else {
            const double expected = std::strtod(value.c_str(), nullptr);
            // The tolerance is relative to the expected value, so an expected 0 has to be met
            // exactly.
            EXPECT_NEAR(got, expected, 1e-12 * std::abs(expected)) << text;
        }
    }
    // Guards against a cut-off or empty table, which would otherwise pass without testing
    // anything.
    EXPECT_EQ(cases, 2000);
    // The table has both answers in good measure.
    EXPECT_GT(accepted, 500);
    EXPECT_LT(accepted, 1900);
}

TEST(Expression, PrecedenceAndSigns) {
    struct Case {
        const char* text;
        double value;
    };
    // A sign binds more weakly than a power, so -2^2 is -(2^2). Powers group from the right (2^9 =
    // 512), differences and quotients from the left. round takes halves away from zero, and
    // 0.49999999999999994 catches a round done by adding 0.5 and taking the floor, which would
    // give 1.
    const Case cases[] = {
        {"-2^2", -4},
        {"2^-1", 0.5},
        {"2^3^2", 512},
        {"(2^3)^2", 64},
        {"1-2-3", -4},
        {"8/4/2", 1},
        {"1+2*3", 7},
        {"2*(3+4)", 14},
        {"--2", 2},
        {"+-+2", -2},
        {"2*-3", -6},
        {" 1 +\t2 ", 3},
        {"round(2.5)", 3},
        {"round(-2.5)", -3},
        {"round(0.49999999999999994)", 0},
        {"min(3,-1)", -1},
        {"max(3,-1)", 3},
        {"pow(2,10)", 1024},
        {"sqrt(16)+abs(-1)", 5},
        {"floor(-0.5)", -1},
        {"ceil(1.2)", 2},
        {"log10(1000)", 3},
        {"exp(0)+log(1)", 1},
        {"2.", 2},
        {".5", 0.5},
        {"1E3", 1000},
        {"2e-1", 0.2},
    };
    for (const Case& c : cases) {
        int32_t error = -1;
        EXPECT_DOUBLE_EQ(interpretExpression(c.text, error), c.value) << c.text;
        EXPECT_EQ(error, 0) << c.text;
    }
    int32_t error = -1;
    EXPECT_DOUBLE_EQ(interpretExpression("pi", error), 3.14159265358979323846);
    EXPECT_DOUBLE_EQ(interpretExpression("e", error), 2.71828182845904523536);
}

// The first wrong token, 1-based; length + 1 when one is missing.
TEST(Expression, ErrorPositions) {
    struct Case {
        const char* text;
        int32_t position;
    };
    // "2pi" fails at 2 because there is no implied product, while "pi2" fails at 1 as a single
    // unknown name. In "min(1)" the closing parenthesis stands where a comma is needed. "1e+" has
    // no exponent digits, so the number ends after "1" and the "e" at 2 is the wrong token.
    const Case cases[] = {
        {"", 1},       {"   ", 4},    {"1+", 3},         {"1+*2", 3}, {"(1", 3},      {"1)", 2},
        {"1 2", 3},    {"2pi", 2},    {"pi2", 1},        {"PI", 1},   {"Sqrt(4)", 1}, {"sqrt", 5},
        {"sqrt 2", 6}, {"min(1)", 6}, {"min(1,2,3)", 8}, {"1..2", 3}, {"2e", 2},      {"1 $ 2", 3},
        {"abs()", 5},  {"2**3", 3},   {"()", 2},         {"1,2", 2},  {"x", 1},       {"1e+", 2},
    };
    for (const Case& c : cases) {
        // Starts at 0, the value for success, so a call that forgot to set the position would be
        // noticed.
        int32_t error = 0;
        EXPECT_TRUE(std::isnan(interpretExpression(c.text, error))) << c.text;
        EXPECT_EQ(error, c.position) << c.text;
    }
}

// Arithmetic faults are not syntax errors: the value is infinite or NaN with position 0.
TEST(Expression, NonFiniteResultsAreNotSyntaxErrors) {
    struct Case {
        const char* text;
        bool nan;
        // Compared only where `nan` is false, since a NaN is not equal to itself.
        double infinity;
    };
    const Case cases[] = {
        {"0/0", true, 0},
        {"1/0", false, HUGE_VAL},
        {"-1/0", false, -HUGE_VAL},
        {"sqrt(-1)", true, 0},
        {"1e999", false, HUGE_VAL},
        {"-1e999", false, -HUGE_VAL},
        {"log(0)", false, -HUGE_VAL},
        {"acos(2)", true, 0},
        {"exp(1000)", false, HUGE_VAL},
        {"10^400", false, HUGE_VAL},
        {"1e999-1e999", true, 0},
    };
    for (const Case& c : cases) {
        int32_t error = -1;
        const double v = interpretExpression(c.text, error);
        EXPECT_EQ(error, 0) << c.text;
        if (c.nan)
            EXPECT_TRUE(std::isnan(v)) << c.text;
        else
            EXPECT_EQ(v, c.infinity) << c.text;
    }
    int32_t error = -1;
    // Underflow is no error either: the number becomes 0.
    EXPECT_EQ(interpretExpression("1e-400", error), 0.0);
    EXPECT_EQ(error, 0);
}

TEST(Expression, NestingLimit) {
    const auto nested = [](int levels) { return std::string(levels, '(') + "1" + std::string(levels, ')'); };
    int32_t error = -1;
    EXPECT_EQ(interpretExpression(nested(kMaxExpressionDepth), error), 1.0);
    EXPECT_EQ(error, 0);
    // The first token nested one level too deep is the wrong one.
    EXPECT_TRUE(std::isnan(interpretExpression(nested(kMaxExpressionDepth + 1), error)));
    // All kMaxExpressionDepth + 1 opening parentheses are read, and the token after them is the
    // first one too deep. With 10000 levels the parser stops at the same place, however much text
    // follows.
    EXPECT_EQ(error, kMaxExpressionDepth + 2);
    EXPECT_TRUE(std::isnan(interpretExpression(nested(10000), error)));
    EXPECT_EQ(error, kMaxExpressionDepth + 2);
    // Signs and powers nest too; long flat chains do not.
    EXPECT_TRUE(std::isnan(interpretExpression(std::string(10000, '-') + "1", error)));
    EXPECT_EQ(error, kMaxExpressionDepth + 2);
    std::string powers = "1";
    for (int i = 0; i < 5000; ++i)
        powers += "^1";
    EXPECT_TRUE(std::isnan(interpretExpression(powers, error)));
    EXPECT_GT(error, 0);
    std::string sum = "1";
    for (int i = 0; i < 50000; ++i)
        sum += "+1";
    // 50000 additions to the first 1. A flat sum must not use up depth, however long it is.
    EXPECT_EQ(interpretExpression(sum, error), 50001.0);
    EXPECT_EQ(error, 0);
}

TEST(Expression, HugeInput) {
    int32_t error = -1;
    const std::string digits(100000, '7');
    // A number of 100000 digits is beyond the range of a double, so it becomes infinite without a
    // syntax error.
    EXPECT_EQ(interpretExpression(digits, error), HUGE_VAL);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(interpretExpression("0." + digits, error), 0.7777777777777778);
    EXPECT_TRUE(std::isnan(interpretExpression(digits + "x", error)));
    EXPECT_EQ(error, 100001);
    // A deep value stack (a long right-leaning chain of products in parentheses) is evaluated too.
    std::string chain;
    for (int i = 0; i < 200; ++i)
        chain += "1+(";
    chain += "1" + std::string(200, ')');
    // 200 ones from the loop and the innermost one make 201. The 200 nested parentheses also
    // require kMaxExpressionDepth to be at least that large.
    EXPECT_EQ(interpretExpression(chain, error), 201.0);
    EXPECT_EQ(error, 0);
}

TEST(Expression, ScratchArenaOnlyAndGivenBack) {
    jx::Arena* arena = jx::Arena::current();
    int32_t error = -1;
    interpretExpression("sqrt(2)*(3+4)/5", error); // the arena's first block exists from here on
    const uint64_t live = arena->liveCount();
    // "bad(" is among the texts so that the error path too is held to making no allocations and
    // giving its scratch memory back.
    const uint64_t allocations = test::allocationsDuring([&] {
        for (const char* text : {"1+2*3", "min(1,2)^2", "((((1))))", "bad(", "-pi/2+e"})
            interpretExpression(text, error);
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(arena->liveCount(), live);
    // A compiled program can run many times.
    const CompiledExpression* program = compileExpression("2^10-24", error);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(evaluateExpression(program), 1000.0);
    EXPECT_EQ(evaluateExpression(program), 1000.0);
    // The program takes its memory from the arena and belongs to the caller; the live count
    // returns to its old value only after this call.
    freeExpression(program);
    EXPECT_EQ(arena->liveCount(), live);
    // A failed compile answers null and has already given its memory back, so there is nothing to
    // free.
    EXPECT_EQ(compileExpression("1+", error), nullptr);
    EXPECT_EQ(arena->liveCount(), live);
}

} // namespace
} // namespace qz
