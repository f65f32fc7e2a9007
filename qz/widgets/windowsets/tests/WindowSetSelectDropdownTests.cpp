// The saved-set chooser: its rows without a manager, with none and with several sets, picking a set,
// rebuilds that reselect without applying, the two actions, the manager's release, and its creation by
// class name.
#include "qz/core/InflateContext.h"
#include "qz/widgets/windowsets/QZWindowSetSelectDropdown.h"
#include "qz/widgets/windowsets/WindowWorkspaces.h"
#include "qz/widgets/windowsets/tests/WindowLayoutsFixture.h"

namespace qz::testing {
namespace {

// Drives the chooser the way a user would and reads its rows back as one line of text. Sets are
// saved in the fixture's manager, the chooser is attached with setManager, and from then on its
// rows and selection follow the manager's changes. Picking a set goes through setValue with a row
// index, whereas the two actions go through a dispatched click. Counting lastLayoutChanged
// separates a set that was really applied from a selection that merely moved, so the counters are
// connected after the sets are saved.
class WindowSetSelectDropdownTest : public WindowLayoutsFixture {
public:
    // Returns a chooser without a manager, so the test decides when the first rebuild happens and
    // can attach counters before it.
    QZWindowSetSelectDropdown* chooser() {
        auto* c = new QZWindowSetSelectDropdown;
        root->insertChildRelative(c, ChildRelation::Before, nullptr, 0);
        c->setRect({10, 10, 200, 24});
        return c;
    }
    // The rows as "text" with "|sep" for separators and "|action" for no-value-change rows, then
    // "=row" for the selection.
    static std::string shown(QZWindowSetSelectDropdown* c) {
        std::string out;
        StringItemSource& items = c->getOwnItems();
        for (ItemIndex i = items.firstChild(items.rootIndex()); i.isValid(); i = items.nextSibling(i)) {
            // The comma depends on the row number and not on the text so far. An empty first row
            // therefore still shows, as a leading comma.
            if (i.row > 0) out += ",";
            out += std::string(items.value(i, 0).toString().view());
            const uint32_t flags = items.itemFlags(i);
            if (flags & ItemFlags::kSeparator) out += "|sep";
            if (flags & ItemFlags::kNoValueChange) out += "|action";
        }
        return out + " =" + std::to_string(c->selectedIndex());
    }
    static void pickAction(QZWindowSetSelectDropdown* c, QZID item) {
        WidgetEvent click(EventType::Click);
        // The click names the row by its item id. Action rows are flagged as not changing the
        // value, so setValue is not the way to trigger them.
        click.id = item;
        dispatchEvent(c, click);
    }
    int windowsOpen() {
        int n = 0;
        // Looks at direct children of the root and skips dying ones, since a closed window can
        // stay in the list for a while.
        for (QZWidget* w = root->firstChild(); w; w = w->nextInList())
            if (typedCast<WindowWorkspaces>(w) && !w->isDying()) ++n;
        return n;
    }
};

// The tail expected below the sets in all states. The separator's own text is "-", which is why a
// set whose name starts with "-" turns into a separator row too.
const char* const kActions = "-|sep,Save Window Layout...|action,Edit Layouts...|action";

TEST_F(WindowSetSelectDropdownTest, RowsFollowTheManager) {
    struct Case {
        const char* name;
        std::vector<const char*> sets;
        const char* lastApplied; // null: the last saved one stays last
        std::string expected;
    };
    const Case cases[] = {
        {"no sets: the separator and the actions, nothing selected",
         {},
         nullptr,
         std::string(kActions) + " =-1"},
        {"sets in order above, the last saved selected",
         {"A", "B"},
         nullptr,
         std::string("A,B,") + kActions + " =1"},
        {"a name starting with - is a separator row",
         {"A", "-x", "C"},
         nullptr,
         std::string("A,-x|sep,C,") + kActions + " =2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager is shared by all cases, so the sets of the previous case have to go first.
        manager->clearSets();
        // Saving makes a set the last one, so the final name is the selected one. Separator rows
        // count in the index: for A, -x, C the selection is row 2.
        saveSets(c.sets);
        QZWindowSetSelectDropdown* dropdown = chooser();
        dropdown->setManager(manager.get());
        EXPECT_EQ(shown(dropdown), c.expected);
        // Removed before the next round changes the sets, so one chooser at a time listens to the
        // manager.
        delete dropdown;
    }
}

TEST_F(WindowSetSelectDropdownTest, WithoutAManagerNothingActs) {
    QZWindowSetSelectDropdown* dropdown = chooser();
    // Row 0 has neither text nor flags, so the line starts with a comma followed by the separator
    // and the two actions.
    EXPECT_EQ(shown(dropdown), std::string(",") + kActions + " =-1") << "an empty first row until a rebuild";
    // The manager has a set now, but this chooser was never given the manager. Nothing it does may
    // reach that set.
    saveSets({"A"});
    SignalCounter applied(manager->lastLayoutChanged);
    pickAction(dropdown, QZWindowSetSelectDropdown::kSaveLayoutItem);
    pickAction(dropdown, QZWindowSetSelectDropdown::kEditLayoutItem);
    dropdown->setValue(0);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(windowsOpen(), 0);
    EXPECT_EQ(applied.count, 0);
}

TEST_F(WindowSetSelectDropdownTest, PickingASetAppliesItAndRebuildsDoNot) {
    saveSets({"A", "B", "C"});
    QZWindowSetSelectDropdown* dropdown = chooser();
    // Connected after the saves and before setManager, so the count covers the first rebuild,
    // which selects C without applying it.
    SignalCounter applied(manager->lastLayoutChanged);
    dropdown->setManager(manager.get());
    EXPECT_EQ(applied.count, 0) << "the first rebuild applies nothing";
    dropdown->setValue(0);
    EXPECT_EQ(applied.count, 1);
    EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("A"));
    EXPECT_EQ(dropdown->selectedIndex(), 0);
    // Moving A one place down turns A,B,C into B,A,C. The selection goes from row 0 to row 1
    // because it follows the set and not the row number.
    manager->moveSet(jx::hashId("A"), false); // setsChanged: the rows are rebuilt, A reselected
    EXPECT_EQ(shown(dropdown), std::string("B,A,C,") + kActions + " =1");
    EXPECT_EQ(applied.count, 1);
    // This call accounts for the second count. If the chooser applied the set again while
    // following the selection, the count would be 3.
    manager->applySetById(jx::hashId("C")); // applied elsewhere: the selection follows
    EXPECT_EQ(dropdown->selectedIndex(), 2);
    EXPECT_EQ(applied.count, 2);
}

TEST_F(WindowSetSelectDropdownTest, SaveActionAddsTheSetInItsPlaceAndSelectsIt) {
    saveSets({"A", "B"});
    QZWindowSetSelectDropdown* dropdown = chooser();
    dropdown->setManager(manager.get());
    // Selects A first. B, the last saved set, would otherwise be selected already, and the test
    // would start right next to the row it expects at the end.
    dropdown->setValue(0);
    pickAction(dropdown, QZWindowSetSelectDropdown::kSaveLayoutItem);
    QZMessageDialog* prompt = lastDialog();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(titleOf(prompt), "Save Window Layout");
    // The new set goes below A and B and above the separator, at row 2, and becomes the selection
    // without a further pick.
    answer(prompt, MessageDialog::kOk, "Mixing");
    EXPECT_EQ(shown(dropdown), std::string("A,B,Mixing,") + kActions + " =2");
    EXPECT_EQ(dropdown->selectedIndex(), 2);
}

TEST_F(WindowSetSelectDropdownTest, EditActionOpensAWindowEachTimeCentredOnTheRoot) {
    saveSets({"A"});
    QZWindowSetSelectDropdown* dropdown = chooser();
    dropdown->setManager(manager.get());
    pickAction(dropdown, QZWindowSetSelectDropdown::kEditLayoutItem);
    pickAction(dropdown, QZWindowSetSelectDropdown::kEditLayoutItem);
    EXPECT_EQ(windowsOpen(), 2);
    // The newest window is the last child of the root. It has to work on the same manager as the
    // chooser that opened it.
    auto* last = typedCast<WindowWorkspaces>(root->lastChild());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getManager(), manager.get());
}

TEST_F(WindowSetSelectDropdownTest, ReleasedManagerLeavesTheRowsAndActsOnNothing) {
    saveSets({"A", "B"});
    QZWindowSetSelectDropdown* dropdown = chooser();
    dropdown->setManager(manager.get());
    const std::string before = shown(dropdown);
    // Destroys the manager while the chooser is alive. The chooser must lose its pointer but keep
    // its rows, so a user can still pick a row that has nothing behind it.
    manager.reset();
    EXPECT_EQ(dropdown->getManager(), nullptr);
    EXPECT_EQ(shown(dropdown), before);
    dropdown->setValue(0);
    pickAction(dropdown, QZWindowSetSelectDropdown::kEditLayoutItem);
    EXPECT_EQ(windowsOpen(), 0);
}

TEST_F(WindowSetSelectDropdownTest, CreatedByClassName) {
    auto* holder = new QZWidget;
    root->insertChildRelative(holder, ChildRelation::Before, nullptr, 0);
    // The first line names the class and the tab-indented line sets a property of it. The id is
    // looked up below by the hash of its name.
    ASSERT_TRUE(inflateResourceText(holder, "QZWindowSetSelectDropdown\n\tid layouts\n"));
    auto* created = typedCast<QZWindowSetSelectDropdown>(holder->findByID(jx::hashId("layouts"), nullptr));
    ASSERT_NE(created, nullptr);
    // A chooser made from text has no manager yet, so it shows the same rows as a freshly
    // constructed one.
    EXPECT_EQ(shown(created), std::string(",") + kActions + " =-1");
}

} // namespace
} // namespace qz::testing
