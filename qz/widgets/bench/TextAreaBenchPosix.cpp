// The text area against its peers in the same run:
// - a 100 000-line log in a wrapping scrolling text area (Roboto 13 px, 600 px wide): set the text, jump to
//   the middle, lay out and paint one 800-px screen (into a draw list: commands, no pixels); against
//   Pango wrapping the same text at the same width in the same font file and locating that screen, lazily
//   as a log view does, and (an extra row for scale) wrapping every line;
// - parseAnsiText and parseBBCodeText over 8 MB against anser and @bbob/parser under node
//   (tools/css-oracle/bench-markup.mjs);
// - the heap allocations of a steady paint of a scrolled area, of the layout pass after a one-row scroll
//   and of fuzzyMatch after reserve (expected 0).
#include "TextAreaPeer.h"

#include "jx/Hash.h"
#include "qz/base/FileSystem.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/widgets/FuzzyMatch.h"
#include "qz/widgets/QZTextAreaScroll.h"
#include "qz/widgets/TextMarkup.h"

#include "testsupport/AllocationHooks.h"
#include "testsupport/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kRobotoPath = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
// A smoke run lays out a tenth of the log and parses a sixteenth of the markup, once each.
const int kLogLines = qz::test::benchSmokeRun() ? 10000 : 100000;
constexpr int kTextAreaFontPixels = 13;
constexpr int kTextAreaViewWidth = 600, kTextAreaViewHeight = 800;
const size_t kMarkupBytes = qz::test::benchSmokeRun() ? (512u << 10) : (8u << 20);
const int kMarkupRounds = qz::test::benchSmokeRun() ? 1 : 5;

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const std::string& logText() {
    static const std::string text = [] {
        std::string t;
        t.reserve(size_t(kLogLines) * 120);
        for (int i = 0; i < kLogLines; ++i)
            t += "2026-12-15 08:" + std::to_string(10 + i % 50) + " [info] worker " + std::to_string(i % 17) +
                 ": request " + std::to_string(i * 7919 % 100000) + " finished in " +
                 std::to_string(i % 997) + " ms with status ok, bytes sent " +
                 std::to_string(i * 31 % 65536) + "\n";
        return t;
    }();
    return text;
}

