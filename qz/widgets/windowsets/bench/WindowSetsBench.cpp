// Window sets: the registry's id lookup against std::unordered_map over the same 64 ids (run both in
// one process, interleaved repetitions; each pass sums the handles, so lookups overlap as in a walk), capture
// of a 100-window dock tree (time and heap allocations per capture), writing and reading a layout file of 50
// sets of 40 nodes, and a whole switch between two saved arrangements of 40 windows (the target is under 5 ms
// a switch).
#include "qz/base/QZNode.h"
#include "qz/core/UIContext.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"
#include "qz/widgets/windowsets/WindowManager.h"
#include "qz/widgets/windowsets/WindowSet.h"

#include "jx/Hash.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace qz;

// These benchmarks work on data prepared outside the timed loop: id lists, docked window trees
// built through a real manager, and a generated layout text. The two lookup benchmarks share
// registeredIds(), so they search for the same keys in the same order. The docking fixtures place
// windows and then tick a simulated clock until the layout has come to rest before anything is
// captured or saved. Most benchmarks check their result, such as the number of windows or sets,
// and end with an error when it is wrong, so a broken setup does not pass as a fast run.
constexpr int kIds = 64;

// Hashes the same names that BM_WindowRegistryFind registers. The lookups work only as long as the
// registry derives its ids with this hash.
std::vector<uint32_t> registeredIds() {
    std::vector<uint32_t> ids;
    for (int i = 0; i < kIds; ++i)
        ids.push_back(jx::hashId("tool.window." + std::to_string(i)));
    return ids;
}

void BM_WindowRegistryFind(benchmark::State& state) {
    WindowRegistry registry;
    for (int i = 0; i < kIds; ++i)
        registry.add("tool.window." + std::to_string(i), {}, 0, 0);
    const std::vector<uint32_t> ids = registeredIds();
    uint64_t allocations = 0;
    {
        // This pass is untimed and also proves that each id is found. If one is missing, the error
        // keeps the timed loop from running.
        test::ScopedAllocationCounter counter;
        for (uint32_t id : ids)
            if (registry.find(id) == WindowRegistry::kNoEntry) state.SkipWithError("an id is missing");
        allocations = counter.allocations();
    }
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t id : ids)
            sum += registry.find(id);
        // Using the sum keeps the compiler from removing the lookups.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIds);
    state.counters["allocations"] = benchmark::Counter(double(allocations));
}
BENCHMARK(BM_WindowRegistryFind);

void BM_UnorderedMapFind(benchmark::State& state) {
    std::unordered_map<uint32_t, uint16_t> map;
    const std::vector<uint32_t> ids = registeredIds();
    for (int i = 0; i < kIds; ++i)
        map.emplace(ids[size_t(i)], uint16_t(i));
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t id : ids) {
            auto it = map.find(id);
            // Each id searched for was inserted above, so the fallback is not taken. It stands for
            // the missing-entry result that the registry's find returns by itself.
            sum += it == map.end() ? uint16_t(0xFFFF) : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIds);
}
BENCHMARK(BM_UnorderedMapFind);

// A manager whose 100 windows sit in the main dock container: edge strips, splits and tab stacks.
struct ManagedDockTree {
    explicit ManagedDockTree(qzbench::Toolkit& kit) : kit(kit) {
        root = kit.ui->viewports.getMainViewportRoot();
        root->setRect({0, 0, 1920, 1080});
        container = new QZDockContainer;
        root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, 1920, 1080});
        manager.rootWidget.set(root);
        manager.mainDockContainer.set(container);
        // One kind serves all hundred windows. Its factory makes a QZDockWindow, which is what
        // makes the static_cast below valid.
        const WindowRegistry::Handle kind = manager.registry.add(
            "tool", []() -> QZWindow* { return new QZDockWindow; }, 0, 0);
        static const int32_t sides[] = {DockSide::Left, DockSide::Right, DockSide::Top, DockSide::Bottom};
        std::vector<QZDockWindow*> windows;
        for (int i = 0; i < 100; ++i) {
            auto* w = static_cast<QZDockWindow*>(manager.showWindow(kind));
            // Windows 0 to 7 go to the edges, two on each, and 8 fills the centre. From 9 on,
            // multiples of 3 become tabs on the window before, and the others split an earlier
            // one: 10 goes below window 8, 13 to the right of window 10. The computed index is
            // always smaller than i, so the target already exists.
            if (i < 8)
                container->dockAtEdge(w, sides[i % 4]);
            else if (i == 8)
                w->dockIntoContainer(container);
            else if (i % 3 == 0)
                w->dockTo(windows[size_t(i - 1)], DockSide::Centre);
            else
                w->dockTo(windows[size_t(8 + (i - 9) / 2)], (i % 2) ? DockSide::Right : DockSide::Bottom);
            windows.push_back(w);
        }
        // 40 ticks of 0.05 s let two simulated seconds pass, so the docking has settled before a
        // capture.
        for (int i = 0; i < 40; ++i) {
            kit.backend.now += 0.05;
            kit.toolkit->frameTick();
        }
    }
    // Held by reference: the toolkit must be declared before the fixture so that it outlives it.
    qzbench::Toolkit& kit;
    QZWidget* root = nullptr;
    QZDockContainer* container = nullptr;
    WindowManager manager;
};

