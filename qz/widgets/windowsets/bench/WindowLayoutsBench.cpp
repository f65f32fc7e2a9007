// The user-facing side of window sets: a message dialog from show until its first painted frame, and the
// rebuild of the "Window Layouts" list and of the saved-set chooser for 200 sets (time, and heap
// allocations per rebuild beside the 200 new items).
#include "qz/core/bench/BenchToolkit.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/MessageDialog.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/windowsets/QZWindowSetSelectDropdown.h"
#include "qz/widgets/windowsets/WindowManager.h"
#include "qz/widgets/windowsets/WindowWorkspaces.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace qz;

// Each benchmark builds its own LayoutsKit, so toolkit, widget tree and window manager start
// fresh, and adds the widget under test to the root. The rebuild benchmarks save their sets first,
// run two frames, count the allocations of one rebuild on its own and only then time the loop. The
// dialog benchmark deletes its dialog between iterations with the clock stopped. Time in the
// toolkit moves only when frames() is called.
constexpr int kSets = 200;

// The registration hook is set before the Toolkit is constructed, and the destructor resets it so
// that the shared context does not keep it for the next user.
struct LayoutsKit {
    LayoutsKit() {
        qz::toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        kit = std::make_unique<qzbench::Toolkit>();
        registerExtendedWidgetClasses();
        root = kit->ui->viewports.getMainViewportRoot();
        Viewport* main = kit->ui->viewports.getMainViewport();
        main->width = main->logicalWidth = 1280;
        main->height = main->logicalHeight = 800;
        root->setRect({0, 0, 1280, 800});
        container = new QZDockContainer;
        root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, 1280, 800});
        manager.rootWidget.set(root);
        manager.mainDockContainer.set(container);
    }
    ~LayoutsKit() { qz::toolkitContext()->registerWidgetClasses = nullptr; }
    // Simulated time: the backend clock moves by 1/60 s before each tick, so frames(2) advances it
    // by about 33 ms however long the ticks really take.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            kit->backend.now += 1.0 / 60.0;
            kit->toolkit->frameTick();
        }
    }
    void saveSets() {
        for (int i = 0; i < kSets; ++i)
            manager.saveCurrentAs("Layout " + std::to_string(i));
    }

    // Members are destroyed in reverse order, so the manager goes first while the toolkit is still
    // alive. Keep kit declared above manager.
    std::unique_ptr<qzbench::Toolkit> kit;
    QZWidget* root = nullptr;
    QZDockContainer* container = nullptr;
    WindowManager manager;
};

void BM_MessageDialogShowToFirstFrame(benchmark::State& state) {
    LayoutsKit kit;
    auto* owner = new QZWidget;
    kit.root->insertChildRelative(owner, ChildRelation::Before, nullptr, 0);
    MessageDialog request(MessageDialog::SaveDontSaveCancel, 0);
    request.title = jx::ImmutableString("Save Changes");
    request.message = jx::ImmutableString("The layout has unsaved changes.\nSave them before closing?");
    request.textInput = 1;
    request.inputText = jx::ImmutableString("Window Set 1");
    for (auto _ : state) {
        request.show(owner);
        kit.frames(1); // style, layout and paint of the new dialog
        state.PauseTiming();
        // The next sibling is read before the delete, because w's link cannot be read afterwards.
        // Only direct children of the root are looked at.
        for (QZWidget* w = kit.root->firstChild(); w;) {
            QZWidget* next = w->nextInList();
            if (typedCast<QZMessageDialog>(w)) delete w;
            w = next;
        }
        // This frame runs with the clock stopped, so work left over from the deletion is not
        // charged to the next show.
        kit.frames(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MessageDialogShowToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_RebuildLayoutList200(benchmark::State& state) {
    LayoutsKit kit;
    kit.saveSets();
    auto* window = new WindowWorkspaces(&kit.manager);
    kit.root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
    window->setRect({100, 100, 700, 500});
    kit.frames(2);
    // A rebuild ahead of the counted one keeps allocations made only by a first fill out of the
    // figure.
    window->refreshLayoutList();
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        window->refreshLayoutList();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        window->refreshLayoutList();
    state.SetItemsProcessed(state.iterations() * kSets);
    state.counters["allocations"] = benchmark::Counter(double(allocations));
    state.counters["new_items"] = benchmark::Counter(double(kSets));
}
BENCHMARK(BM_RebuildLayoutList200)->Unit(benchmark::kMicrosecond);

void BM_RebuildChooser200(benchmark::State& state) {
    LayoutsKit kit;
    kit.saveSets();
    auto* chooser = new QZWindowSetSelectDropdown;
    kit.root->insertChildRelative(chooser, ChildRelation::Before, nullptr, 0);
    chooser->setManager(&kit.manager);
    kit.frames(2);
    uint64_t allocations = 0;
    {
        // The scope ends before the timed loop, so the counter covers exactly one rebuild and does
        // not run while time is measured.
        test::ScopedAllocationCounter counter;
        chooser->rebuildSetList();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        chooser->rebuildSetList();
    state.SetItemsProcessed(state.iterations() * kSets);
    state.counters["allocations"] = benchmark::Counter(double(allocations));
    state.counters["new_items"] = benchmark::Counter(double(kSets));
}
BENCHMARK(BM_RebuildChooser200)->Unit(benchmark::kMicrosecond);

} // namespace
