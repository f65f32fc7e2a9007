// Whole-sheet parsing (css::parseStyleSheet) of bootstrap.css and bulma.css, compared in the same run with
// lightningcss's transform() with minify off under node (tools/css-oracle/bench-peer.mjs --lightningcss),
// which also prints the sheet back out: the package offers no call that only parses. The store's arrays,
// reserved from the text length, must not regrow while those sheets are parsed.
#include "SheetBenchSupport.h"
#include "qz/css/CSSParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace qz::css;

using cssbench::sheet;

struct Capacities {
    size_t rules, selectors, declarations, compounds, words;
    friend bool operator==(const Capacities&, const Capacities&) = default;
};

Capacities capacitiesOf(const StyleStore& store) {
    return {store.rules().capacity(), store.selectors().capacity(), store.declarations().capacity(),
            store.compounds().capacity(), store.selectorWords().capacity()};
}

void BM_ParseStyleSheet(benchmark::State& state) {
    const std::string& text = sheet(static_cast<int>(state.range(0)));
    if (text.empty()) {
        state.SkipWithError("style sheet missing: build css_oracle_install");
        return;
    }
    {
        StyleStore store;
        store.reserveForText(text.size());
        Capacities reserved = capacitiesOf(store);
        parseStyleSheet(text, store);
        if (!(capacitiesOf(store) == reserved)) {
            state.SkipWithError("the store's arrays grew while the sheet was parsed");
            return;
        }
    }
    for (auto _ : state) {
        StyleStore store;
        benchmark::DoNotOptimize(parseStyleSheet(text, store));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel(cssbench::sheetName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseStyleSheet)->Arg(0)->Arg(1);

// Our MB/s and lightningcss's, measured one after the other in this run, and their ratio (target 5 or more).
void BM_ParseStyleSheetVersusLightningcssTransform(benchmark::State& state) {
    cssbench::compareWithPeer(state, "--lightningcss", [](const std::string& text) {
        StyleStore store;
        benchmark::DoNotOptimize(parseStyleSheet(text, store));
    });
}
BENCHMARK(BM_ParseStyleSheetVersusLightningcssTransform)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
