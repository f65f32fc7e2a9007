// Helpers of the file browser tests: a watcher backend that logs its calls, a fixture that plays the
// application thread with its own worker pool and temporary folder, and hand-made nodes.
#pragma once

#include "qz/base/FileSystem.h"
#include "qz/base/FileSystemWatcher.h"
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/models/tests/ModelTestSupport.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/widgets/filebrowser/FileNodePool.h"
#include "qz/widgets/filebrowser/FileSourceLoader.h"
#include "qz/widgets/filebrowser/ItemSourceFileBrowser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qz::fbtest {

// Logs "add <path>" and "remove <path>" as the watcher commands its backend.
class LoggingWatchBackend final : public FileSystemWatcherBackend {
public:
    explicit LoggingWatchBackend(std::vector<std::string>* log) : log(log) {}
    bool start() override { return true; }
    void stop() override {}
    void addWatch(const jx::ImmutableString& path, bool) override {
        log->push_back("add " + std::string(path.view()));
    }
    void removeWatch(const jx::ImmutableString& path) override {
        log->push_back("remove " + std::string(path.view()));
    }
    void removeAllWatches() override {}

private:
    std::vector<std::string>* log;
};

// A node as a listing would make it.
inline ItemNodeFileBrowser* makeNode(std::string_view name, uint8_t kind, int64_t size = 0,
                                     uint8_t attributes = 0, std::string_view dir = "/") {
    ItemNodeFileBrowser* node = FileNodePool::make();
    node->name = jx::ImmutableString::fromView(name);
    node->stat.kind = kind;
    node->stat.flags = attributes;
    node->stat.size = kind == FileStat::kDirectory ? -1 : size;
    node->path = FilePath(std::string(dir) + std::string(name));
    if (kind == FileStat::kDirectory) node->path.addTrailingSlash();
    node->flags = kind == FileStat::kDirectory ? NodeFlags::Unlisted : NodeFlags::Empty;
    return node;
}

inline std::string childNames(const ItemSourceFileBrowser& source, const ItemNodeFileBrowser* node) {
    std::string out;
    for (int32_t row = 0; row < node->childCount(); ++row) {
        if (row) out += ",";
        out += std::string(node->childAtRow(row)->name.view());
    }
    (void)source;
    return out;
}

// A started toolkit on the headless backend with one started UI context, for tests that put the source
// into tree views. Widgets that die are deleted by the frames the destructor ticks before it stops.
class HeadlessUI {
public:
    HeadlessUI() {
        toolkit = toolkitContext();
        toolkit->start(&backend, nullptr, {});
        ui = toolkit->createUIContext(0);
        if (ui) ui->start();
    }
    ~HeadlessUI() {
        if (ui) {
            int32_t wait = 0;
            for (int i = 0; i < 8 && wait == 0; ++i)
                wait = toolkit->frameTick();
            ui->stop();
            toolkit->destroyUIContext(ui);
        }
        toolkit->shutdown();
    }
    HeadlessUI(const HeadlessUI&) = delete;
    HeadlessUI& operator=(const HeadlessUI&) = delete;

    QZWidget* mainRoot() const { return ui->viewports.getMainViewportRoot(); }

    qz::testing::HeadlessBackend backend;
    ToolkitContext* toolkit = nullptr;
    UIContext* ui = nullptr;
};

class FileBrowserTest : public ::testing::Test {
protected:
    FileBrowserTest()
        : watcher(FileSystemWatcher::BackendFactory(
              [this](FileSystemWatcher&) -> std::unique_ptr<FileSystemWatcherBackend> {
                  return std::make_unique<LoggingWatchBackend>(&watchLog);
              })) {}

    void SetUp() override {
        async::ThreadQueue::markThread();
        fileSystem().createDefaultMounts();
        threads.ensureThreads(2);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("qzfb-" + std::to_string(std::random_device()()) +
                                                        "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        source.reset();
        pumpUntil([&] { return expired(); });
        threads.stop();
        async::ThreadQueue::pump();
        std::filesystem::remove_all(dir);
    }

    // The source with its root at the test's folder, everything shown.
    ItemSourceFileBrowser& open(ItemSourceFileBrowser::FileVisibility visibility = {true, true, true}) {
        source = std::make_unique<ItemSourceFileBrowser>(watcher, &threads);
        source->visibility = visibility;
        source->setRootPath(FilePath(dir.generic_string()));
        loaderRef = source->loader;
        return *source;
    }
    bool expired() const { return loaderRef.expired(); }

    template <typename Predicate>
    static bool pumpUntil(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            async::ThreadQueue::pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Pumps until the loader holds no task and its jobs have handed back their pool slots (a job keeps
    // its slot until the application thread has seen it end).
    bool settle() {
        return pumpUntil([&] {
            const FileSourceLoader& loader = *source->loader;
            return loader.loadTasks.empty() && loader.reconcileTasks.empty() && loader.pool.running() == 0 &&
                   loader.pool.waitingCount() == 0;
        });
    }
    void writeFile(const std::string& relative, size_t bytes) {
        std::filesystem::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative, std::ios::binary) << std::string(bytes, 'x');
    }
    void makeDir(const std::string& relative) { std::filesystem::create_directories(dir / relative); }
    std::string pathOf(const std::string& relative) const { return (dir / relative).generic_string(); }

    std::vector<std::string> watchLog;
    async::ThreadPool threads;
    FileSystemWatcher watcher;
    std::filesystem::path dir;
    std::unique_ptr<ItemSourceFileBrowser> source;
    std::weak_ptr<FileSourceLoader> loaderRef;
};

} // namespace qz::fbtest
