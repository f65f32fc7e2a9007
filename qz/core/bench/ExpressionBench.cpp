// Interpreting typed number-field texts: qz::interpretExpression against muparser (SetExpr and Eval for
// each text) over the same twenty texts, written in the syntax both accept. The heap allocations per text
// are reported as a counter.
#include "qz/core/Expression.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Declared ahead because the first benchmark calls it and its definition stands at the end of the
// file.
bool checkTextsAgree();

// Each entry must parse in both libraries and give the same value, or checkTextsAgree stops the
// first benchmark. The item counts and averages take the table's size from std::size, so entries
// can be added freely.
const char* const kTypicalTexts[] = {
    "12.5",          "-3",
    "2*(3+4)",       "100/3",
    "1.5e3",         "0.25+0.75",
    "sqrt(2)",       "2^10",
    "-2^2",          "(1+2)*(3-4)/5",
    "abs(-7.25)",    "sin(0.5)+cos(0.5)",
    "exp(1)",        "min(3,4)+max(1,2)",
    "440*2^(7/12)",  "1/(1+exp(-2))",
    "3.14159*2.5^2", "((12))",
    "10-2-3",        "sqrt(16)*1.5-0.5",
};

void BM_InterpretExpression(benchmark::State& state) {
    // Runs before the timed loop; after SkipWithError the loop body is not entered.
    if (!checkTextsAgree()) state.SkipWithError("the texts read differently");
    double sum = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        qz::test::ScopedAllocationCounter counter;
        for (const char* text : kTypicalTexts) {
            int32_t error = 0;
            // The error code is ignored here because the check above has already required zero for
            // every text. Adding up the results keeps the calls from being optimised away.
            sum += qz::interpretExpression(text, error);
        }
        allocations += counter.allocations();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kTypicalTexts)));
    // Averages over iterations times texts: 40 allocations in 2 iterations of 20 texts would
    // report 1.
    state.counters["allocs/text"] =
        double(allocations) / double(state.iterations() * int64_t(std::size(kTypicalTexts)));
}
BENCHMARK(BM_InterpretExpression);

void BM_MuparserSetExprEval(benchmark::State& state) {
    // Built once outside the loop, so the cost of setting up the parser and its built-in functions
    // stays out of the timing.
    mu::Parser parser;
    double sum = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        qz::test::ScopedAllocationCounter counter;
        for (const char* text : kTypicalTexts) {
            // A new expression discards what the parser had prepared for the previous one, so each
            // Eval includes parsing the text and not just running a stored form.
            parser.SetExpr(text);
            sum += parser.Eval();
        }
        allocations += counter.allocations();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kTypicalTexts)));
    state.counters["allocs/text"] =
        double(allocations) / double(state.iterations() * int64_t(std::size(kTypicalTexts)));
}
BENCHMARK(BM_MuparserSetExprEval);

// Both read every text to the same value; a disagreement makes the comparison meaningless.
bool checkTextsAgree() {
    mu::Parser parser;
    for (const char* text : kTypicalTexts) {
        int32_t error = 0;
        const double ours = qz::interpretExpression(text, error);
        parser.SetExpr(text);
        const double theirs = parser.Eval();
        // The tolerance is relative to muparser's result: a value of 100 may differ by 1e-10,
        // while a result of exactly 0 must match exactly.
        if (error != 0 || std::abs(ours - theirs) > 1e-12 * std::abs(theirs)) {
            std::fprintf(stderr, "expression benchmark: \"%s\" gives %.17g, muparser %.17g\n", text, ours,
                         theirs);
            return false;
        }
    }
    return true;
}

} // namespace
