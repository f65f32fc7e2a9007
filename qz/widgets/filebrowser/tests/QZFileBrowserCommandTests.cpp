// The file browser's commands on the headless backend over temporary folders: the context menu's entries
// (roots offered no Rename, Cut or Delete), every menu id, copy, cut and paste through the shared clipboard
// and the system clipboard's text, New Folder and its cancel (which keeps what was saved into the folder),
// "read-only" blocking every command, and drags out.
#include "FileBrowserViewFixture.h"

#include "qz/core/DragData.h"
#include "qz/core/QZDragHandlerWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/WidgetEvent.h"

#include <map>

namespace {

using namespace qz;

// Runs the browser's commands over real temporary folders, through clicks from a menu widget,
// shortcut events and direct calls. Commands act on the selection and on one clipboard shared by
// all browsers, so tests that loop over cases clear it or set it anew. The work on disk may end
// after the call returns, so tests pump until the browser is idle and the expected file is there.
// Where a case ends by removing its folders, the browser is destroyed and settled first.
class FileBrowserCommands : public fbtest::FileBrowserViewFixture {
protected:
    void SetUp() override {
        FileBrowserViewFixture::SetUp();
        menuTarget = new QZWidget();
        // Clicks sent by command() name this widget as their target, and its id is what ties them
        // to the browser's context menu.
        menuTarget->setId(jx::hashId("filebrowser_ctxmenu"));
        mainRoot()->insertChildRelative(menuTarget, ChildRelation::Before, nullptr, 0);
    }
    // The browser's menu as "text/flags" words; ids are checked against their texts.
    static std::string menuOf(QZFileBrowser* b, const ItemIndex& item) {
        StringItemSource menu;
        b->buildContextMenu(&menu, item);
        std::string out;
        for (int32_t r = 0; r < menu.childCount(menu.rootIndex()); ++r) {
            const StringItem* it = menu.recordOf(menu.child(r, menu.rootIndex()));
            if (!out.empty()) out += " ";
            out += std::string(it->text.view());
            // Zero flags are left out, so a plain entry is just its text.
            if (it->flags) out += "/" + std::to_string(it->flags);
            const std::map<std::string, const char*> ids = {
                {"Rename", "fb_rename"}, {"Cut", "fb_cut"},       {"Copy", "fb_copy"},
                {"Paste", "fb_paste"},   {"Delete", "fb_delete"}, {"New Folder", "fb_newfolder"}};
            // A separator's text "-" is not in the table, so its id is expected to be 0.
            const auto id = ids.find(std::string(it->text.view()));
            EXPECT_EQ(it->id, id == ids.end() ? 0u : jx::hashId(id->second)) << it->text.view();
        }
        return out;
    }
    // The browser is expected to take the click whatever the id, even an unknown one or one that
    // "read-only" blocks. A shortcut differs: when blocked it returns false.
    void command(QZFileBrowser* b, const char* id) {
        WidgetEvent e(EventType::Click);
        e.target = menuTarget;
        e.id = jx::hashId(id);
        EXPECT_TRUE(b->onEvent(e)) << id;
    }
    static bool shortcut(QZFileBrowser* b, const char* id) {
        WidgetEvent e(EventType::Shortcut);
        e.target = b;
        e.id = jx::hashId(id);
        return b->onEvent(e);
    }
    // The first entry replaces the selection and the rest are added to it, which is why tests that
    // pass several switch to Multi beforehand. Folders are looked up with a trailing slash,
    // "dir/", and files without one. A failed ASSERT leaves only this helper, not the calling
    // test.
    void select(QZFileBrowser* b, std::initializer_list<std::string> relatives) {
        bool first = true;
        for (const std::string& r : relatives) {
            const ItemIndex index = indexOf(b, pathOf(r));
            ASSERT_TRUE(index.isValid()) << r;
            b->selection.setCurrentItem(index, first ? SelectOpReplace : SelectOpUnion, SelectReasonUnknown,
                                        false);
            first = false;
        }
    }
    // Expands the folder and waits for its listing.
    void openFolder(QZFileBrowser* b, const std::string& relative) {
        b->setItemExpanded(indexOf(b, pathOf(relative)), true);
        // The index is looked up anew on each pass, since rows can move while listings arrive.
        ASSERT_TRUE(pumpUntil(
            [&] { return idle() && b->fileSource.nodeOf(indexOf(b, pathOf(relative)))->isListed(); }));
    }
    QZWidget* menuTarget = nullptr;
};

TEST_F(FileBrowserCommands, NewFolderInAnUnopenedFolderOpensItWithoutAnEditor) {
    makeDir("closed");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    select(b, {"closed/"});
    b->handleMenuCommand(jx::hashId("fb_newfolder"));
    // Checked without pumping: the folder is made on disk within the call. The parent was not
    // listed, so there is no row yet on which to place an editor; the command expands the parent
    // instead and keeps no newFolderItem.
    EXPECT_TRUE(exists("closed/untitled folder"));
    EXPECT_FALSE(b->isEditing());
    EXPECT_TRUE(b->newFolderItem.isEmpty());
    EXPECT_TRUE(b->isItemExpanded(indexOf(b, pathOf("closed/"))));
    // It shows with the listing, or, when the listing read the folder first, with the watcher's report.
    ASSERT_TRUE(idle());
    const jx::ImmutableString changed[] = {jx::ImmutableString::fromView(pathOf("closed"))};
    if (!indexOf(b, pathOf("closed/untitled folder/")).isValid()) b->fileSource.onPathsChanged(changed);
    EXPECT_TRUE(pumpUntil([&] { return idle() && indexOf(b, pathOf("closed/untitled folder/")).isValid(); }));
}

TEST_F(FileBrowserCommands, MenuOffersEntryCommandsOnlyForEntriesThatAreNoRoots) {
    makeDir("folder");
    writeFile("file.txt");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    // A drive root as "/" lists them on Windows: the model refuses to rename, move or delete it.
    ItemNodeFileBrowser* drive = fbtest::makeNode("C:", FileStat::kDirectory, 0, 0, pathOf("").c_str());
    // The model takes a node for a root by what it carries, not by where it hangs, so an entry
    // placed under the test folder will do.
    drive->path = FilePath("C:/");
    drive->stat.driveType = FileStat::kDriveFixed;
    const ItemIndex driveIndex = b->fileSource.insertNodeSorted(&b->fileSource.getRoot(), drive);
    ASSERT_TRUE(driveIndex.isValid());

    struct Case {
        ItemIndex item;
        bool clipboardFilled;
        const char* menu;
    };
    // An invalid index is the empty area of the list and gets the same menu as the source's root.
    // The drive keeps Copy but loses Rename, Cut and Delete. Paste carries /32 in the cases with
    // an empty clipboard and no flag in the others.
    const Case cases[] = {
        {ItemIndex(), false, "Paste/32 -/2 New Folder"},
        {ItemIndex(), true, "Paste -/2 New Folder"},
        {indexOf(b, pathOf("folder/")), false, "Rename -/2 Cut Copy Paste/32 Delete -/2 New Folder"},
        {indexOf(b, pathOf("file.txt")), true, "Rename -/2 Cut Copy Paste Delete -/2 New Folder"},
        {driveIndex, false, "Copy Paste/32 -/2 New Folder"},
        {b->fileSource.rootIndex(), false, "Paste/32 -/2 New Folder"},
    };
    for (const Case& c : cases) {
        // The clipboard outlives each case, so it is emptied before a case decides whether to fill
        // it.
        FileBrowserClipboard::instance().paths.clear();
        if (c.clipboardFilled) FileBrowserClipboard::instance().paths.push_back(FilePath("/x"));
        EXPECT_EQ(menuOf(b, c.item), c.menu);
    }

    // Neither the delete shortcut nor the menu asks about a root: nothing is asked, nothing goes.
    const ItemReference held = ItemReference::fromIndex(driveIndex);
    b->selectItemIfAllowed(driveIndex, SelectReasonUnknown);
    // Both shortcuts report that they were handled although they do nothing to a root.
    EXPECT_TRUE(shortcut(b, "delete"));
    EXPECT_TRUE(shortcut(b, "cut"));
    // The last case left no paths, so a refused cut must not turn on the cut mark with nothing to
    // move.
    EXPECT_FALSE(FileBrowserClipboard::instance().cut && FileBrowserClipboard::instance().paths.empty());
    EXPECT_TRUE(held.isValid());
    // The folder, the file and the drive: all three rows are still there.
    EXPECT_EQ(b->fileSource.getRoot().childCount(), 3);
}

TEST_F(FileBrowserCommands, CopyPutsOnePathALineOnTheClipboard) {
    writeFile("a.txt");
    writeFile("b.txt");
    makeDir("dir");
    QZFileBrowser* b = makeBrowser();
    b->setSelectMode(ItemSelectMode::Multi);
    ASSERT_TRUE(idle());
    // Selected in one order but copied in row order: the folder comes first, then a.txt and b.txt.
    select(b, {"a.txt", "dir/", "b.txt"});
    EXPECT_TRUE(shortcut(b, "copy"));
    EXPECT_EQ(getClipboardText().view(),
              pathOf("dir") + "\n" + pathOf("a.txt") + "\n" + pathOf("b.txt") + "\n");
    ASSERT_EQ(FileBrowserClipboard::instance().paths.size(), 3u);
    // The copied path of a folder has no trailing slash, unlike the path its row is looked up by.
    EXPECT_EQ(FileBrowserClipboard::instance().paths[0].view(), pathOf("dir"));
    EXPECT_FALSE(FileBrowserClipboard::instance().cut);
    // Cut collects the same selection and differs in the mark, which later makes paste move
    // instead of copy.
    EXPECT_TRUE(shortcut(b, "cut"));
    EXPECT_TRUE(FileBrowserClipboard::instance().cut);
}

TEST_F(FileBrowserCommands, CutPastesOnceAndCopyPastesAgainWithCopyNames) {
    writeFile("src/x.txt", 3);
    writeFile("src/y.txt", 3);
    makeDir("dst");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    b->setItemExpanded(indexOf(b, pathOf("src/")), true);
    ASSERT_TRUE(pumpUntil([&] { return idle() && indexOf(b, pathOf("src/x.txt")).isValid(); }));

    select(b, {"src/x.txt"});
    EXPECT_TRUE(shortcut(b, "cut"));
    select(b, {"dst/"});
    EXPECT_TRUE(shortcut(b, "paste"));
    ASSERT_TRUE(pumpUntil([&] { return idle() && exists("dst/x.txt"); }));
    EXPECT_FALSE(exists("src/x.txt"));
    // A finished move empties the clipboard, since its source path no longer exists. The second
    // paste is still handled but has nothing to do; otherwise "x copy.txt" might turn up.
    EXPECT_TRUE(FileBrowserClipboard::instance().paths.empty());
    EXPECT_TRUE(shortcut(b, "paste"));
    EXPECT_TRUE(idle());
    EXPECT_FALSE(exists("dst/x copy.txt"));

    select(b, {"src/y.txt"});
    EXPECT_TRUE(shortcut(b, "copy"));
    // With a file selected, paste goes into the folder that holds it. That is src itself, so the
    // name is taken and the copy becomes "y copy.txt", then "y copy 2.txt".
    EXPECT_TRUE(shortcut(b, "paste"));
    ASSERT_TRUE(pumpUntil([&] { return idle() && exists("src/y copy.txt"); }));
    EXPECT_TRUE(shortcut(b, "paste"));
    ASSERT_TRUE(pumpUntil([&] { return idle() && exists("src/y copy 2.txt"); }));
    EXPECT_TRUE(exists("src/y.txt"));
    // Pasting a copy leaves the clipboard filled, which is what makes the repeated paste possible.
    EXPECT_EQ(FileBrowserClipboard::instance().paths.size(), 1u);
}

TEST_F(FileBrowserCommands, EveryMenuIdRunsItsCommand) {
    struct Case {
        const char* id;
        bool clipboard;
        bool cut;
        bool editing;
        const char* created; // relative path that exists afterwards
    };
    // The clipboard column tells whether the command itself fills it. Paste has false there
    // because the test loads the path beforehand, and the check below allows for that.
    const Case cases[] = {
        {"fb_copy", true, false, false, nullptr},
        {"fb_cut", true, true, false, nullptr},
        {"fb_newfolder", false, false, true, "box/untitled folder"},
        {"fb_rename", false, false, true, nullptr},
        {"fb_paste", false, false, false, "box/seed copy.txt"},
        {"fb_unknown", false, false, false, nullptr},
    };
    writeFile("box/seed.txt");
    for (const Case& c : cases) {
        QZFileBrowser* b = makeBrowser();
        ASSERT_TRUE(idle());
        b->setItemExpanded(indexOf(b, pathOf("box/")), true);
        ASSERT_TRUE(pumpUntil([&] { return idle() && indexOf(b, pathOf("box/seed.txt")).isValid(); }));
        // Resets the paths and the cut mark together, so fb_cut's mark does not reach the cases
        // after it.
        FileBrowserClipboard::instance() = {};
        if (std::string(c.id) == "fb_paste")
            FileBrowserClipboard::instance().paths.push_back(FilePath(pathOf("box/seed.txt")));
        // The selected entry is a file, so the new folder and the pasted copy land beside it in
        // box.
        select(b, {"box/seed.txt"});
        command(b, c.id);
        EXPECT_EQ(!FileBrowserClipboard::instance().paths.empty(),
                  c.clipboard || std::string(c.id) == "fb_paste")
            << c.id;
        EXPECT_EQ(FileBrowserClipboard::instance().cut, c.cut) << c.id;
        EXPECT_EQ(b->isEditing(), c.editing) << c.id;
        if (c.created) {
            EXPECT_TRUE(pumpUntil([&] { return idle() && exists(c.created); })) << c.id;
        }
        // New Folder and Rename leave an editor open. It is closed with the name kept before the
        // browser goes.
        b->endInlineEdit(true, false);
        QZWidget::die(b);
        settle();
        ASSERT_TRUE(idle());
        // The next case expects the default names to be free again; a leftover would give the new
        // one another name.
        std::filesystem::remove_all(dir / "box/untitled folder");
        std::filesystem::remove(dir / "box/seed copy.txt");
    }
}

TEST_F(FileBrowserCommands, CancelledNewFolderGoesOnlyWhileEmpty) {
    struct Case {
        bool saveIntoIt;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        makeDir("home");
        QZFileBrowser* b = makeBrowser();
        ASSERT_TRUE(idle());
        // The folder must be listed first: only then does the new entry get a row, and with it an
        // editor.
        openFolder(b, "home/");
        select(b, {"home/"});
        b->handleMenuCommand(jx::hashId("fb_newfolder"));
        ASSERT_TRUE(pumpUntil([&] { return idle() && exists("home/untitled folder"); }));
        ASSERT_TRUE(b->isEditing());
        // Marks the entry being named as one this command created, so that a cancel knows it may
        // remove it. Cleared when the edit ends, either way.
        EXPECT_FALSE(b->newFolderItem.isEmpty());
        // Something saved into the folder while its name is being edited.
        if (c.saveIntoIt) writeFile("home/untitled folder/kept.txt", 5);
        b->endInlineEdit(false, true);
        EXPECT_TRUE(b->newFolderItem.isEmpty());
        EXPECT_TRUE(idle());
        // Cancelling removes the new folder from disk and from the rows only if it is still empty.
        // With kept.txt inside, the folder, the file and the row all stay.
        EXPECT_EQ(exists("home/untitled folder"), c.saveIntoIt);
        EXPECT_EQ(exists("home/untitled folder/kept.txt"), c.saveIntoIt);
        EXPECT_EQ(indexOf(b, pathOf("home/untitled folder/")).isValid(), c.saveIntoIt);
        QZWidget::die(b);
        settle();
        ASSERT_TRUE(idle());
        std::filesystem::remove_all(dir / "home");
    }
}

TEST_F(FileBrowserCommands, CommittedNewFolderTakesTheTypedName) {
    makeDir("home");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    openFolder(b, "home/");
    select(b, {"home/"});
    b->handleMenuCommand(jx::hashId("fb_newfolder"));
    ASSERT_TRUE(b->isEditing());
    QZWidget* editor = b->editorWidget.get();
    ASSERT_NE(editor, nullptr);
    // The typed name is set on the editor widget, from which the commit takes it.
    editor->setText(jx::ImmutableString("named"));
    b->endInlineEdit(true, true);
    ASSERT_TRUE(pumpUntil([&] { return idle() && exists("home/named"); }));
    // The created folder itself was renamed; none is left under the default name.
    EXPECT_FALSE(exists("home/untitled folder"));
}

TEST_F(FileBrowserCommands, ReadOnlyBlocksEveryCommand) {
    writeFile("keep/file.txt");
    QZFileBrowser* b = makeBrowser();
    b->setSelectMode(ItemSelectMode::Multi);
    ASSERT_TRUE(idle());
    b->setReadOnly(true);
    // "Read-only" also makes getEditing report false.
    EXPECT_FALSE(b->getEditing());
    select(b, {"keep/"});
    // Gives paste something to work with, so that a missing result shows it was blocked and not
    // merely idle.
    FileBrowserClipboard::instance().paths.push_back(FilePath(pathOf("keep/file.txt")));
    for (const char* id : {"copy", "cut", "paste", "delete"})
        EXPECT_FALSE(shortcut(b, id)) << id;
    // These clicks still count as handled, so only the missing effects show that they were
    // blocked.
    for (const char* id : {"fb_copy", "fb_cut", "fb_paste", "fb_delete", "fb_newfolder", "fb_rename"})
        command(b, id);
    EXPECT_FALSE(b->isEditing());
    EXPECT_EQ(FileBrowserClipboard::instance().paths.size(), 1u);
    EXPECT_FALSE(FileBrowserClipboard::instance().cut);

    WidgetEvent menu(EventType::ContextMenu);
    menu.target = b;
    b->onEvent(menu);
    // The menu is not even filled: a request for it leaves its source without rows.
    EXPECT_EQ(b->menuSource.childCount(b->menuSource.rootIndex()), 0);

    WidgetEvent start(EventType::Custom);
    start.id = jx::hashId("drag_start");
    start.target = b;
    b->onEvent(start);
    EXPECT_TRUE(backend.lastDraggedFiles.empty());

    // The event carries only a pointer to this object, so it has to live until onEvent returns.
    DragDataObject drag;
    auto list = std::make_unique<DragFileList>();
    list->paths.push_back(jx::ImmutableString::fromView(pathOf("keep/file.txt")));
    drag.data.payload = std::move(list);
    WidgetEvent drop(EventType::DragDrop);
    drop.target = b;
    drop.payload = &drag;
    b->onEvent(drop);
    EXPECT_TRUE(idle());
    // An accepted drop or paste would have left a copy in the root or beside the folder, while a
    // move would have taken the file out of keep.
    EXPECT_FALSE(exists("file.txt"));
    EXPECT_FALSE(exists("keep copy"));
    EXPECT_TRUE(exists("keep/file.txt"));
    // Navigation still works.
    b->setPath(pathOf("keep/file.txt"), true);
    EXPECT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("keep/file.txt"); }));
}

