// CSS transitions and keyframe animations per frame on the headless toolkit: 1000 widgets with
// "transition: all" toggling hover every frame (µs per frame, heap allocations once warm, and the
// memoised start of "all" against the unmemoised one in the same run, for a two-colour and a
// twelve-property hover), and 1000 keyframe instances of 16 tracks (ns per instance update, allocations
// per frame).
#include "qz/base/ThreadState.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/css/CSSAnimations.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSTransitions.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleTable.h"
#include "qz/platform/testing/HeadlessBackend.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qz::css;

// Measures how fast transitions and keyframe animations start and advance on a scene of styled
// widgets. A scene parses one sheet, computes the style of its widgets and moves a clock by hand,
// so the benchmarks decide when a frame happens. They first run warm-up frames, then count
// allocations over ten frames, then time the loop; the comparison of the memo instead times the
// starts itself with a steady clock. The hover flag lives in the benchmark and must carry over
// from toggle to toggle, because it tells which style variant the widgets come from.
constexpr int kWidgets = 1000;

class AnimatedScene {
public:
    explicit AnimatedScene(const std::string& sheet) {
        toolkit->start(&backend, nullptr, {});
        ui = toolkit->createUIContext(0);
        qz::makeUIContextCurrent(ui);
        ui->start();
        context = std::make_unique<StyleContext>();
        context->setMetrics(12, 96, 0.5f, 0.5f);
        auto store = std::make_unique<StyleStore>();
        parseStyleSheet(sheet, *store, context.get());
        // release() gives up this function's ownership, so the context has to look after the sheet
        // from here on.
        context->addStyleSheet(store.release(), Origin::App, true);
        for (int i = 0; i < kWidgets; ++i) {
            auto w = std::make_unique<qz::QZWidget>();
            w->addCssClass(jx::hashId("w"));
            w->rect = {0, 0, 100, 40};
            w->styleKey.context = context.get();
            // The raw context pointer set above is paired with one reference per widget, the rule
            // WidgetStyleKey states for style roots.
            context->addRef();
            context->computeStyle(w->styleKey, nullptr);
            widgets.push_back(std::move(w));
        }
    }
    ~AnimatedScene() {
        // Members would otherwise be destroyed after this body, when the toolkit is already shut
        // down. The widgets go before the context their style keys point to, and both go while the
        // UI context still runs.
        widgets.clear();
        context.reset();
        ui->stop();
        toolkit->destroyUIContext(ui);
        toolkit->shutdown();
    }
    const ComputedStyle* variant(qz::QZWidget* w, uint32_t state) {
        // Relies on the styleNode that computeStyle filled in the constructor.
        return w->styleKey.styleNode->variantFor(state);
    }
    void frame() {
        // Scene time is independent of real time: a 200 ms transition spans 12 frames however long
        // a frame takes to compute.
        ui->now += 1.0 / 60.0;
        ui->animations.update();
    }

    qz::testing::HeadlessBackend backend;
    qz::ToolkitContext* toolkit = qz::toolkitContext();
    qz::UIContext* ui = nullptr;
    std::unique_ptr<StyleContext> context;
    std::vector<std::unique_ptr<qz::QZWidget>> widgets;
};

const char* const kTransitionSheet =
    ".w { background-color: #303030; color: #a0a0a0; border: 1px solid #404040; border-radius: 3px; padding: "
    "4px;"
    " opacity: 0.9; box-shadow: 0px 2px 4px #00000080; transition: all 200ms ease-out; }"
    ".w:hover { background-color: #505050; color: #ffffff; border-color: #f83931; padding: 6px; opacity: 1;"
    " box-shadow: 0px 4px 8px #000000a0; }";

// One hover toggle of every widget, then one frame of the manager.
void toggleAll(AnimatedScene& scene, bool& hovered, const ColorContext& colors) {
    // The flag holds the state before the toggle: false gives from 0 and to Hovered, and the next
    // call swaps the two. Toggling each frame therefore reverses transitions that are still
    // running.
    const uint32_t from = hovered ? qz::css::WidgetStateBits::Hovered : 0;
    const uint32_t to = hovered ? 0 : qz::css::WidgetStateBits::Hovered;
    hovered = !hovered;
    for (auto& w : scene.widgets)
        startTransitions(w.get(), scene.variant(w.get(), from), scene.variant(w.get(), to), 0, colors);
    scene.frame();
}

void BM_TransitionAllHoverEveryFrame(benchmark::State& state) {
    AnimatedScene scene(kTransitionSheet);
    ColorContext colors;
    bool hovered = false;
    // Thirty frames are 0.5 s of scene time, longer than the 200 ms transition, so buffers can
    // reach their working size before anything is counted.
    for (int warm = 0; warm < 30; ++warm)
        toggleAll(scene, hovered, colors);
    uint64_t allocations = 0;
    {
        // Counted over a fixed ten frames outside the timed loop, so the figure does not depend on
        // how many iterations the library picks.
        qz::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            toggleAll(scene, hovered, colors);
        allocations = counter.allocations();
    }
    for (auto _ : state)
        toggleAll(scene, hovered, colors);
    state.counters["allocations_per_frame"] = double(allocations) / 10.0;
    state.counters["running"] = double(scene.ui->animations.runningCount());
    // Reports the run as an error, so an allocation in a warm frame shows as a failure and not
    // just as a counter.
    if (allocations != 0) state.SkipWithError("a warm frame allocated");
}
BENCHMARK(BM_TransitionAllHoverEveryFrame)->Unit(benchmark::kMicrosecond);

