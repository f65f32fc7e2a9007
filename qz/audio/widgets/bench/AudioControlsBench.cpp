// Warm paints of the audio controls (a sprite knob, a procedural knob, a needle meter, a 12-option
// selector) with the heap allocations per paint, the sprite knob against the bare image draw of the same
// frame (the peer, also in alternating turns), and the time of one drag event on a knob.
#include "qz/audio/widgets/QZKnob.h"
#include "qz/audio/widgets/QZNeedleMeter.h"
#include "qz/audio/widgets/QZSelector.h"
#include "qz/core/PaintProps.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/render/DrawList.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using namespace qz;

// A 64 × 640 film strip of ten frames, whatever the file.
int decodeBenchStrip(std::string_view, uint32_t, BitmapData& out, uint64_t) {
    if (!out.resize(64, 640, 0)) return kImageUndecodable;
    for (int64_t i = 0; i < out.byteSize(); ++i)
        out.pixels[i] = 0xFF;
    return kImageDecoded;
}

// The toolkit with one control under the main root, styled and laid out, and a draw list to paint into.
struct ControlBench {
    explicit ControlBench(const char* sheetText) {
        setStyleImageLoader(&decodeBenchStrip);
        auto sheet = std::make_unique<css::StyleStore>();
        css::parseStyleSheet(sheetText, *sheet, kit.ui->styleContext);
        kit.ui->styleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
        root = kit.ui->viewports.getMainViewportRoot();
        root->rect = {0, 0, 800, 600};
        graphics = kit.ui->retainedLists.context();
        list.listHandle = graphics->createList(0);
    }
    ~ControlBench() {
        list.clear();
        graphics->destroyList(list.listHandle);
        root->deleteAllChildren();
        setStyleImageLoader(nullptr);
    }
    template <typename T>
    T* add(T* control, jx::RectT<int32_t> r) {
        root->insertChildRelative(control, ChildRelation::Before, nullptr, 0);
        control->setRect(r);
        for (int i = 0; i < 16 && kit.toolkit->frameTick() == 0; ++i) {
        }
        return control;
    }
    // Counts the allocations of 64 warm paints, then times the paints (the counter stays out of the timing,
    // as the peer has none).
    void paintLoop(benchmark::State& state, QZWidget* control) {
        PaintProps props;
        props.textColor = 0xffd0d0d0;
        const jx::RectT<int32_t> clip{0, 0, control->getRect().w, control->getRect().h};
        for (int i = 0; i < 8; ++i) { // warm
            list.clear();
            control->onPaint(&list, props, clip);
        }
        uint64_t allocations = 0;
        {
            test::ScopedAllocationCounter counter;
            for (int i = 0; i < 64; ++i) {
                list.clear();
                control->onPaint(&list, props, clip);
            }
            allocations = counter.allocations();
        }
        for (auto _ : state) {
            list.clear();
            control->onPaint(&list, props, clip);
        }
        state.counters["allocs/paint"] = double(allocations) / 64.0;
    }

    qzbench::Toolkit kit;
    QZWidget* root = nullptr;
    pmw::Context* graphics = nullptr;
    DrawList list;
};

constexpr const char* kKnobSheet = ".knob{padding:0;background-image:url(strip.png)}";

void BM_SpriteKnobPaint(benchmark::State& state) {
    ControlBench bench(kKnobSheet);
    auto* knob = bench.add(new QZKnob, {10, 10, 64, 64});
    knob->setValueDouble(0.5);
    if (!knob->getStateImage()) state.SkipWithError("the strip image did not load");
    bench.paintLoop(state, knob);
}
BENCHMARK(BM_SpriteKnobPaint);

// The peer: the same frame drawn straight into the list.
void BM_BareImageDrawPeer(benchmark::State& state) {
    ControlBench bench(kKnobSheet);
    auto* knob = bench.add(new QZKnob, {10, 10, 64, 64});
    const BitmapFragment* image = knob->getStateImage();
    if (!image) {
        state.SkipWithError("the strip image did not load");
        return;
    }
    const uint32_t handle = image->imageHandle();
    for (auto _ : state) {
        bench.list.clear();
        bench.list.drawImageRegion(handle, 0, 0, 64, 64, 0, 320, 64, 64, 0xffffffffu, 0);
    }
}
BENCHMARK(BM_BareImageDrawPeer);

