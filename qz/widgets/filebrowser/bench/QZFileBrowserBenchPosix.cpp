// The file browser's hot paths in the same run as their peers: the Size, Modified and Created texts of
// 100 000 nodes against GLib's g_format_size and g_date_time_format making texts of the same values; a
// peek-scan pass over 100 000 queued paths (its allocations counted apart from the frame's); and a steady
// scroll step of a 60-row browser through a listed 100 000-entry folder (allocations per step, against the
// texts of the rows coming into view).
#include "qz/base/FileSystemWatcher.h"
#include "qz/base/ThreadQueue.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/widgets/filebrowser/FileNodePool.h"
#include "qz/widgets/filebrowser/FileSourceLoader.h"
#include "qz/widgets/filebrowser/QZFileBrowser.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace qz;

constexpr size_t kNodes = 100000;

// Stops watching for real: the benchmarks never touch the disk after listing.
class QuietWatchBackend final : public FileSystemWatcherBackend {
public:
    bool start() override { return true; }
    void stop() override {}
    void addWatch(const jx::ImmutableString&, bool) override {}
    void removeWatch(const jx::ImmutableString&) override {}
    void removeAllWatches() override {}
};

FileSystemWatcher& quietWatcher() {
    static FileSystemWatcher watcher(FileSystemWatcher::BackendFactory(
        [](FileSystemWatcher&) -> std::unique_ptr<FileSystemWatcherBackend> {
            return std::make_unique<QuietWatchBackend>();
        }));
    return watcher;
}

// A listed root holding `count` files with random sizes and times, made by hand.
void fillRoot(ItemSourceFileBrowser& source, size_t count, bool folders) {
    std::mt19937_64 random(92);
    source.getRoot().flags = NodeFlags::Empty;
    char name[32];
    for (size_t i = 0; i < count; ++i) {
        ItemNodeFileBrowser* node = FileNodePool::make();
        std::snprintf(name, sizeof name, folders ? "d%06zu" : "f%06zu.dat", i);
        node->name = jx::ImmutableString(name);
        node->stat.kind = folders ? FileStat::kDirectory : FileStat::kFile;
        node->stat.size = folders ? -1 : int64_t(random() % (int64_t(1) << 40)) + 1;
        node->stat.modifiedTime = int64_t(1500000000 + random() % 300000000);
        node->stat.createdTime = int64_t(1400000000 + random() % 300000000);
        node->path = FilePath(std::string("/bench/") + name + (folders ? "/" : ""));
        node->flags = folders ? NodeFlags::Unlisted : NodeFlags::Empty;
        source.insertNodeSorted(&source.getRoot(), node);
    }
}

