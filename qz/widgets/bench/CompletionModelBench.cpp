// Filtering and sorting 20 000 completion labels with a 3-letter word: the completion model (match keys
// computed once when the items arrived, as a run does) against fuzzysort's go under node
// (tools/css-oracle/bench-fuzzysort.mjs) over the same labels in the same run. Best of several rounds each.
#include "qz/widgets/CompletionModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Generates a fixed set of labels, gives it to the completion model in memory and to the node peer
// through a text file, and compares the time each needs to filter by the same word. The merge
// happens once before the timing, so only filter is measured. The peer reports its own seconds and
// match count on standard output, from where they are picked out by key.
constexpr int kRankBenchLabels = 20000;
constexpr const char* kRankBenchWord = "bgc";

std::string rankBenchLabel(uint32_t k) {
    static const char* const kParts[] = {"background", "border", "color", "grid", "gap",   "box",  "content",
                                         "column",     "cursor", "flex",  "font", "inset", "line", "margin"};
    std::string label;
    for (int i = 0; i < 3; ++i) {
        // For k = 0 the first part is background; k then becomes 12345, and 12345 >> 4 = 771 with
        // 771 % 14 = 1 picks border.
        label += (i ? "-" : "") + std::string(kParts[(k >> (4 * i)) % 14]);
        // Unsigned arithmetic wraps at 32 bits, so the same index gives the same label in every
        // run.
        k = k * 2654435761u + 12345u;
    }
    return label + "-" + std::to_string(k % 1000);
}

void BM_FilterAndSort20kLabelsVersusFuzzysort(benchmark::State& state) {
    qz::CompletionList list;
    std::string file;
    for (int i = 0; i < kRankBenchLabels; ++i) {
        qz::CompletionItem item;
        item.label = rankBenchLabel(uint32_t(i));
        // Must come before the item is moved into the list, which may leave its label empty.
        file += item.label + "\n";
        list.push_back(std::move(item));
    }
    const std::string dir = QZ_CSS_ORACLE_DIR;
    const std::string input = dir + "/bench-fuzzysort-labels.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before node
    // opens it.
    std::ofstream(input, std::ios::binary) << file;
    qz::CompletionModel model;
    model.merge(list);
    for (auto _ : state) {
        // Larger than any real round, so the first one replaces it.
        double ours = 1e30;
        for (int round = 0; round < 20; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            model.filter(kRankBenchWord);
            ours =
                std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        const std::string command = "node " + dir + "/bench-fuzzysort.mjs " + input + " " + kRankBenchWord;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[256] = {};
        // Reads at most 255 bytes into the zeroed buffer, so it stays terminated for the searches
        // below.
        const size_t length = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
        const char* seconds = std::strstr(buffer, "\"seconds\":");
        const char* matches = std::strstr(buffer, "\"matches\":");
        // The null test comes first, so pclose runs only on an open pipe; its non-zero status
        // means that the command failed.
        if (!pipe || pclose(pipe) != 0 || length == 0 || !seconds || !matches)
            return state.SkipWithError(
                "the node peer did not run: build css_oracle_install and install node");
        double peer = 0, peerMatches = 0;
        // Both keys, with quotes and colon, are 10 characters long, so the number starts right
        // after them.
        std::sscanf(seconds + 10, "%lf", &peer);
        std::sscanf(matches + 10, "%lf", &peerMatches);
        state.counters["model_ms"] = ours * 1e3;
        state.counters["fuzzysort_ms"] = peer * 1e3;
        state.counters["speedup"] = peer / ours;
        // Reported next to the peer's count, since the two matchers need not accept the same
        // labels.
        state.counters["entries"] = double(model.getEntries().size());
        state.counters["fuzzysort_matches"] = peerMatches;
    }
}
BENCHMARK(BM_FilterAndSort20kLabelsVersusFuzzysort)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
