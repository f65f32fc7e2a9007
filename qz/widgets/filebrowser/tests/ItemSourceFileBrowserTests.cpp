// The file item source on hand-made trees: rows across the two arrays, sorted insert and its refusals,
// item flags in every node state, column values, column sorts, lookups by path and the watch bookkeeping.
#include "FileBrowserTestSupport.h"

#include "jx/Hash.h"
#include "qz/widgets/LabelText.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/filebrowser/NaturalOrder.h"
#include "qz/widgets/listviews/QZSimpleLayoutItemWidget.h"
#include "qz/widgets/listviews/QZTreeView.h"

namespace {

using namespace qz;
using fbtest::makeNode;

// Builds trees by hand instead of listing real folders, so each test sets node flags and
// visibility itself and no worker is needed to fill the tree.
class FileItemSource : public fbtest::FileBrowserTest {
protected:
    // A source rooted at "/" whose root counts as listed, holding the given nodes.
    ItemSourceFileBrowser& listedRoot(std::vector<ItemNodeFileBrowser*> nodes = {}) {
        // Each call replaces the source and with it the earlier tree, so a loop over cases can
        // start afresh by calling this again. Node pointers from the earlier tree must not be used
        // afterwards.
        source = std::make_unique<ItemSourceFileBrowser>(watcher, &threads);
        source->visibility = {true, true, true};
        loaderRef = source->loader;
        // insertNodeSorted refuses a parent that is Unlisted or Listing, so the root has to count
        // as listed before the first node goes in.
        source->getRoot().flags = NodeFlags::Empty;
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a reference.
        for (ItemNodeFileBrowser* node : nodes)
            EXPECT_TRUE(source->insertNodeSorted(&source->getRoot(), node).isValid());
        return *source;
    }
    std::string names() { return fbtest::childNames(*source, &source->getRoot()); }
};

TEST_F(FileItemSource, NewSourceShowsAnUnlistedFolderRoot) {
    source = std::make_unique<ItemSourceFileBrowser>(watcher, &threads);
    loaderRef = source->loader;
    const ItemIndex root = source->rootIndex();
    EXPECT_EQ(source->getRoot().path.view(), "/");
    EXPECT_EQ(source->getRoot().flags, NodeFlags::Unlisted);
    // An unlisted folder has the same flags as in the table of ItemFlagsFollowTheNodeState, while
    // hasChildren stays false because no child is known yet.
    EXPECT_EQ(source->itemFlags(root), 0x900u);
    EXPECT_FALSE(source->hasChildren(root));
    EXPECT_EQ(source->columnCount(), 5);
    EXPECT_STREQ(source->getClassName(), "ItemSourceFileBrowser");
}

TEST_F(FileItemSource, RowsNumberFoldersFirstThenFiles) {
    // The nodes go in with kinds and names mixed, so the result shows that each insert picks the
    // array by kind and the place by name.
    listedRoot({makeNode("b.txt", FileStat::kFile, 1), makeNode("zeta", FileStat::kDirectory),
                makeNode("a.txt", FileStat::kFile, 1), makeNode("alpha", FileStat::kDirectory),
                makeNode("c", FileStat::kFile, 1)});
    EXPECT_EQ(names(), "alpha,zeta,a.txt,b.txt,c");
    const ItemIndex root = source->rootIndex();
    EXPECT_EQ(source->childCount(root), 5);
    EXPECT_EQ(source->getRoot().flags, NodeFlags::HasFiles | NodeFlags::HasFolders);
    // Walking siblings crosses from the folders into the files and back.
    const ItemIndex lastFolder = source->child(1, root);
    // Row 2 is the number of folders plus index 0 in the file array. The step from row 1 to row 2
    // changes arrays, and the step back has to find the last folder again.
    const ItemIndex firstFile = source->nextSibling(lastFolder);
    ASSERT_TRUE(firstFile.isValid());
    EXPECT_EQ(source->nodeOf(firstFile)->name.view(), "a.txt");
    EXPECT_EQ(firstFile.row, 2);
    EXPECT_EQ(source->nodeOf(source->previousSibling(firstFile))->name.view(), "zeta");
    EXPECT_EQ(source->nodeOf(source->lastChild(root))->name.view(), "c");
    EXPECT_EQ(source->lastChild(root).row, 4);
    // Five children make 0 to 4 the valid rows. One past the end and -1 both give an invalid index
    // rather than a neighbour or the root.
    EXPECT_FALSE(source->child(5, root).isValid());
    EXPECT_FALSE(source->child(-1, root).isValid());
    EXPECT_FALSE(source->nextSibling(source->lastChild(root)).isValid());
    EXPECT_TRUE(isRootIndex(source->parent(firstFile)));
    // Goes from row to node and back to row, which checks that indexOfNode adds the folder count
    // for files.
    for (int32_t row = 0; row < 5; ++row)
        EXPECT_EQ(source->indexOfNode(source->nodeOf(source->child(row, root))).row, row);
}

// insertNodeSorted takes over the node even when it refuses it: the node goes back to the pool,
// and the caller must not use or release it after an invalid result.
TEST_F(FileItemSource, SortedInsertRefusesAndFreesWhatItMayNotShow) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t attributes;
        // The fields are, in order, files, folders and hidden entries, as the cases show: the
        // first false hides a file, the second a folder, the third an entry with the hidden
        // attribute.
        ItemSourceFileBrowser::FileVisibility visibility;
        uint32_t parentFlags;
        bool nullParent;
    };
    const Case cases[] = {
        {"null parent", FileStat::kFile, 0, {true, true, true}, NodeFlags::Empty, true},
        {"files hidden from view", FileStat::kFile, 0, {false, true, true}, NodeFlags::Empty, false},
        {"folders hidden from view", FileStat::kDirectory, 0, {true, false, true}, NodeFlags::Empty, false},
        {"hidden entry", FileStat::kFile, FileStat::kHidden, {true, true, false}, NodeFlags::Empty, false},
        {"neither file nor folder", FileStat::kNeither, 0, {true, true, true}, NodeFlags::Empty, false},
        {"unlisted parent", FileStat::kFile, 0, {true, true, true}, NodeFlags::Unlisted, false},
        {"listing parent", FileStat::kFile, 0, {true, true, true}, NodeFlags::Listing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listedRoot();
        // Set after listedRoot, which allows everything and marks the root Empty; the other way
        // round it would overwrite the case's values.
        source->visibility = c.visibility;
        source->getRoot().flags = c.parentFlags;
        std::vector<std::string> trace;
        qz::testing::RecordingViewer viewer("v", &trace);
        viewer.setSource(source.get(), nullptr, false);
        ItemNodeFileBrowser* node = makeNode("x", c.kind, 5, c.attributes);
        // Read after makeNode, so the node's own allocation is already counted and the refusal
        // alone accounts for the one more free node.
        const size_t freeBefore = FileNodePool::freeCount();
        EXPECT_FALSE(source->insertNodeSorted(c.nullParent ? nullptr : &source->getRoot(), node).isValid());
        EXPECT_EQ(FileNodePool::freeCount(), freeBefore + 1);
        EXPECT_EQ(source->getRoot().childCount(), 0);
        EXPECT_EQ(source->getRoot().flags, c.parentFlags);
        // A refusal has to come before InsertBegin, otherwise viewers would be told of a row that
        // never appears.
        EXPECT_TRUE(trace.empty());
        viewer.setSource(nullptr, nullptr, false);
    }
}

