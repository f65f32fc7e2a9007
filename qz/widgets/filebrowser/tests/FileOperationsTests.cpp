// The file item source's file operations on real folders: names of copies, new folders, renames and the
// names refused, deletes with their completion, copies and moves (also across a volume whose rename
// fails), peeks and the answers that arrive after the tree or the source is gone.
#include "FileBrowserTestSupport.h"

#include "qz/base/MemoryFileSystem.h"
#include "qz/base/PlatformFileSystem.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"
#include "testsupport/AllocationHooks.h"

#include "jx/Hash.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <set>
#include <sstream>

namespace {

using namespace qz;

// The host file system with hooks, mounted instead of the defaults (a second host mount would list every
// entry twice) for tests that need the disk to refuse or to change at a given moment.
class HookedHostFileSystem : public PlatformFileSystem {
public:
    HookedHostFileSystem() : PlatformFileSystem("./") {}
    // Unset hooks are skipped, so a fresh instance behaves like the plain host file system. A
    // refusing hook receives the path and returns true to make the operation fail.
    std::function<void()> beforeRename;
    std::function<bool(std::string_view)> refuseRename;
    std::function<bool(std::string_view)> refuseDelete;
    bool rename(std::string_view from, std::string_view to, bool overwrite) override {
        // This runs ahead of the refusal check and the host's rename, so a test can change the
        // disk after the source has made its own checks but before the disk is asked.
        if (beforeRename) beforeRename();
        if (refuseRename && refuseRename(from)) return false;
        return PlatformFileSystem::rename(from, to, overwrite);
    }
    bool deleteFile(std::string_view path) override {
        // The refusal is decided file by file, so one file of a folder can stay while its siblings
        // are deleted.
        if (refuseDelete && refuseDelete(path)) return false;
        return PlatformFileSystem::deleteFile(path);
    }
};

// Says that every path holds a file.
class EverythingExists : public FileSystemFileSystemI {
public:
    std::unique_ptr<FileSystemFileI> openRead(std::string_view) override { return nullptr; }
    // The path is ignored, so each candidate name a search tries looks taken. The two find methods
    // report no entries, and a search that relies on stat never notices.
    FileStat stat(std::string_view) override {
        FileStat answer;
        answer.kind = FileStat::kFile;
        return answer;
    }
    bool findNext(uint64_t&, const FilePath&, FilePath&) override { return false; }
    bool findFirst(uint64_t&, const FilePath&, FilePath&) override { return false; }
};

class FileOperations : public fbtest::FileBrowserTest {
protected:
    void TearDown() override {
        fbtest::FileBrowserTest::TearDown();
        // A test that called hook() has replaced the default mounts of the shared file system.
        // They are put back here for the tests that follow, after the base class has finished its
        // own teardown.
        if (hooked) {
            fileSystem().unmountAll();
            fileSystem().createDefaultMounts();
        }
    }
    // Opens the source, lists the root's children and waits for the workers. On return the root's
    // rows exist, but folders below it are not loaded by this call; tests load those themselves.
    ItemSourceFileBrowser& listed() {
        open();
        source->loadChildren(source->rootIndex());
        EXPECT_TRUE(settle());
        return *source;
    }
    HookedHostFileSystem& hook() {
        auto fs = std::make_unique<HookedHostFileSystem>();
        // Moving the unique_ptr into the mount does not move the object, so the raw pointer stays
        // good while the mount lasts. Code that unmounts it earlier must also clear hooked, or
        // TearDown would mount the defaults again.
        hooked = fs.get();
        fileSystem().unmountAll();
        fileSystem().mount(std::move(fs), jx::hashId("hooked"));
        return *hooked;
    }
    // Looks through the parent's rows, folders and files alike, and gives null when no row has the
    // name.
    ItemNodeFileBrowser* child(const ItemNodeFileBrowser* parent, std::string_view name) {
        for (int32_t row = 0; row < parent->childCount(); ++row)
            if (parent->childAtRow(row)->name.view() == name) return parent->childAtRow(row);
        return nullptr;
    }
    ItemIndex indexOf(std::string_view name) { return source->indexOfNode(child(&source->getRoot(), name)); }
    std::string rootNames() { return fbtest::childNames(*source, &source->getRoot()); }
    bool onDisk(const std::string& relative) {
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // being on disk.
        return std::filesystem::exists(std::filesystem::symlink_status(dir / relative));
    }
    std::string contentOf(const std::string& relative) {
        std::ifstream in(dir / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    HookedHostFileSystem* hooked = nullptr;
};

TEST_F(FileOperations, CopyNamesCountUpFromTheTakenName) {
    struct Case {
        const char* name;
        std::vector<const char*> taken;
        const char* expected;
    };
    // The counter appears from the second copy on and starts at 2. Only the last extension is kept
    // apart, so a.tar.gz becomes "a.tar copy.gz", and a leading dot does not start an extension,
    // so .profile gets its suffix at the end.
    const Case cases[] = {
        {"notes.txt", {}, "notes.txt"},
        {"notes.txt", {"notes.txt"}, "notes copy.txt"},
        {"notes.txt", {"notes.txt", "notes copy.txt"}, "notes copy 2.txt"},
        {"notes.txt", {"notes.txt", "notes copy.txt", "notes copy 2.txt"}, "notes copy 3.txt"},
        {"archive", {"archive"}, "archive copy"},
        {".profile", {".profile"}, ".profile copy"},
        {"a.tar.gz", {"a.tar.gz"}, "a.tar copy.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, otherwise names taken by an earlier case would
        // push the counter up.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const char* name : c.taken)
            writeFile(name, 1);
        EXPECT_EQ(ItemSourceFileBrowser::uniqueCopyPath(fileSystem(), FilePath(dir.generic_string()), c.name)
                      .view(),
                  pathOf(c.expected));
    }
}

TEST_F(FileOperations, CopyNamesGiveUpWithTheEmptyPathWhenEveryNameIsTaken) {
    FileSystem full;
    full.mount(std::make_unique<EverythingExists>(), jx::hashId("full"));
    // With no free name to find, the search has to stop by itself; the empty path is how it
    // reports that, and callers must check for it.
    EXPECT_TRUE(ItemSourceFileBrowser::uniqueCopyPath(full, FilePath("/folder"), "name.txt").isEmpty());
}

// Turns two hex digits into one byte, so 612062 gives "a b". The hex form lets names with spaces
// or commas sit in a file whose fields are split at those characters. An odd digit at the end is
// ignored.
std::string unhexCopyName(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(CopyNames, MatchPythonTranscriptionOverGeneratedNames) {
    std::ifstream in(QZ_COPY_NAME_CASES);
    ASSERT_TRUE(in) << "missing " << QZ_COPY_NAME_CASES;
    std::string line;
    size_t count = 0, wrong = 0;
    const char byte = 'x';
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, taken, expected;
        // The fields are the name, the comma-separated taken names and the expected name. When the
        // third field is absent, expected stays empty, which stands for the search giving up.
        fields >> name >> taken >> expected;
        FileSystem files;
        auto memory = std::make_unique<MemoryFileSystem>();
        // A dash marks an empty list, because reading by whitespace cannot yield an empty field in
        // the middle of a line.
        if (taken != "-") {
            std::istringstream list(taken);
            for (std::string hex; std::getline(list, hex, ',');)
                memory->addFile("/m/" + unhexCopyName(hex), &byte, 1);
        }
        files.mount(std::move(memory), jx::hashId("memory"));
        ++count;
        const FilePath got =
            ItemSourceFileBrowser::uniqueCopyPath(files, FilePath("/m"), unhexCopyName(name));
        const bool right = expected.empty() ? got.isEmpty() : got.view() == "/m/" + unhexCopyName(expected);
        // wrong counts each mismatch, but details are printed for the first five, so a broad
        // failure does not flood the log.
        if (!right && ++wrong <= 5) ADD_FAILURE() << line << " gave " << got.view();
    }
    // The fixed count makes a truncated or empty case file fail instead of passing with little
    // compared.
    EXPECT_EQ(count, 3000u);
    EXPECT_EQ(wrong, 0u);
}

TEST_F(FileOperations, NewFolderTakesTheFirstFreeName) {
    makeDir("untitled folder");
    makeDir("untitled folder copy");
    listed();
    // An invalid index as the parent means the root. Both "untitled folder" and its first copy
    // name are taken, so the search arrives at "copy 2".
    const ItemIndex made = source->createFolder(ItemIndex());
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(source->nodeOf(made)->name.view(), "untitled folder copy 2");
    // A folder's path carries a trailing slash while its name does not; the path comparisons in
    // these tests depend on that.
    EXPECT_EQ(source->nodeOf(made)->path.view(), pathOf("untitled folder copy 2/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "untitled folder copy 2"));
    // The new row is already in the tree here, with no wait for a listing between the call and
    // this check.
    EXPECT_EQ(rootNames(), "untitled folder,untitled folder copy,untitled folder copy 2");
}

TEST_F(FileOperations, RenameRefusesNamesTheDiskWouldStoreOtherwise) {
    writeFile("b.txt", 3);
    listed();
    struct Case {
        std::string name;
        bool accepted;
    };
    // The explicit length 8 keeps the zero byte inside the string: three characters, the zero,
    // then four more. Built from a plain literal it would be "cut", an acceptable name.
    const std::vector<Case> cases = {
        {"", false},
        {"a/b", false},
        {"a\\b", false},
        {std::string("cut\0tail", 8), false},
        {".", false},
        {"..", false},
#if defined(_WIN32)
        {"stream:data", false},
        {"dot.", false},
        {"blank ", false},
#else
        {"colon:ok", true},
        {"dot.", true},
#endif
        {"b.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder holds one file, so it is at file row 0 in each case. Its old name is kept to
        // show that a refused rename leaves both node and disk alone.
        ItemNodeFileBrowser* node = source->getRoot().fileAt(0);
        const std::string before(node->name.view());
        EXPECT_EQ(source->renameNode(source->indexOfNode(node), c.name), c.accepted);
        EXPECT_EQ(ItemSourceFileBrowser::isAcceptableName(c.name), c.accepted);
        const std::string after = c.accepted ? c.name : before;
        EXPECT_EQ(node->name.view(), after);
        EXPECT_TRUE(onDisk(after));
        // An accepted case is renamed back so the next one starts from b.txt again. The last case
        // renames the file to its own name, which is accepted and needs no undoing.
        if (c.accepted && after != "b.txt") {
            ASSERT_TRUE(source->renameNode(source->indexOfNode(node), "b.txt"));
        }
    }
    EXPECT_FALSE(source->renameNode(source->rootIndex(), "x")) << "the root is never renamed";
}

TEST_F(FileOperations, RenameMovesTheRowToItsPlaceOnceThePostedJobRuns) {
    writeFile("a0", 1);
    writeFile("b", 1);
    makeDir("sub/inner");
    listed();
    ASSERT_TRUE(source->renameNode(indexOf("b"), "a"));
    // renameNode changes the name at once but leaves the row where it was, so "a" still stands
    // after "a0". Sorting waits for the posted job, which means indices taken before the pump may
    // name another row after it.
    EXPECT_EQ(rootNames(), "sub,a0,a") << "out of order until the job runs";
    async::ThreadQueue::pump();
    EXPECT_EQ(rootNames(), "sub,a,a0");
    EXPECT_TRUE(onDisk("a"));
    EXPECT_FALSE(onDisk("b"));

    ItemNodeFileBrowser* sub = child(&source->getRoot(), "sub");
    // The folder is loaded first so that it has a child node whose stored path must be rewritten.
    // The folder's own path and the child's both take the new prefix without another listing.
    source->loadChildren(source->indexOfNode(sub));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(source->renameNode(source->indexOfNode(sub), "renamed"));
    EXPECT_EQ(sub->path.view(), pathOf("renamed/"));
    EXPECT_EQ(sub->folderAt(0)->path.view(), pathOf("renamed/inner/")) << "descendants follow";
}

// Trees showing the listed folder in rows 20 px tall, 300 px high, on a started headless toolkit.
class RenameInTreeViews : public FileOperations {
protected:
    void SetUp() override {
        FileOperations::SetUp();
        headless = std::make_unique<fbtest::HeadlessUI>();
        ASSERT_NE(headless->ui, nullptr);
        // The loop takes the array slots by reference, so TearDown finds the views there. Spacing
        // 0 puts rows exactly 20 px apart, which makes 15 rows fill the 300 px.
        for (QZTreeView*& view : views) {
            view = new QZTreeView();
            headless->mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
            view->setRect({0, 0, 200, 300});
            view->setRowSpacing(0);
        }
    }
    void TearDown() override {
        for (QZTreeView* view : views) {
            // A slot is still null if SetUp stopped at its assert before creating the views.
            if (!view) continue;
            // The views let go of the source before they die, and both happen before the base
            // teardown.
            view->setItemSource(nullptr);
            QZWidget::die(view);
        }
        // Its frames delete the dying views before the toolkit stops.
        headless.reset();
        FileOperations::TearDown();
    }
    // Forces a layout now, so that row positions can be read without waiting for a frame.
    void pass(QZTreeView* view) {
        view->invalidate(3, false);
        view->layoutNow();
    }
    // Whether the item's whole row lies inside the view's viewport.
    bool shows(QZTreeView* view, const ItemIndex& index) {
        QZVirtualTreeRow* row = view->rowForItem(index);
        if (!row || row->ownLineHidden) return false;
        const int64_t top = view->engine.rowTop(row);
        // The area under the sticky rows does not count as visible, so the top must lie at or
        // below it. The 20 is the row height: in a container 300 px high, the top may be at most
        // 280.
        return top >= view->stickyHeight && top + 20 <= view->container.getRect().h;
    }

    std::unique_ptr<fbtest::HeadlessUI> headless;
    QZTreeView* views[2] = {};
    test::FixedRowCellDelegate delegate;
};

// The posted job moves the row to its place and then every tree brings it into view, wherever each was
// scrolled: down past the end, up past the start, or back to a row that kept its place.
TEST_F(RenameInTreeViews, TheRenamedRowIsScrolledIntoViewOnceItHasItsPlace) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        int64_t scroll[2]; // where each tree stands before the rename
        int32_t expectedRow;
    };
    // Sixty rows of 20 px make 1200 px, so 100000 lies far past the end. "g" sorts after f59 and
    // lands in row 59, "a" sorts before f00 and lands in row 0, and "f00x" falls between f00 and
    // f01, so it stays in row 0. Each case starts both trees where the target row is out of sight.
    const Case cases[] = {
        {"sorted to the end", "f00", "g", {0, 0}, 59},
        {"sorted to the start", "f59", "a", {100000, 400}, 0},
        {"kept its place", "f00", "f00x", {100000, 600}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source.reset();
        // The old loader must be gone before its folder is deleted and refilled, so that no work
        // of the previous case touches the new files.
        ASSERT_TRUE(pumpUntil([&] { return expired(); }));
        std::filesystem::remove_all(dir);
        for (int i = 0; i < 60; ++i) {
            char name[8];
            // The zero-filled number makes text order equal number order, so f00 is row 0 and f59
            // is row 59.
            std::snprintf(name, sizeof(name), "f%02d", i);
            writeFile(name, 1);
        }
        listed();
        for (int v = 0; v < 2; ++v) {
            views[v]->setItemSource(source.get(), &delegate);
            // The rows are laid out before scrolling, so the scroll position is set against real
            // content, and once more afterwards to apply it.
            pass(views[v]);
            views[v]->setScrollPosition(0, c.scroll[v], true);
            pass(views[v]);
        }
        ASSERT_TRUE(source->renameNode(indexOf(c.from), c.to));
        async::ThreadQueue::pump();
        // The index is looked up after the pump because the job has just changed the row.
        const ItemIndex moved = indexOf(c.to);
        ASSERT_EQ(moved.row, c.expectedRow);
        for (QZTreeView* view : views) {
            pass(view);
            EXPECT_TRUE(shows(view, moved)) << "tree " << (view == views[0] ? 0 : 1);
        }
    }
}

TEST_F(FileOperations, RenameNeverReplacesATargetThatAppearsMeanwhile) {
    writeFile("a.txt", 1);
    listed();
    // b.txt is created from inside the rename call, after the source found the name free. The
    // refusal must therefore come from the disk's rename without overwriting, not from the earlier
    // check.
    hook().beforeRename = [&] { std::ofstream(dir / "b.txt") << "theirs"; };
    EXPECT_FALSE(source->renameNode(indexOf("a.txt"), "b.txt"));
    EXPECT_EQ(contentOf("b.txt"), "theirs");
    EXPECT_TRUE(onDisk("a.txt"));
    EXPECT_EQ(rootNames(), "a.txt");
    // With the hook cleared nothing appears halfway; b.txt already exists, and the second attempt
    // is refused for that reason.
    hooked->beforeRename = nullptr;
    EXPECT_FALSE(source->renameNode(indexOf("a.txt"), "b.txt")) << "an existing name is refused up front";
}

TEST_F(FileOperations, DeleteTakesAFolderAndAFileInsideItOnce) {
    writeFile("dir/inner.txt", 1);
    writeFile("keep.txt", 1);
    listed();
    ItemNodeFileBrowser* folder = child(&source->getRoot(), "dir");
    source->loadChildren(source->indexOfNode(folder));
    ASSERT_TRUE(settle());
    // The selection overlaps on purpose: the file is already covered by its folder, and the root
    // must be left alone. Deleting each item separately would try to remove the inner file twice.
    const ItemIndex both[] = {source->indexOfNode(folder->fileAt(0)), source->indexOfNode(folder),
                              source->rootIndex()};
    source->deleteItems(both);
    // The row disappears before the disk work has been waited for; the disk is checked after
    // settling.
    EXPECT_EQ(rootNames(), "keep.txt");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(onDisk("dir"));
    EXPECT_TRUE(onDisk("keep.txt"));
    EXPECT_EQ(rootNames(), "keep.txt");
}

TEST_F(FileOperations, AFailedDeleteShowsWhatStayedAgain) {
    writeFile("dir/stuck.txt", 1);
    writeFile("dir/gone.txt", 1);
    listed();
    // Refusing one file leaves the folder non-empty, so the folder cannot be removed either, while
    // gone.txt is still deleted.
    hook().refuseDelete = [](std::string_view path) { return path.ends_with("stuck.txt"); };
    source->deleteItems(std::vector<ItemIndex>{indexOf("dir")});
    // The row is taken out at once in the hope of success. When the failure comes back, the parent
    // is listed again and the folder returns.
    EXPECT_EQ(rootNames(), "");
    ASSERT_TRUE(pumpUntil([&] { return rootNames() == "dir"; })) << "the parent is listed again";
    EXPECT_TRUE(onDisk("dir/stuck.txt"));
    EXPECT_FALSE(onDisk("dir/gone.txt"));
}

TEST_F(FileOperations, TransfersSkipRelativeRootAndSelfContainedSources) {
    writeFile("from/a.txt", 2);
    makeDir("from/inside");
    makeDir("to");
    listed();
    struct Case {
        std::string path;
        bool move;
        const char* target; // folder below the test's folder
    };
    // Each source must be skipped: a path that is not absolute, a root or a path that climbs to
    // one, a file that is missing, a move into the folder the file is already in, and a folder
    // sent into itself or below itself, where a copy would keep meeting its own output.
    const Case cases[] = {
        {"relative.txt", false, "to"},
        {"/", false, "to"},
        {"/..", false, "to"},
#if defined(_WIN32)
        {"C:/", false, "to"},
        {"C:/..", false, "to"},
#endif
        {pathOf("missing.txt"), false, "to"},
        {pathOf("from/a.txt"), true, "from"},
        {pathOf("from"), false, "from/inside"},
        {pathOf("from"), true, "from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<jx::ImmutableString> paths{jx::ImmutableString::fromView(c.path)};
        ItemNodeFileBrowser* folder = source->nodeOf(source->findClosestIndex(FilePath(pathOf(c.target))));
        ASSERT_TRUE(folder);
        source->transferItems(source->indexOfNode(folder), paths, c.move, false);
        ASSERT_TRUE(settle());
        EXPECT_EQ(source->loader->pool.running(), 0u);
    }
    // The whole tree is compared, not just the targets, so a stray copy or a lost source anywhere
    // below the folder shows up.
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        entries.insert(std::filesystem::relative(entry.path(), dir).generic_string());
    EXPECT_EQ(entries, (std::set<std::string>{"from", "from/a.txt", "from/inside", "to"}));
}

TEST_F(FileOperations, CopyIntoItsOwnFolderMakesACopyName) {
    writeFile("a.txt", 5);
    listed();
    const std::vector<jx::ImmutableString> paths{jx::ImmutableString::fromView(pathOf("a.txt"))};
    source->transferItems(ItemIndex(), paths, false, false);
    // The copy is listed first because a space sorts before a dot. The target was an invalid
    // index, which again means the root.
    ASSERT_TRUE(pumpUntil([&] { return rootNames() == "a copy.txt,a.txt"; })) << rootNames();
    EXPECT_EQ(contentOf("a copy.txt"), "xxxxx");
}

TEST_F(FileOperations, MovesRenameInTheTreeOrFallBackToCopyAndDelete) {
    struct Case {
        bool renameFails;
        bool movedAtOnce;
    };
    // When the rename works, the node moves within the call. When it is refused, the files are
    // copied and then deleted by a worker, and the tree changes after that.
    const Case cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renameFails ? "second volume" : "same volume");
        std::filesystem::remove_all(dir);
        writeFile("from/sub/x.txt", 3);
        makeDir("to");
        listed();
        // The hook goes in after the listing, so the tree is built through the default mounts and
        // the transfer meets the refusal. Refusing each rename stands in for a target on another
        // volume.
        if (c.renameFails) hook().refuseRename = [](std::string_view) { return true; };
        ItemNodeFileBrowser* from = child(&source->getRoot(), "from");
        ItemNodeFileBrowser* to = child(&source->getRoot(), "to");
        source->loadChildren(source->indexOfNode(from));
        // Both folders are loaded so that the tree can show the row leaving one and arriving in
        // the other.
        source->loadChildren(source->indexOfNode(to));
        ASSERT_TRUE(settle());
        ItemNodeFileBrowser* sub = from->folderAt(0);
        const std::vector<jx::ImmutableString> paths{jx::ImmutableString::fromView(pathOf("from/sub"))};
        source->transferItems(source->indexOfNode(to), paths, true, false);
        // Checked before settling, because this is the moment at which the two ways differ; after
        // settling they must give the same tree and the same disk.
        EXPECT_EQ(to->childCount() == 1, c.movedAtOnce);
        if (c.movedAtOnce) {
            EXPECT_EQ(to->folderAt(0), sub) << "the node keeps its subtree";
            EXPECT_EQ(sub->path.view(), pathOf("to/sub/"));
        } else {
            EXPECT_EQ(from->folderAt(0), sub) << "the source stays until the transfer reports success";
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(from->childCount(), 0);
        ASSERT_EQ(to->childCount(), 1);
        EXPECT_EQ(to->folderAt(0)->name.view(), "sub");
        EXPECT_EQ(contentOf("to/sub/x.txt"), "xxx");
        EXPECT_FALSE(onDisk("from/sub"));
        if (hooked) {
            // The source goes first and its loader is waited for, so no running job still uses the
            // hooked mount when it is removed. Clearing hooked then tells TearDown that the
            // defaults are back.
            source.reset();
            pumpUntil([&] { return expired(); });
            fileSystem().unmountAll();
            fileSystem().createDefaultMounts();
            hooked = nullptr;
        }
    }
}

#if !defined(_WIN32)
TEST_F(FileOperations, AMoveFromAnotherMountCopiesDeletesAndReportsSuccess) {
    const std::filesystem::path shm = "/dev/shm";
    // The struct keyword is needed because a function of the same name hides the type.
    struct stat here {
    }, there{};
    ASSERT_EQ(::stat(dir.c_str(), &here), 0);
    ASSERT_EQ(::stat(shm.c_str(), &there), 0);
    // Differing device numbers make the system's rename fail between the two places, so the copy
    // and delete path is taken without a hook.
    ASSERT_NE(here.st_dev, there.st_dev) << "/dev/shm must be another mount";
    const std::filesystem::path elsewhere = shm / ("qzfb-move-" + std::to_string(::getpid()));
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(elsewhere / "folder/inner");
    std::ofstream(elsewhere / "folder/inner/data.bin", std::ios::binary) << std::string(70000, 'z');
    listed();
    const std::vector<jx::ImmutableString> paths{
        jx::ImmutableString::fromView((elsewhere / "folder").generic_string())};
    source->transferItems(ItemIndex(), paths, true, false);
    ASSERT_TRUE(pumpUntil([&] { return rootNames() == "folder"; }));
    // The row in the root does not prove that the source is gone, so the remaining work is waited
    // for before looking.
    ASSERT_TRUE(settle());
    EXPECT_EQ(contentOf("folder/inner/data.bin"), std::string(70000, 'z'));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "folder")) << "the source is deleted after the copy";
    std::filesystem::remove_all(elsewhere);
}
#endif

TEST_F(FileOperations, TransferResultsForUnlistedFoldersAddNothing) {
    makeDir("never");
    writeFile("a.txt", 1);
    listed();
    ItemNodeFileBrowser* never = child(&source->getRoot(), "never");
    // The file is put in place directly and the result is passed in by hand, so the tree's
    // handling is tested without a worker. A folder that was not listed must not gain one lone
    // child, since it would then look fully listed.
    std::filesystem::copy_file(dir / "a.txt", dir / "never/a.txt");
    source->applyTransferResult(pathOf("never/a.txt"), false, pathOf("a.txt"), true);
    EXPECT_EQ(never->childCount(), 0);
    // The last argument is the success flag; with false, neither the new row may appear nor the
    // old one go.
    source->applyTransferResult(pathOf("b.txt"), false, pathOf("a.txt"), false);
    EXPECT_EQ(rootNames(), "never,a.txt") << "a failure changes nothing";
}

TEST_F(FileOperations, CompletionsAfterTheSourceDiedReachNothing) {
    writeFile("a.txt", 100);
    writeFile("gone/b.txt", 1);
    listed();
    const std::vector<jx::ImmutableString> paths{jx::ImmutableString::fromView(pathOf("a.txt"))};
    source->transferItems(ItemIndex(), paths, false, false);
    source->deleteItems(std::vector<ItemIndex>{indexOf("gone")});
    source->requestPeek(indexOf("gone"));
    // The source is destroyed with a copy, a delete and a peek requested and no pump in between,
    // so their answers come back when there is no tree to receive them. The loader outlives the
    // source until that work ends.
    source.reset();
    ASSERT_TRUE(pumpUntil([&] { return expired(); }));
    EXPECT_EQ(contentOf("a copy.txt"), std::string(100, 'x')) << "the disk work runs to its end";
    EXPECT_FALSE(onDisk("gone"));
}

class FilePeeks : public FileOperations {};

TEST_F(FilePeeks, AnswerWhetherAFolderShowsAnything) {
    writeFile("hiddenOnly/.secret", 1);
    makeDir("foldersOnly/sub");
    writeFile("plain/file.txt", 1);
    makeDir("empty");
    struct Case {
        const char* folder;
        ItemSourceFileBrowser::FileVisibility visibility;
        bool expected;
    };
    // The three flags are files, folders and hidden entries, in that order. A folder whose entries
    // are all filtered out answers like an empty one, so it would show no rows when opened.
    const Case cases[] = {
        {"hiddenOnly", {true, true, false}, false},  {"hiddenOnly", {true, true, true}, true},
        {"foldersOnly", {true, false, true}, false}, {"foldersOnly", {false, true, true}, true},
        {"plain", {true, true, true}, true},         {"plain", {false, true, true}, false},
        {"empty", {true, true, true}, false},
    };
    // A peek carries the generation it was started with. 7 matches and gives the real answer; 6
    // belongs to an earlier tree and yields false even for a folder with entries.
    const std::atomic<uint32_t> generation{7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(FileSourceLoader::peekDirectory(FilePath(pathOf(c.folder)), c.visibility, generation, 7),
                  c.expected);
        EXPECT_FALSE(FileSourceLoader::peekDirectory(FilePath(pathOf(c.folder)), c.visibility, generation, 6))
            << "a tree thrown away stops the scan";
    }
}

TEST_F(FilePeeks, HandshakeRecordsTheAnswerAndPeeksOnceMoreAfterAChange) {
    writeFile("sub/file.txt", 1);
    listed();
    ItemNodeFileBrowser* sub = child(&source->getRoot(), "sub");
    source->requestPeek(indexOf("sub"));
    EXPECT_EQ(sub->flags & NodeFlags::PeekPending, NodeFlags::PeekPending);
    const std::vector<jx::ImmutableString> changed{jx::ImmutableString::fromView(pathOf("sub"))};
    // A change during a pending peek starts no second one; it sets a single bit. Two changes
    // therefore cost one more peek, and that peek still sees the latest state.
    source->onPathsChanged(changed);
    source->onPathsChanged(changed);
    EXPECT_EQ(sub->flags & NodeFlags::PeekAgain, NodeFlags::PeekAgain);
    ASSERT_TRUE(pumpUntil([&] { return (sub->flags & NodeFlags::PeekedChildren) != 0; }));
    // The answer is final only when the pending and repeat bits are both clear; either one left
    // set would stand for work that is no longer under way.
    EXPECT_EQ(sub->flags & (NodeFlags::PeekPending | NodeFlags::PeekAgain | NodeFlags::PeekedEmpty), 0u);
    EXPECT_TRUE(source->hasChildren(indexOf("sub")));

    // A result for a folder that was listed meanwhile only clears the pending bit.
    source->requestPeek(indexOf("sub"));
    // The flags are set by hand to the state of a peek still under way. The listing then starts,
    // and the late answer "empty" must not mark a folder whose children are being loaded.
    sub->flags = (sub->flags & ~NodeFlags::PeekedChildren) | NodeFlags::PeekPending;
    source->loadChildren(indexOf("sub"));
    source->applyPeekResult(pathOf("sub"), false);
    EXPECT_EQ(sub->flags & (NodeFlags::PeekPending | NodeFlags::PeekedEmpty), 0u);
    ASSERT_TRUE(settle());
}

// A scan pass sends up to sixteen peeks as folder rows come on screen. Once a round of records has come
// back, another round of submissions takes nothing from the heap, and every answer still lands on its own
// folder.
TEST_F(FilePeeks, WarmSubmissionsAllocateNothing) {
    constexpr int kFolders = 16;
    for (int i = 0; i < kFolders; ++i) {
        const std::string name = "d" + std::to_string(i);
        // Odd folders hold a file and even ones are empty, so an answer that lands on a
        // neighbouring folder gives the wrong flag.
        if (i % 2)
            writeFile(name + "/file.txt", 1);
        else
            makeDir(name);
    }
    listed();
    // Nodes and indices are collected before the measured part, because building the names and
    // growing the vectors would count as allocations.
    std::vector<ItemNodeFileBrowser*> folders;
    std::vector<ItemIndex> indices;
    for (int i = 0; i < kFolders; ++i) {
        folders.push_back(child(&source->getRoot(), "d" + std::to_string(i)));
        ASSERT_TRUE(folders.back());
        indices.push_back(source->indexOfNode(folders.back()));
    }
    const auto answered = [&] {
        for (const ItemNodeFileBrowser* folder : folders)
            if (!(folder->flags & (NodeFlags::PeekedEmpty | NodeFlags::PeekedChildren))) return false;
        // The flags alone are not enough: a worker may still be finishing after its answer
        // arrived, and the next round should find the pool idle with its records returned.
        return source->loader->peekPool.running() == 0;
    };
    // Enough rounds that the pools' queues wrap around their storage more than once.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Without clearing the old answers, the folders would count as peeked already, and the
        // wait below could end before the new answers came.
        for (ItemNodeFileBrowser* folder : folders)
            folder->flags &= ~NodeFlags::PeekMask;
        const uint64_t allocations = test::allocationsDuring([&] {
            for (const ItemIndex& index : indices)
                source->requestPeek(index);
        });
        // Round 0 may allocate while the records and queues are first created; from round 1 on
        // they must be reused.
        if (round > 0) {
            EXPECT_EQ(allocations, 0u);
        }
        ASSERT_TRUE(pumpUntil(answered));
        for (int i = 0; i < kFolders; ++i)
            EXPECT_EQ(folders[size_t(i)]->flags & NodeFlags::PeekMask,
                      i % 2 ? NodeFlags::PeekedChildren : NodeFlags::PeekedEmpty)
                << "d" << i;
    }
}

TEST_F(FilePeeks, APeekRacingANewRootNeverReachesTheNewTree) {
    writeFile("sub/file.txt", 1);
    makeDir("other");
    listed();
    // The root leaves the folder and returns to it, so the new tree has a folder at the very path
    // the old peek asked about. Matching by path would accept the stale answer. The race depends
    // on timing, hence the repeated rounds.
    for (int round = 0; round < 20; ++round) {
        source->requestPeek(indexOf("sub"));
        source->setRootPath(FilePath(pathOf("other")));
        source->setRootPath(FilePath(dir.generic_string()));
        source->loadChildren(source->rootIndex());
        ASSERT_TRUE(settle());
        // The node is looked up afresh, because changing the root replaced the tree it belonged
        // to.
        ItemNodeFileBrowser* sub = child(&source->getRoot(), "sub");
        ASSERT_TRUE(sub);
        ASSERT_TRUE(pumpUntil([&] { return source->loader->peekPool.running() == 0; }));
        // A finished worker may have just posted its answer, so one more pump delivers it before
        // the flags are checked. Testing without it could pass merely because the answer had not
        // arrived.
        async::ThreadQueue::pump();
        EXPECT_EQ(sub->flags & NodeFlags::PeekMask, 0u) << "round " << round;
    }
}

} // namespace
