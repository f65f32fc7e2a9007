// Name-hash throughput: fnv1aBytes over short identifiers and long texts, and the identifier helper.
#include "jx/Hash.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Measures hashing speed on generated texts of fixed lengths and on a list of short names. Texts
// and byte totals are prepared before the timed loops, so the rates cover the hashing alone.
std::string makeText(size_t length) {
    std::string text(length, '\0');
    // 7 and 26 share no factor, so the letters run a, h, o, v, c and so on through the whole
    // alphabet, and no NUL cuts the text short.
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('a' + (i * 7) % 26);
    return text;
}

void BM_Fnv1aBytes(benchmark::State& state) {
    const std::string text = makeText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Exposes the text to the compiler as possibly changed, so the hash cannot be computed
        // once and reused.
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(jx::fnv1aBytes(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Fnv1aBytes)->Arg(8)->Arg(16)->Arg(32)->Arg(256)->Arg(4096)->Arg(1 << 20);

// Typical widget, property and CSS names, hashed one after another as a lookup would.
void BM_HashIdOfNames(benchmark::State& state) {
    const std::vector<std::string> names = {"button",      "label",      "background-color", "padding",
                                            "font-size",   "ok",         "window.title",     "x",
                                            "threshold",   "ratio",      "attack",           "release",
                                            "makeup-gain", "knee-width", "sidechain-hpf",    "mix"};
    // Summed once up front; the byte rate below counts name characters, not string objects.
    size_t bytes = 0;
    for (const auto& name : names)
        bytes += name.size();
    for (auto _ : state) {
        for (const auto& name : names)
            benchmark::DoNotOptimize(jx::hashId(name));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_HashIdOfNames);

void BM_Fnv1aStringNulTerminated(benchmark::State& state) {
    const std::string text = makeText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.data());
        // The first character goes in separately and the rest up to its NUL. The length must be at
        // least 1, since c_str() + 1 on an empty text would point past the terminator.
        benchmark::DoNotOptimize(jx::fnv1aString(text[0], text.c_str() + 1, jx::kFnv1aOffsetBasis));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Fnv1aStringNulTerminated)->Arg(16)->Arg(4096);

} // namespace
