// The layout file: one set's node form against a golden file and back, what the reader takes and
// tolerates, loading that refuses a broken file, a file of many sets, and the atomic save.
#include "WindowManagerFixture.h"
#include "WindowSetText.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the "\r\n" line ends stay as they are in the file. A file that cannot be
// opened gives an empty string, not an error, so callers for whom that matters check for emptiness
// first.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces what the file held. Binary mode keeps the "\r\n" in the text on every platform, and the
// stream closes on return, so a loader called next sees all the bytes.
void writeText(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The text of one set's node as the file holds it.
std::string setNodeText(WindowSet& set, WindowRegistry& registry) {
    QZNode holder;
    QZNode* node = WindowSet::writeNode(set, registry);
    // The two marker strings stand in for a failure: a comparison with expected text then fails
    // and shows which step gave up, without a null node being touched.
    if (!node) return "<no node>";
    holder.appendChild(node);
    jx::ImmutableString text;
    if (!holder.writeToString(text)) return "<not written>";
    return std::string(text.view());
}

// Reads the first "window_layout" of the text into the set.
bool readSetText(WindowSet& set, std::string_view text, WindowRegistry& registry) {
    QZNode holder;
    if (!holder.readData(text)) return false;
    QZNode* node = holder.getNode("window_layout");
    // A text without a "window_layout" counts as a failed read; the null check keeps the node from
    // being dereferenced.
    return node && WindowSet::readNode(set, *node, registry);
}

// One "window_layout" of the items in the text, indented below it.
std::string setFile(std::string_view name, std::string_view items) {
    std::string out = "window_layout " + std::string(name) + "\r\n";
    // Splitting at "\n" lets callers write short items with their own inner tabs; each line gets
    // one more tab and a "\r\n". So "item Window\n\tid Log\n" becomes "\titem Window\r\n\t\tid
    // Log\r\n" below the name line.
    std::istringstream lines{std::string(items)};
    std::string line;
    while (std::getline(lines, line))
        out += "\t" + line + "\r\n";
    return out;
}

// The least a set needs to be read: tests append it so that a missing central area is not what
// makes their text fail.
constexpr std::string_view kMinimalItems = "item DockContainer\n\titem DockContainerMain\n";

// A set with every kind and every key the writer writes.
void buildEveryKindSet(WindowSet& set) {
    ASSERT_TRUE(
        buildSetText(set, "W B:y{L:a2{W T{W W}}} C{L:a2{L:g13:a1{W} L:a2{M:y{W W}} L:g14:a1{T{W}}}}"));
    set.name = "Editing";
    set.nameHash = jx::hashId("Editing");
    // The ids go round in turn over the eight windows of the set. "Plugin.Scope" is not among the
    // kinds the fixture registers, so its text has to be made known to the registry before the set
    // is written.
    const uint32_t ids[] = {jx::hashId("Log"), jx::hashId("Inspector"), jx::hashId("Plugin.Scope")};
    int i = 0;
    set.forEachDescendant(set.root(), [&](uint16_t h) {
        WindowSet::Node& n = set.data(h);
        if (n.kind == WindowSet::Window) n.id = ids[i++ % 3];
        if (n.kind == WindowSet::Tabs) n.tabIndex = 1;
    });
    // The first two children of the root are the floating window and the box beside it. Only nodes
    // at that level, or with a viewport, get their rects back on reading, so these two carry the
    // rects.
    const uint16_t floating = set.links(set.root()).firstChild;
    WindowSet::Node& w = set.data(floating);
    w.x = 10;
    w.y = -20;
    w.w = 300;
    w.h = 200;
    w.viewport = 1;
    w.uiState = "scroll=4";
    WindowSet::Node& box = set.data(set.links(floating).nextSibling);
    box.x = 40;
    box.y = 50;
    box.w = 640;
    box.h = 480;
    box.dragScale = 1.5;
    box.uiState = "pinned";
    const uint16_t main = set.dockContainerMain;
    // One scale is off 1 by only 0.0000005 and the other is a plain fraction, so the golden text
    // pins what the writer does with both.
    set.data(set.links(main).firstChild).dragScale = 1.0000005;
    set.data(set.links(main).lastChild).dragScale = 0.25;
}

// Gives each test an empty folder of its own and the two registered kinds "Log" and "Inspector" on
// top of the manager from the base fixture.
class WindowSetFile : public WindowManagerFixture {
protected:
    void SetUp() override {
        WindowManagerFixture::SetUp();
        // The test's name is part of the path, so tests of this fixture that run side by side do
        // not remove each other's files.
        directory =
            fs::temp_directory_path() /
            (std::string("qz-windowsets-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left, which could otherwise pass for
        // output of this one.
        fs::remove_all(directory);
        fs::create_directories(directory);
        kind("Log");
        kind("Inspector");
    }
    void TearDown() override {
        fs::remove_all(directory);
        WindowManagerFixture::TearDown();
    }
    // Joins the names in the manager's own order, for example "A,C,B", so one comparison checks
    // the number of sets, their names and their order.
    std::string setNames() const {
        std::string out;
        for (int i = 0; i < manager->setCount(); ++i)
            out += (i ? "," : "") + std::string(manager->setAt(i)->name.view());
        return out;
    }
    // Three saved sets A, B, C, and B chosen last.
    void saveThree() {
        // The sequence of calls matters: the tests expect the list in saving order, "A,C,B", not
        // sorted, and the set saved last, B, as the last choice.
        manager->saveCurrentAs("A");
        manager->saveCurrentAs("C");
        manager->saveCurrentAs("B");
    }

    fs::path directory;
};

TEST_F(WindowSetFile, OneSetWritesTheGoldenTextAndReadsBackEqual) {
    WindowSet set;
    buildEveryKindSet(set);
    // Without this the writer would have only the hash of "Plugin.Scope", as no registered kind
    // supplies the text.
    manager->registry.rememberIdText("Plugin.Scope", jx::hashId("Plugin.Scope"));
    const std::string written = setNodeText(set, manager->registry);
    const std::string golden = fileText(fs::path(QZ_WINDOWSETS_GOLDENS) / "every-kind.qzr");
    // An unreadable golden file comes back as an empty text; stopping here tells that apart from a
    // real difference in the output.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(written, golden);

    WindowSet read;
    ASSERT_TRUE(readSetText(read, golden, manager->registry));
    EXPECT_EQ(printSet(read), printSet(set));
    EXPECT_EQ(read.name.view(), "Editing");
    EXPECT_EQ(read.nameHash, jx::hashId("Editing"));
    EXPECT_EQ(read.data(read.root()).id, jx::hashId("Editing"));
    // One handle is used for both sets, so the comparison also requires the reader to hand out
    // handles in the same order as the builder did.
    set.forEachDescendant(set.root(), [&](uint16_t h) {
        const WindowSet::Node& a = set.data(h);
        const WindowSet::Node& b = read.data(h);
        // A rect survives only for a node with a viewport or directly below the root. Deeper nodes
        // are expected to read back with 0, since their place follows from the layout.
        const bool rectKept = a.viewport || set.links(h).parent == set.root();
        EXPECT_EQ(b.kind, a.kind) << h;
        EXPECT_EQ(b.tabIndex, a.tabIndex) << h;
        EXPECT_EQ(b.viewport, a.viewport) << h;
        EXPECT_EQ(b.uiState.view(), a.uiState.view()) << h;
        EXPECT_EQ(b.x, rectKept ? a.x : 0) << h;
        EXPECT_EQ(b.w, rectKept ? a.w : 0) << h;
        EXPECT_EQ(b.dragScale, 1.0) << "the drag scale is written but never read";
    });
    // Written again, it is the golden text without the drag scales, which reading drops.
    std::string withoutDragScales;
    // The golden lines end in "\r\n". Splitting at "\n" leaves the "\r" on each line, so adding
    // "\n" restores the exact bytes of the lines that are kept.
    std::istringstream lines(golden);
    for (std::string line; std::getline(lines, line);)
        if (line.find("drag-scale") == std::string::npos) withoutDragScales += line + "\n";
    EXPECT_EQ(setNodeText(read, manager->registry), withoutDragScales);
}

TEST_F(WindowSetFile, NodesOfNoKindAreNotWrittenNorTheirSubtrees) {
    WindowSet set;
    // One node without a kind stands at the root and one inside the central area, each with a
    // child. Both go with their child, while the window beside the inner one must still be
    // written.
    ASSERT_TRUE(buildSetText(set, "X{W} C{M{X{L} W}}"));
    set.name = "Skips";
    const std::string text = setNodeText(set, manager->registry);
    EXPECT_EQ(text, "window_layout Skips\r\n\titem DockContainer\r\n\t\titem DockContainerMain\r\n"
                    "\t\t\titem Window\r\n\t\t\t\tid: \"\"\r\n");
}

TEST_F(WindowSetFile, UnknownWindowIdsAreRememberedAndWrittenBack) {
    WindowSet set;
    const std::string text =
        setFile("S", "item Window\n\tid Plugin.Scope\n\trect 1 2 3 4\n" + std::string(kMinimalItems));
    ASSERT_TRUE(readSetText(set, text, manager->registry));
    EXPECT_EQ(manager->registry.idText(jx::hashId("Plugin.Scope")).view(), "Plugin.Scope");
    // Reading keeps the text for the hash but adds no kind: the lookup still finds no entry. That
    // is what lets a set naming an absent window be saved again without losing the name.
    EXPECT_EQ(manager->registry.find(jx::hashId("Plugin.Scope")), WindowRegistry::kNoEntry);
    EXPECT_NE(setNodeText(set, manager->registry).find("id Plugin.Scope"), std::string::npos);
}

TEST_F(WindowSetFile, ReaderTakesToleratesAndFixes) {
    struct Case {
        const char* items;
        const char* expected; // the set in the builder's form
        int32_t gravity = -1; // of the first item, when given
    };
    // Gravity words combine into one number: "left top" gives 5 and "top-bottom right" 14, while
    // "none" gives 0. Words the reader does not know leave the default, 15 for gravity, and so do
    // an unknown axis or auto-delete value. Unknown keys are passed over.
    const Case cases[] = {
        {"item Layout\n\tgravity left top\n", "L:g5", 5},
        {"item Layout\n\tgravity leftish topmost\n", "L", 15},
        {"item Layout\n\tgravity none\n", "L:g0", 0},
        {"item Layout\n\tgravity top-bottom right\n", "L:g14", 14},
        {"item Layout\n\taxis y\n\tauto-delete zero\n", "L:a1:y"},
        {"item Layout\n\taxis z\n\tauto-delete twice\n", "L"},
        {"item Layout\n\tdrag-scale 3.5\n\tunknown 1\n", "L"},
    };
    for (const Case& c : cases) {
        // The dock part: two siblings before the path to the central area (the first goes, the second
        // becomes the left side), and a layout below the central area that the file says never to dissolve.
        const std::string dock = "item DockContainer\n\titem Layout\n\t\titem Layout\n\t\titem Layout\n"
                                 "\t\titem DockContainerMain\n\t\t\titem Layout\n\t\t\t\tauto-delete never\n"
                                 "\t\titem Layout\n";
        WindowSet set;
        // The floating Layout makes the set invalid; what was read and fixed stays in it.
        test::ExpectLogWarning refused("Illegal node type as child of root: Layout");
        EXPECT_FALSE(readSetText(set, setFile("Reader", std::string(c.items) + dock), manager->registry));
        const std::string printed = printSet(set);
        // The floating item is the root's first child and so prints first; cutting at " C{" checks
        // it apart from the dock part, which is the same in each case.
        const size_t split = printed.find(" C{");
        ASSERT_NE(split, std::string::npos) << printed;
        EXPECT_EQ(printed.substr(0, split), c.expected) << c.items;
        // The layout on the path to the central area and the one inside it both end at a2, in
        // spite of "never". The sibling kept before the path gets gravity 13, the one after it 14,
        // both with a1.
        EXPECT_EQ(printed.substr(split + 1), "C{L:a2{L:g13:a1 M{L:a2} L:g14:a1}}") << c.items;
        // The printed form leaves out the default gravity, so the number itself is compared where
        // the case gives one; -1 means it gives none.
        if (c.gravity >= 0) {
            EXPECT_EQ(set.data(set.links(set.root()).firstChild).gravity, c.gravity);
        }
    }
}

TEST_F(WindowSetFile, WrongValueTypesAreIgnored) {
    struct Case {
        const char* keys;
        uint8_t viewport;
        int32_t x;
        int32_t w;
    };
    // A value of the wrong type or length is dropped as a whole and the read still succeeds: a
    // rect of three or five numbers leaves x and w at 0. Any nonzero integer viewport tried here
    // becomes 1, as 7 does, but 2.5 and "yes" leave 0.
    const Case cases[] = {
        {"\tviewport 1\n\trect 1 2 3 4\n", 1, 1, 3},      {"\tviewport yes\n\trect 1 2 3\n", 0, 0, 0},
        {"\tviewport 0\n\trect 1 2 3 4 5\n", 0, 0, 0},    {"\tviewport 2.5\n\trect wide\n", 0, 0, 0},
        {"\tviewport 7\n\trect -5 6 70 80\n", 1, -5, 70},
    };
    for (const Case& c : cases) {
        const std::string text =
            setFile("Types", "item Window\n\tid Log\n" + std::string(c.keys) + std::string(kMinimalItems));
        WindowSet set;
        ASSERT_TRUE(readSetText(set, text, manager->registry)) << c.keys;
        const WindowSet::Node& n = set.data(set.links(set.root()).firstChild);
        EXPECT_EQ(n.viewport, c.viewport) << c.keys;
        EXPECT_EQ(n.x, c.x) << c.keys;
        EXPECT_EQ(n.w, c.w) << c.keys;
        EXPECT_EQ(n.id, jx::hashId("Log"));
    }
}

TEST_F(WindowSetFile, ReadFailuresAreLogged) {
    struct Case {
        std::string items;
        const char* message;
    };
    std::string deep;
    // Line i is indented by i tabs, so each layout is the child of the one before and the nesting
    // is 100 deep.
    for (int i = 0; i < 100; ++i)
        deep += std::string(size_t(i), '\t') + "item Layout\n";
    // Each text breaks one rule. The misspelt kind comes with a valid dock part, so only the
    // spelling can fail it; the deep one has no dock part, yet the nesting is what must be
    // reported.
    const Case cases[] = {
        {"item Windw\n" + std::string(kMinimalItems), "[WindowSet Bad] Unknown item kind"},
        {"item Window\n", "[WindowSet Bad] No DockContainer found"},
        {"item DockContainer\n", "[WindowSet Bad] No DockContainerMain"},
        {deep, "[WindowSet Bad] Items nested too deeply"},
        {"item DockContainer\n\titem DockContainerMain\n\t\titem ContainerWindow\n",
         "[WindowSet Bad] Illegal node kind inside content layout."},
    };
    for (const Case& c : cases) {
        WindowSet set;
        test::ExpectLogWarning logged(c.message);
        EXPECT_FALSE(readSetText(set, setFile("Bad", c.items), manager->registry)) << c.message;
    }
}

TEST_F(WindowSetFile, AFileAskingForMoreNodesThanASetHoldsFailsTheRead) {
    std::string items;
    // The root already takes one handle, so of kMaxHandles items the last finds no room. The nodes
    // made before it stay in the set, which is why the root ends with kMaxHandles - 1 children.
    for (uint32_t i = 0; i < jx::StableDynHandleDataAllocator::kMaxHandles; ++i)
        items += "item Window\n";
    WindowSet set;
    test::ExpectLogWarning logged("[WindowSet Huge] Out of window set nodes");
    EXPECT_FALSE(readSetText(set, setFile("Huge", items), manager->registry));
    EXPECT_EQ(set.allocator().count(), jx::StableDynHandleDataAllocator::kMaxHandles);
    EXPECT_EQ(set.links(set.root()).childCount, jx::StableDynHandleDataAllocator::kMaxHandles - 1);
}

TEST_F(WindowSetFile, SavingWithoutSetsWritesTheCurrentArrangementOnly) {
    QZNode node;
    manager->saveLayouts(node);
    // With no saved set there is no last choice to write, but the "layouts" node is still there,
    // empty. The loader refuses a file without that node.
    EXPECT_EQ(node.getNode("last_layout"), nullptr);
    ASSERT_NE(node.getNode("layouts"), nullptr);
    EXPECT_EQ(node.getNode("layouts")->childCount(), 0);
    QZNode* active = node.getNode("window_layout");
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->value().getString().view(), "active_layout");
    WindowSet read;
    EXPECT_TRUE(WindowSet::readNode(read, *active, manager->registry));
    EXPECT_EQ(printSet(read), "C{M}");
}

TEST_F(WindowSetFile, SavedFileLoadsBackWithTheLastChoice) {
    saveThree();
    const fs::path path = directory / "layouts.qzr";
    ASSERT_TRUE(manager->saveLayoutsFile(path.string()));
    const std::string text = fileText(path);
    // A search from the end that is limited to position 0 is a prefix test: it gives 0 only if the
    // text starts with these lines.
    EXPECT_EQ(text.rfind("last_layout B\r\nlayouts\r\n", 0), 0u) << text;
    manager->clearSets();
    // Counting starts after the sets are cleared, so the count covers loading alone: one signal
    // for a whole file, not one for each of its three sets.
    SignalCounter changed(manager->setsChanged);
    ASSERT_TRUE(manager->loadLayoutsFile(path.string(), true));
    EXPECT_EQ(setNames(), "A,C,B");
    EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("B"));
    EXPECT_EQ(changed.count, 1);
    // Loading again replaces the list instead of adding to it, so the names stay "A,C,B" and do
    // not double.
    ASSERT_TRUE(manager->loadLayoutsFile(path.string(), false));
    EXPECT_EQ(manager->getLastLayoutHash(), 0u) << "without apply the last choice is forgotten";
    EXPECT_EQ(setNames(), "A,C,B");
    EXPECT_EQ(changed.count, 2);
}

TEST_F(WindowSetFile, BrokenFilesAreRefusedAndChangeNothing) {
    saveThree();
    struct Case {
        const char* name;
        const char* text; // null: no file
        const char* announced;
    };
    // Only the last text fails in the parser, where the child jumps from no tabs to three. An
    // absent file, an empty one and one without "layouts" are refused with no warning expected.
    const Case cases[] = {
        {"missing.qzr", nullptr, nullptr},
        {"no-layouts.qzr", "last_layout A\r\nwindow_layout active_layout\r\n", nullptr},
        {"empty.qzr", "", nullptr},
        {"unparsable.qzr", "layouts\r\n\t\t\twindow_layout A\r\n", "Indentation error"},
    };
    for (const Case& c : cases) {
        const fs::path path = directory / c.name;
        if (c.text) writeText(path, c.text);
        SignalCounter changed(manager->setsChanged);
        bool loaded = true;
        if (c.announced) {
            test::ExpectLogWarning parse(c.announced);
            loaded = manager->loadLayoutsFile(path.string(), true);
        } else {
            loaded = manager->loadLayoutsFile(path.string(), true);
        }
        EXPECT_FALSE(loaded) << c.name;
        // The sets, the last choice and the signal count are all checked after each case, so a
        // refused file must not have cleared anything on the way.
        EXPECT_EQ(setNames(), "A,C,B") << c.name;
        EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("B")) << c.name;
        EXPECT_EQ(changed.count, 0) << c.name;
    }
}

