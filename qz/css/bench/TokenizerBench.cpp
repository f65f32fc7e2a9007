// Tokenizer throughput on bootstrap.css and bulma.css, compared in the same run with
// @csstools/css-tokenizer's streaming loop, tokenizer().nextToken() until endOfFile(), under node
// (tools/css-oracle/bench-peer.mjs), and the heap allocations of tokenizing and of evaluating a warm calc()
// program (both must be zero).
#include "SheetBenchSupport.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CalcEvaluator.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace qz::css;

using cssbench::sheet;

size_t tokenizeAll(const std::string& text) {
    CSSParser parser(text, nullptr);
    size_t count = 0;
    for (CSSToken t;; ++count) {
        parser.nextToken(t);
        if (t.kind == TokEnd) return count;
    }
}

void BM_Tokenize(benchmark::State& state) {
    const std::string& text = sheet(static_cast<int>(state.range(0)));
    if (text.empty()) {
        state.SkipWithError("style sheet missing: build css_oracle_install");
        return;
    }
    uint64_t allocations = 0;
    {
        qz::test::ScopedAllocationCounter counter;
        benchmark::DoNotOptimize(tokenizeAll(text));
        allocations = counter.allocations();
    }
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("tokenizing allocated");
    for (auto _ : state)
        benchmark::DoNotOptimize(tokenizeAll(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel(cssbench::sheetName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Tokenize)->Arg(0)->Arg(1);

// Our MB/s and the peer's streaming loop's, measured one after the other in this run, and their ratio
// (target 10 or more).
void BM_TokenizeVersusCsstoolsNextToken(benchmark::State& state) {
    cssbench::compareWithPeer(state, "",
                              [](const std::string& text) { benchmark::DoNotOptimize(tokenizeAll(text)); });
}
BENCHMARK(BM_TokenizeVersusCsstoolsNextToken)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EvaluateWarmCalc(benchmark::State& state) {
    StyleStore store;
    CSSParser parser("calc((10px + 2em) * 3 - min(1in, 5mm, 2rem) / 2 + clamp(1pt, 4ex, 9ch))", &store);
    CSSValue program = parser.parseValue();
    ValueEnvironment env;
    benchmark::DoNotOptimize(evaluateCalc(env, store, static_cast<uint16_t>(program.payload)));
    uint64_t allocations = 0;
    {
        qz::test::ScopedAllocationCounter counter;
        benchmark::DoNotOptimize(evaluateCalc(env, store, static_cast<uint16_t>(program.payload)));
        allocations = counter.allocations();
    }
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("evaluating allocated");
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateCalc(env, store, static_cast<uint16_t>(program.payload)));
}
BENCHMARK(BM_EvaluateWarmCalc);

} // namespace
