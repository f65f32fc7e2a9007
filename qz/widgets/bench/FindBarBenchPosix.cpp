// Searching a 100 000-line text for a 3-letter word without case: the find bar's runSearch, which keeps
// every match as a marker, against QScintilla (offscreen Qt) counting the same matches with
// SCI_SEARCHINTARGET. Both see the same text; the counts must agree.
#include "StyleEditPeer.h"

#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/SearchBox.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kFindBenchLines = 100000;
const std::string kFindBenchQuery = "FOX";

const std::string& findBenchText() {
    static const std::string text = [] {
        std::string t;
        t.reserve(6000000);
        for (int i = 0; i < kFindBenchLines; ++i)
            t += "line " + std::to_string(i) + ": the quick brown " + (i % 3 ? "fox" : "Fox") +
                 " jumps over the lazy dog (foxglove " + std::to_string(i * 7919 % 100000) + ")\n";
        return t;
    }();
    return text;
}

// A multi-line field holding the text, searched by a find bar that targets it.
struct FindBench {
    FindBench() {
        field = new qz::QZEditField;
        root.insertChildRelative(field, qz::ChildRelation::Before, nullptr, 0);
        field->setMultiline(true);
        field->setText(jx::ImmutableString::fromView(findBenchText()));
        bar = std::make_unique<qz::SearchBox>(field);
    }

    qzbench::Toolkit kit;
    qz::QZWidget root;
    qz::QZEditField* field = nullptr;
    std::unique_ptr<qz::SearchBox> bar;
};

FindBench& findBench() {
    static FindBench* bench = new FindBench;
    return *bench;
}

void BM_FindThreeLettersIn100kLines_SearchBox(benchmark::State& state) {
    FindBench& b = findBench();
    if (b.field->getEngine().getBlockCount() < kFindBenchLines)
        return state.SkipWithError("the text did not load");
    int32_t matches = 0;
    for (auto _ : state) {
        b.bar->runSearch(kFindBenchQuery);
        matches = b.bar->getMatchCount();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = matches;
}
BENCHMARK(BM_FindThreeLettersIn100kLines_SearchBox)->Unit(benchmark::kMillisecond);

void BM_FindThreeLettersIn100kLines_QScintilla(benchmark::State& state) {
    if (!stylepeer::open(findBenchText(), 800, 600, 13))
        return state.SkipWithError("QScintilla did not start");
    int matches = 0;
    for (auto _ : state) {
        matches = stylepeer::countMatches(kFindBenchQuery);
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = matches;
    stylepeer::close();
}
BENCHMARK(BM_FindThreeLettersIn100kLines_QScintilla)->Unit(benchmark::kMillisecond);

} // namespace
