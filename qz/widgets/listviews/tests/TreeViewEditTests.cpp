// The tree view's inline editor on the headless backend: what confirms, discards and keeps an edit (enter,
// "close", finished changes by value kind, a press elsewhere, tabbing away), the editor following its cell
// while the view scrolls, closing when its row goes, a second edit committing the first, and an edit whose
// target the first edit's commit removed.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// A stand-alone editor with a value kind set by the test. The view asks for that kind to decide
// what a finished change does: commit and stay, stay only, or commit and close.
class TestEditor : public QZWidget {
    QZOBJECT(TestEditor, QZWidget)

public:
    // Focusable, because the view moves the focus into the editor when an edit begins.
    explicit TestEditor(int32_t kind) : kind(kind) { changeFlags(WidgetFlags::Focusable, 0); }
    int32_t getValueKind() const override { return kind; }
    int32_t kind;
};

// Makes editors of the chosen value kind and records every commit; a commit may run a hook.
class EditTree : public EngineTestTree {
public:
    QZWidget* createEditor(const ItemIndex&, int32_t, ItemSourceViewer*) override {
        return new TestEditor(kind);
    }
    bool commitEditor(const ItemIndex& index, int32_t column, QZWidget*) override {
        // The id is taken before the hook runs: the hook may remove items, after which this index
        // could name another row.
        commits.emplace_back(idOf(index), column);
        // Calling an empty std::function throws, so tests without a hook depend on this check.
        if (onCommit) onCommit();
        return true;
    }
    int32_t kind = 1;
    std::vector<std::pair<int32_t, int32_t>> commits;
    std::function<void()> onCommit;
};

// Notes how each edit ended. The comparison of End is defaulted, so a test can compare the whole
// list at once and would notice an end reported twice.
class EndRecordingTree : public QZTreeView {
public:
    void onEditEnded(const ItemIndex& item, int32_t column, bool committed) override {
        ended.push_back({EngineTestTree::idOf(item), column, committed});
    }
    struct End {
        int32_t id, column;
        bool committed;
        bool operator==(const End&) const = default;
    };
    std::vector<End> ended;
};

// 40 top-level items, item 0 with children 40..44 (open).
class TreeViewEdit : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        for (int32_t i = 0; i < 40; ++i)
            tree.add(-1);
        for (int32_t i = 0; i < 5; ++i)
            tree.add(0);
        // A second place for the focus, to the right of the 200 pixel wide tree so that the two do
        // not overlap.
        outside = new QZWidget();
        outside->changeFlags(WidgetFlags::Focusable, 0);
        mainRoot()->insertChildRelative(outside, ChildRelation::Before, nullptr, 0);
        outside->setRect({300, 0, 50, 50});
        view = new EndRecordingTree();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setRowSpacing(0);
        view->setItemSource(&tree, &delegate);
        view->setEditing(true);
        // The edits here are on the children 40 to 44, which have rows only while item 0 is open.
        view->setItemExpanded(tree.indexOf(0), true);
        pass();
        // The tree starts with the focus, so a closing editor has somewhere to return it to.
        QZWidget::setFocus(view, FocusReason::Programmatic, true);
    }
    void TearDown() override {
        // Goes first, while the tree and delegate it uses are still there.
        QZWidget::die(view);
        QZWidget::die(outside);
        settle();
        ToolkitFixture::TearDown();
    }
    void pass() {
        view->invalidate(3, false);
        view->layoutNow();
    }
    QZWidget* editor() { return view->editorWidget.get(); }
    // Hands the event to the view with the editor as its target. Without an editor it returns
    // false and sends nothing. The layout afterwards lets a close that waits for it finish before
    // the test looks.
    bool toEditor(WidgetEvent e) {
        e.target = editor();
        const bool consumed = e.target && view->onEvent(e);
        pass();
        return consumed;
    }
    // Works out the expected place from the row as it is now, so comparing it with the editor's
    // rectangle shows whether the editor kept up. The item must have a row.
    jx::RectT<int32_t> cellRect(int32_t id) {
        QZVirtualTreeRow* row = view->rowForItem(tree.indexOf(id));
        return view->inlineEditorRect(row, 0, QZTreeView::cellWidgetOf(row, 0));
    }

    EditTree tree;
    test::FixedRowCellDelegate delegate;
    EndRecordingTree* view = nullptr;
    QZWidget* outside = nullptr;
};

using End = EndRecordingTree::End;

