// The file browser view on the headless backend over temporary folders: the new browser's settings, the
// resource keys, visibility changes that list again and find the current item again, navigation through
// unlisted levels with pending paths in both modes, and flat-mode entering.
#include "FileBrowserViewFixture.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyBase.h"
#include "qz/properties/PropertyTable.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZTextArea.h"

namespace {

using namespace qz;

class FileBrowserView : public fbtest::FileBrowserViewFixture {};

// Builds the browser directly instead of through makeBrowser, so that the values checked are the
// constructor's own. The lines before the insertion enter the browser, its loader and a safe
// pointer to it in the fixture's lists.
TEST_F(FileBrowserView, NewBrowserShowsFoldersOfTheRootWithTheNameColumnOnly) {
    auto* b = new QZFileBrowser(watcher, &threads);
    browsers.push_back(b);
    loaders.push_back(b->fileSource.loader);
    safe.emplace_back(std::make_unique<WidgetSafePtrT<QZFileBrowser>>(b));
    mainRoot()->insertChildRelative(b, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(b->getRootPath().view(), "/");
    EXPECT_FALSE(b->fileSource.visibility.files);
    EXPECT_TRUE(b->fileSource.visibility.folders);
    EXPECT_TRUE(b->fileSource.visibility.hidden);
    // The visibility is a bit mask in which bit c stands for column c, so 1 means column 0 alone.
    // The loop below checks the same through each column's Hidden flag.
    EXPECT_EQ(b->getColumnVisibility(), 1);
    ASSERT_EQ(b->getColumnCount(), 5);
    for (int32_t c = 0; c < 5; ++c)
        EXPECT_EQ((b->getColumn(c).flags & ColumnFlags::Hidden) != 0, c != 0) << c;
    EXPECT_TRUE(b->getColumn(0).flags & ColumnFlags::Expand);
    EXPECT_EQ(b->getSelectMode(), ItemSelectMode::Single);
    EXPECT_TRUE(b->getEditing());
    EXPECT_FALSE(b->getEditOnClick());
    EXPECT_EQ(b->getColumnSizing(), ColumnSizing::HeaderFixed);
    EXPECT_TRUE(b->getStickyScroll());
    EXPECT_TRUE(b->getTree());
    const char* const chain[] = {"TypedObject",   "QZWidget",   "QZScrollContainerBase", "QZScrollContainer",
                                 "QZListBoxBase", "QZTreeView", "QZFileBrowser"};
    // The chain is filled from the root class down, so names[0] is "TypedObject" and names[6] is
    // "QZFileBrowser", while the return value is the most derived name. Entries left null make
    // EXPECT_STREQ fail without a crash if the chain is shorter.
    const char* names[16] = {};
    EXPECT_STREQ(b->getClassNameChain(names), "QZFileBrowser");
    for (size_t i = 0; i < std::size(chain); ++i)
        EXPECT_STREQ(names[i], chain[i]) << i;
}

TEST_F(FileBrowserView, ResourceKeysSetVisibilityColumnsModesAndReadOnly) {
    struct Case {
        const char* text;
        int32_t columns;
        ItemSelectMode mode;
        bool singleClickExpand;
        bool readOnly;
        bool files;
    };
    // The column bits are name 1, ext 2, size 4, modified 8 and created 16. Comma, semicolon and
    // space all separate names, and a name left out is hidden: "modified;created ext" gives 2 + 8
    // + 16 = 26, without the name column. The key with no value gives 1.
    const Case cases[] = {
        {"columns \"name,size\"", 1 | 4, ItemSelectMode::Single, false, false, true},
        {"columns \"modified;created ext\"", 2 | 8 | 16, ItemSelectMode::Single, false, false, true},
        {"columns", 1, ItemSelectMode::Single, false, false, true},
        {"multiselect true", 1, ItemSelectMode::Multi, false, false, true},
        {"multiselect false", 1, ItemSelectMode::Single, false, false, true},
        {"click-expand true", 1, ItemSelectMode::Single, true, false, true},
        {"read-only true", 1, ItemSelectMode::Single, false, true, true},
        {"show-files false", 1, ItemSelectMode::Single, false, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new browser, so a setting made by one key cannot carry over into the
        // next case.
        QZFileBrowser* b = makeBrowser();
        QZNode node;
        // The tab makes the key a child of the "QZFileBrowser" node, and that node is itself the
        // first child of the parsed one. Hence the context is given node.firstChild(), whose
        // children are the keys to read.
        ASSERT_TRUE(node.readData(std::string("QZFileBrowser\n\t") + c.text + "\n")) << c.text;
        InflateContext context;
        context.node = node.firstChild();
        b->onInflate(context);
        EXPECT_EQ(b->getColumnVisibility(), c.columns) << c.text;
        EXPECT_EQ(b->getSelectMode(), c.mode) << c.text;
        EXPECT_EQ(b->getSingleClickExpand(), c.singleClickExpand) << c.text;
        EXPECT_EQ(b->getReadOnly(), c.readOnly) << c.text;
        EXPECT_EQ(b->getEditing(), !c.readOnly) << c.text;
        EXPECT_EQ(b->fileSource.visibility.files, c.files) << c.text;
        // The shift binds tighter than the &, so this tests bit col of the mask. For "name,size"
        // the mask is 5, and columns 0 and 2 must be visible while 1, 3 and 4 are hidden.
        for (int32_t col = 0; col < 5; ++col)
            EXPECT_EQ((b->getColumn(col).flags & ColumnFlags::Hidden) == 0, (c.columns >> col & 1) != 0)
                << c.text;
    }
}

TEST_F(FileBrowserView, PropertiesFollowTheTreeViewsWithTheColumnsOnTheirOwnKey) {
    QZFileBrowser* b = makeBrowser();
    const PropertyTable& table = b->getProperties()->regular();
    const PropertyTable& base = QZTreeView::getClassProperties().regular();
    // The browser's table starts with the tree view's properties and appends its own five, so own
    // property i sits at base.count() + i. The rows below therefore depend on the order of
    // registration.
    ASSERT_EQ(table.count(), base.count() + 5);
    struct Row {
        const char* name;
        const char* key;
    };
    // Name and key agree except for the columns, whose property is named "columns-vis" but is read
    // from the key "columns".
    const Row rows[] = {{"show-files", "show-files"},
                        {"show-dirs", "show-dirs"},
                        {"show-hidden", "show-hidden"},
                        {"columns-vis", "columns"},
                        {"read-only", "read-only"}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const PropertyBase* p = table.property(base.count() + int32_t(i));
        EXPECT_EQ(p->getName().view(), rows[i].name);
        EXPECT_EQ(p->getNodeKey().view(), rows[i].key);
    }
    const PropertyBase* columns = table.property(table.indexOfName("columns-vis"));
    PropertyAccess access;
    access.property = columns;
    // The target kind says Widget, so the pointer is stored as a QZWidget pointer to match it.
    access.target = static_cast<QZWidget*>(b);
    access.kind = PropertyTargetKind::Widget;
    // 1 + 4 + 8 is 13, the bits of name, size and modified. The text lists them in bit order with
    // spaces between, a form the "columns" key also reads.
    b->setColumnVisibility(1 | 4 | 8);
    jx::ImmutableString text;
    columns->toText(access, text, false);
    EXPECT_EQ(text.view(), "name size modified");
}

TEST_F(FileBrowserView, VisibilityChangeListsAgainAndFindsTheCurrentItemAgain) {
    makeDir("a/b");
    writeFile("top.txt");
    // Starts with files hidden, which is why setting false further down changes nothing and
    // setting true does.
    QZFileBrowser* b = makeBrowser(false);
    ASSERT_TRUE(idle());
    b->setPath(pathOf("a/b"), true);
    // The path was set without a trailing slash, but the current folder's path ends with one, so
    // the slash is added for the comparison.
    ASSERT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("a/b") + "/"; }));
    // Keeps the node's address, not its path: a new listing could bring back the same path in a
    // different node, and only the address would show it.
    const ItemNodeFileBrowser* before = b->fileSource.nodeOf(b->selection.currentItem());

