// The "Window Layouts" window: its content, the list mirroring the manager's sets (separator rows), the
// save, replace, rename and delete dialog flows, auto-apply while moving with keys, shuffling, the
// manager's release, the structure rows, the animation settings and the layout file with its failures.
#include "qz/core/UIContext.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/listviews/QZListView.h"
#include "qz/widgets/menus/QZEasingSelect.h"
#include "qz/widgets/windowsets/WindowSetApplier.h"
#include "qz/widgets/windowsets/WindowWorkspaces.h"
#include "qz/widgets/windowsets/tests/WindowLayoutsFixture.h"
#include "testsupport/AllocationHooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qz::testing {
namespace {

// Adds helpers that open the window, read its list and drive it by hashed names and ids, the way
// the sets and widgets themselves are looked up.
class WindowWorkspacesTest : public WindowLayoutsFixture {
public:
    // Attaches the window to the root, sizes it and runs the animations out, so tests can look up
    // its parts at once. It may be called before or after sets are saved, since the list follows
    // the manager.
    WindowWorkspaces* open() {
        auto* w = new WindowWorkspaces(manager.get());
        root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect({50, 50, 700, 500});
        finishAnimations();
        return w;
    }
    // The list's rows as "text" or "text (separator)".
    static std::vector<std::string> rows(WindowWorkspaces* w) {
        std::vector<std::string> out;
        StringItemSource& items = w->getLayoutList()->getDefaultItems();
        // Walks the direct children of the root index only; the list is flat, so that gives the
        // rows in display order.
        for (ItemIndex i = items.firstChild(items.rootIndex()); i.isValid(); i = items.nextSibling(i)) {
            std::string row(items.value(i, 0).toString().view());
            if (items.itemFlags(i) & ItemFlags::kSeparator) row += " (separator)";
            out.push_back(row);
        }
        return out;
    }
    // Row ids are the hashes of the set names, the same key that findSet() and deleteSet() take.
    static void select(WindowWorkspaces* w, const char* name) {
        w->getLayoutList()->selectItemById(jx::hashId(name));
    }
    // Sends a click straight to the widget with this id, with no pointer position involved.
    // `itemId` names the chosen entry of a menu button and stays 0 for plain buttons. A failed
    // assertion leaves this helper only, not the calling test.
    static void clickId(WindowWorkspaces* w, const char* id, QZID itemId = 0) {
        QZWidget* target = w->findByID(jx::hashId(id), nullptr);
        ASSERT_NE(target, nullptr) << id;
        WidgetEvent click(EventType::Click);
        click.id = itemId;
        dispatchEvent(target, click);
    }
};

TEST(WindowWorkspacesContent, TextIsTheWindowDescription) {
    const std::string_view t = WindowWorkspaces::contentText();
    // Pins the length of the whole description, so an edit of the content has to update this
    // number as well as the excerpts below.
    EXPECT_EQ(t.size(), 3842u);
    EXPECT_TRUE(t.starts_with("\n\nWindowInfo\n\ttitle Window Layouts\nQZBoxLayout\n"));
    EXPECT_TRUE(t.ends_with("\t\t\t\tid close_button\n\n"));
    EXPECT_NE(t.find("\t\t\t\t\t\t\titem: text: \"Save to File ...\", id: \"save_layouts\"\n"),
              std::string_view::npos);
    EXPECT_NE(t.find("\t\t\t\t\t\t\t\tmax 3.0\n"), std::string_view::npos);
    // Looks for four blanks in a row, which an indentation by spaces would contain.
    EXPECT_EQ(t.find("    "), std::string_view::npos) << "indentation is by tabs";
}

TEST_F(WindowWorkspacesTest, AttachingBuildsTheContentAndMirrorsTheSets) {
    saveSets({"Mixing", "-", "Editing"});
    WindowSetAnimationSettings& settings = WindowSetAnimationSettings::current();
    // A copy by value, because `settings` refers to the shared object that other tests use too. It
    // is written back at the end.
    const WindowSetAnimationSettings saved = settings;
    settings.timeScale = 2.5;
    settings.expandDuration = 1.25;
    settings.contractEasing = jx::Easing::EaseOutExpo;
    // Opened after the settings were changed: the sliders and the easing select must take their
    // first values from them, not from defaults.
    WindowWorkspaces* w = open();
    EXPECT_EQ(w->getText(), jx::ImmutableString("Window Layouts"));
    EXPECT_FALSE(w->getWindowSettings() & WindowSettings::MaximizeButton);
    for (QZWidget* part :
         {static_cast<QZWidget*>(w->getLayoutList()), static_cast<QZWidget*>(w->getLayoutTree()),
          static_cast<QZWidget*>(w->getSaveTree()), w->getTimeScaleSlider(), w->getExpandDurationSlider(),
          w->getContractDurationSlider(), static_cast<QZWidget*>(w->getExpandEasingSelect()),
          static_cast<QZWidget*>(w->getContractEasingSelect()),
          static_cast<QZWidget*>(w->getAutoApplyCheckBox())})
        EXPECT_NE(part, nullptr);
    EXPECT_DOUBLE_EQ(w->getTimeScaleSlider()->getValueDouble(), 2.5);
    EXPECT_DOUBLE_EQ(w->getExpandDurationSlider()->getValueDouble(), 1.25);
    EXPECT_EQ(w->getContractEasingSelect()->getEasing(), jx::Easing::EaseOutExpo);
    EXPECT_EQ(rows(w), (std::vector<std::string>{"Mixing", "- (separator)", "Editing"}));
    EXPECT_EQ(w->getLayoutList()->selectedItemId(), jx::hashId("Editing"))
        << "the last saved set is selected";
    // Saves through the manager while the window is open. No refresh is called here, so the new
    // row shows that the window reacts to the change itself.
    manager->saveCurrentAs("Tracking");
    EXPECT_EQ(rows(w), (std::vector<std::string>{"Mixing", "- (separator)", "Editing", "Tracking"}));
    settings = saved;
}

// Each case starts from the sets A and B, answers the name prompt with OK and, where the name is
// taken, answers the question that follows. With two sets saved the prompt offers "Window Set 3",
// which is also the name used when the typed text is empty.
TEST_F(WindowWorkspacesTest, SaveFlow) {
    struct Case {
        const char* name;
        const char* typed;
        const char* replaceAnswer; // "yes", "no" or null when no question is expected
        std::vector<std::string> sets;
    };
    const Case cases[] = {
        {"an empty name saves under the shown default", "", nullptr, {"A", "B", "Window Set 3"}},
        {"a new name", "Mixing", nullptr, {"A", "B", "Mixing"}},
        {"an existing name answered No changes nothing", "B", "no", {"A", "B"}},
        {"an existing name answered Yes replaces it in place", "A", "yes", {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared and saved anew in each round, so a set added by the case before does not change
        // the default name or the expected list.
        manager->clearSets();
        saveSets({"A", "B"});
        // Read before the prompt opens, to show that answering No leaves the last layout as it
        // was.
        const uint32_t lastBefore = manager->getLastLayoutHash();
        QZWidget* anchor = window("anchor");
        WindowWorkspaces::saveCurrentWindowSet(manager.get(), anchor);
        QZMessageDialog* prompt = lastDialog();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(titleOf(prompt), "Save Window Layout");
        EXPECT_EQ(messageOf(prompt), "(gone)");
        EXPECT_EQ(buttonsOf(prompt), "ok,cancel");
        EXPECT_EQ(prompt->getText(), jx::ImmutableString("Window Set 3"));
        EXPECT_EQ(prompt->getTextInput()->getPlaceholder(), jx::ImmutableString("Layout Name"));
        answer(prompt, MessageDialog::kOk, c.typed);
        // A null answer means that no second dialog may appear; the check for open dialogs below
        // would catch one.
        if (c.replaceAnswer) {
            QZMessageDialog* ask = lastDialog();
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(titleOf(ask), "Replace Window Layout");
            EXPECT_EQ(messageOf(ask), std::string("A layout named '") + c.typed +
                                          "' already exists.\nDo you want to replace it?");
            EXPECT_EQ(buttonsOf(ask), "yes,no");
            answer(ask, std::string(c.replaceAnswer) == "yes" ? MessageDialog::kYes : MessageDialog::kNo);
            const bool replaced = std::string(c.replaceAnswer) == "yes";
            // Replacing makes the typed set the last layout: answering Yes for "A" gives the hash
            // of A although B was saved after it.
            EXPECT_EQ(manager->getLastLayoutHash(), replaced ? jx::hashId(c.typed) : lastBefore);
        }
        EXPECT_TRUE(dialogs().empty());
        // The order counts too: replacing A must give A, B and not B, A.
        EXPECT_EQ(setNames(), c.sets);
        // The anchor owns the prompt, so each round ends its own anchor and lets the animations
        // finish before the next one is made.
        QZWidget::die(anchor);
        finishAnimations();
    }
}

// Two ways for the prompt to end without OK: the Cancel button, and the death of the widget it was
// opened for.
TEST_F(WindowWorkspacesTest, SaveFlowDoesNothingForCancelOrADeadParent) {
    saveSets({"A"});
    QZWidget* anchor = window("anchor");
    WindowWorkspaces::saveCurrentWindowSet(manager.get(), anchor);
    // A name is passed along with Cancel, to show that typed text alone saves nothing.
    answer(lastDialog(), MessageDialog::kCancel, "Other");
    EXPECT_EQ(setNames(), std::vector<std::string>{"A"});

    WindowWorkspaces::saveCurrentWindowSet(manager.get(), anchor);
    QZMessageDialog* prompt = lastDialog();
    ASSERT_NE(prompt, nullptr);
    QZWidget::die(anchor); // the owner's death closes the prompt with 0
    finishAnimations();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(setNames(), std::vector<std::string>{"A"});
}

// One window serves all cases, so its rows must also follow the clearing and saving between them.
// Renaming B to C with OK removes the old C and keeps the renamed set in B's place, giving A, C.
TEST_F(WindowWorkspacesTest, RenameFlow) {
    struct Case {
        const char* name;
        const char* typed;
        bool replaceAsked;
        QZID replaceAnswer;
        std::vector<std::string> sets;
    };
    const Case cases[] = {
        {"the same name does nothing", "B", false, 0, {"A", "B", "C"}},
        {"an empty name does nothing", "", false, 0, {"A", "B", "C"}},
        {"a new name", "Beta", false, 0, {"A", "Beta", "C"}},
        {"another set's name, cancelled", "C", true, MessageDialog::kCancel, {"A", "B", "C"}},
        {"another set's name, confirmed: that set goes", "C", true, MessageDialog::kOk, {"A", "C"}},
    };
    WindowWorkspaces* w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->clearSets();
        saveSets({"A", "B", "C"});
        // Selected again in each round because the row for B was rebuilt with the sets, and the
        // rename button acts on the selected row.
        select(w, "B");
        clickId(w, "rename_button");
        QZMessageDialog* prompt = lastDialog();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(titleOf(prompt), "Rename Window Layout");
        EXPECT_EQ(prompt->getText(), jx::ImmutableString("B"));
        answer(prompt, MessageDialog::kOk, c.typed);
        // The question comes up only when the name belongs to another set; typing B for B closes
        // the flow without it.
        if (c.replaceAsked) {
            QZMessageDialog* ask = lastDialog();
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(titleOf(ask), "Replace Window Layout");
            EXPECT_EQ(buttonsOf(ask), "ok,cancel");
            answer(ask, c.replaceAnswer);
        }
        EXPECT_TRUE(dialogs().empty());
        EXPECT_EQ(setNames(), c.sets);
        EXPECT_EQ(rows(w), c.sets);
    }
}

// Cancel has to come first: it leaves A in place, so the second round can select it again and
// delete it with OK.
TEST_F(WindowWorkspacesTest, DeleteAsksThenRemoves) {
    saveSets({"A", "B"});
    WindowWorkspaces* w = open();
    for (const QZID reply : {MessageDialog::kCancel, MessageDialog::kOk}) {
        select(w, "A");
        clickId(w, "delete_button");
        QZMessageDialog* ask = lastDialog();
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(titleOf(ask), "Delete Window Layout");
        EXPECT_EQ(messageOf(ask), "Are you sure you want to delete the layout 'A'?");
        answer(ask, reply);
    }
    EXPECT_EQ(setNames(), std::vector<std::string>{"B"});
    EXPECT_EQ(rows(w), std::vector<std::string>{"B"});
}

TEST_F(WindowWorkspacesTest, ActionsWithoutASelectedRowDoNothing) {
    saveSets({"A", "B"});
    WindowWorkspaces* w = open();
    // Opening selects a row on its own, so the selection is cleared by hand before the buttons are
    // clicked.
    w->getLayoutList()->setValue(-1);
    // Connected after the saves, so it counts changes made by the clicks alone.
    SignalCounter changes(manager->setsChanged);
    for (const char* id : {"rename_button", "delete_button", "move_up_button", "move_down_button"})
        clickId(w, id);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(setNames(), (std::vector<std::string>{"A", "B"}));
}

// The selection must follow the moved set, as C is selected only once: up gives A, C, B, up again
// gives C, A, B, a third up changes nothing, and down gives A, C, B.
TEST_F(WindowWorkspacesTest, MoveButtonsReorderTheSelectedSet) {
    saveSets({"A", "B", "C"});
    WindowWorkspaces* w = open();
    select(w, "C");
    clickId(w, "move_up_button");
    EXPECT_EQ(rows(w), (std::vector<std::string>{"A", "C", "B"}));
    clickId(w, "move_up_button");
    clickId(w, "move_up_button"); // at the top already
    EXPECT_EQ(rows(w), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(w->getLayoutList()->selectedItemId(), jx::hashId("C"));
    clickId(w, "move_down_button");
    EXPECT_EQ(setNames(), (std::vector<std::string>{"A", "C", "B"}));
}

// A is selected before auto-apply is turned on and before the counter is connected, so the count
// holds only the two key moves, to B and to C.
TEST_F(WindowWorkspacesTest, AutoApplyWhileMovingWithKeysAppliesEachSetAndKeepsTheFocus) {
    saveSets({"A", "B", "C"});
    WindowWorkspaces* w = open();
    select(w, "A");
    w->getAutoApplyCheckBox()->setValue(1);
    ASSERT_TRUE(QZWidget::setFocus(w->getLayoutList(), FocusReason::None, false));
    SignalCounter applied(manager->lastLayoutChanged);
    std::vector<std::string> sequence;
    for (int i = 0; i < 2; ++i) {
        // What the list's Down key does once its rows have a height (the headless rows have none).
        QZListView* list = w->getLayoutList();
        StringItemSource& items = list->getDefaultItems();
        ASSERT_TRUE(list->selectForKey(items.nextSibling(list->valueItem.index()), 0));
        // Runs a frame before the last layout is read, so the check sees the state after the
        // window has handled the new selection.
        frame();
        const uint32_t last = manager->getLastLayoutHash();
        // Any other hash becomes "?", so a wrong set shows up in the compared sequence instead of
        // being skipped.
        sequence.push_back(last == jx::hashId("B") ? "B" : last == jx::hashId("C") ? "C" : "?");
        QZWidget* focused = QZWidget::getFocusedWidget();
        // Accepts the list or a widget inside it as the focus. Applying a set rearranges windows,
        // and losing the focus there would stop the user from moving on with the keys.
        EXPECT_TRUE(focused && isSelfOrAncestor(w->getLayoutList(), focused))
            << "the focus stays in the list";
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(applied.count, 2);

    w->getAutoApplyCheckBox()->setValue(0);
    select(w, "A");
    EXPECT_EQ(applied.count, 2) << "without auto-apply a selection applies nothing";
    // The button applies the selected set once, whatever the check box says: the count goes from 2
    // to 3 and A becomes the last layout.
    clickId(w, "apply_layout_button");
    EXPECT_EQ(applied.count, 3);
    EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("A"));
}

// Covers no sets, one set and ten. The first two have nothing to swap but must still report one
// change, and the window's rows must match the manager's order afterwards.
TEST_F(WindowWorkspacesTest, ShuffleRebuildsAndPermutes) {
    struct Case {
        int32_t sets;
    };
    const Case cases[] = {{0}, {1}, {10}};
    WindowWorkspaces* w = open();
    // A fixed seed makes the result repeatable. It is set once ahead of the loop, so the order of
    // the ten sets can depend on what the earlier cases drew.
    std::srand(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets);
        manager->clearSets();
        std::vector<std::string> names;
        for (int32_t i = 0; i < c.sets; ++i)
            names.push_back("Set " + std::to_string(i));
        for (const std::string& n : names)
            manager->saveCurrentAs(n);
        // Connected after the sets were saved, so that only the shuffle is counted.
        SignalCounter changes(manager->setsChanged);
        clickId(w, "menu_button", jx::hashId("shuffle_layouts"));
        EXPECT_EQ(changes.count, 1) << "the list is rebuilt even when nothing can move";
        std::vector<std::string> shuffled = setNames();
        EXPECT_EQ(rows(w), shuffled);
        // Sorting both lists takes the order out of the comparison, so a lost or doubled set is
        // found while a new order passes.
        std::vector<std::string> sorted = shuffled;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << "a permutation of the sets";
        if (c.sets == 10) {
            EXPECT_NE(shuffled, names) << "seed 7 moves something";
        }
    }
}

// A rebuild of the list (every change of the sets) keeps the chosen set selected; warm, the list's storage,
// the selection and its item references are reused, so only the new rows take from the heap.
TEST_F(WindowWorkspacesTest, RebuildKeepsTheSelectedSetAndAllocatesOnlyTheRows) {
    constexpr int32_t kSets = 20;
    for (int32_t i = 0; i < kSets; ++i)
        manager->saveCurrentAs("Set " + std::to_string(i));
    WindowWorkspaces* w = open();
    select(w, "Set 5");
    // Two rebuilds outside the measurement let the reused storage reach its final size; the third
    // is the one counted.
    w->refreshLayoutList();
    w->refreshLayoutList();
    const uint64_t allocations = test::allocationsDuring([&] { w->refreshLayoutList(); });
    // With 20 sets this means exactly 20 allocations. One more would mean that the selection or
    // the list's storage is taken from the heap again.
    EXPECT_EQ(allocations, uint64_t(kSets)) << "one record per row";
    EXPECT_EQ(w->getLayoutList()->selectedItemId(), jx::hashId("Set 5"));
    // "Set 5" is the sixth set saved, and rows count from zero in saving order, so its value is 5.
    EXPECT_EQ(w->getLayoutList()->getValue(), 5);
    EXPECT_EQ(rows(w).size(), size_t(kSets));
}

TEST_F(WindowWorkspacesTest, ReleasedManagerDeletesTheWindow) {
    saveSets({"A"});
    // Turns false when the widget is deleted, so it can be tested after the window is gone, which
    // the raw pointer from open() could not.
    WidgetSafePtrT<QZWidget> alive(open());
    manager.reset();
    // The window's removal may take its time, so the animations run out before the check.
    finishAnimations();
    EXPECT_FALSE(alive);
}

// Gravity 5 is left 1 plus top 4 and prints "lt", 10 is right 2 plus bottom 8 and prints "rb", 15
// prints "all" and 0 nothing, which leaves three blanks in a row. Auto-delete mode 1 reads as 0
// children and 2 as 1 child. The drag scale is rounded to two decimals, 0.333 to 0.33.
TEST_F(WindowWorkspacesTest, StructureRowTexts) {
    struct Case {
        uint8_t kind;
        uint32_t id;
        uint32_t axis;
        int32_t gravity;
        int32_t autoDelete;
        double dragScale;
        const char* text;
    };
    const Case cases[] = {
        {WindowSet::Window, 77, 0, 15, 0, 1.0, "Window X - [(unavailable)] () all  1.00"},
        {WindowSet::Layout, 0, 1, 5, 2, 0.5, "Layout Y - [] (Delete when 1 child) lt  0.50"},
        {WindowSet::Tabs, 0, 0, 0, 1, 0.333, "Tabs X - [] (Delete when 0 children)   0.33"},
        {WindowSet::Layout, 0, 1, 10, 0, 2.0, "Layout Y - [] () rb  2.00"},
    };
    for (const Case& c : cases) {
        WindowSet::Node node;
        node.kind = c.kind;
        node.id = c.id;
        node.axis = c.axis;
        node.gravity = c.gravity;
        node.autoDelete = c.autoDelete;
        node.dragScale = c.dragScale;
        // Takes the first word from kindName() and the rest of the row from the first blank on, so
        // "Layout Y - [] ..." contributes " Y - [] ...". The first word in the table is for the
        // reader, but each text must contain a blank.
        const std::string expected =
            std::string(WindowSet::kindName(c.kind)) + (c.text + std::string(c.text).find(' '));
        EXPECT_EQ(std::string(WindowWorkspaces::structureRowText(node).view()), expected);
    }
}

TEST_F(WindowWorkspacesTest, SelectingASetShowsItsStructureAndFileText) {
    // A window has to exist before the sets are saved, so that the root of the saved set has a
    // first child to compare below.
    window("one");
    saveSets({"A", "B"});
    WindowWorkspaces* w = open();
    // Opening selects the last saved set, B, so choosing A is a real change of the selection and
    // has to refill both trees.
    select(w, "A");
    finishAnimations();
    StringItemSource& rowsOfTree = w->getLayoutTree()->getDefaultItems();
    const ItemIndex first = rowsOfTree.firstChild(rowsOfTree.rootIndex());
    ASSERT_TRUE(first.isValid());
    const WindowSet* set = manager->findSet(jx::hashId("A"));
    const uint16_t firstNode = set->links(set->root()).firstChild;
    // The row is checked against the formatter and not a fixed text, as the format itself has its
    // own test.
    EXPECT_EQ(rowsOfTree.value(first, 0).toString(),
              WindowWorkspaces::structureRowText(set->data(firstNode)));
    ItemSourceNodeTree& file = w->getStructureSource();
    ASSERT_NE(file.root, nullptr);
    ASSERT_NE(file.root->firstChild(), nullptr);
    // The file view holds the set as a node tree under an unnamed check of the root: the first
    // node below it carries the name used in the layout file.
    EXPECT_EQ(file.root->firstChild()->name(), "window_layout");
    // Compares addresses: the tree must show the window's own source, not a copy.
    EXPECT_EQ(w->getSaveTree()->getSource(), &file);
}

// Each control must write its own field of the shared settings. The member pointer in a case says
// which one, so a slider wired to another field fails here.
TEST_F(WindowWorkspacesTest, AnimationTabWritesTheSettings) {
    WindowSetAnimationSettings& settings = WindowSetAnimationSettings::current();
    const WindowSetAnimationSettings saved = settings;
    WindowWorkspaces* w = open();
    struct Case {
        QZWidget* control;
        double value;
        double WindowSetAnimationSettings::*field;
    };
    const Case cases[] = {
        {w->getTimeScaleSlider(), 3.0, &WindowSetAnimationSettings::timeScale},
        {w->getExpandDurationSlider(), 2.0, &WindowSetAnimationSettings::expandDuration},
        {w->getContractDurationSlider(), 0.25, &WindowSetAnimationSettings::contractDuration}};
    for (const Case& c : cases) {
        c.control->setValueDouble(c.value);
        // The test sends the event itself after setting the value, and the setting is read only
        // after that.
        WidgetEvent changed(EventType::Changed);
        dispatchEvent(c.control, changed);
        EXPECT_DOUBLE_EQ(settings.*(c.field), c.value);
    }
    w->getExpandEasingSelect()->setEasing(jx::Easing::EaseOutExpo);
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(w->getExpandEasingSelect(), changed);
    EXPECT_EQ(settings.expandEasing, jx::Easing::EaseOutExpo);
    // Puts the shared settings back, or the changed durations and easing would carry over into
    // later tests.
    settings = saved;
}

// Gives each test a folder for real files. The process id in its name keeps test processes running
// side by side apart.
class LayoutFileTest : public WindowWorkspacesTest {
protected:
    void SetUp() override {
        // The base fixture comes up first and goes down last, so the folder exists only while the
        // manager and the window can use it.
        WindowWorkspacesTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("window-layouts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // Removes the folder with whatever the test wrote. gtest runs TearDown after a failed
        // assertion as well, so nothing stays behind then either.
        std::filesystem::remove_all(dir);
        WindowWorkspacesTest::TearDown();
    }
    // Picks the menu entry and answers the file dialog with `path`.
    void pick(WindowWorkspaces* w, const char* entry, const std::filesystem::path& path) {
        // The count is compared before and after the click, since a test may pick several entries.
        // If no file dialog was requested, the assertion returns before one is completed.
        const int before = backend.fileDialogRequests;
        clickId(w, "menu_button", jx::hashId(entry));
        ASSERT_EQ(backend.fileDialogRequests, before + 1);
        // Completes the request as accepted, with a list holding the one path.
        ui->fileDialog.complete(true, {jx::ImmutableString(path.string().c_str())});
        finishAnimations();
    }
    std::filesystem::path dir;
};

// B is deleted between saving and loading, so the load has to bring it back, and in its old place.
// A and C are still there when the file is read, and the result shows that they are not doubled.
TEST_F(LayoutFileTest, SavedFileLoadsBack) {
    saveSets({"A", "B", "C"});
    WindowWorkspaces* w = open();
    const std::filesystem::path file = dir / "layouts.qzr";
    pick(w, "save_layouts", file);
    EXPECT_TRUE(dialogs().empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    manager->deleteSet(jx::hashId("B"));
    pick(w, "load_layouts", file);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(setNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(rows(w), (std::vector<std::string>{"A", "B", "C"}));
}

// Three failures: a file that does not exist, one that can be read but holds no layouts, and a
// target that cannot be written. Each must end in a notice with a single OK button, with the
// manager's sets and the list's rows unchanged.
TEST_F(LayoutFileTest, RefusedLoadOrFailedSaveTellsTheUserAndKeepsTheSets) {
    struct Case {
        const char* entry;
        std::filesystem::path path;
        const char* title;
        std::string message;
    };
    const std::filesystem::path garbage = dir / "garbage.qzr";
    if (FILE* f = std::fopen(garbage.string().c_str(), "w")) {
        std::fputs("something\n\telse\n", f);
        std::fclose(f);
    }
    const std::filesystem::path missing = dir / "missing.qzr";
    // Cannot be created because its parent folder is missing: SetUp() makes only `dir` itself.
    const std::filesystem::path unwritable = dir / "no-such-folder" / "layouts.qzr";
    const Case cases[] = {
        {"load_layouts", missing, "Load Window Layouts",
         "The file '" + missing.string() + "' could not be loaded; nothing was changed."},
        {"load_layouts", garbage, "Load Window Layouts",
         "The file '" + garbage.string() + "' could not be loaded; nothing was changed."},
        {"save_layouts", unwritable, "Save Window Layouts",
         "The layouts could not be written to '" + unwritable.string() + "'."},
    };
    saveSets({"A", "B"});
    WindowWorkspaces* w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        pick(w, c.entry, c.path);
        QZMessageDialog* notice = lastDialog();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(titleOf(notice), c.title);
        EXPECT_EQ(messageOf(notice), c.message);
        EXPECT_EQ(buttonsOf(notice), "ok");
        // The notice is closed in each round, so the next lastDialog() finds the notice of its own
        // case.
        answer(notice, MessageDialog::kOk);
        EXPECT_EQ(setNames(), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(rows(w), (std::vector<std::string>{"A", "B"}));
    }
}

} // namespace
} // namespace qz::testing