void BM_ColumnTexts_FileBrowser(benchmark::State& state) {
    ItemSourceFileBrowser source(quietWatcher());
    source.visibility = {true, true, true};
    fillRoot(source, kNodes, false);
    const ItemIndex root = source.rootIndex();
    for (auto _ : state) {
        for (int32_t row = 0; row < int32_t(kNodes); ++row) {
            const ItemIndex index = source.child(row, root);
            for (int32_t column = 2; column <= 4; ++column) {
                Value text = source.value(index, column);
                benchmark::DoNotOptimize(text);
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNodes));
}
BENCHMARK(BM_ColumnTexts_FileBrowser)->Unit(benchmark::kMillisecond);

void BM_ColumnTexts_GLib(benchmark::State& state) {
    ItemSourceFileBrowser source(quietWatcher());
    source.visibility = {true, true, true};
    fillRoot(source, kNodes, false);
    const ItemNodeFileBrowser& root = source.getRoot();
    for (auto _ : state) {
        for (int32_t row = 0; row < int32_t(kNodes); ++row) {
            const ItemNodeFileBrowser* node = root.childAtRow(row);
            gchar* size = g_format_size(guint64(node->stat.size));
            benchmark::DoNotOptimize(size);
            g_free(size);
            for (int64_t seconds : {node->stat.modifiedTime, node->stat.createdTime}) {
                GDateTime* time = g_date_time_new_from_unix_local(seconds);
                gchar* text = g_date_time_format(time, "%x %H:%M");
                benchmark::DoNotOptimize(text);
                g_free(text);
                g_date_time_unref(time);
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNodes));
}
BENCHMARK(BM_ColumnTexts_GLib)->Unit(benchmark::kMillisecond);

// A started toolkit on the headless backend, for the benchmarks that need a browser.
struct HeadlessToolkit {
    HeadlessToolkit() {
        toolkit = toolkitContext();
        toolkit->start(&backend, nullptr, {});
        ui = toolkit->createUIContext(0);
        ui->start();
        async::ThreadQueue::markThread();
    }
    ~HeadlessToolkit() {
        ui->stop();
        toolkit->destroyUIContext(ui);
        toolkit->shutdown();
    }
    QZWidget* mainRoot() { return ui->viewports.getMainViewportRoot(); }
    void settle() {
        for (int i = 0; i < 8 && toolkit->frameTick() == 0; ++i) {
        }
    }
    testing::HeadlessBackend backend;
    ToolkitContext* toolkit = nullptr;
    UIContext* ui = nullptr;
};

// Counts what the peek-scan passes allocate apart from the frame that delivers their message.
class CountingBrowser final : public QZFileBrowser {
public:
    using QZFileBrowser::QZFileBrowser;
    void onMessageReceived(Message& message) override {
        test::ScopedAllocationCounter counter;
        QZFileBrowser::onMessageReceived(message);
        passAllocations += counter.allocations();
        ++passes;
    }
    uint64_t passAllocations = 0;
    uint64_t passes = 0;
};

// Scan passes over a queue of 100 000 stale paths, each in the frame that delivers its message: a pass takes
// 128 paths and looks them up, allocating nothing for them. The queue is filled once; 700 passes leave it
// not empty. The pass is counted on its own (pass_allocations); frame_allocations is the whole frame, pass
// included. The browser's real root is listed meanwhile and its folder rows are peeked as they come on
// screen; the frames before the count let the first of those peeks come back. Before each counted frame the
// answered folders of the root forget their answer, as after a change in them, so every pass sends its peeks
// again (peeks_sent) on the records and queue storage the earlier ones left.
void BM_PeekScanPass_QueuedPaths(benchmark::State& state) {
    HeadlessToolkit toolkit;
    auto* browser = new CountingBrowser(quietWatcher());
    toolkit.mainRoot()->insertChildRelative(browser, ChildRelation::Before, nullptr, 0);
    browser->fileSource.getRoot().flags = NodeFlags::Empty;
    for (size_t i = 0; i < kNodes; ++i)
        browser->peekQueue.push_back(FilePath("/bench/gone" + std::to_string(i) + "/"));
    // Each pass arrives as the delayed scan message, as in the running application; the first one warms
    // the queue's kept message and the frame's scratch.
    browser->schedulePeekScan();
    const FileSourceLoader& loader = *browser->fileSource.loader;
    const ItemNodeFileBrowser& root = browser->fileSource.getRoot();
    // The answered folders of the root forget their answer, as after a change in them.
    const auto forgetAnswers = [&root] {
        uint64_t forgotten = 0;
        for (int32_t row = 0; row < root.childCount(); ++row) {
            ItemNodeFileBrowser* node = root.childAtRow(row);
            if (!(node->flags & (NodeFlags::PeekedEmpty | NodeFlags::PeekedChildren))) continue;
            node->flags &= ~NodeFlags::PeekMask;
            ++forgotten;
        }
        return forgotten;
    };
    // Twice: the listing with the first peeks, then every answered folder peeked again at once.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) forgetAnswers();
        for (int frame = 0; frame < 30; ++frame) {
            toolkit.backend.now += QZFileBrowser::kPeekDelaySeconds;
            toolkit.toolkit->frameTick();
            if (frame >= 2 && loader.loadTasks.empty() && loader.peekPool.running() == 0 &&
                loader.peekPool.waitingCount() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    browser->passAllocations = browser->passes = 0;
    uint64_t frameAllocations = 0;
    uint64_t peeksSent = 0;
    for (auto _ : state) {
        peeksSent += forgetAnswers();
        // The peek in flight has its answer posted before the frame, which delivers it.
        state.PauseTiming();
        while (loader.peekPool.running() > 0 && !async::ThreadQueue::inboxPending())
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        state.ResumeTiming();
        toolkit.backend.now += QZFileBrowser::kPeekDelaySeconds;
        test::ScopedAllocationCounter counter;
        toolkit.toolkit->frameTick();
        frameAllocations += counter.allocations();
    }
    state.counters["peeks_sent"] = double(peeksSent);
    state.counters["pass_allocations"] = double(browser->passAllocations);
    state.counters["frame_allocations"] = double(frameAllocations);
    state.counters["passes"] = double(browser->passes);
    state.counters["queue_left"] = double(browser->peekQueue.size());
    QZWidget::die(browser);
    toolkit.settle();
}
BENCHMARK(BM_PeekScanPass_QueuedPaths)->Iterations(700);

// A steady scroll of a 60-row browser through 100 000 listed entries: rows are reused; what a step may
// allocate is the texts of the rows that come into view.
void BM_ScrollStep_Browser60Rows(benchmark::State& state) {
    HeadlessToolkit toolkit;
    auto* browser = new QZFileBrowser(quietWatcher());
    toolkit.mainRoot()->insertChildRelative(browser, ChildRelation::Before, nullptr, 0);
    browser->peekEnabled = false;
    browser->setColumnVisibility(1 | 4 | 8);
    browser->fileSource.visibility = {true, true, true};
    fillRoot(browser->fileSource, kNodes, false);
    browser->resetRowsAndAnimations();
    browser->invalidate(3, false);
    browser->layoutNow();
    browser->setRect({0, 0, 400, 60 * 20});
    for (int i = 0; i < 4; ++i) {
        browser->invalidate(3, false);
        browser->layoutNow();
    }
    const int64_t rowHeight = std::max<int64_t>(1, browser->getContentSize().y / int64_t(kNodes));
    int64_t y = 0;
    // The first steps grow the cells' line buffers to their working size once; the steady step is measured.
    for (int i = 0; i < 4; ++i) {
        y += rowHeight;
        browser->setScrollPosition(0, y, true);
        browser->layoutNow();
    }
    uint64_t allocations = 0, steps = 0;
    for (auto _ : state) {
        y += rowHeight;
        test::ScopedAllocationCounter counter;
        browser->setScrollPosition(0, y, true);
        browser->layoutNow();
        allocations += counter.allocations();
        ++steps;
    }
    state.counters["allocations_per_step"] = double(allocations) / double(steps);
    // Each step brings one row into view: its Name, Size and Modified texts (the name is the node's own).
    state.counters["texts_per_step"] = 3;
    QZWidget::die(browser);
    toolkit.settle();
}
BENCHMARK(BM_ScrollStep_Browser60Rows)->Iterations(2000);

} // namespace