    // The same value: no new listing, the very node stays current.
    b->setShowFiles(false);
    EXPECT_EQ(b->fileSource.nodeOf(b->selection.currentItem()), before);
    EXPECT_FALSE(b->pendingPathValid);

    b->setShowFiles(true);
    // The listing starts over, so the current item's path is parked as the pending path and
    // selected again once its level is listed. Both checks come before any pumping, while the path
    // is still waiting.
    EXPECT_TRUE(b->pendingPathValid);
    EXPECT_EQ(b->pendingPath.view(), pathOf("a/b") + "/");
    ASSERT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("a/b") + "/"; }));
    EXPECT_FALSE(b->pendingPathValid);
    EXPECT_TRUE(indexOf(b, pathOf("top.txt")).isValid());
}

// Records the reasons of the current-item changes a browser reports.
struct ReasonLog : ItemSelectionViewer {
    void onSelectionChanged(const SelectionRangeList&, const SelectionRangeList&, SelectReason) override {}
    void onCurrentItemChanged(const ItemIndex&, const ItemIndex&, SelectReason reason) override {
        reasons.push_back(reason);
    }
    void onSelectionSourceChanged() override {}
    // In the order of arrival, so back() is the reason of the latest change.
    std::vector<SelectReason> reasons;
};

TEST_F(FileBrowserView, PendingPathWalksThreeUnlistedLevelsInBothModes) {
    struct Case {
        bool tree;
        bool toFile;
    };
    const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    makeDir("one/two/three");
    writeFile("one/two/three/leaf.txt");
    for (const Case& c : cases) {
        QZFileBrowser* b = makeBrowser(true);
        b->setTree(c.tree);
        ASSERT_TRUE(idle());
        // The log lives for one round of the loop, so it is detached from the selection at the end
        // of the round; the browser would otherwise keep the address of a dead object.
        ReasonLog log;
        ItemSelectionSource::setSelectionViewer(&log, &b->selection);
        // Folder targets carry the trailing slash the browser uses for folders; file targets have
        // none.
        const std::string target =
            c.toFile ? pathOf("one/two/three/leaf.txt") : pathOf("one/two/three") + "/";
        b->setPath(target, true);
        // In tree mode the lower levels are not listed yet, so the path has to wait, and getPath
        // already answers with the target while it does.
        if (c.tree) {
            EXPECT_TRUE(b->pendingPathValid);
            EXPECT_EQ(b->getPath().view(), target);
        }
        ASSERT_TRUE(pumpUntil([&] { return idle() && !b->pendingPathValid; })) << c.tree << c.toFile;
        EXPECT_EQ(currentPath(b), target);
        // A folder in flat mode becomes the root, found at once; everything else arrives with a listing.
        ASSERT_FALSE(log.reasons.empty());
        // The || binds tighter than the ?:, so SelectReasonUnknown is expected in one case of the
        // four, a folder in flat mode.
        EXPECT_EQ(log.reasons.back(), c.tree || c.toFile ? SelectReasonItemsLoaded : SelectReasonUnknown);
        if (c.tree) {
            // Each level was opened as its listing came in.
            for (const char* level : {"one/", "one/two/", "one/two/three/"}) {
                const ItemIndex index = indexOf(b, pathOf(level));
                // For a folder target this passes whatever the state, so the three levels are
                // required to be open only when the target is the file inside "three". The check
                // after the loop requires "one/two/" to be open for both kinds of target.
                EXPECT_TRUE(b->isItemExpanded(index) || !c.toFile) << level;
            }
            EXPECT_TRUE(b->isItemExpanded(indexOf(b, pathOf("one/two/"))));
            EXPECT_EQ(b->getPath().view(), target);
        } else {
            // Flat mode makes the folder the root; the path is the root.
            FilePath folder(target);
            // For leaf.txt the root becomes the folder that holds it; for a folder target it is
            // that folder itself.
            EXPECT_EQ(b->getRootPath().view(), c.toFile ? std::string(folder.getDirectory()) : target);
        }
        ItemSelectionSource::setSelectionViewer(&log, nullptr);
    }
}

