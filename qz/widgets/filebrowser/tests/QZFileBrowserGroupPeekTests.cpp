// Path groups of a browser, a path edit and a parent-folder button (and the sync's re-entry guard), the path
// edit's native display, and the peek scan's budget, queue take, queue cap and rescheduling on the backend
// clock.
#include "FileBrowserViewFixture.h"

#include "qz/core/WidgetEvent.h"
#include "qz/widgets/filebrowser/QZFileBrowserPathWidgets.h"

namespace {

using namespace qz;

constexpr QZID kGroup = 0x6712;

// What the path edit shows for a path: drive paths with backslashes.
std::string shown(std::string path) {
    if (!path.empty() && path[0] != '/')
        for (char& c : path)
            if (c == '/') c = '\\';
    return path;
}

// A group member that answers every path by syncing again, as a careless widget would.
class EchoingMember : public QZWidget {
public:
    void setText(const jx::ImmutableString& text) override {
        ++calls;
        last = std::string(text.view());
        FilePath path(text);
        syncPathGroup(path, this);
    }
    int calls = 0;
    std::string last;
};

class FileBrowserGroup : public fbtest::FileBrowserViewFixture {
protected:
    void SetUp() override {
        FileBrowserViewFixture::SetUp();
        group = new QZWidget();
        group->setIsGroupRoot(true);
        mainRoot()->insertChildRelative(group, ChildRelation::Before, nullptr, 0);
        group->setRect({0, 0, 600, 600});
    }
    QZFileBrowser* groupBrowser() {
        QZFileBrowser* b = makeBrowser();
        mainRoot()->removeChild(b, 0);
        group->insertChildRelative(b, ChildRelation::Before, nullptr, 0);
        b->groupId = kGroup;
        return b;
    }
    template <typename W>
    W* member() {
        auto* w = new W();
        group->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->groupId = kGroup;
        return w;
    }
    static void click(QZWidget* w) {
        WidgetEvent e(EventType::Click);
        e.target = w;
        EXPECT_TRUE(w->onEvent(e));
    }
    QZWidget* group = nullptr;
};

TEST_F(FileBrowserGroup, BrowserEditAndParentButtonFollowEachOther) {
    makeDir("a/b/c");
    QZFileBrowser* b = groupBrowser();
    auto* edit = member<QZFileBrowserPathEdit>();
    auto* up = member<QZFileBrowserButtonParentDir>();
    ASSERT_TRUE(idle());

    // Navigating the browser tells the others: the path edit without its trailing '/'.
    b->setPath(pathOf("a/b"), true);
    ASSERT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("a/b/"); }));
    EXPECT_EQ(edit->getText().view(), shown(pathOf("a/b")));
    EXPECT_EQ(up->getText().view(), pathOf("a/b/"));

    // Typing in the edit moves the browser as the text changes.
    edit->setText(jx::ImmutableString::fromView(pathOf("a/b/c")));
    ASSERT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("a/b/c/"); }));
    EXPECT_EQ(up->getText().view(), pathOf("a/b/c/"));

    // The parent button goes up one level and takes the group along.
    click(up);
    EXPECT_EQ(up->getText().view(), pathOf("a/b/"));
    ASSERT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("a/b/"); }));
    EXPECT_EQ(edit->getText().view(), shown(pathOf("a/b")));
}

TEST_F(FileBrowserGroup, ParentButtonAtARootDoesNothing) {
    struct Case {
        const char* path;
        const char* after;
    };
    const Case cases[] = {{"/", "/"}, {"C:/", "C:/"}, {"/x/y/", "/x/"}, {"/x/y", "/x/"}, {"C:/dir/", "C:/"}};
    for (const Case& c : cases) {
        auto* up = new QZFileBrowserButtonParentDir();
        mainRoot()->insertChildRelative(up, ChildRelation::Before, nullptr, 0);
        auto* echo = new EchoingMember();
        mainRoot()->insertChildRelative(echo, ChildRelation::Before, nullptr, 0);
        up->groupId = echo->groupId = kGroup + 1;
        up->setText(jx::ImmutableString::fromView(c.path));
        click(up);
        EXPECT_EQ(up->getText().view(), c.after) << c.path;
        EXPECT_EQ(echo->calls, std::string(c.after) == c.path ? 0 : 1) << c.path;
        QZWidget::die(up);
        QZWidget::die(echo);
        settle();
    }
}

TEST_F(FileBrowserGroup, SyncStopsAtItsReentryGuard) {
    makeDir("deep/er");
    QZFileBrowser* b = groupBrowser();
    auto* echo = member<EchoingMember>();
    auto* edit = member<QZFileBrowserPathEdit>();
    ASSERT_TRUE(idle());
    b->setPath(pathOf("deep/er"), true);
    ASSERT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("deep/er/"); }));
    // The echo's own sync and the edit's change notice both stop at the guard: each member heard each
    // change of the browser once, and the browser stayed where it went.
    EXPECT_EQ(echo->last, pathOf("deep/er/"));
    EXPECT_EQ(edit->getText().view(), shown(pathOf("deep/er")));
    const int before = echo->calls;
    b->setPath(pathOf("deep"), true);
    EXPECT_EQ(echo->calls, before + 1);
    EXPECT_EQ(currentPath(b), pathOf("deep/"));
    // Outside a sync the echo's own call reaches the browser.
    echo->setText(jx::ImmutableString::fromView(pathOf("deep/er/")));
    EXPECT_TRUE(pumpUntil([&] { return idle() && currentPath(b) == pathOf("deep/er/"); }));
}