TEST_F(FileItemSource, SortedInsertBreaksCaseTiesByBytesAndAnnouncesOneRow) {
    listedRoot({makeNode("b", FileStat::kFile, 1), makeNode("a10", FileStat::kFile, 1)});
    std::vector<std::string> trace;
    qz::testing::RecordingViewer viewer("v", &trace);
    viewer.setSource(source.get(), nullptr, false);
    // Starting from a10,b the names land at rows 0, 0, 2 and 4. A goes before a and B before b
    // because upper case has the smaller byte; a9 goes before a10 by number. Four inserts with a
    // begin and an end each make the 8 trace entries.
    for (const char* name : {"a", "A", "a9", "B"})
        source->insertNodeSorted(&source->getRoot(), makeNode(name, FileStat::kFile, 1));
    EXPECT_EQ(names(), "A,a,a9,a10,B,b");
    EXPECT_EQ(trace[0], "v:InsertBegin(root[0:1])");
    EXPECT_EQ(trace[1], "v:InsertEnd(root[0:1])");
    EXPECT_EQ(trace.size(), 8u);
    viewer.setSource(nullptr, nullptr, false);
}

TEST_F(FileItemSource, ItemFlagsFollowTheNodeState) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint32_t flags;
        uint32_t itemFlags;
        bool hasChildren;
    };
    // 0x800 is in each folder row and in no file row. 0x100 is there while children are still
    // possible: it goes once a folder is listed or peeked as empty, and an unlisted file has it
    // too. hasChildren is stricter and needs a child that is known, here from PeekedChildren.
    const Case cases[] = {
        {"unlisted folder", FileStat::kDirectory, NodeFlags::Unlisted, 0x900, false},
        {"peeking folder", FileStat::kDirectory, NodeFlags::Unlisted | NodeFlags::PeekPending, 0x900, false},
        {"peeked empty", FileStat::kDirectory, NodeFlags::Unlisted | NodeFlags::PeekedEmpty, 0x800, false},
        {"peeked children", FileStat::kDirectory, NodeFlags::Unlisted | NodeFlags::PeekedChildren, 0x900,
         true},
        {"listing folder", FileStat::kDirectory, NodeFlags::Listing, 0x900, false},
        {"listed empty folder", FileStat::kDirectory, NodeFlags::Empty, 0x800, false},
        {"reconciling folder", FileStat::kDirectory, NodeFlags::Empty | NodeFlags::Reconciling, 0x800, false},
        {"file", FileStat::kFile, NodeFlags::Empty, 0, false},
        {"unlisted file", FileStat::kFile, NodeFlags::Unlisted, 0x100, false},
    };
    listedRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemNodeFileBrowser* node = makeNode(c.name, c.kind, 3);
        // The state is set before the insert. insertNodeSorted checks the parent's flags, not the
        // node's, so a node in any of these states is accepted under the listed root.
        node->flags = c.flags;
        const ItemIndex index = source->insertNodeSorted(&source->getRoot(), node);
        ASSERT_TRUE(index.isValid());
        EXPECT_EQ(source->itemFlags(index), c.itemFlags);
        EXPECT_EQ(source->hasChildren(index), c.hasChildren);
        // Takes the node out again, so that each case meets a root without other children.
        source->removeItem(index, true);
    }
    EXPECT_EQ(source->itemFlags(ItemIndex{}), 0u);
}