TEST_F(FileBrowserView, MissingPathChangesNothingAndPathOutsideTheRootStaysPending) {
    makeDir("here");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    b->setPath(pathOf("here"), true);
    ASSERT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("here") + "/"; }));
    // A path that does not exist is refused at once: the current item stays and nothing is left
    // pending, so no pumping is needed before the checks.
    b->setPath(pathOf("nothing/there"), true);
    EXPECT_EQ(currentPath(b), pathOf("here") + "/");
    EXPECT_FALSE(b->pendingPathValid);

    // Here the second argument is false, and the path is taken although nothing below the root can
    // match it: the current item is cleared and getPath reports the wanted path.
    b->setPath("/elsewhere/entirely/", false);
    EXPECT_TRUE(b->pendingPathValid);
    EXPECT_EQ(currentPath(b), "");
    EXPECT_TRUE(idle());
    // Asked again after idle, because finished listings must not drop a pending path they could
    // not resolve.
    EXPECT_TRUE(b->pendingPathValid);
    EXPECT_EQ(b->getPath().view(), "/elsewhere/entirely/");
}

TEST_F(FileBrowserView, FlatModeEntersFoldersByDoubleClickAndEnterOnly) {
    makeDir("sub/inner");
    writeFile("file.txt");
    QZFileBrowser* b = makeBrowser();
    b->setTree(false);
    ASSERT_TRUE(idle());
    const ItemIndex file = indexOf(b, pathOf("file.txt"));
    ASSERT_TRUE(file.isValid());
    WidgetEvent click(EventType::Click);
    click.target = b;
    click.count = 2;
    click.item = file;
    // A double click on a file is reported as handled, yet the root stays, as there is no folder
    // to enter.
    EXPECT_TRUE(b->onEvent(click));
    EXPECT_EQ(b->getRootPath(), root());

    // The same event object is used again with the folder as its item. One click leaves the root
    // alone, and the second try, with a count of 2, enters the folder.
    click.item = indexOf(b, pathOf("sub/"));
    click.count = 1;
    b->onEvent(click);
    EXPECT_EQ(b->getRootPath(), root());
    click.count = 2;
    EXPECT_TRUE(b->onEvent(click));
    EXPECT_EQ(b->getRootPath().view(), pathOf("sub/"));
    // The new root has to be listed before "sub/inner/" can be found and selected.
    ASSERT_TRUE(idle());

    // The key event names no item, unlike the clicks, so Enter acts on the browser's current item,
    // which is set here first.
    b->selectItemIfAllowed(indexOf(b, pathOf("sub/inner/")), SelectReasonUnknown);
    WidgetEvent enter(EventType::KeyDown);
    enter.target = b;
    enter.specialKey = KeyCode::Enter;
    EXPECT_TRUE(b->onEvent(enter));
    EXPECT_EQ(b->getRootPath().view(), pathOf("sub/inner/"));
}

} // namespace

