// Parse time of the embedded default style sheet, against lightningcss's transform of the same file under
// node (tools/css-oracle/bench-peer.mjs --lightningcss) in the same run: both sides as the mean over one
// second of back-to-back parses after five warm ones, the statistic the node peer reports.
#include "SheetBenchSupport.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using namespace qz::css;

using cssbench::defaultSheet;

void BM_ParseDefaultSheet(benchmark::State& state) {
    const std::string_view text = defaultSheet();
    for (auto _ : state) {
        StyleStore store;
        benchmark::DoNotOptimize(parseStyleSheet(text, store));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseDefaultSheet)->Unit(benchmark::kMicrosecond);

// As the node peer runs: five warm parses, then parses back to back for a second.
constexpr int kSheetWarmParses = 5;
constexpr double kSheetTimedSeconds = 1.0;

void BM_ParseDefaultSheetVersusLightningcssTransform(benchmark::State& state) {
    const std::string_view text = defaultSheet();
    const std::string dir = QZ_CSS_ORACLE_DIR;
    const std::string path = dir + "/default.css";
    // lightningcss reads standard CSS only: the "///" line comments become blanks of the same length.
    std::string standard(text);
    for (size_t at = 0; (at = standard.find("///", at)) != std::string::npos;)
        while (at < standard.size() && standard[at] != '\n')
            standard[at++] = ' ';
    std::ofstream(path, std::ios::binary).write(standard.data(), std::streamsize(standard.size()));
    for (auto _ : state) {
        auto parseOnce = [&] {
            StyleStore store;
            benchmark::DoNotOptimize(parseStyleSheet(text, store));
        };
        for (int warm = 0; warm < kSheetWarmParses; ++warm)
            parseOnce();
        int64_t parses = 0;
        const auto t0 = std::chrono::steady_clock::now();
        double elapsed = 0;
        for (; elapsed < kSheetTimedSeconds;
             elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()) {
            parseOnce();
            ++parses;
        }
        const double mean = elapsed / double(parses);
        const std::string command = "node " + dir + "/bench-peer.mjs --lightningcss " + path;
        FILE* pipe = popen(command.c_str(), "r");
        char line[256] = {};
        const bool read = pipe && std::fgets(line, sizeof line, pipe);
        const int status = pipe ? pclose(pipe) : -1;
        double peerMBps = 0;
        if (!read || status != 0 || std::sscanf(line, "{\"default.css\":%lf}", &peerMBps) != 1) {
            state.SkipWithError("the node peer did not run: build css_oracle_install and install node");
            return;
        }
        const double peerSeconds = double(text.size()) / (peerMBps * 1e6);
        state.counters["parse_us"] = mean * 1e6;
        state.counters["lightningcss_us"] = peerSeconds * 1e6;
        state.counters["speedup"] = peerSeconds / mean;
        state.counters["bytes"] = double(text.size());
    }
}
BENCHMARK(BM_ParseDefaultSheetVersusLightningcssTransform)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
