// The file browser widget on Windows (run under wine), on the headless backend: "/" shows the drive roots
// with their labels and offers them no Rename, Cut or Delete, the path edit shows drive paths with
// backslashes, a dropped HDROP list copies into the folder under the pointer, and a drag out hands the
// selected paths to the backend.
#include "FileBrowserViewFixture.h"

#include "qz/core/ToolkitContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/platform/win32/DragDropWin32.h"
#include "qz/widgets/filebrowser/QZFileBrowserPathWidgets.h"

#include <thread>

namespace {

using namespace qz;

class WindowsBrowser : public fbtest::FileBrowserViewFixture {};

TEST_F(WindowsBrowser, DriveRootsShowTheirLabelsAndOfferNoEntryCommands) {
    QZFileBrowser* b = makeBrowser(false);
    b->setRootPath(FilePath("/"), false);
    ASSERT_TRUE(pumpUntil([&] { return idle() && b->fileSource.getRoot().childCount() > 0; }));
    const ItemIndex top = b->fileSource.rootIndex();
    bool sawZ = false;
    for (int32_t row = 0; row < b->fileSource.childCount(top); ++row) {
        const ItemIndex drive = b->fileSource.child(row, top);
        const ItemNodeFileBrowser* node = b->fileSource.nodeOf(drive);
        SCOPED_TRACE(std::string(node->name.view()));
        // "/" also holds the toolkit's own mounts ("resources"), which are ordinary folders.
        if (!node->path.isRoot()) continue;
        EXPECT_FALSE(node->label.empty());
        EXPECT_EQ(b->fileSource.value(drive, 0).getString().view(), node->label.view());
        sawZ = sawZ || node->path == "Z:/";
        StringItemSource menu;
        b->buildContextMenu(&menu, drive);
        std::string texts;
        for (int32_t r = 0; r < menu.childCount(menu.rootIndex()); ++r)
            texts += std::string(menu.recordOf(menu.child(r, menu.rootIndex()))->text.view()) + ",";
        EXPECT_EQ(texts, "Copy,Paste,-,New Folder,");
    }
    EXPECT_TRUE(sawZ);
}

TEST_F(WindowsBrowser, PathEditShowsDrivePathsWithBackslashes) {
    makeDir("inner");
    auto* group = new QZWidget();
    group->setIsGroupRoot(true);
    mainRoot()->insertChildRelative(group, ChildRelation::Before, nullptr, 0);
    QZFileBrowser* b = makeBrowser();
    mainRoot()->removeChild(b, 0);
    group->insertChildRelative(b, ChildRelation::Before, nullptr, 0);
    auto* edit = new QZFileBrowserPathEdit();
    group->insertChildRelative(edit, ChildRelation::Before, nullptr, 0);
    b->groupId = edit->groupId = 0x92;
    ASSERT_TRUE(idle());
    b->setPath(pathOf("inner"), true);
    ASSERT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("inner/"); }));
    std::string expected = pathOf("inner");
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(edit->getText().view(), expected);
    EXPECT_EQ(expected[1], ':');
}

// The list travels as Explorer gives it: native paths in an HDROP block, built and read on a thread of its
// own (the window thread's side), then entering, moving over and dropping onto the folder's row.
TEST_F(WindowsBrowser, DroppedHdropListCopiesIntoTheFolderUnderThePointer) {
    writeFile("outside/one.txt", 3);
    writeFile("outside/sub/two.txt", 5);
    makeDir("target");
    makeDir("other");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    std::vector<std::string> dropped;
    std::thread window([&] {
        std::vector<jx::ImmutableString> native;
        for (const char* p : {"outside/one.txt", "outside/sub"}) {
            std::string path = pathOf(p);
            for (char& c : path)
                if (c == '/') c = '\\';
            native.push_back(jx::ImmutableString(path.data(), path.size()));
        }
        HGLOBAL memory = platform::buildDropFilesMemory(native);
        if (!memory) return;
        if (auto drop = static_cast<HDROP>(GlobalLock(memory))) {
            dropped = platform::readDroppedFiles(drop);
            GlobalUnlock(memory);
        }
        GlobalFree(memory);
    });
    window.join();
    ASSERT_EQ(dropped.size(), 2u);
    std::vector<jx::ImmutableString> paths;
    for (const std::string& p : dropped)
        paths.push_back(jx::ImmutableString(p.data(), p.size()));

    QZVirtualTreeRow* row = b->rowForItem(indexOf(b, pathOf("target/")));
    ASSERT_NE(row, nullptr);
    const auto corner = row->innerRow.convertToAncestor({0, 0}, mainRoot());
    const jx::Vec2T<int32_t> middle{corner.x + row->innerRow.getRect().w / 2,
                                    corner.y + row->innerRow.getRect().h / 2};
    Viewport* viewport = ui->viewports.getMainViewport();
    ASSERT_NE(viewport, nullptr);
    toolkit->addDragEnter(viewport, middle, paths, 0);
    settle();
    toolkit->addDragOver(viewport, middle, 0);
    settle();
    toolkit->addDrop(viewport, middle, paths);
    ASSERT_TRUE(pumpUntil([&] { return exists("target/one.txt") && exists("target/sub/two.txt"); }));
    // A copied file is there before all its bytes are: the sizes count once the worker's transfer has ended.
    ASSERT_TRUE(idle());
    EXPECT_EQ(std::filesystem::file_size(dir / "target/one.txt"), 3u);
    EXPECT_EQ(std::filesystem::file_size(dir / "target/sub/two.txt"), 5u);
    EXPECT_TRUE(exists("outside/one.txt")) << "a drop from outside copies";
    EXPECT_TRUE(exists("outside/sub/two.txt"));
    EXPECT_FALSE(exists("other/one.txt"));
}

TEST_F(WindowsBrowser, DragOutHandsTheSelectedPathsToTheBackend) {
    writeFile("out.txt");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    b->selectItemIfAllowed(indexOf(b, pathOf("out.txt")), SelectReasonUnknown);
    b->beginDragOfSelection(false);
    ASSERT_EQ(backend.lastDraggedFiles.size(), 1u);
    EXPECT_EQ(backend.lastDraggedFiles[0].view(), pathOf("out.txt"));
}

} // namespace
