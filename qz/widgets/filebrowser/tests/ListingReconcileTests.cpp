// Merging fresh listings into listed folders: random listings against a Python transcription of the
// merge, pairing of names equal but for case, and refresh listings of real folders after disk changes.
#include "FileBrowserTestSupport.h"

#include <fstream>
#include <sstream>

namespace {

using namespace qz;

// Checks how fresh listings are merged into folders that are already listed. ListingMerge hands
// nodes made in memory straight to mergeChildren and compares the rows left afterwards, and for
// the generated cases the viewer's notifications too. FolderReconcile goes the whole way: it lists
// real folders, changes the disk, reports a path through onPathsChanged and pumps until the
// refresh has been merged. In both, a RecordingViewer writes to a trace that holds just the
// changes under test, because it is attached after the starting rows are in place.
std::string unhexMerge(const std::string& hex) {
    if (hex == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Turns the viewer's trace into the oracle's "C row" / "R row" / "I row" events.
std::vector<std::string> mergeEvents(const std::vector<std::string>& trace) {
    // End notifications match no prefix below and are dropped, so a removal or an insertion gives
    // one event, taken from its Begin line.
    std::vector<std::string> events;
    for (const std::string& line : trace) {
        // Returns the text between the prefix and the next colon: "v:RemoveBegin(root[2:2])" gives
        // "2". The search for the colon starts behind the prefix, so the one after the viewer's
        // name is passed over. A line without the prefix gives an empty string, which lets the
        // next test in the chain try.
        const auto rowAfter = [&](const char* prefix) {
            const size_t at = line.find(prefix);
            if (at == std::string::npos) return std::string();
            const size_t start = at + std::strlen(prefix);
            return line.substr(start, line.find(':', start) - start);
        };
        if (std::string row = rowAfter("ItemsChanged(root["); !row.empty())
            events.push_back("C " + row);
        else if (std::string row = rowAfter("RemoveBegin(root["); !row.empty())
            events.push_back("R " + row);
        else if (std::string row = rowAfter("InsertBegin(root["); !row.empty())
            events.push_back("I " + row);
    }
    return events;
}

class ListingMerge : public fbtest::FileBrowserTest {
protected:
    // Makes a new source on each call, so every case starts from a root without children. Setting
    // Empty marks that root as listed with nothing in it, the state a real listing leaves on an
    // empty folder, without reading the disk.
    ItemSourceFileBrowser& listedRoot() {
        source = std::make_unique<ItemSourceFileBrowser>(watcher, &threads);
        source->visibility = {true, true, true};
        loaderRef = source->loader;
        source->getRoot().flags = NodeFlags::Empty;
        return *source;
    }
    // The label appears in the compared rows beside name and size, so a merge that ends with the
    // wrong one shows up. The caller owns the node until it is inserted or merged.
    static ItemNodeFileBrowser* entry(const std::string& name, int64_t size, int64_t modified,
                                      const std::string& label) {
        ItemNodeFileBrowser* node = fbtest::makeNode(name, FileStat::kFile, size);
        node->stat.modifiedTime = modified;
        node->label = jx::ImmutableString::fromView(label);
        return node;
    }
};

TEST_F(ListingMerge, MatchesPythonTranscriptionOverRandomListings) {
    std::ifstream in(QZ_MERGE_CASES);
    ASSERT_TRUE(in) << "missing " << QZ_MERGE_CASES;
    std::string word;
    size_t cases = 0;
    // Reads a tag, a count and then that many entries of four fields. Without texts it builds
    // nodes that the caller owns; with texts it makes no nodes, returns an empty vector and
    // appends "name/size/label" strings. The modified time is read but left out of those strings,
    // so the final comparison does not cover it.
    const auto readEntries = [&](const char* tag, std::vector<std::string>* texts) {
        std::vector<ItemNodeFileBrowser*> nodes;
        size_t count = 0;
        in >> word >> count;
        EXPECT_EQ(word, tag);
        for (size_t k = 0; k < count; ++k) {
            std::string name, label;
            int64_t size = 0, modified = 0;
            in >> name >> size >> modified >> label;
            if (texts)
                texts->push_back(unhexMerge(name) + "/" + std::to_string(size) + "/" + unhexMerge(label));
            else
                nodes.push_back(entry(unhexMerge(name), size, modified, unhexMerge(label)));
        }
        return nodes;
    };
    while (in >> word && word == "case") {
        std::string id;
        in >> id;
        SCOPED_TRACE("case " + id);
        listedRoot();
        // The starting entries are put in place by insertNodeSorted, while the fresh ones below go
        // to the merge in the order the file gives them.
        for (ItemNodeFileBrowser* node : readEntries("before", nullptr))
            source->insertNodeSorted(&source->getRoot(), node);
        std::vector<ItemNodeFileBrowser*> fresh = readEntries("after", nullptr);
        size_t eventCount = 0;
        in >> word >> eventCount;
        std::vector<std::string> expected(eventCount);
        // Takes the rest of the count's line, which >> leaves behind. Without it the first
        // expected event would be an empty string and the last one would stay in the stream.
        std::getline(in, word);
        for (std::string& event : expected)
            std::getline(in, event);
        std::vector<std::string> finalTexts;
        readEntries("final", &finalTexts);
        in >> word;
        // A case that ends out of step would make all later ones misread, so the test stops here.
        ASSERT_EQ(word, "end");

        std::vector<std::string> trace;
        qz::testing::RecordingViewer viewer("v", &trace);
        // Attached after the starting rows went in, so their insertions stay out of the trace, and
        // detached right after the merge, before the next case replaces the source.
        viewer.setSource(source.get(), nullptr, false);
        source->loader->mergeChildren(&source->getRoot(), source->getRoot().files, fresh, false);
        viewer.setSource(nullptr, nullptr, false);
        // The merge owns every fresh node now.
        fresh.clear();
        EXPECT_EQ(mergeEvents(trace), expected);
        std::vector<std::string> shown;
        for (int32_t i = 0; i < source->getRoot().files.count(); ++i) {
            const ItemNodeFileBrowser* node = source->getRoot().fileAt(i);
            shown.push_back(std::string(node->name.view()) + "/" + std::to_string(node->stat.size) + "/" +
                            std::string(node->label.view()));
        }
        EXPECT_EQ(shown, finalTexts);
        ++cases;
        // One mismatch is enough to look into, and later cases would only bury it. The count below
        // then fails as well, unless this was the last case.
        if (HasFailure()) break;
    }
    // Catches an empty or truncated case file, which would otherwise pass with few or no cases
    // checked.
    EXPECT_EQ(cases, 2000u);
}

TEST_F(ListingMerge, NamesEqualButForCasePairByteEqualFirst) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int64_t>> before;
        std::vector<std::pair<const char*, int64_t>> after;
        const char* shown; // name/size after the merge
    };
    // A paired entry keeps its old name and takes the fresh size: readme/1 met by README/5 ends as
    // readme/5. In the three-way tie "ab" pairs with "ab" first, "AB" then takes "Ab", the first
    // one left, and "aB" goes.
    const Case cases[] = {
        {"both kept, no crossing", {{"A", 1}, {"a", 2}}, {{"A", 1}, {"a", 2}}, "A/1,a/2"},
        {"the lower-case one went", {{"A", 1}, {"a", 2}}, {{"A", 1}}, "A/1"},
        {"the upper-case one went", {{"A", 1}, {"a", 2}}, {{"a", 2}}, "a/2"},
        {"case-only rename keeps the old name", {{"readme", 1}}, {{"README", 5}}, "readme/5"},
        {"one renamed, one byte-equal", {{"B", 1}, {"b", 2}}, {{"b", 2}, {"bB", 3}}, "b/2,bB/3"},
        {"three-way tie", {{"Ab", 1}, {"aB", 2}, {"ab", 3}}, {{"AB", 9}, {"ab", 3}}, "Ab/9,ab/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listedRoot();
        for (const auto& [name, size] : c.before)
            source->insertNodeSorted(&source->getRoot(), entry(name, size, 0, ""));
        std::vector<ItemNodeFileBrowser*> fresh;
        for (const auto& [name, size] : c.after)
            fresh.push_back(entry(name, size, 0, ""));
        // Names that differ only in case are ordered by their bytes, so "AB" comes before "ab" in
        // the fresh list just as it does among the rows.
        std::sort(fresh.begin(), fresh.end(), [](const ItemNodeFileBrowser* x, const ItemNodeFileBrowser* y) {
            return compareNaturalThenBytes(x->name.view(), y->name.view()) < 0;
        });
        source->loader->mergeChildren(&source->getRoot(), source->getRoot().files, fresh, false);
        std::string shown;
        for (int32_t i = 0; i < source->getRoot().files.count(); ++i) {
            const ItemNodeFileBrowser* node = source->getRoot().fileAt(i);
            shown += (i ? "," : "") + std::string(node->name.view()) + "/" + std::to_string(node->stat.size);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

class FolderReconcile : public fbtest::FileBrowserTest {
protected:
    // Lists the root, then sub, then sub/deep, each after its parent, because a child has no node
    // to load before the parent is listed. The root's rows are then sub at 0, a.txt at 1 and b.txt
    // at 2, and the traces below use these numbers.
    void SetUp() override {
        fbtest::FileBrowserTest::SetUp();
        writeFile("a.txt", 10);
        writeFile("b.txt", 20);
        writeFile("sub/only", 1);
        writeFile("sub/deep/x", 1);
        open();
        source->loadChildren(source->rootIndex());
        ASSERT_TRUE(settle());
        sub = source->getRoot().folderAt(0);
        source->loadChildren(source->indexOfNode(sub));
        ASSERT_TRUE(settle());
        source->loadChildren(source->indexOfNode(sub->folderAt(0)));
        ASSERT_TRUE(settle());
        viewer.setSource(source.get(), nullptr, false);
    }
    // The viewer is a member and outlives this call, so it lets go of the source before the base
    // fixture takes that down.
    void TearDown() override {
        viewer.setSource(nullptr, nullptr, false);
        fbtest::FileBrowserTest::TearDown();
    }
    // Reports the path to the source directly, so no test depends on when a real notification
    // would arrive. An empty string means the test folder itself.
    void changed(const std::string& relative) {
        const jx::ImmutableString paths[] = {
            jx::ImmutableString::fromView(relative.empty() ? dir.generic_string() : pathOf(relative))};
        source->onPathsChanged(paths);
    }
    std::string rootNames() { return fbtest::childNames(*source, &source->getRoot()); }

    // Points into the tree and is good only while the node is there, so a test that removes the
    // folder must not use it afterwards.
    ItemNodeFileBrowser* sub = nullptr;
    std::vector<std::string> trace;
    qz::testing::RecordingViewer viewer{"v", &trace};
};

TEST_F(FolderReconcile, ASizeChangeUpdatesTheNodeInPlace) {
    ItemNodeFileBrowser* a = source->getRoot().fileAt(0);
    writeFile("a.txt", 4000);
    changed("");
    // The flag is set within the report itself, before anything is pumped, and is cleared once the
    // fresh listing has been merged.
    EXPECT_EQ(source->getRoot().flags & NodeFlags::Reconciling, NodeFlags::Reconciling);
    ASSERT_TRUE(settle());
    // The same pointer shows that the node was updated rather than replaced. The trace says row 1
    // although this is file 0, because rows count the folder first.
    EXPECT_EQ(source->getRoot().fileAt(0), a);
    EXPECT_EQ(a->stat.size, 4000);
    EXPECT_EQ(trace, (std::vector<std::string>{"v:ItemsChanged(root[1:1])"}));
    EXPECT_EQ(source->getRoot().flags & (NodeFlags::Reconciling | NodeFlags::ReconcileAgain), 0u);
}

// A rename is seen as one name gone and another come. b.txt leaves row 2, and a0.txt enters at row
// 2 because it sorts behind a.txt.
TEST_F(FolderReconcile, ARenameRemovesTheOldRowAndInsertsTheNewInOrder) {
    std::filesystem::rename(dir / "b.txt", dir / "a0.txt");
    changed("");
    ASSERT_TRUE(settle());
    EXPECT_EQ(rootNames(), "sub,a.txt,a0.txt");
    EXPECT_EQ(trace, (std::vector<std::string>{"v:RemoveBegin(root[2:2])", "v:RemoveEnd(root[2:2])",
                                               "v:InsertBegin(root[2:1])", "v:InsertEnd(root[2:1])"}));
}

TEST_F(FolderReconcile, AChangedSubfolderKeepsItsListedChildren) {
    writeFile("sub/new", 1); // changes the folder's modified time
    changed("");
    ASSERT_TRUE(settle());
    EXPECT_EQ(source->getRoot().folderAt(0), sub);
    // The new file is absent because only the root was reported: the merge keeps sub's node and
    // rows, and sub's own contents wait for a report of their own.
    EXPECT_EQ(fbtest::childNames(*source, sub), "deep,only");
}

TEST_F(FolderReconcile, ARemovedSubfolderStopsBeingWatchedWithEverythingInside) {
    // The root, sub and sub/deep, one for each folder listed in SetUp.
    ASSERT_EQ(source->watchedPaths.size(), 3u);
    std::filesystem::remove_all(dir / "sub");
    watchLog.clear();
    changed("");
    ASSERT_TRUE(settle());
    EXPECT_EQ(rootNames(), "a.txt,b.txt");
    EXPECT_EQ(watchLog,
              (std::vector<std::string>{"remove " + pathOf("sub"), "remove " + pathOf("sub/deep")}));
    EXPECT_EQ(source->watchedPaths.size(), 1u);
    // With sub gone the root has no folder left, so the flag for folders has to go too.
    EXPECT_EQ(source->getRoot().flags, NodeFlags::HasFiles);
}

TEST_F(FolderReconcile, AFolderThatLostItsLastChildReportsItsOwnRow) {
    ItemNodeFileBrowser* deep = sub->folderAt(0);
    std::filesystem::remove(dir / "sub/deep/x");
    changed("sub/deep");
    ASSERT_TRUE(settle());
    EXPECT_EQ(deep->flags, NodeFlags::Empty);
    // The last event concerns the row of deep inside sub: once its child is gone the row itself
    // has changed, so views must be told about it as well.
    EXPECT_EQ(trace, (std::vector<std::string>{"v:RemoveBegin(0.0[0:0])", "v:RemoveEnd(0.0[0:0])",
                                               "v:ItemsChanged(0[0:0])"}));
}

TEST_F(FolderReconcile, FiveChangesDuringOneReconcileGiveOneMore) {
    changed("");
    // Nothing is pumped between these calls, so the first refresh cannot be merged yet. Each later
    // call only sets ReconcileAgain and adds no task: six reports make two refreshes in all.
    for (int i = 0; i < 5; ++i)
        changed("");
    EXPECT_EQ(source->getRoot().flags & (NodeFlags::Reconciling | NodeFlags::ReconcileAgain),
              NodeFlags::Reconciling | NodeFlags::ReconcileAgain);
    EXPECT_EQ(source->loader->reconcileTasks.size(), 1u);
    // The first merge submits exactly one further refresh.
    ASSERT_TRUE(pumpUntil([&] { return !(source->getRoot().flags & NodeFlags::ReconcileAgain); }));
    // The merge cleared ReconcileAgain but Reconciling stays on, now for the second refresh, which
    // is the single task left.
    EXPECT_EQ(source->getRoot().flags & NodeFlags::Reconciling, NodeFlags::Reconciling);
    EXPECT_EQ(source->loader->reconcileTasks.size(), 1u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(source->getRoot().flags & (NodeFlags::Reconciling | NodeFlags::ReconcileAgain), 0u);
}

// Each case changes the folder's state between the report and the merge. The file is really gone
// from disk, so the row of "only" survives only if the result was dropped.
TEST_F(FolderReconcile, AReconcileOfAFolderNoLongerListedTouchesNothing) {
    struct Case {
        const char* name;
        void (*meanwhile)(ItemSourceFileBrowser&, ItemNodeFileBrowser*);
        uint32_t flags;
    };
    const Case cases[] = {
        {"folder unlisted",
         [](ItemSourceFileBrowser&, ItemNodeFileBrowser* n) {
             n->flags = NodeFlags::Unlisted | NodeFlags::Reconciling;
         },
         NodeFlags::Unlisted | NodeFlags::Reconciling},
        {"folder listing",
         [](ItemSourceFileBrowser&, ItemNodeFileBrowser* n) {
             n->flags = NodeFlags::Listing | NodeFlags::Reconciling;
         },
         NodeFlags::Listing | NodeFlags::Reconciling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        std::filesystem::remove(dir / "sub/only");
        changed("sub");
        c.meanwhile(*source, sub);
        // Waits for the task to be taken rather than for the flags, which a dropped result leaves
        // as the case set them.
        ASSERT_TRUE(pumpUntil([&] { return source->loader->reconcileTasks.empty(); }));
        EXPECT_EQ(sub->flags, c.flags);
        EXPECT_EQ(fbtest::childNames(*source, sub), "deep,only");
        EXPECT_TRUE(trace.empty());
        // Puts the node and the disk back for the next case. Were Reconciling left on, the next
        // report would only set ReconcileAgain instead of starting a refresh.
        sub->flags = NodeFlags::HasFolders | NodeFlags::HasFiles;
        writeFile("sub/only", 1);
    }
    // A reset voids the refresh of the old tree.
    changed("");
    source->reload();
    // settle returns once the voided refresh's job has ended and handed its slot back, after what it
    // posted has run.
    ASSERT_TRUE(settle());
    async::ThreadQueue::pump();
    // Had the refresh of the old tree been merged, the root would have rows again.
    EXPECT_EQ(source->getRoot().childCount(), 0);
}

} // namespace