TEST_F(FileItemSource, ColumnValuesShowNameExtensionSizeAndTimes) {
    struct Case {
        const char* name;
        uint8_t kind;
        int64_t size;
        const char* label;
        const char* shown; // column 0
        const char* ext;   // null: no value
        const char* sizeText;
    };
    // Sizes round to the nearest KB with halves going up: 1 gives 0 KB, 512 gives 1 KB and 1536
    // (1.5) gives 2 KB. A size of 0 gives no value instead of 0 KB. The extension starts at the
    // last dot, but a dot at the very start does not count, so .profile has an empty one.
    const Case cases[] = {
        {"one.bin", FileStat::kFile, 1, "", "one.bin", ".bin", "0 KB"},
        {"half.bin", FileStat::kFile, 512, "", "half.bin", ".bin", "1 KB"},
        {"big", FileStat::kFile, 1536, "", "big", "", "2 KB"},
        {"empty.txt", FileStat::kFile, 0, "", "empty.txt", ".txt", nullptr},
        {"archive.tar.gz", FileStat::kFile, 2048, "", "archive.tar.gz", ".gz", "2 KB"},
        {".profile", FileStat::kFile, 10, "", ".profile", "", "0 KB"},
        {"C:/", FileStat::kDirectory, 0, "System", "System", nullptr, nullptr},
        {"folder.d", FileStat::kDirectory, 0, "", "folder.d", nullptr, nullptr},
    };
    listedRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemNodeFileBrowser* node = makeNode(c.name, c.kind, c.size);
        // A label that is not empty replaces the name in column 0: the node named C:/ shows
        // System. With an empty label the name itself is shown.
        node->label = jx::ImmutableString(c.label);
        node->stat.modifiedTime = 86400 * 365;
        const ItemIndex index = source->insertNodeSorted(&source->getRoot(), node);
        EXPECT_EQ(ItemSource::itemText(index, 0).view(), c.shown);
        // A file without an extension gives an empty text, a folder gives no value at all; the two
        // results are kept apart, so folder.d has no extension despite its dot.
        Value ext = source->value(index, 1);
        if (c.ext)
            EXPECT_EQ(ext.toString().view(), c.ext);
        else
            EXPECT_TRUE(ext.isNull());
        Value size = source->value(index, 2);
        if (c.sizeText)
            EXPECT_EQ(size.toString().view(), c.sizeText);
        else
            EXPECT_TRUE(size.isNull());
        EXPECT_FALSE(ItemSource::itemText(index, 3).empty());
        // The columns are 0 to 4, so 5 is the first one out of range and has to give a null value.
        EXPECT_TRUE(source->value(index, 5).isNull());
        source->removeItem(index, true);
    }
    ColumnInfo info;
    const char* titles[] = {"Name", "Ext", "Size", "Modified", "Created"};
    for (int32_t column = 0; column < 5; ++column) {
        ASSERT_TRUE(source->columnInfo(column, info));
        EXPECT_EQ(info.name.view(), titles[column]);
        // Only the name column can be edited; the other four carry kReadOnly.
        EXPECT_EQ((info.flags & ColumnInfo::kReadOnly) != 0, column != 0);
    }
}

