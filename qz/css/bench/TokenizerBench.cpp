// Tokenizer throughput on bootstrap.css and bulma.css, compared in the same run with
// @csstools/css-tokenizer under node (tools/css-oracle/bench-peer.mjs), and the heap allocations of
// tokenizing and of evaluating a warm calc() program (both must be zero).
#include "qz/css/CSSParser.h"
#include "qz/css/CalcEvaluator.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

namespace qzbench {
std::atomic<uint64_t> gAllocations{0};
} // namespace qzbench

namespace {

using qzbench::gAllocations;

// Out of line, so that the compiler does not pair a new expression with free().
[[gnu::noinline]] void* countedAllocate(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void countedFree(void* p) noexcept { std::free(p); }

} // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }

namespace {

using namespace qz::css;

const std::string kOracleDir = QZ_CSS_ORACLE_DIR;

std::string readSheet(const std::string& relative) {
    std::ifstream in(kOracleDir + "/node_modules/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string& sheet(int which) {
    static const std::string bootstrap = readSheet("bootstrap/dist/css/bootstrap.css");
    static const std::string bulma = readSheet("bulma/css/bulma.css");
    return which == 0 ? bootstrap : bulma;
}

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
    uint64_t before = gAllocations.load();
    benchmark::DoNotOptimize(tokenizeAll(text));
    uint64_t allocations = gAllocations.load() - before;
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("tokenizing allocated");
    for (auto _ : state) benchmark::DoNotOptimize(tokenizeAll(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel(state.range(0) == 0 ? "bootstrap.css" : "bulma.css");
}
BENCHMARK(BM_Tokenize)->Arg(0)->Arg(1);

// Our MB/s and the peer's, measured one after the other in this run, and their ratio.
void BM_TokenizeVersusPeer(benchmark::State& state) {
    std::string command = "node " + kOracleDir + "/bench-peer.mjs " + kOracleDir +
                          "/node_modules/bootstrap/dist/css/bootstrap.css " + kOracleDir + "/node_modules/bulma/css/bulma.css";
    for (auto _ : state) {
        double ours[2];
        for (int which = 0; which < 2; ++which) {
            const std::string& text = sheet(which);
            auto start = std::chrono::steady_clock::now();
            size_t runs = 0;
            double elapsed = 0;
            for (; elapsed < 1.0; ++runs) {
                benchmark::DoNotOptimize(tokenizeAll(text));
                elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            ours[which] = double(text.size()) * double(runs) / elapsed / 1e6;
        }
        FILE* pipe = popen(command.c_str(), "r");
        char line[512] = {};
        bool read = pipe && std::fgets(line, sizeof line, pipe);
        int status = pipe ? pclose(pipe) : -1;
        double peer[2] = {0, 0};
        if (!read || status != 0 ||
            std::sscanf(line, "{\"bootstrap.css\":%lf,\"bulma.css\":%lf}", &peer[0], &peer[1]) != 2) {
            state.SkipWithError("the node peer did not run: build css_oracle_install and install node");
            return;
        }
        state.counters["bootstrap_MBps"] = ours[0];
        state.counters["bootstrap_peer_MBps"] = peer[0];
        state.counters["bootstrap_ratio"] = ours[0] / peer[0];
        state.counters["bulma_MBps"] = ours[1];
        state.counters["bulma_peer_MBps"] = peer[1];
        state.counters["bulma_ratio"] = ours[1] / peer[1];
    }
}
BENCHMARK(BM_TokenizeVersusPeer)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EvaluateWarmCalc(benchmark::State& state) {
    StyleStore store;
    CSSParser parser("calc((10px + 2em) * 3 - min(1in, 5mm, 2rem) / 2 + clamp(1pt, 4ex, 9ch))", &store);
    CSSValue program = parser.parseValue();
    ValueEnvironment env;
    benchmark::DoNotOptimize(evaluateCalc(env, store, static_cast<uint16_t>(program.payload)));
    uint64_t before = gAllocations.load();
    benchmark::DoNotOptimize(evaluateCalc(env, store, static_cast<uint16_t>(program.payload)));
    uint64_t allocations = gAllocations.load() - before;
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("evaluating allocated");
    for (auto _ : state) benchmark::DoNotOptimize(evaluateCalc(env, store, static_cast<uint16_t>(program.payload)));
}
BENCHMARK(BM_EvaluateWarmCalc);

} // namespace