std::vector<uint8_t>& robotoBytes() {
    static std::vector<uint8_t> bytes = [] {
        std::ifstream in(kRobotoPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// A started toolkit whose font is Roboto through the TrueType renderer, and a wrapping scrolling text
// area of one screen in the main root.
struct ScrollingLog {
    ScrollingLog() {
        auto memory = std::make_unique<qz::MemoryFileSystem>();
        memory->addFile("/roboto.ttf", robotoBytes().data(), robotoBytes().size());
        files.mount(std::move(memory), jx::hashId("bench"));
        kit.toolkit->fonts.shutdown();
        kit.toolkit->fonts.addRenderer(std::make_unique<qz::FontRendererSTB>(&files));
        kit.toolkit->fonts.registerFontFile("BenchRoboto", "/roboto.ttf", 0);
        font.family = kit.toolkit->fonts.findFamily("BenchRoboto");
        font.setSizePx(float(kTextAreaFontPixels));
        root = kit.ui->viewports.getMainViewportRoot();
        root->rect = {0, 0, 2000, 2000};
        root->insertChildRelative(&view, qz::ChildRelation::Before, nullptr, 0);
        view.setRect({0, 0, kTextAreaViewWidth, kTextAreaViewHeight});
        view.setFont(font);
        view.getArea().setFont(font);
        view.getArea().setWrap(true);
        settle();
    }
    ~ScrollingLog() { root->removeChild(&view, 0); }
    void settle() {
        for (int i = 0; i < 4; ++i)
            kit.toolkit->frameTick();
    }
    // Sets a copy of the text (its lines found while copying), jumps to the middle, lays out and paints
    // the screen there; answers its top.
    size_t jumpToMiddle(const std::string& text) {
        view.getArea().setTextCopy(text);
        root->layoutNow();
        view.setScrollPosition(0, view.getScrollInfo().maxY / 2, true);
        root->layoutNow();
        return paintScreen();
    }
    size_t paintScreen() {
        list.clear();
        view.getArea().onPaint(&list, props, {0, 0, kTextAreaViewWidth, kTextAreaViewHeight});
        return size_t(view.getArea().getVisibleRect().y);
    }
    bool ready() { return !robotoBytes().empty() && view.getArea().textFont() != nullptr; }

    qzbench::Toolkit kit;
    qz::FileSystem files;
    qz::FontDescription font;
    qz::QZWidget* root = nullptr;
    qz::QZTextAreaScroll view;
    qz::DrawList list;
    qz::PaintProps props;
};

// Both sides at their best of `rounds` in the same run; ratio is ours over the peer's.
void compareJumpWithPango(benchmark::State& state, textpeer::PangoScreen (*peerJump)(const std::string&, int),
                          int rounds) {
    ScrollingLog log;
    if (!log.ready()) return state.SkipWithError("Roboto missing: run scripts/setup.sh");
    if (!textpeer::open(kRobotoPath, "Roboto", kTextAreaFontPixels, kTextAreaViewWidth))
        return state.SkipWithError("Pango or fontconfig missing: run scripts/setup.sh");
    for (auto _ : state) {
        double ours = 1e30, peer = 1e30;
        size_t top = 0;
        textpeer::PangoScreen screen;
        for (int round = 0; round < (qz::test::benchSmokeRun() ? 1 : rounds); ++round) {
            auto t0 = std::chrono::steady_clock::now();
            top = log.jumpToMiddle(logText());
            ours = std::min(ours, secondsSince(t0));
            t0 = std::chrono::steady_clock::now();
            screen = peerJump(logText(), kTextAreaViewHeight);
            peer = std::min(peer, secondsSince(t0));
        }
        state.counters["area_ms"] = ours * 1e3;
        state.counters["pango_ms"] = peer * 1e3;
        state.counters["ratio"] = ours / peer;
        state.counters["speedup"] = peer / ours;
        state.counters["area_top_px"] = double(top);
        state.counters["pango_height_px"] = double(screen.textHeight);
        state.counters["area_height_px"] = double(log.view.getScrollInfo().maxY + kTextAreaViewHeight);
    }
    textpeer::close();
}

// Pango as a log view runs it: lines count one row each until wrapped, and only the screen's lines are
// wrapped, as our area does. The area paints its screen into a draw list (commands, no pixels); the peer
// only lays out.
void BM_TextAreaJumpToMiddleVersusPango(benchmark::State& state) {
    compareJumpWithPango(state, textpeer::layOutMiddleScreenLazily, 15);
}
BENCHMARK(BM_TextAreaJumpToMiddleVersusPango)->Iterations(1)->Unit(benchmark::kMillisecond);

// Not a fair pair, kept for scale: Pango shapes and wraps all 100 000 lines for exact heights while the
// area wraps only around the screen.
void BM_TextAreaJumpToMiddleVersusPangoWrappingAllLines(benchmark::State& state) {
    compareJumpWithPango(state, textpeer::layOutMiddleScreenWrappingAll, 2);
}
BENCHMARK(BM_TextAreaJumpToMiddleVersusPangoWrappingAllLines)->Iterations(1)->Unit(benchmark::kMillisecond);

// 8 MB of log-like lines with markup every few words.
std::string markupText(bool ansi) {
    static const char* const kAnsiSnippets[] = {"\x1b[31;1mError\x1b[0m ", "\x1b[33mwarn\x1b[0m ",
                                                "\x1b[90mtrace ",          "plain words here ",
                                                "\x1b[4munder\x1b[24m ",   "\n"};
    static const char* const kBBCodeSnippets[] = {
        "[b]bold[/b] ",      "[color=#ff8000]orange[/color] ", "[i]it[/i] ",
        "plain words here ", "[u]under[/u] [s]x[/s] ",         "\n"};
    const char* const* snippets = ansi ? kAnsiSnippets : kBBCodeSnippets;
    std::string text;
    text.reserve(kMarkupBytes + 64);
    for (uint32_t k = 0; text.size() < kMarkupBytes; ++k)
        text += snippets[(k * 2654435761u >> 13) % 6];
    return text;
}

void compareMarkupWithNode(benchmark::State& state, bool ansi) {
    const std::string text = markupText(ansi);
    const std::string dir = QZ_CSS_ORACLE_DIR;
    const std::string input = dir + (ansi ? "/bench-markup-ansi.txt" : "/bench-markup-bbcode.txt");
    std::ofstream(input, std::ios::binary) << text;
    jx::ImmutableString display;
    std::vector<qz::StyleRun> runs;
    for (auto _ : state) {
        double ours = 1e30;
        for (int round = 0; round < kMarkupRounds; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            if (ansi)
                qz::parseAnsiText(text, display, runs);
            else
                qz::parseBBCodeText(text, display, runs);
            ours = std::min(ours, secondsSince(t0));
        }
        const std::string command =
            "node " + dir + "/bench-markup.mjs " + (ansi ? "ansi " : "bbcode ") + input;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[256] = {};
        const size_t length = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
        const char* seconds = std::strstr(buffer, "\"seconds\":");
        if (!pipe || pclose(pipe) != 0 || length == 0 || !seconds)
            return state.SkipWithError(
                "the node peer did not run: build css_oracle_install and install node");
        double peer = 0;
        std::sscanf(seconds + 10, "%lf", &peer);
        state.counters["parser_ms"] = ours * 1e3;
        state.counters["node_ms"] = peer * 1e3;
        state.counters["speedup"] = peer / ours;
        state.counters["runs"] = double(runs.size());
    }
}

void BM_ParseAnsiVersusAnser(benchmark::State& state) {
    compareMarkupWithNode(state, true);
}
BENCHMARK(BM_ParseAnsiVersusAnser)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParseBBCodeVersusBbobParser(benchmark::State& state) {
    compareMarkupWithNode(state, false);
}
BENCHMARK(BM_ParseBBCodeVersusBbobParser)->Iterations(1)->Unit(benchmark::kMillisecond);

// The steady paint of a scrolled screen and the layout pass after a one-row scroll, once warm.
void BM_TextAreaSteadyPaintAndOneRowScroll(benchmark::State& state) {
    ScrollingLog log;
    if (!log.ready()) return state.SkipWithError("Roboto missing: run scripts/setup.sh");
    log.jumpToMiddle(logText());
    const int64_t middle = log.view.getScrollInfo().y;
    const int32_t row = log.view.getArea().lineHeight();
    auto step = [&](int64_t y) {
        log.view.setScrollPosition(0, y, true);
        log.root->layoutNow();
        return log.paintScreen();
    };
    for (int i = 0; i < 4; ++i)
        step(middle + (i & 1) * row); // grows the scratch storage and the row cache
    uint64_t allocations = 0;
    int64_t i = 0;
    for (auto _ : state) {
        qz::test::ScopedAllocationCounter counter;
        benchmark::DoNotOptimize(step(middle + (++i & 1) * row));
        allocations += counter.allocations();
    }
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("a warm scroll and paint allocated");
}
BENCHMARK(BM_TextAreaSteadyPaintAndOneRowScroll);

void BM_FuzzyMatchAfterReserve(benchmark::State& state) {
    const std::string query = "rqfinok", lowerQuery = qz::toLowerAsciiCopy(query);
    std::vector<std::string> candidates, lowered;
    for (int i = 0; i < 256; ++i) {
        candidates.push_back("Request" + std::to_string(i * 7919) + " finished OK in " + std::to_string(i) +
                             " ms");
        lowered.push_back(qz::toLowerAsciiCopy(candidates.back()));
    }
    qz::FuzzyMatchBuffers buffers;
    std::vector<uint16_t> positions;
    buffers.reserve(query.size(), 128);
    positions.reserve(query.size());
    uint64_t allocations = 0;
    size_t k = 0;
    for (auto _ : state) {
        qz::test::ScopedAllocationCounter counter;
        const size_t c = k++ % candidates.size();
        benchmark::DoNotOptimize(
            qz::fuzzyMatch(query, lowerQuery, candidates[c], lowered[c], buffers, &positions));
        allocations += counter.allocations();
    }
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("fuzzyMatch allocated after reserve");
}
BENCHMARK(BM_FuzzyMatchAfterReserve);

} // namespace