TEST_F(FileItemSource, ColumnSortsKeepFoldersAheadOfFiles) {
    struct Case {
        int32_t order;
        int32_t column;
        const char* expected;
    };
    // Order 1 is ascending and 2 descending. By size, b.txt (10), c.md (100) and alpha (5000) come
    // in that order for 1 and reversed for 2. By modified time descending it is b.txt (3), alpha
    // (2), c.md (1). Folders stay in front even when the order is descending.
    const Case cases[] = {
        {1, 0, "yak,zeta,alpha,b.txt,c.md"}, {2, 0, "zeta,yak,c.md,b.txt,alpha"},
        {1, 2, "zeta,yak,b.txt,c.md,alpha"}, // equal folder sizes keep their order
        {2, 2, "zeta,yak,alpha,c.md,b.txt"}, {1, 1, "zeta,yak,alpha,c.md,b.txt"}, // "" < ".md" < ".txt"
        {2, 3, "zeta,yak,b.txt,alpha,c.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.order) + "/" + std::to_string(c.column));
        // Each case makes new nodes, because listedRoot replaces the source that held the earlier
        // ones.
        ItemNodeFileBrowser* alpha = makeNode("alpha", FileStat::kFile, 5000);
        ItemNodeFileBrowser* b = makeNode("b.txt", FileStat::kFile, 10);
        ItemNodeFileBrowser* cm = makeNode("c.md", FileStat::kFile, 100);
        alpha->stat.modifiedTime = 2, b->stat.modifiedTime = 3, cm->stat.modifiedTime = 1;
        listedRoot(
            {makeNode("zeta", FileStat::kDirectory), makeNode("yak", FileStat::kDirectory), alpha, b, cm});
        // Folders out of name order: only a sort by name may change them.
        jx::PointerArray& folders = source->getRoot().folders;
        // The sorted insert left yak,zeta; the swap makes it zeta,yak. set takes the value first
        // and the index second, and the first pointer is saved because the first set overwrites
        // it.
        void* first = folders.get(0);
        folders.set(folders.get(1), 0);
        folders.set(first, 1);
        EXPECT_TRUE(source->sort(c.order, c.column));
        EXPECT_EQ(names(), c.expected);
    }
    EXPECT_FALSE(source->sortChildren(&source->getRoot(), 0, 1));
}

TEST_F(FileItemSource, FindsTheClosestNodeForAPathBelowTheRoot) {
    source = std::make_unique<ItemSourceFileBrowser>(watcher, &threads);
    loaderRef = source->loader;
    source->visibility = {true, true, true};
    source->setRootPath(FilePath("/data"));
    // Comes after setRootPath, since a change of root leaves the root Unlisted and the inserts
    // below would then be refused.
    source->getRoot().flags = NodeFlags::Empty;
    // The last argument is the folder's path with its closing slash. It has to agree with the
    // parent the node is inserted under, because lookups go by path.
    ItemNodeFileBrowser* docs = makeNode("docs", FileStat::kDirectory, 0, 0, "/data/");
    source->insertNodeSorted(&source->getRoot(), docs);
    // docs must count as listed before it can take a.txt as a child.
    docs->flags = NodeFlags::Empty;
    source->insertNodeSorted(docs, makeNode("a.txt", FileStat::kFile, 1, 0, "/data/docs/"));
    struct Case {
        const char* path;
        const char* found; // null: invalid
    };
    // A missing tail falls back to the deepest node that exists, so /data/docs/missing/deeper
    // gives docs. The root answers for its own path. /dat is only a prefix by characters and /
    // lies above the root, so neither matches.
    const Case cases[] = {
        {"/data/docs/a.txt", "a.txt"},
        {"/data/docs/missing/deeper", "docs"},
        {"/data/docs", "docs"},
        {"/data", "data"},
        {"/elsewhere/docs", nullptr},
        {"/", nullptr},
        {"/dat", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ItemIndex index = source->findClosestIndex(FilePath(c.path));
        if (!c.found) {
            EXPECT_FALSE(index.isValid());
            continue;
        }
        ASSERT_TRUE(index.isValid());
        EXPECT_EQ(source->nodeOf(index)->name.view(), c.found);
    }
    const ItemIndex file = source->findClosestIndex(FilePath("/data/docs/a.txt"));
    // For a file the folder index is that of its parent; an invalid index falls back to the root.
    EXPECT_EQ(source->nodeOf(source->folderIndexFor(file)), docs);
    EXPECT_TRUE(isRootIndex(source->folderIndexFor(ItemIndex{})));
}

TEST_F(FileItemSource, FindsDriveRootsByTheirWholeRoot) {
    source = std::make_unique<ItemSourceFileBrowser>(watcher, &threads);
    loaderRef = source->loader;
    source->getRoot().flags = NodeFlags::Empty;
    ItemNodeFileBrowser* drive = makeNode("C:/", FileStat::kDirectory, 0, 0, "");
    // The whole root, with its slash, is both the name and the path of a drive, so the path is set
    // by hand instead of being joined from a folder and a name.
    drive->path = FilePath("C:/");
    drive->stat.driveType = FileStat::kDriveFixed;
    source->insertNodeSorted(&source->getRoot(), drive);
    drive->flags = NodeFlags::Empty;
    source->insertNodeSorted(drive, makeNode("Windows", FileStat::kDirectory, 0, 0, "C:/"));
    // The source's root is still /, which is no textual prefix of C:/. The drive has to be found
    // by comparing its whole root, and the search then goes on below it: System32 is not in the
    // tree, so Windows is the closest node.
    EXPECT_EQ(source->nodeOf(source->findClosestIndex(FilePath("C:/"))), drive);
    EXPECT_EQ(source->nodeOf(source->findClosestIndex(FilePath("C:/Windows/System32")))->name.view(),
              "Windows");
    EXPECT_EQ(source->itemIconId(source->indexOfNode(drive), 0), jx::hashId("QZFileBrowser.DriveIcon"));
}

TEST_F(FileItemSource, DetachTakesANodeOutWithoutDestroyingIt) {
    listedRoot({makeNode("a", FileStat::kFile, 1), makeNode("b", FileStat::kFile, 1)});
    ItemNodeFileBrowser* a = source->getRoot().fileAt(0);
    // The caller owns the node from here on. It has no parent any more, and indexOfNode gives an
    // invalid index for it instead of an old row.
    EXPECT_EQ(source->detachNode(source->indexOfNode(a)), a);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_FALSE(source->indexOfNode(a).isValid());
    EXPECT_EQ(names(), "b");
    // The root cannot be detached; it and an invalid index both give null and leave the tree
    // alone.
    EXPECT_EQ(source->detachNode(source->rootIndex()), nullptr);
    EXPECT_EQ(source->detachNode(ItemIndex{}), nullptr);
    // The source no longer frees a detached node, so the test has to give it back to the pool.
    FileNodePool::destroyAndRelease(a);
}

TEST_F(FileItemSource, SameRootPathKeepsTheTreeAndReloadOfAnEmptyListedRootChangesNothing) {
    listedRoot({makeNode("a", FileStat::kFile, 1)});
    // The root path is already /, so the call must not drop the tree or ask for a new listing.
    source->setRootPath(FilePath("/"));
    EXPECT_EQ(names(), "a");
    source->removeItem(source->child(0, source->rootIndex()), false);
    // Read after the removal, so it holds the flags of a root that is listed but has no children.
    // reload must leave these flags and queue no task.
    const uint32_t listedFlags = source->getRoot().flags;
    source->reload();
    EXPECT_EQ(source->getRoot().flags, listedFlags);
    EXPECT_TRUE(source->loader->loadTasks.empty());
}

TEST_F(FileItemSource, UnwatchTreeStopsAFolderAndEverythingBelowIt) {
    listedRoot();
    for (const char* path : {"/a/", "/a/b/", "/ab/", "/a/b/c/", "/z/"}) {
        // unwatchTree goes through watchedPaths and tells the watcher, so each path is entered in
        // both by hand, as a finished listing would leave them.
        watcher.addWatch(jx::ImmutableString(path), false);
        source->watchedPaths.push_back(jx::ImmutableString(path));
    }
    // Drops the five add entries, so that the comparison below sees the removals alone.
    watchLog.clear();
    source->unwatchTree("/a/");
    // The closing slash in /a/ keeps /ab/ out of the match although it starts with the same two
    // characters. Paths are kept with that slash but reach the log without it.
    EXPECT_EQ(watchLog, (std::vector<std::string>{"remove /a", "remove /a/b", "remove /a/b/c"}));
    ASSERT_EQ(source->watchedPaths.size(), 2u);
    EXPECT_EQ(source->watchedPaths[0].view(), "/ab/");
    source->unwatchAll();
    EXPECT_TRUE(source->watchedPaths.empty());
}

TEST_F(FileItemSource, ChangesOfPeekedFoldersAskForOnePeekMore) {
    listedRoot({makeNode("pending", FileStat::kDirectory), makeNode("peeked", FileStat::kDirectory),
                makeNode("plain", FileStat::kDirectory)});
    ItemNodeFileBrowser& root = source->getRoot();
    // Folder 0 has a peek under way, folder 1 has a finished one, and folder 2 keeps plain
    // Unlisted, so it was never peeked.
    root.folderAt(0)->flags = NodeFlags::Unlisted | NodeFlags::PeekPending;
    root.folderAt(1)->flags = NodeFlags::Unlisted | NodeFlags::PeekedEmpty;
    // Changed paths come with and without a closing slash, and both forms have to find their
    // folder.
    const jx::ImmutableString changed[] = {jx::ImmutableString("/pending"), jx::ImmutableString("/peeked/"),
                                           jx::ImmutableString("/plain")};
    source->onPathsChanged(changed);
    // A peek under way cannot be trusted to have seen the change, so PeekAgain asks for another
    // after it. A finished result is dropped and the folder goes back to PeekPending. A folder
    // nobody peeked at has no result to renew and stays as it is.
    EXPECT_EQ(root.folderAt(0)->flags, NodeFlags::Unlisted | NodeFlags::PeekPending | NodeFlags::PeekAgain);
    EXPECT_EQ(root.folderAt(1)->flags, NodeFlags::Unlisted | NodeFlags::PeekPending);
    EXPECT_EQ(root.folderAt(2)->flags, NodeFlags::Unlisted);
}

TEST_F(FileItemSource, TheExtensionCellIsARightAlignedLabelThatIsReused) {
    listedRoot({makeNode("notes.txt", FileStat::kFile, 1), makeNode("archive.tar.gz", FileStat::kFile, 1)});
    int32_t span = 1;
    // Sorted by name, archive.tar.gz is row 0 and notes.txt row 1. With no widget to reuse, the
    // source makes a new label.
    QZWidget* cell =
        source->createItemWidget(source->child(1, source->rootIndex()), 1, nullptr, nullptr, &span);
    auto* label = typedCast<QZLabel>(cell);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getTextAlign(), TextAlignValue::Right);
    EXPECT_TRUE(label->getSqueezable());
    EXPECT_EQ(label->getText().view(), ".txt");
    // Passing the label back in has to return the same widget with its text changed to the new
    // row's extension, not a second label.
    EXPECT_EQ(source->createItemWidget(source->child(0, source->rootIndex()), 1, label, nullptr, &span),
              label);
    EXPECT_EQ(label->getText().view(), ".gz");
    delete label;
}

TEST_F(FileItemSource, IconClassesAndIdsFollowTheEntryKind) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t driveType;
        bool expanded;
        const char* classes;
        const char* iconName;
    };
    // The drive type is looked at before the folder state: an expanded fixed drive gets neither
    // open nor closed. Only a remote drive adds network and has an icon of its own; the other
    // drive types share one. A file ignores the expanded argument.
    const Case cases[] = {
        {"network drive", FileStat::kDirectory, FileStat::kDriveRemote, false, "fb-icon drive network",
         "QZFileBrowser.NetworkDriveIcon"},
        {"fixed drive", FileStat::kDirectory, FileStat::kDriveFixed, true, "fb-icon drive",
         "QZFileBrowser.DriveIcon"},
        {"cd drive", FileStat::kDirectory, FileStat::kDriveCdRom, false, "fb-icon drive",
         "QZFileBrowser.DriveIcon"},
        {"ram disk", FileStat::kDirectory, FileStat::kDriveRamDisk, false, "fb-icon drive",
         "QZFileBrowser.DriveIcon"},
        {"open folder", FileStat::kDirectory, 0, true, "fb-icon folder open", "QZFileBrowser.FolderIcon"},
        {"closed folder", FileStat::kDirectory, 0, false, "fb-icon folder closed",
         "QZFileBrowser.FolderIcon"},
        {"file", FileStat::kFile, 0, true, "fb-icon file", "QZFileBrowser.FileIcon"},
    };
    listedRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemNodeFileBrowser* node = makeNode(c.name, c.kind, 1);
        node->stat.driveType = c.driveType;
        const ItemIndex index = source->insertNodeSorted(&source->getRoot(), node);
        QZWidget row;
        auto* icon = new QZIcon;
        // updateRowIconClass is given the row and not the icon, so the icon has to be among the
        // row's children for it to be found.
        row.addChildRelative(icon, ChildRelation::Before, nullptr, 0);
        source->updateRowIconClass(&row, index, c.expanded);
        EXPECT_EQ(icon->getCssClass().view(), c.classes);
        EXPECT_EQ(source->itemIconId(index, 0), jx::hashId(c.iconName));
        // Icons belong to column 0; any other column asked for here gives the id 0.
        EXPECT_EQ(source->itemIconId(index, 1), 0u);
        source->removeItem(index, true);
    }
    QZIcon lone;
    // Without a node only the base class is set, with no kind added.
    ItemSourceFileBrowser::setRowIconClass(&lone, nullptr, false);
    EXPECT_EQ(lone.getCssClass().view(), "fb-icon");
}