TEST_F(TreeViewEdit, ConfirmDiscardAndKeepByEventAndValueKind) {
    struct Case {
        const char* what;
        int32_t kind;
        uint32_t type;
        uint32_t key;
        const char* shortcut;
        int commits;
        bool open;
    };
    const Case cases[] = {
        {"enter commits and closes", 1, EventType::KeyDown, KeyCode::Enter, nullptr, 1, false},
        {"the close shortcut discards", 1, EventType::Shortcut, 0, "close", 0, false},
        {"a text editor's change keeps it open", 1, EventType::Changed, 0, nullptr, 0, true},
        {"kind 0: each finished change commits, still open", 0, EventType::Changed, 0, nullptr, 1, true},
        {"kind 3: the first change commits and closes", 3, EventType::Changed, 0, nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two of the cases leave their editor open. It is closed before the records are cleared,
        // so that its end is not counted for the next case.
        view->endInlineEdit(false, true);
        tree.commits.clear();
        view->ended.clear();
        // Set before the edit begins, since createEditor reads it at that moment.
        tree.kind = c.kind;
        ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(41), 0));
        pass();
        EXPECT_EQ(QZWidget::getFocusedWidget(), editor());
        EXPECT_EQ(editor()->getRect(), cellRect(41)) << "over its cell";
        WidgetEvent e(c.type);
        e.specialKey = c.key;
        if (c.shortcut) e.id = jx::hashId(c.shortcut);
        // The one event not consumed is the change from the kind 1 editor; the other four cases
        // are handled by the view.
        EXPECT_EQ(toEditor(e), c.kind != 1 || c.type != EventType::Changed)
            << "the editor's own events are consumed";
        EXPECT_EQ(int(tree.commits.size()), c.commits);
        EXPECT_EQ(view->isEditing(), c.open);
        if (!c.open) {
            EXPECT_EQ(QZWidget::getFocusedWidget(), view) << "the tree has the focus back";
            // Exactly one end is reported, and its flag agrees with the commits: true after enter,
            // false after "close".
            EXPECT_EQ(view->ended, (std::vector<End>{{41, 0, c.commits > 0}}));
        }
    }
}

TEST_F(TreeViewEdit, PressElsewhereAndTabbingAwayCommit) {
    ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(42), 0));
    pass();
    WidgetEvent press(EventType::MouseDown);
    press.button = 1;
    // A row other than the edited one, so the press counts as outside the editor.
    press.target = view->rowForItem(tree.indexOf(3));
    EXPECT_TRUE(view->onEvent(press));
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(tree.commits, (std::vector<std::pair<int32_t, int32_t>>{{42, 0}}));

    ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(43), 0));
    pass();
    QZWidget::setFocus(outside, FocusReason::Programmatic, false);
    // The check comes after a layout, so the edit may end either with the focus change or in the
    // layout that follows.
    pass();
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(tree.commits.back(), std::make_pair(43, 0));
    // Unlike enter or "close", this end must not pull the focus back to the tree, or the user
    // could not tab out.
    EXPECT_EQ(QZWidget::getFocusedWidget(), outside) << "no refocus after tabbing away";
}

TEST_F(TreeViewEdit, TheEditorFollowsItsCellAndClosesWithItsRow) {
    ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(44), 0));
    pass();
    // Moves the cell up by 30 pixels while the edit is open; the editor has to move with it and
    // stay open.
    view->setScrollPosition(0, 30, true);
    pass();
    ASSERT_TRUE(view->isEditing());
    EXPECT_EQ(editor()->getRect(), cellRect(44));
    // Closing item 0 takes the row of 44 away although the item itself still exists, so there is
    // no cell left to edit over.
    view->setItemExpanded(tree.indexOf(0), false);
    pass();
    EXPECT_FALSE(view->isEditing());
    EXPECT_TRUE(tree.commits.empty()) << "closed without commit";
    EXPECT_EQ(view->ended, (std::vector<End>{{44, 0, false}}));
}

TEST_F(TreeViewEdit, ASecondEditCommitsTheFirstAndRefusesATargetTheCommitRemoved) {
    ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(41), 0));
    ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(42), 0));
    // Only the first edit is committed; the second has just opened.
    EXPECT_EQ(tree.commits, (std::vector<std::pair<int32_t, int32_t>>{{41, 0}}));
    EXPECT_EQ(view->editorItem.index(), tree.indexOf(42));

    // Committing 42 removes 41, so the next target 43 moves up a row: the edit opens on 43 where it is now.
    tree.onCommit = [&] { tree.remove(0, 1, 1); };
    ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(43), 0));
    EXPECT_EQ(view->editorItem.index(), tree.indexOf(43));
    EXPECT_EQ(view->editorItem.index().row, 2);
    EXPECT_EQ(editor()->getRect(), cellRect(43));
    // Without this the hook would run again at the next commit and remove one more item.
    tree.onCommit = nullptr;
    pass();

    // Committing 43 removes 44, the next edit's target: refused.
    tree.onCommit = [&] { tree.remove(0, 3, 3); };
    // Taken before the commit that removes the item, so the view must check it again once the
    // commit has returned.
    const ItemIndex next = tree.indexOf(44);
    EXPECT_FALSE(view->beginInlineEdit(next, 0));
    // The refusal does not bring the first edit back: 43 was committed and its editor is closed.
    EXPECT_FALSE(view->isEditing());
    tree.onCommit = nullptr;
    pass();

    // Removing the edited item closes the editor after the layout, without commit or refocus.
    ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(40), 0));
    // Drops the commits of the earlier edits, so that the check below sees only what the removal
    // causes.
    tree.commits.clear();
    tree.remove(0, 0, 0);
    pass();
    EXPECT_FALSE(view->isEditing());
    EXPECT_TRUE(tree.commits.empty());

    // Refused: editing off, a negative column, no item.
    view->setEditing(false);
    EXPECT_FALSE(view->beginInlineEdit(tree.indexOf(41), 0));
    view->setEditing(true);
    EXPECT_FALSE(view->beginInlineEdit(tree.indexOf(41), -1));
    EXPECT_FALSE(view->beginInlineEdit({}, 0));
}

} // namespace
} // namespace qz::testing