void BM_CaptureHundredDockedWindows(benchmark::State& state) {
    qzbench::Toolkit kit;
    ManagedDockTree tree(kit);
    WindowSet set;
    // A first capture outside the loop is checked for its 100 windows. The measured captures then
    // write into this same, already filled set.
    WindowSet::capture(tree.manager, set, true);
    int windows = 0;
    set.forEachDescendant(set.root(), [&](uint16_t h) { windows += set.data(h).kind == WindowSet::Window; });
    if (windows != 100) state.SkipWithError("the capture does not hold the 100 windows");
    uint64_t allocations = 0;
    for (auto _ : state) {
        // The counter lives for one capture. The counts are summed and divided by the iterations
        // at the end, giving an average per capture.
        test::ScopedAllocationCounter counter;
        WindowSet::capture(tree.manager, set, true);
        allocations += counter.allocations();
    }
    state.counters["nodes"] = double(set.allocator().count());
    state.counters["allocations/capture"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
}
BENCHMARK(BM_CaptureHundredDockedWindows)->Unit(benchmark::kMicrosecond);

// 50 sets of 40 nodes each: the dock container, its central area and twelve splits of two windows plus a
// tab stack of one window.
std::string fiftySetsText() {
    // Tabs give the nesting depth. A set has 2 container nodes, 12 times 3 nodes for the splits
    // and 2 for the tab stack, 40 in all, so the whole text holds 2000.
    std::string text = "layouts\r\n";
    for (int s = 0; s < 50; ++s) {
        text += "\twindow_layout Set " + std::to_string(s) +
                "\r\n\t\titem DockContainer\r\n\t\t\titem DockContainerMain\r\n";
        for (int i = 0; i < 12; ++i) {
            text += "\t\t\t\titem Layout\r\n\t\t\t\t\taxis y\r\n";
            text += "\t\t\t\t\titem Window\r\n\t\t\t\t\t\tid tool\r\n\t\t\t\t\titem Window\r\n\t\t\t\t\t\tid "
                    "other\r\n";
        }
        text +=
            "\t\t\t\titem Tabs\r\n\t\t\t\t\ttab-index 0\r\n\t\t\t\t\titem Window\r\n\t\t\t\t\t\tid tool\r\n";
    }
    return text;
}

// Forty kinds of one instance each: one arrangement docks them in splits and tab stacks from the main
// area, the other in tab stacks on the four edges with a few floating, so each switch moves, regroups
// and reuses them.
struct FortyWindowSwitch {
    explicit FortyWindowSwitch(qzbench::Toolkit& kit) : kit(kit) {
        root = kit.ui->viewports.getMainViewportRoot();
        root->setRect({0, 0, 1920, 1080});
        container = new QZDockContainer;
        root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, 1920, 1080});
        manager.rootWidget.set(root);
        manager.mainDockContainer.set(container);
        // kinds[i] belongs to window i, and each name is different, so a saved set can tell the
        // windows apart.
        for (int i = 0; i < kWindows; ++i)
            kinds.push_back(manager.registry.add(
                "tool." + std::to_string(i), []() -> QZWindow* { return new QZDockWindow; }, 0, 1));
        std::vector<QZDockWindow*> windows;
        for (int i = 0; i < kWindows; ++i) {
            auto* w = static_cast<QZDockWindow*>(manager.showWindow(kinds[size_t(i)]));
            // First arrangement: window 0 takes the centre, every fourth becomes a tab on the one
            // before, and the rest split window i / 2. Window 5 goes to the right of 2, and 6
            // below 3.
            if (i == 0)
                w->dockIntoContainer(container);
            else if (i % 4 == 0)
                w->dockTo(windows[size_t(i - 1)], DockSide::Centre);
            else
                w->dockTo(windows[size_t(i / 2)], (i % 2) ? DockSide::Right : DockSide::Bottom);
            windows.push_back(w);
        }
        settle();
        manager.saveCurrentAs("split");
        static const int32_t sides[] = {DockSide::Left, DockSide::Right, DockSide::Top, DockSide::Bottom};
        // Second arrangement: windows 0 to 3 must reach their edges first, since later ones stack
        // on window i % 4. Windows 9, 19, 29 and 39 float instead, 9 at {360, 180}. That leaves
        // stacks of 10, 8, 10 and 8 windows on the left, right, top and bottom.
        for (int i = 0; i < kWindows; ++i) {
            if (i < 4)
                container->dockAtEdge(windows[size_t(i)], sides[i]);
            else if (i % 10 == 9)
                windows[size_t(i)]->undock(true, {40 * i, 20 * i});
            else
                windows[size_t(i)]->dockTo(windows[size_t(i % 4)], DockSide::Centre);
        }
        settle();
        manager.saveCurrentAs("edges");
    }
    // Advances the simulated clock by two seconds in 40 ticks. It is called before each save and
    // after each switch, so no arrangement is saved and no switch begins halfway through a change.
    void settle() {
        for (int i = 0; i < 40; ++i) {
            kit.backend.now += 0.05;
            kit.toolkit->frameTick();
        }
    }
    static constexpr int kWindows = 40;
    qzbench::Toolkit& kit;
    QZWidget* root = nullptr;
    QZDockContainer* container = nullptr;
    WindowManager manager;
    std::vector<WindowRegistry::Handle> kinds;
};