// The name cell is the default icon-and-text row; its icon's classes follow the entry's kind and, for a
// folder, whether the tree asking for the cell has it open. A reused row follows a change of either.
TEST_F(FileItemSource, TheNameCellsIconClassesFollowTheKindAndTheTreesExpansion) {
    // None asks for a cell without a viewer, so there is no expansion state to read and the folder
    // has to count as closed.
    enum class Asker : uint8_t { None, TreeOpen, TreeClosed };
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t driveType;
        Asker asker;
        const char* classes;
    };
    const Case cases[] = {
        {"open", FileStat::kDirectory, 0, Asker::TreeOpen, "fb-icon folder open"},
        {"closed", FileStat::kDirectory, 0, Asker::TreeClosed, "fb-icon folder closed"},
        {"unasked", FileStat::kDirectory, 0, Asker::None, "fb-icon folder closed"},
        {"drive", FileStat::kDirectory, FileStat::kDriveFixed, Asker::TreeOpen, "fb-icon drive"},
        {"share", FileStat::kDirectory, FileStat::kDriveRemote, Asker::TreeOpen, "fb-icon drive network"},
        {"file.txt", FileStat::kFile, 0, Asker::TreeOpen, "fb-icon file"},
    };
    listedRoot();
    std::vector<ItemNodeFileBrowser*> nodes;
    for (const Case& c : cases) {
        ItemNodeFileBrowser* node = nodes.emplace_back(makeNode(c.name, c.kind, 1));
        node->stat.driveType = c.driveType;
        // Each folder gets one file so that the tree has something to expand. The child is linked
        // by hand, which needs the parent pointer, the files array and the HasFiles flag to agree.
        if (c.kind == FileStat::kDirectory) {
            node->flags = NodeFlags::HasFiles;
            ItemNodeFileBrowser* inner = makeNode("inner.txt", FileStat::kFile, 1);
            inner->parent = node;
            node->files.add(inner);
        }
        ASSERT_TRUE(source->insertNodeSorted(&source->getRoot(), node).isValid()) << c.name;
    }
    fbtest::HeadlessUI headless;
    ASSERT_NE(headless.ui, nullptr);
    auto* tree = new QZTreeView();
    headless.mainRoot()->insertChildRelative(tree, ChildRelation::Before, nullptr, 0);
    tree->setItemSource(source.get());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Looked up only now, after all inserts, because each sorted insert may shift the rows of
        // earlier nodes. The node pointers stay the same.
        const ItemIndex index = source->indexOfNode(nodes[i]);
        ASSERT_TRUE(index.isValid());
        // Set for each case, so the tree has a definite state even where no viewer is passed on.
        tree->setNodeExpanded(index, c.asker == Asker::TreeOpen);
        ItemSourceViewer* viewer = c.asker == Asker::None ? nullptr : tree;
        int32_t span = 1;
        auto* row =
            typedCast<QZSimpleLayoutItemWidget>(source->createItemWidget(index, 0, nullptr, viewer, &span));
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->getIcon(), nullptr);
        EXPECT_EQ(row->getLabel()->getText().view(), c.name);
        EXPECT_EQ(row->getIcon()->getCssClass().view(), c.classes);
        // Drives and files have no open or closed class, and without a viewer the flip could not
        // be seen, so only plain folders asked for by the tree are checked again.
        if (c.kind == FileStat::kDirectory && c.driveType == 0 && viewer) {
            // The same row asked again after the tree flipped the folder.
            tree->setNodeExpanded(index, c.asker != Asker::TreeOpen);
            EXPECT_EQ(source->createItemWidget(index, 0, row, viewer, &span), row);
            EXPECT_EQ(row->getIcon()->getCssClass().view(),
                      c.asker == Asker::TreeOpen ? "fb-icon folder closed" : "fb-icon folder open");
        }
        delete row;
    }
    // The source belongs to the fixture and outlives the tree, so the tree lets go of it before it
    // is destroyed.
    tree->setItemSource(nullptr);
    QZWidget::die(tree);
}

} // namespace
