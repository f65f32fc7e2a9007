// The file browser widget on Windows (run under wine), on the headless backend: "/" shows the drive roots
// with their labels and offers them no Rename, Cut or Delete, the path edit shows drive paths with
// backslashes, and a drag out hands the selected paths to the backend.
#include "FileBrowserViewFixture.h"

#include "qz/widgets/filebrowser/QZFileBrowserPathWidgets.h"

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