TEST_F(WindowSetFile, SetsThatDoNotReadAreLeftOut) {
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += std::string(size_t(i), '\t') + "item Layout\n";
    std::string text = "layouts\r\n";
    // Puts a set one level deeper, below "layouts". The lines from setFile keep their "\r" when
    // split, so the added "\n" restores their line ends.
    auto add = [&text](std::string_view name, const std::string& items) {
        std::istringstream lines(setFile(name, items));
        std::string line;
        while (std::getline(lines, line))
            text += "\t" + line + "\n";
    };
    add("First", std::string(kMinimalItems));
    // The unknown kind sits inside a window, with a valid dock part after it: one bad item at any
    // depth tried here drops the whole set, not only the item.
    add("Unknown", "item Window\n\titem Gadget\n" + std::string(kMinimalItems));
    add("Deep", deep + std::string(kMinimalItems));
    add("Invalid", "item Window\n");
    add("Last", "item Window\n\tid Log\n" + std::string(kMinimalItems));
    text += "other_node 1\r\n";
    const fs::path path = directory / "mixed.qzr";
    writeText(path, text);
    // The three watches are alive together because one load reports all three sets; the name in
    // each message tells them apart.
    test::ExpectLogWarning unknown("[WindowSet Unknown] Unknown item kind");
    test::ExpectLogWarning deepLogged("[WindowSet Deep] Items nested too deeply");
    test::ExpectLogWarning invalid("[WindowSet Invalid] No DockContainer found");
    // The load succeeds although three of five sets are dropped, and the unrelated node after
    // "layouts" does not disturb it.
    ASSERT_TRUE(manager->loadLayoutsFile(path.string(), false));
    EXPECT_EQ(setNames(), "First,Last");
}