// Both in one run, in alternating turns of 256 paints, so load that comes and goes falls on both alike;
// x_bare is the knob's time over the bare draw's, from the sums and as the median of the turns' ratios
// ("x_bare_median", which a turn cut by preemption does not move).
void BM_SpriteKnobOverBareImageInTurns(benchmark::State& state) {
    constexpr int kTurn = 256;
    ControlBench bench(kKnobSheet);
    auto* knob = bench.add(new QZKnob, {10, 10, 64, 64});
    knob->setValueDouble(0.5);
    const BitmapFragment* image = knob->getStateImage();
    if (!image) {
        state.SkipWithError("the strip image did not load");
        return;
    }
    const uint32_t handle = image->imageHandle();
    PaintProps props;
    props.textColor = 0xffd0d0d0;
    const jx::RectT<int32_t> clip{0, 0, 64, 64};
    std::chrono::steady_clock::duration knobTime{}, bareTime{};
    std::vector<double> turnRatios;
    turnRatios.reserve(size_t(1) << 20);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTurn; ++i) {
            bench.list.clear();
            knob->onPaint(&bench.list, props, clip);
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTurn; ++i) {
            bench.list.clear();
            bench.list.drawImageRegion(handle, 0, 0, 64, 64, 0, 320, 64, 64, 0xffffffffu, 0);
        }
        const auto t2 = std::chrono::steady_clock::now();
        knobTime += t1 - t0;
        bareTime += t2 - t1;
        if (turnRatios.size() < turnRatios.capacity() && t2 > t1)
            turnRatios.push_back(double((t1 - t0).count()) / double((t2 - t1).count()));
    }
    if (!turnRatios.empty()) {
        const auto middle = turnRatios.begin() + std::ptrdiff_t(turnRatios.size() / 2);
        std::nth_element(turnRatios.begin(), middle, turnRatios.end());
        state.counters["x_bare_median"] = *middle;
    }
    const double paints = double(state.iterations()) * kTurn;
    using ns = std::chrono::nanoseconds;
    state.counters["knob_ns"] = double(std::chrono::duration_cast<ns>(knobTime).count()) / paints;
    state.counters["bare_ns"] = double(std::chrono::duration_cast<ns>(bareTime).count()) / paints;
    state.counters["x_bare"] =
        double(knobTime.count()) / double(std::max<std::chrono::steady_clock::rep>(bareTime.count(), 1));
}
BENCHMARK(BM_SpriteKnobOverBareImageInTurns);

void BM_ProceduralKnobPaint(benchmark::State& state) {
    ControlBench bench("");
    auto* knob = bench.add(new QZKnob, {10, 10, 64, 64});
    knob->setProcedural(true);
    knob->setValueDouble(0.3);
    bench.paintLoop(state, knob);
}
BENCHMARK(BM_ProceduralKnobPaint);

void BM_NeedleMeterPaint(benchmark::State& state) {
    ControlBench bench("");
    auto* meter = bench.add(new QZNeedleMeter, {10, 10, 160, 100});
    meter->gauge.label = jx::ImmutableString("GR");
    meter->gauge.unit = jx::ImmutableString("dB");
    meter->setValueDouble(6.0);
    bench.paintLoop(state, meter);
}
BENCHMARK(BM_NeedleMeterPaint);

void BM_TwelveOptionSelectorPaint(benchmark::State& state) {
    ControlBench bench("QZSelectorOption{background-color:#303030;border:1px solid #505050}"
                       "QZSelectorOption.selected{background-color:#f83931}");
    auto* selector = bench.add(new QZSelector, {10, 10, 360, 90});
    const char* const labels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    selector->setOptions(labels, 12);
    selector->setColumns(6);
    selector->setSelectedIndex(4, false);
    bench.paintLoop(state, selector);
}
BENCHMARK(BM_TwelveOptionSelectorPaint);

// One pointer move of a drag on a captured knob, through the input entry point.
void BM_KnobDragEvent(benchmark::State& state) {
    ControlBench bench("");
    auto* knob = bench.add(new QZKnob, {100, 100, 40, 40});
    knob->setMouseLock(false);
    knob->setDragTooltip(false);
    bench.root->dispatchPointerAt({120, 120}, 1, 1, 0, false);
    int32_t y = 120;
    int32_t direction = -1;
    for (auto _ : state) {
        y += direction;
        if (y < 20 || y > 220) direction = -direction;
        bench.root->invokePointerMove({120, y}, 0, false);
    }
    bench.root->invokePointerUp({120, y}, 1, 0, false);
    benchmark::DoNotOptimize(knob->getValueDouble());
}
BENCHMARK(BM_KnobDragEvent);

} // namespace
