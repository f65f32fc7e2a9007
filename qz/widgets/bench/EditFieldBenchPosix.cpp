// Scrolling a 60-line view by one page at the end of a 100 000-line edit field and painting it: the field's
// scroll and the recording of its text, drawn by the CPU reference renderer, against QScintilla (offscreen
// Qt) scrolling the same text by a page and painting its view into a QImage. Both use DejaVu Sans Mono at
// 13 px in an 800 × 960 view; each iteration moves one page down or up in turn within the last two pages.
#include "StyleEditPeer.h"

#include "jx/Hash.h"
#include "qz/base/FileSystem.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/core/PaintProps.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/reference/ReferenceScene.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/widgets/QZEditField.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFieldBenchLines = 100000;
constexpr int kFieldBenchFontPixels = 13;
constexpr int kFieldBenchWidth = 800, kFieldBenchHeight = 60 * 16;

const std::string& fieldBenchText() {
    static const std::string text = [] {
        std::string t;
        t.reserve(5200000);
        for (int i = 0; i < kFieldBenchLines; ++i)
            t += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog (0x" +
                 std::to_string(i * 7919 % 100000) + ")\n";
        return t;
    }();
    return text;
}

std::vector<uint8_t>& fieldBenchMonoBytes() {
    static std::vector<uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// A started toolkit whose only font is DejaVu Sans Mono, and a multi-line field without bars holding the
// bench text under a plain root.
struct FieldBench {
    FieldBench() {
        auto memory = std::make_unique<qz::MemoryFileSystem>();
        memory->addFile("/mono.ttf", fieldBenchMonoBytes().data(), fieldBenchMonoBytes().size());
        files.mount(std::move(memory), jx::hashId("bench"));
        kit.toolkit->fonts.shutdown();
        kit.toolkit->fonts.addRenderer(std::make_unique<qz::FontRendererSTB>(&files));
        kit.toolkit->fonts.registerFontFile("BenchMono", "/mono.ttf", 0);
        qz::FontDescription description;
        description.family = kit.toolkit->fonts.findFamily("BenchMono");
        description.setSizePx(float(kFieldBenchFontPixels));
        root.setRect({0, 0, kFieldBenchWidth, kFieldBenchHeight});
        field = new qz::QZEditField;
        root.insertChildRelative(field, qz::ChildRelation::Before, nullptr, 0);
        field->setFont(description);
        field->setMultiline(true);
        field->setHideScrollbar(true);
        field->setText(jx::ImmutableString::fromView(fieldBenchText()));
        field->setRect({0, 0, kFieldBenchWidth, kFieldBenchHeight});
        root.resolveFontFrom(root.getCssFontDescription(), true);
        root.layoutNow();
    }
    bool ready() {
        const qz::StyleEdit& e = field->getEngine();
        return e.getFont() && e.getFont()->face && e.getBlockCount() >= kFieldBenchLines &&
               field->getScrollRoot().getRect().h == kFieldBenchHeight;
    }

    qzbench::Toolkit kit;
    qz::FileSystem files;
    qz::QZWidget root;
    qz::QZEditField* field = nullptr;
};

FieldBench& fieldBench() {
    static FieldBench* bench = new FieldBench;
    return *bench;
}

void BM_ScrollPageAtTheEndAndPaint_EditField(benchmark::State& state) {
    FieldBench& b = fieldBench();
    if (!b.ready()) return state.SkipWithError("DejaVu Sans Mono missing: run scripts/setup.sh");
    qz::reference::ReferenceStage stage;
    if (!stage.isValid()) return state.SkipWithError("the reference renderer did not start");
    qz::QZEditFieldCustom& field = *b.field;
    qz::QZEditFieldScrollRoot& view = field.getScrollRoot();
    const int64_t page = view.getRect().h;
    field.applyScrollPosition({0, 1 << 30}, true, false);
    const int64_t end = field.getScrollInfo().y;
    qz::DrawList list(stage.createList());
    qz::PaintProps props;
    props.textColor = 0xff000000u;
    const jx::RectT<int32_t> clip{0, 0, view.getRect().w, view.getRect().h};
    bool up = true;
    uint8_t sum = 0;
    for (auto _ : state) {
        field.applyScrollPosition({0, up ? end - page : end}, true, false);
        up = !up;
        list.clear();
        view.onPaint(&list, props, clip);
        const std::vector<uint8_t> pixels =
            stage.render(list.listHandle, uint16_t(kFieldBenchWidth), uint16_t(kFieldBenchHeight));
        sum = uint8_t(sum + pixels[pixels.size() / 2]);
    }
    benchmark::DoNotOptimize(sum);
    list.clear();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ScrollPageAtTheEndAndPaint_EditField)->Unit(benchmark::kMicrosecond);

void BM_ScrollPageAtTheEndAndPaint_QScintilla(benchmark::State& state) {
    if (!stylepeer::open(fieldBenchText(), kFieldBenchWidth, kFieldBenchHeight, kFieldBenchFontPixels))
        return state.SkipWithError("QScintilla missing: run scripts/setup.sh");
    stylepeer::showEnd();
    bool up = true;
    unsigned sum = 0;
    for (auto _ : state) {
        sum += stylepeer::scrollAndRender(up ? -60 : 60);
        up = !up;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
    stylepeer::close();
}
BENCHMARK(BM_ScrollPageAtTheEndAndPaint_QScintilla)->Unit(benchmark::kMicrosecond);

} // namespace