void BM_SwitchFortyWindowSets(benchmark::State& state) {
    qzbench::Toolkit kit;
    FortyWindowSwitch fixture(kit);
    // Sets are applied by the hash of the name they were saved under. The fixture ends in "edges",
    // so starting with "split" makes the first switch a real change too.
    const uint32_t sets[] = {jx::hashId("split"), jx::hashId("edges")};
    int next = 0;
    for (auto _ : state) {
        fixture.manager.applySetById(sets[next]);
        state.PauseTiming();
        // The animations the switch started run out between switches, as they would on screen.
        fixture.settle();
        // Checked with the clock stopped. Both arrangements hold the same 40 windows, so any other
        // count means that the switch closed or created one.
        if (fixture.manager.openWindowCount() != FortyWindowSwitch::kWindows) {
            state.SkipWithError("a switch lost or added windows");
            break;
        }
        // Flips between 0 and 1, so no iteration applies the set that is already in place.
        next ^= 1;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitchFortyWindowSets)->Unit(benchmark::kMillisecond);

void BM_WriteFiftySets(benchmark::State& state) {
    qzbench::Toolkit kit;
    WindowManager manager;
    // Only "tool" is registered. The text also names "other", so half of the windows in the splits
    // have an id without a registered kind.
    manager.registry.add("tool", {}, 0, 0);
    QZNode source;
    source.readData(fiftySetsText());
    if (!manager.loadLayouts(source, false) || manager.setCount() != 50)
        state.SkipWithError("the sets did not load");
    // Loading happened once above. Each pass measures both steps of writing, from sets to a new
    // node tree and from the tree to text.
    for (auto _ : state) {
        QZNode node;
        manager.saveLayouts(node);
        jx::ImmutableString text;
        node.writeToString(text);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_WriteFiftySets)->Unit(benchmark::kMicrosecond);

void BM_ReadFiftySets(benchmark::State& state) {
    qzbench::Toolkit kit;
    WindowManager manager;
    manager.registry.add("tool", {}, 0, 0);
    const std::string text = fiftySetsText();
    // Each pass covers parsing the text and loading the sets from the nodes. The text itself is
    // built beforehand.
    for (auto _ : state) {
        QZNode node;
        node.readData(text);
        if (!manager.loadLayouts(node, false)) state.SkipWithError("the sets did not load");
    }
    // The same manager has loaded the text many times by now, so a count of 50 also shows that
    // loads replace the sets instead of piling up.
    if (manager.setCount() != 50) state.SkipWithError("not every set loaded");
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_ReadFiftySets)->Unit(benchmark::kMicrosecond);

} // namespace