TEST_F(FileBrowserGroup, PathEditShowsNativePathsWithoutTrailingSlash) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {{"C:/Users/me/", "C:\\Users\\me"},
                          {"Z:/tmp/file.txt", "Z:\\tmp\\file.txt"},
                          {"C:/", "C:\\"},
                          {"/usr/lib/", "/usr/lib"},
                          {"/", "/"}};
    auto* edit = new QZFileBrowserPathEdit();
    mainRoot()->insertChildRelative(edit, ChildRelation::Before, nullptr, 0);
    for (const Case& c : cases) {
        edit->setText(jx::ImmutableString::fromView(c.path));
        EXPECT_EQ(edit->getText().view(), c.shown) << c.path;
        EXPECT_EQ(edit->getEngine().getCaretOffset(), 0) << c.path;
    }
}

class FileBrowserPeek : public fbtest::FileBrowserViewFixture {
protected:
    // How many children of the root were peeked (or are being peeked).
    static int peekedChildren(QZFileBrowser* b) {
        int n = 0;
        const ItemNodeFileBrowser& root = b->fileSource.getRoot();
        for (int32_t r = 0; r < root.childCount(); ++r)
            if (root.childAtRow(r)->flags & NodeFlags::PeekMask) ++n;
        return n;
    }
};

TEST_F(FileBrowserPeek, ScanPeeksSixteenVisibleFoldersAndReschedulesOnlyWithQueuedPaths) {
    struct Case {
        bool keepQueue;
        bool rescheduled;
    };
    const Case cases[] = {{true, true}, {false, false}};
    for (int i = 0; i < 40; ++i)
        makeDir("f" + std::to_string(100 + i) + "/inner");
    for (const Case& c : cases) {
        QZFileBrowser* b = makeBrowser(false, {0, 0, 300, 1200});
        ASSERT_TRUE(idle());
        ASSERT_EQ(b->fileSource.getRoot().childCount(), 40);
        EXPECT_EQ(b->peekQueue.size(), 40u);
        EXPECT_TRUE(b->peekScanScheduled);
        EXPECT_EQ(peekedChildren(b), 0);
        if (!c.keepQueue) b->peekQueue.clear();

        advance(0.2);
        EXPECT_EQ(peekedChildren(b), 0);
        advance(0.05);
        EXPECT_EQ(peekedChildren(b), 16);
        EXPECT_EQ(b->peekScanScheduled, c.rescheduled);
        EXPECT_EQ(b->peekQueue.size(), c.keepQueue ? 40u : 0u);
        if (c.rescheduled) {
            advance(0.25);
            EXPECT_EQ(peekedChildren(b), 32);
        }
        QZWidget::die(b);
        settle();
        ASSERT_TRUE(idle());
    }
}

TEST_F(FileBrowserPeek, ScanTakesAtMost128QueuedPathsNewestFirst) {
    makeDir("only");
    QZFileBrowser* b = makeBrowser(false, {0, 0, 300, 400});
    ASSERT_TRUE(idle());
    // The folder on screen is peeked once; the stale paths that follow cost a lookup each.
    advance(0.25);
    ASSERT_TRUE(idle());
    b->peekQueue.clear();
    for (int i = 0; i < 200; ++i)
        b->peekQueue.push_back(FilePath(pathOf("gone" + std::to_string(i) + "/")));
    b->runPeekScan();
    ASSERT_EQ(b->peekQueue.size(), 72u);
    EXPECT_EQ(b->peekQueue.back().view(), pathOf("gone71/"));
    EXPECT_TRUE(b->peekScanScheduled);
}

TEST_F(FileBrowserPeek, QueueStopsAtItsCapAndFlatModeEmptiesIt) {
    makeDir("top");
    for (int i = 0; i < 5; ++i)
        makeDir("top/sub" + std::to_string(i));
    QZFileBrowser* b = makeBrowser(false);
    ASSERT_TRUE(idle());
    b->peekQueue.assign(QZFileBrowser::kPeekQueueCap - 2, FilePath(pathOf("stale/")));
    b->setItemExpanded(indexOf(b, pathOf("top/")), true);
    ASSERT_TRUE(
        pumpUntil([&] { return idle() && b->fileSource.nodeOf(indexOf(b, pathOf("top/")))->isListed(); }));
    EXPECT_EQ(b->peekQueue.size(), QZFileBrowser::kPeekQueueCap);
    EXPECT_EQ(b->peekQueue.back().view(), pathOf("top/sub1/"));

    b->setTree(false);
    b->runPeekScan();
    EXPECT_TRUE(b->peekQueue.empty());
    EXPECT_FALSE(b->peekScanScheduled);
}

} // namespace