TEST_F(WindowSetFile, TwoHundredSetsLoad) {
    std::string text = "layouts\r\n";
    for (int i = 0; i < 200; ++i) {
        text += "\twindow_layout Set " + std::to_string(i) + "\r\n";
        // The set's number doubles as the window's x, so a set that got another one's content
        // would be noticed.
        text += "\t\titem Window\r\n\t\t\tid Log\r\n\t\t\trect " + std::to_string(i) + " 0 100 100\r\n";
        text += "\t\titem DockContainer\r\n\t\t\titem DockContainerMain\r\n\t\t\t\titem "
                "Window\r\n\t\t\t\t\tid Inspector\r\n";
    }
    const fs::path path = directory / "many.qzr";
    writeText(path, text);
    ASSERT_TRUE(manager->loadLayoutsFile(path.string(), false));
    ASSERT_EQ(manager->setCount(), 200);
    // Steps of 37 sample the sets 0, 37, 74, 111, 148 and 185.
    for (int i = 0; i < 200; i += 37) {
        WindowSet* set = manager->setAt(i);
        EXPECT_EQ(set->name.view(), "Set " + std::to_string(i));
        EXPECT_EQ(set->data(set->links(set->root()).firstChild).x, i);
        EXPECT_EQ(printSet(*set), "W:i" + std::to_string(jx::hashId("Log")) + " C{M{W:i" +
                                      std::to_string(jx::hashId("Inspector")) + "}}");
    }
}

TEST_F(WindowSetFile, SavingReplacesTheFileOrKeepsTheOldOne) {
    saveThree();
    const fs::path path = directory / "layouts.qzr";
    writeText(path, "old bytes");
    ASSERT_TRUE(manager->saveLayoutsFile(path.string()));
    const std::string saved = fileText(path);
    EXPECT_NE(saved.find("window_layout active_layout"), std::string::npos);
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    // The folder does not exist and saving must not create it; the save reports failure and leaves
    // neither target nor temporary.
    const fs::path missing = directory / "no-such-folder" / "layouts.qzr";
    EXPECT_FALSE(manager->saveLayoutsFile(missing.string()));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(missing.string() + ".tmp"));

    // A target that cannot be replaced (a folder stands there) keeps its content and leaves no temporary.
    const fs::path blocked = directory / "blocked.qzr";
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(manager->saveLayoutsFile(blocked.string()));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_FALSE(fs::exists(blocked.string() + ".tmp"));
    // The failed saves went to other paths, and the file saved first must still hold the same
    // bytes.
    EXPECT_EQ(fileText(path), saved);
}

} // namespace
} // namespace qz::testing
