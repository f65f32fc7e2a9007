// The file browser on Windows (run under wine): drive roots with their labels, dot files that the system
// marks hidden, and a change reported by ReadDirectoryChangesW merged into a listed folder.
#include "FileBrowserTestSupport.h"

#include <random>

namespace {

using namespace qz;

class WindowsListing : public fbtest::FileBrowserTest {};

// Lists the path "/" with the files flag off, so drive roots must come back as folder nodes and
// the file list must stay empty.
TEST_F(WindowsListing, TheTopLevelListsDriveRootsWithLabels) {
    std::vector<ItemNodeFileBrowser*> folders, files;
    const std::atomic<bool> running{false};
    listFolderNodes(FilePath("/"), {false, true, false}, running, folders, files);
    ASSERT_FALSE(folders.empty());
    bool sawZ = false;
    for (ItemNodeFileBrowser* node : folders) {
        const std::string_view name = node->name.view();
        SCOPED_TRACE(std::string(name));
        // A root name is exactly three characters, such as Z:/. The assert leaves the test on any
        // other length, which keeps the two index reads below in range.
        ASSERT_EQ(name.size(), 3u);
        EXPECT_EQ(name[1], ':');
        EXPECT_EQ(name[2], '/');
        EXPECT_FALSE(node->label.empty());
        EXPECT_EQ(node->path.view(), name);
        sawZ = sawZ || name == "Z:/";
        // The listing hands its nodes to the caller, who must release them. This comes last in the
        // loop because name is a view taken from the node.
        FileNodePool::destroyAndRelease(node);
    }
    EXPECT_TRUE(sawZ);
    EXPECT_TRUE(files.empty());
}

TEST_F(WindowsListing, DotFilesOnZListOnlyWhileHiddenEntriesAreShown) {
    // Wine maps Z: to the host's root by default, so this folder is the host's /tmp. The random
    // suffix keeps runs apart.
    const std::string folder = "Z:/tmp/qzfb-wine-" + std::to_string(std::random_device()());
    std::filesystem::create_directories(folder + "/.dotdir");
    std::ofstream(folder + "/.dotfile") << "x";
    std::ofstream(folder + "/plain") << "x";
    struct Case {
        bool hidden;
        const char* names;
    };
    const Case cases[] = {{true, ".dotdir,.dotfile,plain"}, {false, "plain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden ? "hidden shown" : "hidden not shown");
        std::vector<ItemNodeFileBrowser*> folders, files;
        const std::atomic<bool> running{false};
        listFolderNodes(FilePath(folder), {true, true, c.hidden}, running, folders, files);
        std::string names;
        // Folders are joined before files, which is why .dotdir leads the expected text. The comma
        // is added once names holds something.
        for (auto* part : {&folders, &files})
            for (ItemNodeFileBrowser* node : *part) {
                names += (names.empty() ? "" : ",") + std::string(node->name.view());
                FileNodePool::destroyAndRelease(node);
            }
        EXPECT_EQ(names, c.names);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(WindowsListing, AWrittenFileArrivesThroughTheWatcherAndAMerge) {
    FileSystemWatcher& platformWatcher = FileSystemWatcher::instance();
    writeFile("first", 1);
    source = std::make_unique<ItemSourceFileBrowser>(platformWatcher, &threads);
    source->visibility = {true, true, true};
    loaderRef = source->loader;
    source->setRootPath(FilePath(dir.generic_string()));
    // The folder is listed and settled with one entry first, so a second row can come only from a
    // change noticed afterwards.
    source->loadChildren(source->rootIndex());
    ASSERT_TRUE(settle());
    ASSERT_EQ(source->getRoot().childCount(), 1);
    // The backend arms its watch on its own thread: rewrite the file until a change comes through.
    size_t bytes = 0;
    // Starting one second in the past makes the first poll write at once, since 1000 ms exceeds
    // 500 ms. Later writes are at least half a second apart.
    auto lastWrite = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_TRUE(pumpUntil([&] {
        if (std::chrono::steady_clock::now() - lastWrite > std::chrono::milliseconds(500)) {
            // Each rewrite is one byte longer than the last, so the file's size changes as well as
            // its time.
            writeFile("second", ++bytes);
            lastWrite = std::chrono::steady_clock::now();
        }
        return source->getRoot().childCount() == 2;
    }));
    EXPECT_EQ(fbtest::childNames(*source, &source->getRoot()), "first,second");
    // The source was built on the shared watcher, so it is released before that watcher shuts
    // down.
    source.reset();
    platformWatcher.shutdown();
}

} // namespace
