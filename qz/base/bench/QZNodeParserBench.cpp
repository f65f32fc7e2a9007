// Reading ".qzr" text: QZNode::readData of a generated 1 MiB window-layout text against splitting the same
// bytes into lines with std::getline, the floor any line reader stands on. Target: at most 2.0 times it,
// judged on BM_QzrReadDataOverGetlineInTurns, which runs both in one loop and reports the ratio. Each side
// pays for all of its own work: the reader replaces the tree of the previous iteration (its teardown is
// timed), and getline reads the text where it lies, through a stream over a view of it.
#include "qz/base/QZNode.h"

#include "testsupport/ThreadCpuClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Windows with nested docking panes, in the shapes saved layouts use: rectangles, titles, flags, weights,
// quoted names and same-line pairs.
const std::string& layoutText() {
    static const std::string text = [] {
        std::string out;
        for (int window = 0; out.size() < (1u << 20); ++window) {
            const std::string n = std::to_string(window);
            out += "window" + n + "\n";
            out += "\trect " + std::to_string(window % 1900) + " 40 800 600\n";
            out += "\ttitle Layout window " + n + "\n";
            out += "\tvisible: 1\n";
            out += "\tdock\n";
            for (int pane = 0; pane < 4; ++pane) {
                out += "\t\tpane" + std::to_string(pane) + "\n";
                out += "\t\t\tname: \"Pane " + std::to_string(pane) + " of " + n + "\"\n";
                out += "\t\t\tweights 0.25 0.5 0.25\n";
                out += "\t\t\tsize: 320, min: 120, max: 1200\n";
            }
        }
        return out;
    }();
    return text;
}

// Each read replaces the tree the previous one built, as reloading a layout does.
void BM_QzrReadData(benchmark::State& state) {
    const std::string& text = layoutText();
    qz::QZNode root;
    for (auto _ : state)
        benchmark::DoNotOptimize(root.readData(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_QzrReadData)->Unit(benchmark::kMillisecond);

// A read-only stream buffer over bytes that stay where they are (what std::ispanstream gives in C++23).
class ViewBuffer : public std::streambuf {
public:
    explicit ViewBuffer(std::string_view text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

void getlineSplit(const std::string& text) {
    ViewBuffer buffer(text);
    std::istream in(&buffer);
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line)) {
        benchmark::DoNotOptimize(line.data());
        ++lines;
    }
    benchmark::DoNotOptimize(lines);
}

void BM_GetlineSplit(benchmark::State& state) {
    const std::string& text = layoutText();
    for (auto _ : state)
        getlineSplit(text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GetlineSplit)->Unit(benchmark::kMillisecond);

// Both sides in alternating turns of one read each, so that load which comes and goes falls on both alike,
// timed in the thread's processor time. "x_getline" is the reader's time over getline's from the sums,
// "x_getline_median" the median of the turns' ratios, which a turn disturbed by other work does not move.
void BM_QzrReadDataOverGetlineInTurns(benchmark::State& state) {
    using Clock = qz::test::ThreadCpuClock;
    const std::string& text = layoutText();
    qz::QZNode root;
    Clock::duration readTime{}, getlineTime{};
    std::vector<double> turnRatios;
    turnRatios.reserve(size_t(1) << 16);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(root.readData(text));
        const auto t1 = Clock::now();
        getlineSplit(text);
        const auto t2 = Clock::now();
        readTime += t1 - t0;
        getlineTime += t2 - t1;
        if (turnRatios.size() < turnRatios.capacity() && t2 > t1)
            turnRatios.push_back(double((t1 - t0).count()) / double((t2 - t1).count()));
    }
    if (!turnRatios.empty()) {
        const auto middle = turnRatios.begin() + std::ptrdiff_t(turnRatios.size() / 2);
        std::nth_element(turnRatios.begin(), middle, turnRatios.end());
        state.counters["x_getline_median"] = *middle;
    }
    const double reads = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    using Ms = std::chrono::duration<double, std::milli>;
    state.counters["read_ms"] = Ms(readTime).count() / reads;
    state.counters["getline_ms"] = Ms(getlineTime).count() / reads;
    state.counters["x_getline"] =
        double(readTime.count()) / double(std::max<Clock::rep>(getlineTime.count(), 1));
}
BENCHMARK(BM_QzrReadDataOverGetlineInTurns)->Unit(benchmark::kMillisecond);

} // namespace
