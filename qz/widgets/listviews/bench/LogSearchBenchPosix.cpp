// The log search's scan over 100 000 records against RE2 finding the same literal record by record (every
// non-overlapping occurrence with its offset), exactly and case-insensitively ("(?i)"), with the heap
// allocations of a warm scan counted.
#include "ListBenchSupport.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/listviews/LogSearch.h"
#include "qz/widgets/listviews/QZLogWidget.h"

#include "testsupport/AllocationHooks.h"

#include <re2/re2.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qz;

// Builds one fixed set of log records and searches it for the same word in two ways: through the
// log widget's own search, and with RE2 called on each string. The widget's copy goes through a
// memory sink that is filled and drained before the view is attached. Both benchmarks take the
// same case argument and report a match count, so their results can be set side by side.
constexpr int kLogRecords = 100000;

using qzbench::BenchLogSink;

// Log-like records of 60 to 200 bytes; about one in forty holds "timeout" in some spelling of case.
const std::vector<std::string>& benchRecords() {
    // Built on the first call and kept; the fixed seed gives the same text in each run.
    static const std::vector<std::string> records = [] {
        static const char* words[] = {"connect", "socket", "read",   "write", "buffer", "retry",
                                      "host",    "port",   "worker", "queue", "flush",  "error",
                                      "warning", "done",   "sync",   "state"};
        static const char* spellings[] = {"timeout", "Timeout", "TIMEOUT"};
        std::mt19937 rng(13211);
        std::vector<std::string> out;
        out.reserve(kLogRecords);
        for (int i = 0; i < kLogRecords; ++i) {
            std::string r = "[" + std::to_string(i) + "] ";
            const size_t length = 60 + rng() % 141;
            // The length is checked before a word is added, so a record can pass it by up to 7
            // bytes: 199 of 200 plus "timeout " makes 207.
            while (r.size() < length) {
                // The one-in-forty draw is made per word, so a record may hold several matches or
                // none.
                r += rng() % 40 == 0 ? spellings[rng() % 3] : words[rng() % 16];
                r += ' ';
            }
            out.push_back(std::move(r));
        }
        return out;
    }();
    return records;
}

struct BenchLog {
    BenchLog() {
        for (const std::string& text : benchRecords()) {
            LogRecord record;
            record.level = LogLevel::Info;
            record.message = jx::ImmutableString::fromView(text);
            sink.write(record);
        }
        // The sink posts no drain message, so the records must be drained by hand here.
        sink.drain();
        view = std::make_unique<QZLogWidget>();
        view->setMemorySink(&sink);
    }
    // The view was given the sink's address, so it goes while the sink is still alive.
    ~BenchLog() { view.reset(); }
    BenchLogSink sink;
    std::unique_ptr<QZLogWidget> view;
};

void BM_LogSearchScan(benchmark::State& state) {
    qzbench::Toolkit toolkit;
    BenchLog log;
    LogSearch& search = log.view->getSearch();
    const bool caseSensitive = state.range(0) != 0;
    uint64_t allocations = 0;
    int32_t matches = 0;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        search.setQuery(iteration++ % 2 ? "timeout" : "TIMEOUT", caseSensitive); // a new query each run
        search.clear();
        search.setQuery("timeout", caseSensitive);
        state.ResumeTiming();
        test::ScopedAllocationCounter counter;
        // Ends only when the scan has passed kLogRecords records, so the log must hold that many.
        while (search.getNextRecord() < kLogRecords)
            search.continueScan();
        // `iteration` was already raised above, so it is 1 in the first pass and counting starts
        // with the second; a run of one iteration reports 0.
        if (iteration > 1) allocations += counter.allocations(); // the first run sizes the storage
        matches = search.getMatchCount();
    }
    state.counters["matches"] = double(matches);
    state.counters["warm_allocations"] = double(allocations);
}
BENCHMARK(BM_LogSearchScan)->ArgName("case_sensitive")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Re2ScanPeer(benchmark::State& state) {
    const bool caseSensitive = state.range(0) != 0;
    const RE2 re(caseSensitive ? "timeout" : "(?i)timeout");
    const std::vector<std::string>& records = benchRecords();
    std::vector<LogMatch> found;
    found.reserve(size_t(kLogRecords));
    for (auto _ : state) {
        found.clear();
        for (size_t r = 0; r < records.size(); ++r) {
            const re2::StringPiece text(records[r]);
            re2::StringPiece match;
            size_t from = 0;
            // `match` points into `text`, so subtracting gives the offset: in "[0] timeout " it is
            // 4, and the next search starts at 11. The pattern never matches empty text, so `from`
            // always advances.
            while (re.Match(text, from, text.size(), RE2::UNANCHORED, &match, 1)) {
                found.push_back({int32_t(r), int32_t(match.data() - text.data())});
                from = size_t(match.data() - text.data()) + match.size(); // occurrences never overlap
            }
        }
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["matches"] = double(found.size());
}
BENCHMARK(BM_Re2ScanPeer)->ArgName("case_sensitive")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
