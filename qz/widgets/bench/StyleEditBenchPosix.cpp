// The text engine against QScintilla (offscreen Qt) on one 100 000-line text of about 5 MB in DejaVu Sans
// Mono: a character typed into a middle line followed by the caret's x, and point-to-offset on the last
// screen; then the warm caret moves, hit tests, a selection drag and the paint of an unchanged 60-line
// view with their heap allocations (expected 0).
#include "StyleEditPeer.h"

#include "jx/Hash.h"
#include "qz/base/FileSystem.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/widgets/StyleEdit.h"

#include "testsupport/AllocationHooks.h"
#include "testsupport/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr int kStyleEditFontPixels = 13;
// The height is 60 rows of 16 pixels, 960 in all.
constexpr int kStyleEditViewWidth = 800, kStyleEditViewHeight = 60 * 16;

const std::string& benchText() {
    // Built once, on the first call, and then shared, so both engines get the very same bytes and
    // no benchmark times the building.
    static const std::string text = [] {
        std::string t;
        t.reserve(5200000);
        for (int i = 0; i < kLines; ++i)
            t += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog (0x" +
                 std::to_string(i * 7919 % 100000) + ")\n";
        return t;
    }();
    return text;
}

std::vector<uint8_t>& monoBytes() {
    // A missing font file gives an empty vector, not an error here; the benchmarks find out
    // through Engine::ready() and skip themselves.
    static std::vector<uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
        // The stream buffer iterators copy raw bytes; formatted stream iterators would skip bytes
        // that look like white space and damage the font.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// A listener that draws nothing, so a paint costs the engine's own work and no recording of a draw
// list. Only drawText does something, adding up the bytes it is handed; the requests to scroll,
// blink the caret or repaint are dropped.
class QuietListener : public qz::StyleEditListener {
public:
    void invalidate(const jx::RectT<int>&) override {}
    void drawText(qz::DrawList*, jx::Vec2T<float>, qz::Font*, uint32_t, std::string_view t) override {
        drawnBytes += t.size();
    }
    void drawCaretText(qz::DrawList*, jx::Vec2T<float>, qz::Font*, std::string_view) override {}
    void strokeRect(qz::DrawList*, const jx::RectT<int>&, uint32_t, float) override {}
    void fillRect(qz::DrawList*, const jx::RectT<int>&, uint32_t) override {}
    void fillSelection(qz::DrawList*, const jx::RectT<int>&, uint32_t) override {}
    void fillHighlight(qz::DrawList*, const jx::RectT<int>&, uint32_t) override {}
    void paintGutterBackground(qz::DrawList*, const jx::RectT<int>&) override {}
    void paintCaret(qz::DrawList*, const jx::RectT<int>&) override {}
    void scrollBy(jx::Vec2T<int32_t>, bool) override {}
    void onLayoutChanged() override {}
    void startCaretBlink() override {}
    void stopCaretBlink() override {}
    void onMouseSelectionStart(bool) override {}
    size_t drawnBytes = 0;
};

// A started toolkit whose only font is DejaVu Sans Mono through the TrueType renderer, and an engine
// holding the bench text.
struct Engine {
    Engine() {
        auto memory = std::make_unique<qz::MemoryFileSystem>();
        // The file is added before the mount below, which moves the file system away and leaves
        // `memory` empty.
        memory->addFile("/mono.ttf", monoBytes().data(), monoBytes().size());
        files.mount(std::move(memory), jx::hashId("bench"));
        // The fonts the toolkit started with are shut down first; then come the renderer, the file
        // and the family lookup, each of which needs the step before it.
        kit.toolkit->fonts.shutdown();
        kit.toolkit->fonts.addRenderer(std::make_unique<qz::FontRendererSTB>(&files));
        kit.toolkit->fonts.registerFontFile("BenchMono", "/mono.ttf", 0);
        description.family = kit.toolkit->fonts.findFamily("BenchMono");
        description.setSizePx(float(kStyleEditFontPixels));
        edit.setListener(&listener);
        edit.setMultiline(true);
        edit.setFont(description);
        edit.setViewSize(kStyleEditViewWidth, kStyleEditViewHeight);
        // The text goes in last, so that multi-line mode, font and view size are already set when
        // the 100 000 lines arrive.
        edit.setText(jx::ImmutableString::fromView(benchText()));
    }
    // Demands exactly one block per line, so the newline that ends the text must not add an empty
    // block. A font without a face means the font file could not be loaded.
    bool ready() { return edit.getFont() && edit.getBlockCount() == kLines + 0 && edit.getFont()->face; }

    // The kit is declared first because members are built in order: the toolkit must be running
    // before the constructor's body sets up fonts and the engine takes one.
    qzbench::Toolkit kit;
    qz::FileSystem files;
    qz::FontDescription description;
    QuietListener listener;
    qz::StyleEdit edit;
};

Engine& engine() {
    // Created on first use and never deleted, so no destructor runs at exit. The StyleEdit
    // benchmarks share it, and what one changes, such as the typed characters, the caret or the
    // scroll position, stays for the next.
    static Engine* e = new Engine;
    return *e;
}

void BM_TypeIntoMiddleLine_StyleEdit(benchmark::State& state) {
    Engine& e = engine();
    if (!e.ready()) return state.SkipWithError("DejaVu Sans Mono missing: run scripts/setup.sh");
    qz::StyleEdit::Block* line = e.edit.getBlock(kLines / 2);
    e.edit.placeCaret(line, line->length() / 2, true, true);
    for (auto _ : state) {
        e.edit.insertChar('x', 0);
        // Reading the caret's x after each key makes finding the new position part of the timed
        // step, as in the peer's typeAndCaretX.
        benchmark::DoNotOptimize(e.edit.getCaretRect().x);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
// A thousand keys, and ten in the smoke run (QScintilla relays the line out in some 25 ms a key).
const int kStyleEditTypedKeys = qz::test::benchSmokeRun() ? 10 : 1000;

// The count is fixed because each key makes the line longer. If the library chose it, the two
// engines would type different numbers of keys and end with lines of different lengths.
BENCHMARK(BM_TypeIntoMiddleLine_StyleEdit)->Iterations(kStyleEditTypedKeys);

void BM_TypeIntoMiddleLine_QScintilla(benchmark::State& state) {
    // Unlike the shared engine, the peer is opened with a fresh text for each benchmark and closed
    // at its end.
    if (!stylepeer::open(benchText(), kStyleEditViewWidth, kStyleEditViewHeight, kStyleEditFontPixels))
        return state.SkipWithError("QScintilla missing: run scripts/setup.sh");
    stylepeer::placeCaretInLine(kLines / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(stylepeer::typeAndCaretX('x'));
    state.SetItemsProcessed(int64_t(state.iterations()));
    stylepeer::close();
}
BENCHMARK(BM_TypeIntoMiddleLine_QScintilla)->Iterations(kStyleEditTypedKeys);

// Points spread over the last screen.
std::vector<jx::Vec2T<int32_t>> lastScreenPoints(int lineHeight) {
    std::vector<jx::Vec2T<int32_t>> points;
    // Eight columns, x = 3, 100, ... 682, on 60 rows give 480 points. The y is the middle of the
    // row, so rounding cannot push a point into a neighbouring line: with 16 px rows, row 2 gives
    // 40.
    for (int row = 0; row < 60; ++row)
        for (int x = 3; x < 700; x += 97)
            points.push_back({x, row * lineHeight + lineHeight / 2});
    return points;
}

void BM_PointToOffsetLastScreen_StyleEdit(benchmark::State& state) {
    Engine& e = engine();
    if (!e.ready()) return state.SkipWithError("DejaVu Sans Mono missing: run scripts/setup.sh");
    const int lineHeight = e.edit.getLineHeight(e.edit.getFont());
    // The engine is asked in content coordinates, so the points are moved down by the top of the
    // last 60 lines. With 100 000 lines of 16 px that is 1 600 000 - 960 = 1 599 040.
    const int32_t top = e.edit.getContentSize().y - 60 * lineHeight;
    const auto points = lastScreenPoints(lineHeight);
    int64_t sum = 0;
    for (auto _ : state)
        for (const auto& p : points)
            sum += e.edit.getOffsetAtPoint({p.x, p.y + top});
    benchmark::DoNotOptimize(sum);
    // Each iteration looks up the whole set, so the reported rate is per point and not per screen.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}
BENCHMARK(BM_PointToOffsetLastScreen_StyleEdit);

void BM_PointToOffsetLastScreen_QScintilla(benchmark::State& state) {
    if (!stylepeer::open(benchText(), kStyleEditViewWidth, kStyleEditViewHeight, kStyleEditFontPixels))
        return state.SkipWithError("QScintilla missing: run scripts/setup.sh");
    stylepeer::showEnd();
    // The peer's own line height is used, so the points fall on the middle of its rows too. They
    // stay relative to the view, which showEnd has already scrolled to the end.
    const auto points = lastScreenPoints(stylepeer::lineHeight());
    int64_t sum = 0;
    for (auto _ : state)
        for (const auto& p : points)
            sum += stylepeer::positionFromPoint(p.x, p.y);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
    stylepeer::close();
}
BENCHMARK(BM_PointToOffsetLastScreen_QScintilla);

// Warm interaction rounds with their heap allocations (the counter reads 0 when nothing allocates).
void BM_WarmInteraction_StyleEdit(benchmark::State& state) {
    Engine& e = engine();
    if (!e.ready()) return state.SkipWithError("DejaVu Sans Mono missing: run scripts/setup.sh");
    using K = qz::StyleEdit::Keys;
    qz::StyleEdit& edit = e.edit;
    edit.placeCaret(edit.getBlock(70000), 3, true, true);
    edit.scrollY = edit.getCaretRect().y - 100;
    edit.caretVisible = true;
    // One round mixes single and word moves, line and page moves, hit tests, a drag and a paint.
    // The listener ignores scrollBy, so a scroll requested through it does not move the view
    // between rounds.
    const auto round = [&] {
        for (int i = 0; i < 5; ++i)
            edit.handleKey(K::Right, 0, 0);
        edit.handleKey(K::Right, qz::StyleEdit::Modifiers::Ctrl, 0);
        edit.handleKey(K::Left, qz::StyleEdit::Modifiers::Ctrl, 0);
        edit.handleKey(K::Down, 0, 0);
        edit.handleKey(K::PageDown, 0, 0);
        edit.handleKey(K::PageUp, 0, 0);
        edit.handleKey(K::Up, 0, 0);
        // Nineteen hit tests, y = 0, 53, ... 954, with x scattered by the remainder: y = 106 gives
        // 742 % 600 = 142. Adding scrollY turns the view position into a content position.
        for (int y = 0; y < kStyleEditViewHeight; y += 53)
            benchmark::DoNotOptimize(edit.getOffsetAtPoint({(y * 7) % 600, y + edit.scrollY}));
        // The mouse positions are given without scrollY, unlike the hit tests above. The drag
        // leaves a selection behind, and the next round's first key starts from it.
        edit.onMouseDown({30, 30}, 1, 1, 0, false);
        edit.onMouseMove({300, 400});
        edit.onMouseUp({300, 400}, 1, 0, false);
        // No draw list is needed because the listener's overrides ignore the one they are handed.
        edit.paint(nullptr, {0, 0, kStyleEditViewWidth, kStyleEditViewHeight}, e.description, 0xff000000u);
    };
    // One round outside the timing fills the caches and also brings the caret to where the drag
    // ends, so the counted rounds all start from the same state.
    round();
    uint64_t allocations = 0;
    for (auto _ : state) {
        qz::test::ScopedAllocationCounter counter;
        round();
        allocations += counter.allocations();
    }
    state.counters["allocs/round"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WarmInteraction_StyleEdit);

} // namespace
