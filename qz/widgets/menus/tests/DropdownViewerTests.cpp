// The drop-down viewer's selected row across insertions, removals and changes of its source, and the life
// of its drop-down window with the popup options and layout parameters it is made with.
#include "qz/widgets/menus/DropdownSelectItemViewer.h"

#include "qz/widgets/tests/ControlsFixture.h"

#include <string>

namespace qz::testing {
namespace {

// Counts the selection notifications and reports the row it was told of.
class CountingViewer : public DropdownSelectItemViewer {
public:
    // Only records the call and does not pass it on to the base class, so the counts show what the
    // viewer tells and nothing else happens in response.
    void onSelectedItemChanged(bool notify) override {
        ++calls;
        lastNotify = notify;
    }
    // Tests set this to zero after their set-up, since selecting the first row may already count.
    int calls = 0;
    bool lastNotify = false;
};

class DropdownViewerTest : public ControlsFixture {
protected:
    // Appends rows named r0, r1 and so on to the viewer's own source; with a count of 8 the last
    // is r7.
    void fill(CountingViewer& viewer, int count) {
        for (int i = 0; i < count; ++i)
            viewer.getOwnItems().appendItem(
                new StringItem(jx::ImmutableString(("r" + std::to_string(i)).c_str())));
    }
};

// Each case starts from a new viewer with eight rows and row 3 selected, applies one operation to
// the source, and checks both where the selection ends and how often the viewer told of it.
TEST_F(DropdownViewerTest, TheSelectedRowFollowsInsertionsAndRemovals) {
    enum class Op { InsertTwoAt0AndOneAt5, InsertAt4, RemoveRows1To4, RemoveAll, ChangeSelected };
    struct Case {
        const char* name;
        Op op;
        int32_t selected;
        int calls;
    };
    // In the first case both ranges count rows as they were before the insertion: two new rows
    // come before row 3 and the one at row 5 comes after it, so the selection moves to 3 + 2 = 5.
    const Case cases[] = {
        {"two at row 0 and one at row 5 move row 3 to 5", Op::InsertTwoAt0AndOneAt5, 5, 1},
        {"an insertion after the row leaves it and tells nothing", Op::InsertAt4, 3, 0},
        {"removing rows 1 to 4 passes the selection to the row after them", Op::RemoveRows1To4, 1, 1},
        {"removing every row leaves no selection", Op::RemoveAll, -1, 1},
        {"a change of the selected row is told", Op::ChangeSelected, 3, 1},
    };
    for (const Case& c : cases) {
        CountingViewer viewer;
        fill(viewer, 8);
        viewer.setSelectedIndex(3, false);
        viewer.calls = 0;
        StringItemSource& items = viewer.getOwnItems();
        const ItemIndex root = items.rootIndex();
        switch (c.op) {
        case Op::InsertTwoAt0AndOneAt5: {
            // A range is a first row and a count. No item is handed over here: the begin and end
            // calls announce the insertion, and the viewer adjusts its index from the ranges.
            items.beginInsertItems(root, IndexRangeSet{{0, 2}, {5, 1}});
            items.endInsertItems();
            break;
        }
        case Op::InsertAt4:
            items.insertBefore(items.child(4, root), new StringItem(jx::ImmutableString("new")), false);
            break;
        case Op::RemoveRows1To4:
            // Row 1 is removed four times because the later rows move up, which takes out r1 to
            // r4. The removal is then announced as one range, hence a single expected call. The
            // selected r3 is among them, so the selection passes to r5, now at row 1.
            for (int i = 0; i < 4; ++i)
                items.removeItem(items.child(1, root), true);
            items.beginRemoveItems(root, IndexRangeSet{{1, 4}});
            items.endRemoveItems();
            break;
        case Op::RemoveAll:
            items.clear();
            break;
        case Op::ChangeSelected:
            // First row 2 and count 4 cover rows 2 to 5, which includes the selected row 3.
            items.notifyItemsChanged(root, IndexRangeSet{{2, 4}});
            break;
        }
        EXPECT_EQ(viewer.selectedIndex(), c.selected) << c.name;
        EXPECT_EQ(viewer.calls, c.calls) << c.name;
        // The flag means something only after a call; where none is expected it still holds its
        // initial value.
        if (c.calls) {
            EXPECT_FALSE(viewer.lastNotify) << c.name << ": told as a source change";
        }
    }
}

// Follows one drop-down from opening to closing: a viewer without rows makes none, and while one
// is alive the viewer returns that same window instead of making a second.
TEST_F(DropdownViewerTest, TheDropDownWindow) {
    auto* target = place(new QZWidget, "target", {10, 10, 100, 20});
    CountingViewer empty;
    EXPECT_EQ(empty.createMenuWindow(target, nullptr, false), nullptr) << "nothing to show, no drop-down";

    CountingViewer viewer;
    fill(viewer, 3);
    viewer.setSelectedIndex(2, false);
    QZMenuWindow* window = viewer.openMenuWindow(target, nullptr, true, nullptr, false);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(typedCast<QZMenuWindowDropDown>(window), nullptr);
    EXPECT_EQ(viewer.createMenuWindow(target, nullptr, false), window) << "an alive drop-down is returned";
    EXPECT_EQ(window->getValue(), 2) << "opened at the selected row";
    EXPECT_EQ(viewer.activeMenuWindow(), window);
    viewer.calls = 0;
    // The range begins at the selected row 2, the kind of change that counts as one call when no
    // drop-down is open.
    viewer.getOwnItems().notifyItemsChanged(viewer.getOwnItems().rootIndex(), IndexRangeSet{{2, 2}});
    EXPECT_EQ(viewer.calls, 0) << "a change of the selected row while open is ignored";
    QZBaseWindow::close(window);
    // The closing is given time to finish before the viewer is asked whether it still has a
    // window.
    settle();
    EXPECT_EQ(viewer.activeMenuWindow(), nullptr);
}

// Options are compared as a whole, so an extra bit fails a case as surely as a missing one.
// Without given parameters the window gets a minimum height of 10 and no preferred width; given
// ones replace both, here with 40 and 120.
TEST_F(DropdownViewerTest, TheDropDownWindowsOptionsAndLayoutParams) {
    auto* target = place(new QZWidget, "target", {10, 10, 100, 20});
    LayoutParams given;
    given.minHeight = 40;
    given.prefWidth = 120;
    struct Case {
        bool focusKeeps;
        const LayoutParams* params;
        uint32_t options;
        int32_t minHeight;
        int32_t prefWidth;
    };
    const Case cases[] = {
        // Input passes through by default; a drop-down that does not keep the focus counts its target in.
        {false, nullptr, PopupWindowOptions::PassInputThrough | PopupWindowOptions::TargetInside, 10,
         kUnsetSize},
        {true, nullptr, PopupWindowOptions::PassInputThrough, 10, kUnsetSize},
        {true, &given, PopupWindowOptions::PassInputThrough, 40, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.focusKeeps << " " << (c.params != nullptr));
        // A new viewer for each case, because one with an open drop-down would return that window
        // and ignore the case's own arguments.
        CountingViewer viewer;
        fill(viewer, 3);
        QZMenuWindow* window = viewer.createMenuWindow(target, c.params, c.focusKeeps);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getOptions(), c.options);
        const LayoutParams* applied = window->getLayoutParams();
        ASSERT_NE(applied, nullptr);
        EXPECT_EQ(applied->minHeight, c.minHeight);
        EXPECT_EQ(applied->prefWidth, c.prefWidth);
        QZBaseWindow::close(window);
        settle();
    }
}

} // namespace
} // namespace qz::testing