// A hover that changes two colours, as the default sheet's buttons do.
const char* const kTwoColourSheet =
    ".w { background-color: #303030; color: #a0a0a0; border: 1px solid #404040; border-radius: 3px; padding: "
    "4px;"
    " transition: all 200ms ease-out; } .w:hover { background-color: #505050; color: #ffffff; }";

// The starts alone, with the memo of "all" and without it, one after the other in this run: argument 0
// hovers two colours, argument 1 twelve properties.
void BM_TransitionAllMemoVersusUnmemoised(benchmark::State& state) {
    AnimatedScene scene(state.range(0) == 0 ? kTwoColourSheet : kTransitionSheet);
    ColorContext colors;
    bool hovered = false;
    using Clock = std::chrono::steady_clock;
    // Returns the shortest time in microseconds that starting the transitions of all widgets took.
    // Twenty rounds are an even number of toggles, so the flag ends as it began and the memoised
    // and the unmemoised run both begin with the same hover direction.
    auto timeStarts = [&](bool memo) {
        setTransitionAllMemo(memo);
        double best = 1e30;
        for (int round = 0; round < 20; ++round) {
            const uint32_t from = hovered ? WidgetStateBits::Hovered : 0;
            const uint32_t to = hovered ? 0 : WidgetStateBits::Hovered;
            hovered = !hovered;
            const auto t0 = Clock::now();
            for (auto& w : scene.widgets)
                startTransitions(w.get(), scene.variant(w.get(), from), scene.variant(w.get(), to), 0,
                                 colors);
            // The minimum is the round least disturbed by other work on the machine; 1e30 lets the
            // first round win.
            best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            // The frame runs after the clock is read, so advancing the animations is not part of
            // the measured time.
            scene.frame();
        }
        return best;
    };
    for (auto _ : state) {
        const double unmemoised = timeStarts(false);
        const double memoised = timeStarts(true);
        state.counters["memoised_us"] = memoised;
        state.counters["unmemoised_us"] = unmemoised;
        state.counters["speedup"] = unmemoised / memoised;
    }
    // The switch outlives this benchmark, so the memo is turned back on for whatever runs next in
    // the process.
    setTransitionAllMemo(true);
}
// One iteration is enough, as it already holds 40 rounds; the result is in the counters, not in
// the reported time.
BENCHMARK(BM_TransitionAllMemoVersusUnmemoised)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_KeyframeInstancesOf16Tracks(benchmark::State& state) {
    AnimatedScene scene(
        "@keyframes many { 0% { padding: 1px; margin: 1px; row-gap: 1px; column-gap: 1px; opacity: 0.2;"
        " background-color: #000000; color: #101010; outline-offset: 0px; text-indent: 0px; "
        "border-top-left-radius: 0px;"
        " border-top-right-radius: 0px; border-bottom-left-radius: 0px; }"
        " 50% { padding: 5px; margin: 3px; row-gap: 2px; column-gap: 4px; opacity: 1; background-color: "
        "#ff0000;"
        " color: #f0f0f0; outline-offset: 3px; text-indent: 8px; border-top-left-radius: 4px;"
        " border-top-right-radius: 6px; border-bottom-left-radius: 2px; }"
        " 100% { padding: 2px; margin: 0px; row-gap: 0px; column-gap: 1px; opacity: 0.5; background-color: "
        "#0000ff;"
        " color: #808080; outline-offset: 1px; text-indent: 2px; border-top-left-radius: 1px;"
        " border-top-right-radius: 2px; border-bottom-left-radius: 8px; } }"
        ".w { animation: many 700ms ease-in-out infinite alternate; }");
    // The animation is infinite, so starting it once keeps the instances running through all later
    // frames, with no toggling.
    for (auto& w : scene.widgets)
        updateKeyframeAnimations(w.get(), nullptr, scene.variant(w.get(), 0), 0);
    int tracks = 0;
    // Summed over the first widget's instances; the same rule styles all widgets, so one stands
    // for the rest.
    for (const CSSAnimationInstance* i = animationsOf(scene.widgets[0].get(), false)->head; i; i = i->next)
        tracks += i->trackCount;
    for (int warm = 0; warm < 10; ++warm)
        scene.frame();
    uint64_t allocations = 0;
    {
        qz::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            scene.frame();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        scene.frame();
    state.counters["tracks"] = tracks;
    state.counters["allocations_per_frame"] = double(allocations) / 10.0;
    // kIsRate divides the value by the elapsed seconds and kInvert turns that round, giving
    // nanoseconds per instance. With frames of 50 µs, 1000 iterations take 0.05 s; the value is
    // 1000 x 1000 x 1e-9 = 0.001, and 0.05 / 0.001 = 50.
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(kWidgets) * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (allocations != 0) state.SkipWithError("a warm frame allocated");
}
BENCHMARK(BM_KeyframeInstancesOf16Tracks)->Unit(benchmark::kMicrosecond);

} // namespace