namespace {

using namespace qz;

class FileBrowserRows : public fbtest::FileBrowserViewFixture {
protected:
    // Walks the row's subtree and returns the class of the first icon met. The two marker texts
    // tell a row that is not in view from a row without an icon, and neither equals an expected
    // class.
    static std::string iconClassOf(QZFileBrowser* b, const ItemIndex& index) {
        QZVirtualTreeRow* row = b->rowForItem(index);
        if (!row) return "<no row>";
        for (QZWidget* w = row; w; w = QZWidget::nextInTreeOrder(w, row, 0))
            if (typedCast<QZIcon>(w)) return std::string(w->getCssClass().view());
        return "<no icon>";
    }
};

TEST_F(FileBrowserRows, IconClassesFollowKindAndExpansionAndExtIsRightAligned) {
    makeDir("open/child");
    makeDir("shut/child");
    writeFile("song.wav");
    QZFileBrowser* b = makeBrowser();
    b->setColumnVisibility(1 | 2 | 4);
    ASSERT_TRUE(idle());
    // Expanding starts the listing of the folder's children, so the test waits until the child can
    // be found before it reads any icon.
    b->setItemExpanded(indexOf(b, pathOf("open/")), true);
    ASSERT_TRUE(pumpUntil([&] { return idle() && indexOf(b, pathOf("open/child/")).isValid(); }));
    ASSERT_TRUE(idle());
    struct Case {
        const char* path;
        const char* icon;
    };
    // "shut/" also has a child, so its closed icon comes from its state and not from being empty.
    // "open/child/" stays closed although its parent is open.
    const Case cases[] = {
        {"open/", "fb-icon folder open"},
        {"shut/", "fb-icon folder closed"},
        {"open/child/", "fb-icon folder closed"},
        {"song.wav", "fb-icon file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iconClassOf(b, indexOf(b, pathOf(c.path))), c.icon) << c.path;

    // Closing a row gives its icon the closed class at once.
    b->setItemExpanded(indexOf(b, pathOf("open/")), false);
    ASSERT_TRUE(idle());
    EXPECT_EQ(iconClassOf(b, indexOf(b, pathOf("open/"))), "fb-icon folder closed");

    QZVirtualTreeRow* fileRow = b->rowForItem(indexOf(b, pathOf("song.wav")));
    ASSERT_NE(fileRow, nullptr);
    // Cell indexes count columns from 0, so 1 is the extension column, the one that bit 2 of the
    // mask made visible.
    auto* ext = typedCast<QZLabel>(QZTreeView::cellWidgetOf(fileRow, 1));
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->getText().view(), ".wav");
    EXPECT_EQ(ext->getTextAlign(), int32_t(TextAlignValue::Right));
}

} // namespace

namespace {

// Hidden columns keep their cells as they were while rows scroll through other items; showing the column
// again must fill every bound row with its own item's texts.
TEST_F(FileBrowserRows, ShownColumnsFillTheRowsThatScrolledWhileHidden) {
    // Makes f100.e0 to f139.e39. Each file has its own extension and size, so a text left over
    // from another item can be told apart, and the three-digit numbers keep name order equal to
    // number order.
    for (int i = 0; i < 40; ++i)
        writeFile("f" + std::to_string(100 + i) + ".e" + std::to_string(i), size_t(i + 1) * 2048);
    // At a height of 120 the view cannot hold all 40 rows, so scrolling has to bind rows to other
    // items.
    QZFileBrowser* b = makeBrowser(true, {0, 0, 300, 120});
    b->setColumnVisibility(1 | 2 | 4 | 16);
    ASSERT_TRUE(idle());
    // Hides columns 1 and 4, the two that are checked at the end, and leaves name and size in
    // view.
    b->setColumnVisibility(1 | 4);
    ASSERT_TRUE(idle());
    // Read before any scrolling, while the first file still has a row to measure.
    const int32_t pitch = b->rowForItem(indexOf(b, pathOf("f100.e0")))->getRect().h;
    ASSERT_GT(pitch, 0);
    // Moves down one row height at a time and lets the browser settle after each step, so rows are
    // bound again bit by bit with the two columns hidden.
    for (int step = 1; step <= 20; ++step) {
        b->setScrollPosition(0, int64_t(pitch) * step, true);
        ASSERT_TRUE(idle());
    }
    b->setColumnVisibility(1 | 2 | 4 | 16);
    ASSERT_TRUE(idle());
    int checked = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string file = "f" + std::to_string(100 + i) + ".e" + std::to_string(i);
        const ItemIndex index = indexOf(b, pathOf(file));
        QZVirtualTreeRow* row = b->rowForItem(index);
        // Items outside the view have no row and are passed over. The count after the loop makes
        // sure that the test does not succeed by skipping them all.
        if (!row) continue;
        SCOPED_TRACE(file);
        ++checked;
        for (int32_t column : {1, 4}) {
            QZWidget* cell = QZTreeView::cellWidgetOf(row, column);
            ASSERT_NE(cell, nullptr) << column;
            // Compares with the text the source gives for this very item, so a cell that still
            // shows the item its row held earlier fails.
            EXPECT_EQ(cell->getText().view(), ItemSource::itemText(index, column).view()) << column;
        }
    }
    EXPECT_GE(checked, 5) << "the rows in view";
}

// The Size, Modified and Created cells measure their line as soon as they are laid out: a row laid out
// before any frame painted it must not see a cell of height 0.
TEST_F(FileBrowserRows, DetailCellsKnowTheirLineHeightBeforeTheFirstPaint) {
    writeFile("a.txt", 4096);
    QZFileBrowser* b = makeBrowser();
    // The first frames run with the name column alone, so the detail cells have had no chance to
    // paint when they are shown below.
    b->setColumnVisibility(1);
    ASSERT_TRUE(idle());
    // Shown now and laid out without a frame: the new cells have never painted.
    b->setColumnVisibility(1 | 4 | 8 | 16);
    // The layout is forced directly, with no idle() between here and the checks, since running the
    // browser could paint a frame and hide the case under test.
    b->invalidate(3, false);
    b->layoutNow();
    QZVirtualTreeRow* row = b->rowForItem(indexOf(b, pathOf("a.txt")));
    ASSERT_NE(row, nullptr);
    // Columns 2, 3 and 4 are size, modified and created, matching the bits 4, 8 and 16 set above.
    for (int32_t column : {2, 3, 4}) {
        SCOPED_TRACE(column);
        auto* cell = typedCast<QZTextArea>(QZTreeView::cellWidgetOf(row, column));
        ASSERT_NE(cell, nullptr);
        // Read first, before getContentSize or textFont is called, so that the height cannot be
        // owed to work those calls might do. The later reads must give the same value.
        const int32_t before = cell->lineHeight();
        const jx::Vec2T<int32_t> content = cell->getContentSize();
        ASSERT_NE(cell->textFont(), nullptr);
        EXPECT_GT(before, 0);
        EXPECT_EQ(before, cell->lineHeight()) << "the height painting would use";
        // The content is exactly one line high, so a cell that did not know its line height would
        // report a wrong size to the layout.
        EXPECT_EQ(content.y, cell->lineHeight());
        EXPECT_GE(cell->getRect().h, before) << "the laid-out cell holds its line";
    }
}

} // namespace