TEST_F(FileBrowserCommands, DragOutHandsThePathsToThePlatformElseToTheToolkit) {
    writeFile("one.txt");
    makeDir("two");
    QZFileBrowser* b = makeBrowser();
    b->setSelectMode(ItemSelectMode::Multi);
    ASSERT_TRUE(idle());
    select(b, {"one.txt", "two/"});
    b->beginDragOfSelection(false);
    ASSERT_EQ(backend.lastDraggedFiles.size(), 2u);
    // Drags follow row order as the clipboard does, but here the folder keeps its trailing slash.
    EXPECT_EQ(backend.lastDraggedFiles[0].view(), pathOf("two/"));
    EXPECT_EQ(backend.lastDraggedFiles[1].view(), pathOf("one.txt"));

    // Refused by the platform (or asked for the toolkit's own drag): a file-list payload.
    backend.lastDraggedFiles.clear();
    backend.acceptFileDrags = false;
    b->beginDragOfSelection(false);
    // The toolkit's own drag runs in a widget that captures the mouse, so the capture is where the
    // test finds it.
    auto* handler = typedCast<QZDragHandlerWidget>(QZWidget::getCapturedWidget());
    ASSERT_NE(handler, nullptr);
    const DragFileList* list = handler->dragData().getFileList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->paths.size(), 2u);
    EXPECT_EQ(list->paths[1].view(), pathOf("one.txt"));
    EXPECT_TRUE(backend.lastDraggedFiles.empty());
    // Ends the drag far away from the browser, so that the capture does not carry over to a later
    // test.
    handler->drop({-1000, -1000});
    settle();
}

} // namespace
