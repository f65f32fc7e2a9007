// A started toolkit on the headless backend with file browsers over a temporary folder: the browsers list
// on the fixture's own worker pool and hear an injected watcher; the fixture pumps the loader's hand-backs
// and the frames, and moves the backend clock for the delayed messages.
#pragma once

#include "FileBrowserTestSupport.h"

#include "qz/base/ThreadQueue.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/filebrowser/QZFileBrowser.h"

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

class FileBrowserViewFixture : public testing::ToolkitFixture {
protected:
    FileBrowserViewFixture()
        : watcher(FileSystemWatcher::BackendFactory(
              [this](FileSystemWatcher&) -> std::unique_ptr<FileSystemWatcherBackend> {
                  return std::make_unique<LoggingWatchBackend>(&watchLog);
              })) {}

    void SetUp() override {
        ToolkitFixture::SetUp();
        async::ThreadQueue::markThread();
        fileSystem().createDefaultMounts();
        threads.ensureThreads(2);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("qzfbv-" + std::to_string(std::random_device()()) +
                                                        "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        FileBrowserClipboard::instance() = {};
    }
    void TearDown() override {
        for (QZFileBrowser* b : browsers)
            if (alive(b)) QZWidget::die(b);
        settle();
        pumpUntil([&] {
            for (auto& l : loaders)
                if (!l.expired()) return false;
            return true;
        });
        threads.stop();
        async::ThreadQueue::pump();
        std::filesystem::remove_all(dir);
        FileBrowserClipboard::instance() = {};
        ToolkitFixture::TearDown();
    }

    // A browser of 300 × 400 at the top left, rooted at the test folder, with every entry shown; `Browser`
    // may be a test's own subclass.
    template <typename Browser = QZFileBrowser>
    Browser* makeBrowser(bool showFiles = true, jx::RectT<int32_t> rect = {0, 0, 300, 400}) {
        auto* b = new Browser(watcher, &threads);
        browsers.push_back(b);
        loaders.push_back(b->fileSource.loader);
        safe.emplace_back(std::make_unique<WidgetSafePtrT<QZFileBrowser>>(b));
        mainRoot()->insertChildRelative(b, ChildRelation::Before, nullptr, 0);
        b->setRect(rect);
        b->fileSource.visibility.files = showFiles;
        b->setRootPath(root(), false);
        return b;
    }
    bool alive(const QZFileBrowser* b) const {
        for (const auto& s : safe)
            if (s->get() == b) return true;
        return false;
    }
    FilePath root() const {
        FilePath p(dir.generic_string());
        p.addTrailingSlash();
        return p;
    }

    template <typename Predicate>
    bool pumpUntil(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            async::ThreadQueue::pump();
            toolkit->frameTick();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Pumps until every browser's loader is idle and a frame has laid the rows out.
    bool idle() {
        const bool ok = pumpUntil([&] {
            for (QZFileBrowser* b : browsers) {
                if (!alive(b)) continue;
                const FileSourceLoader& loader = *b->fileSource.loader;
                if (!loader.loadTasks.empty() || !loader.reconcileTasks.empty() ||
                    loader.pool.running() != 0 || loader.pool.waitingCount() != 0)
                    return false;
            }
            return true;
        });
        for (QZFileBrowser* b : browsers) {
            if (!alive(b)) continue;
            b->invalidate(3, false);
            b->layoutNow();
        }
        async::ThreadQueue::pump();
        settle();
        return ok;
    }
    // Moves the backend clock and runs the frames that deliver what fell due.
    void advance(double seconds) {
        backend.now += seconds;
        settle();
    }

    void writeFile(const std::string& relative, size_t bytes = 1) {
        std::filesystem::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative, std::ios::binary) << std::string(bytes, 'x');
    }
    void makeDir(const std::string& relative) { std::filesystem::create_directories(dir / relative); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(dir / relative); }
    std::string pathOf(const std::string& relative) const { return (dir / relative).generic_string(); }
    // The index of the entry at `relative` (a folder with its trailing '/'); invalid when not in the tree.
    static ItemIndex indexOf(QZFileBrowser* b, const std::string& path) {
        const ItemIndex found = b->fileSource.findClosestIndex(FilePath(path));
        const ItemNodeFileBrowser* node = found.isValid() ? b->fileSource.nodeOf(found) : nullptr;
        return node && node->path == path ? found : ItemIndex();
    }
    static std::string currentPath(QZFileBrowser* b) {
        const ItemNodeFileBrowser* node = b->fileSource.nodeOf(b->selection.currentItem());
        return node ? std::string(node->path.view()) : std::string();
    }

    std::vector<std::string> watchLog;
    async::ThreadPool threads;
    FileSystemWatcher watcher;
    std::filesystem::path dir;
    std::vector<QZFileBrowser*> browsers;
    std::vector<std::weak_ptr<FileSourceLoader>> loaders;
    std::vector<std::unique_ptr<WidgetSafePtrT<QZFileBrowser>>> safe;
};

} // namespace qz::fbtest
