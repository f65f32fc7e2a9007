// Whole-sheet parsing (css::parseStyleSheet) of bootstrap.css and bulma.css, compared in the same run with
// lightningcss's transform (minify off) under node (tools/css-oracle/bench-peer.mjs --lightningcss). The
// store's arrays, reserved from the text length, must not regrow while those sheets are parsed.
#include "qz/css/CSSParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace qz::css;

const std::string kSheetOracleDir = QZ_CSS_ORACLE_DIR;
const char* const kSheetPaths[2] = {"bootstrap/dist/css/bootstrap.css", "bulma/css/bulma.css"};

const std::string& benchSheet(int which) {
    auto read = [](const char* relative) {
        std::ifstream in(kSheetOracleDir + "/node_modules/" + relative, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    static const std::string sheets[2] = {read(kSheetPaths[0]), read(kSheetPaths[1])};
    return sheets[which];
}

struct Capacities {
    size_t rules, selectors, declarations, compounds, words;
    friend bool operator==(const Capacities&, const Capacities&) = default;
};

Capacities capacitiesOf(const StyleStore& store) {
    return {store.rules().capacity(), store.selectors().capacity(), store.declarations().capacity(),
            store.compounds().capacity(), store.selectorWords().capacity()};
}

void BM_ParseStyleSheet(benchmark::State& state) {
    const std::string& text = benchSheet(static_cast<int>(state.range(0)));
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
    state.SetLabel(state.range(0) == 0 ? "bootstrap.css" : "bulma.css");
}
BENCHMARK(BM_ParseStyleSheet)->Arg(0)->Arg(1);

// Our MB/s and lightningcss's, measured one after the other in this run, and their ratio (target 5 or more).
void BM_ParseStyleSheetVersusLightningcss(benchmark::State& state) {
    std::string command = "node " + kSheetOracleDir + "/bench-peer.mjs --lightningcss " + kSheetOracleDir +
                          "/node_modules/" + kSheetPaths[0] + " " + kSheetOracleDir + "/node_modules/" + kSheetPaths[1];
    for (auto _ : state) {
        double ours[2];
        for (int which = 0; which < 2; ++which) {
            const std::string& text = benchSheet(which);
            auto start = std::chrono::steady_clock::now();
            size_t runs = 0;
            double elapsed = 0;
            for (; elapsed < 1.0; ++runs) {
                StyleStore store;
                benchmark::DoNotOptimize(parseStyleSheet(text, store));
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
BENCHMARK(BM_ParseStyleSheetVersusLightningcss)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
