// QZListView rows following their source: seeded scripts of inserts, removals, changes, sorts and resets
// with random expansions, where after every step the incrementally synchronised rows must equal the rows
// a full rebuild makes; plus the row building cases (top inserts re-bind, hidden rows, indentation).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/listviews/QZListView.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// One shown row: its depth, item record, row number, flags, open state, selected state, visibility.
struct SyncRowShot {
    int32_t depth;
    // Compared by address. Both views read the same source, so equal rows must point at the very
    // same record.
    void* item;
    int32_t row;
    uint32_t flags;
    bool expanded;
    bool selected;
    uint32_t visibility;
    // The number of cell widgets, counting the first column's, or -1 for a gone row, whose cells
    // are not compared.
    int32_t cells;
    bool operator==(const SyncRowShot&) const = default;
};

// Found by GoogleTest through argument-dependent lookup and used in failure messages. The stream
// is switched back to decimal after the flags, or the later numbers would print in hex.
void PrintTo(const SyncRowShot& s, std::ostream* os) {
    *os << "\n{depth " << s.depth << " item " << s.item << " row " << s.row << " flags " << std::hex
        << s.flags << std::dec << (s.expanded ? " open" : "") << (s.selected ? " selected" : "") << " vis "
        << s.visibility << " cells " << s.cells << "}";
}

// Walks the rows in pre-order and goes below a row only when it is open and not gone. It fills an
// out parameter because GoogleTest's fatal asserts need a function that returns void.
void shootRows(QZWidget* layout, int32_t depth, std::vector<SyncRowShot>& out) {
    for (QZWidget* w = layout->firstChild(); w; w = w->nextInList()) {
        auto* row = typedCast<QZSubtreeLayout>(w);
        ASSERT_NE(row, nullptr);
        const bool selected = (row->row.state & StateBits::Selected) != 0;
        // A gone row keeps whatever cells it had when it was hidden; a row hidden from the start has none.
        const int32_t cells =
            row->isGone() ? -1 : row->row.getChildCount() + (row->firstColumn.columnWidget() ? 1 : 0);
        // A gone row shows nothing below it either: a row hidden while open stays open, one built hidden
        // does not open.
        const bool open = row->expanded && !row->isGone();
        out.push_back({depth, row->index.item, row->index.row, row->itemFlags, open, selected,
                       row->getVisibility(), cells});
        EXPECT_EQ(row->getDepth(), depth);
        if (open) shootRows(&row->childLayout, depth + 1, out);
    }
}

std::vector<SyncRowShot> shootView(QZListView* view) {
    std::vector<SyncRowShot> out;
    shootRows(&view->rowLayout, 0, out);
    return out;
}

// What the source itself says the shown rows are, with the view's open states.
void expectRowsMatchSource(QZListView* view, QZWidget* layout, const ItemIndex& parent) {
    ItemSource* source = view->getSource();
    ItemIndex item = source->firstChild(parent);
    // Rows and items advance together, so a missing, extra or swapped row shows up at its
    // position. An item that runs out early is caught inside the loop, one left over after it.
    for (QZWidget* w = layout->firstChild(); w; w = w->nextInList(), item = source->nextSibling(item)) {
        auto* row = typedCast<QZSubtreeLayout>(w);
        ASSERT_TRUE(item.isValid()) << "more rows than items";
        EXPECT_EQ(row->index, item);
        EXPECT_EQ(row->itemFlags, source->itemFlags(item));
        // Goes by whether the child rows were built, not by whether they are open: rows kept under
        // a closed parent have to follow the source as well.
        if (row->childrenBuilt) expectRowsMatchSource(view, &row->childLayout, item);
    }
    EXPECT_FALSE(item.isValid()) << "more items than rows";
}

class ListViewSyncTest : public StyledTreeFixture {
protected:
    QZListView* makeView(bool tree) {
        // The root is made on first use and shared by later calls, so two views can live side by
        // side in one test.
        if (!root) makeRoot({0, 0, 400, 2000});
        auto* view = new QZListView();
        root->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 400, 2000});
        view->setTree(tree);
        return view;
    }
    // The id is the number plus one, so item 0 has id 1 and no item made here has id 0. The new
    // item is handed to a source by the caller.
    static StringItem* item(int n, uint32_t flags = 0) {
        return new StringItem(jx::ImmutableString(("item " + std::to_string(n)).c_str()), QZID(n + 1), flags);
    }
};

// Two views share one source. One only applies the changes it collected, the other is told to
// rebuild before each comparison, so any difference is an error in the incremental path. The
// traces name seed, step and operation, which is enough to replay a failure.
TEST_F(ListViewSyncTest, ScriptedChangesEqualAFullRebuildAfterEveryStep) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        StringItemSource source;
        QZListView* live = makeView(true);
        QZListView* rebuilt = makeView(true);
        live->ItemSourceViewer::setSource(&source);
        rebuilt->ItemSourceViewer::setSource(&source);
        // The generator's sequence is fixed by the C++ standard, and pick takes a plain remainder
        // instead of a library distribution, whose results may differ between implementations. A
        // seed thus gives the same numbers everywhere.
        std::mt19937 random(seed);
        int serial = 0;
        // Gives 0 to n - 1 and needs n above zero, which is why an empty source is sent to the
        // insert branch below.
        auto pick = [&](int n) { return int(random() % uint32_t(n)); };
        // Every item of the source in pre-order (the root excluded).
        auto allItems = [&] {
            std::vector<ItemIndex> out;
            std::vector<ItemIndex> stack{source.rootIndex()};
            while (!stack.empty()) {
                ItemIndex at = stack.back();
                stack.pop_back();
                if (at != source.rootIndex()) out.push_back(at);
                for (ItemIndex c = source.lastChild(at); c.isValid(); c = source.previousSibling(c))
                    stack.push_back(c);
            }
            return out;
        };
        for (int i = 0; i < 12; ++i)
            source.appendItem(item(serial++));
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            std::vector<ItemIndex> items = allItems();
            const int op = pick(10);
            SCOPED_TRACE("op " + std::to_string(op));
            // Inserts also run when nothing is left, so the branches after this one can pick an
            // item without checking.
            if (op <= 2 || items.empty()) {
                // Insert one or a few: at the top level, under an item, or before an item.
                const int count = 1 + pick(3);
                for (int k = 0; k < count; ++k) {
                    // Listed again on each round, so an item inserted a moment ago can serve as
                    // parent or neighbour of the next. Append, child and insert-before each come
                    // up about one time in three.
                    items = allItems();
                    if (items.empty() || pick(3) == 0)
                        source.appendItem(item(serial++, pick(8) == 0 ? 0x40u : 0u));
                    else if (pick(2) == 0)
                        source.appendChild(items[size_t(pick(int(items.size())))], item(serial++), false);
                    else
                        source.insertBefore(items[size_t(pick(int(items.size())))], item(serial++), false);
                }
            } else if (op <= 4) {
                source.removeItem(items[size_t(pick(int(items.size())))], false);
            } else if (op <= 6) {
                // The bit 0x40 hides an item's row, so this branch also makes rows go and come
                // back. The chosen bit is flipped, which makes each pass a real change.
                const uint32_t bits = pick(2) == 0 ? 0x40u : 0x20u;
                const ItemIndex at = items[size_t(pick(int(items.size())))];
                source.setItemFlags(at, bits, (source.itemFlags(at) & bits) == 0);
            } else if (op == 7) {
                source.sort(pick(2) + 1, 0);
            } else if (op == 8 && step % 20 == 8) {
                // Resets can happen only at steps 8, 28 and 48, so that trees have time to grow.
                // At other steps operation 8 falls through to the open and close branch.
                source.clear();
                for (int k = 0; k < 6; ++k)
                    source.appendItem(item(serial++));
            } else {
                // Open or close a random item in both views, and select one.
                const ItemIndex at = items[size_t(pick(int(items.size())))];
                const bool open = pick(3) != 0;
                // An item may have no row in a view, in which case nothing is opened. Both views
                // get the same treatment, as open states and selection live in the views and not
                // in the source.
                for (QZListView* view : {live, rebuilt})
                    if (QZSubtreeLayout* row = view->findRow(at, true)) row->setExpanded(open, false);
                for (QZListView* view : {live, rebuilt})
                    view->getSelection().setCurrentItem(at, SelectOp(3), SelectReasonClick, false);
            }
            // The live view must not be refreshed here, or both sides would be full rebuilds and
            // the comparison would prove nothing.
            live->syncRows();
            rebuilt->refresh();
            rebuilt->syncRows();
            ASSERT_EQ(shootView(live), shootView(rebuilt));
            expectRowsMatchSource(live, &live->rowLayout, source.rootIndex());
            // Stops at the first bad step, since later steps would mostly repeat the same
            // difference.
            if (HasFailure()) return;
        }
        // Both views still point at this round's local source, so they go before it does.
        delete live;
        delete rebuilt;
    }
}

TEST_F(ListViewSyncTest, TwoTopInsertsMakeTwoRowsAndRebindTheOthersWithoutNewCells) {
    StringItemSource source;
    for (int i = 0; i < 1000; ++i)
        source.appendItem(item(i));
    QZListView* view = makeView(false);
    view->ItemSourceViewer::setSource(&source);
    view->syncRows();
    ASSERT_EQ(view->rowLayout.getChildCount(), 1000);
    // Widget addresses are noted before the inserts, as they are the proof that rows and cells are
    // kept and not made again.
    std::vector<QZWidget*> rowsBefore, cellsBefore;
    for (QZWidget* w = view->rowLayout.firstChild(); w; w = w->nextInList()) {
        rowsBefore.push_back(w);
        cellsBefore.push_back(static_cast<QZSubtreeLayout*>(w)->firstColumn.columnWidget());
    }
    // Each insert goes in front of the current first item, so 5001 ends up at position 0 and 5000
    // at position 1. The old row 0 is then expected at position 2.
    source.insertBefore(source.child(0, source.rootIndex()), item(5000), false);
    source.insertBefore(source.child(0, source.rootIndex()), item(5001), false);
    view->syncRows();
    ASSERT_EQ(view->rowLayout.getChildCount(), 1002);
    size_t k = 0;
    int32_t position = 0;
    for (QZWidget* w = view->rowLayout.firstChild(); w; w = w->nextInList(), ++position) {
        auto* row = static_cast<QZSubtreeLayout*>(w);
        // Checked for the old rows too: they keep their widgets, but their index must move on by
        // two.
        EXPECT_EQ(row->index, source.child(position, source.rootIndex()));
        if (position < 2) continue;
        EXPECT_EQ(w, rowsBefore[k]);
        EXPECT_EQ(row->firstColumn.columnWidget(), cellsBefore[k])
            << "row " << position << " rebuilt its cell";
        ++k;
    }
    delete view;
}

TEST_F(ListViewSyncTest, ChangesArrivingWhileRowsAreAppliedAreIgnored) {
    StringItemSource source;
    source.appendItem(item(0));
    QZListView* view = makeView(false);
    view->ItemSourceViewer::setSource(&source);
    view->syncRows();
    // Set by hand to stand for the time in which the view applies changes. A change reported
    // meanwhile must not be queued; once the flag is off, the next one is.
    view->modifications.updating = true;
    source.setItemFlags(source.child(0, source.rootIndex()), 0x20, true);
    EXPECT_EQ(view->modifications.changesOf(source.rootIndex())->changed.size(), 0u);
    view->modifications.updating = false;
    source.setItemFlags(source.child(0, source.rootIndex()), 0x20, false);
    EXPECT_EQ(view->modifications.changesOf(source.rootIndex())->changed.size(), 1u);
    delete view;
}

TEST_F(ListViewSyncTest, HiddenItemsKeepAGoneRowSoPositionsMatchRows) {
    StringItemSource source;
    source.appendItem(item(0));
    source.appendItem(item(1, 0x40));
    source.appendItem(item(2));
    QZListView* view = makeView(false);
    view->ItemSourceViewer::setSource(&source);
    view->syncRows();
    ASSERT_EQ(view->rowLayout.getChildCount(), 3);
    auto* hidden = static_cast<QZSubtreeLayout*>(view->rowLayout.getChildAt(1));
    // Both the outer layout and the row part inside it are gone, but the widget stays in the list,
    // so the item after it is still child 2.
    EXPECT_TRUE(hidden->isGone());
    EXPECT_TRUE(hidden->row.isGone());
    EXPECT_EQ(hidden->index.row, 1);
    delete view;
}

TEST_F(ListViewSyncTest, IndentationPerDepthWithAndWithoutTheFirstLevel) {
    QZListView* view = makeView(true);
    struct Case {
        bool indentFirst;
        int32_t depth;
        int32_t indent;
    };
    // A level is 14 px wide. With the first level indented, depth 3 gives 3 x 14 = 42; without it
    // one level is taken off, giving 28, and depth 0 stays at 0 instead of going negative.
    const Case cases[] = {{true, 0, 0},  {true, 1, 14}, {true, 3, 42},
                          {false, 0, 0}, {false, 1, 0}, {false, 3, 28}};
    for (const Case& c : cases) {
        view->setIndentFirstLevel(c.indentFirst);
        EXPECT_EQ(view->indentForDepth(c.depth), c.indent) << c.indentFirst << " depth " << c.depth;
    }
    delete view;
}

TEST_F(ListViewSyncTest, ExpandAllOpensEveryRowWithChildrenAtEveryDepth) {
    StringItemSource source;
    const ItemIndex a = source.appendItem(item(0));
    const ItemIndex b = source.appendChild(a, item(1), false);
    source.appendChild(b, item(2), false);
    source.appendItem(item(3));
    QZListView* view = makeView(true);
    view->ItemSourceViewer::setSource(&source);
    view->syncRows();
    view->expandAll(false);
    QZSubtreeLayout* rowA = view->findRow(a, false);
    // This row did not exist before the call, as child rows are built on first opening. Finding it
    // shows that expandAll goes on into rows it has just created.
    QZSubtreeLayout* rowB = view->findRow(b, false);
    ASSERT_NE(rowA, nullptr);
    ASSERT_NE(rowB, nullptr);
    EXPECT_TRUE(rowA->expanded);
    EXPECT_TRUE(rowB->expanded);
    EXPECT_EQ(rowB->childLayout.getChildCount(), 1);
    delete view;
}

// Animated, every row opens; only those with no ancestor opened in the same call animate: each top-level
// row, not the rows inside them.
TEST_F(ListViewSyncTest, ExpandAllAnimatesEveryTopLevelRowAndNoRowInside) {
    StringItemSource source;
    const ItemIndex a = source.appendItem(item(0));
    const ItemIndex a1 = source.appendChild(a, item(1), false);
    source.appendChild(a1, item(2), false);
    const ItemIndex b = source.appendItem(item(3));
    source.appendChild(b, item(4), false);
    const ItemIndex c = source.appendItem(item(5));
    source.appendChild(c, item(6), false);
    QZListView* view = makeView(true);
    view->ItemSourceViewer::setSource(&source);
    view->syncRows();
    // No frame is run after this, so the animations it started are still in place when the loop
    // looks for them.
    view->expandAll(true);
    struct Case {
        const char* name;
        ItemIndex index;
        bool opens;
        bool animates;
    };
    const Case cases[] = {
        {"first top-level row", a, true, true},
        {"its child", a1, true, false},
        {"second top-level row", b, true, true},
        {"third top-level row", c, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QZSubtreeLayout* row = view->findRow(k.index, false);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->expanded, k.opens);
        EXPECT_EQ(row->hasChildAnimation(&row->childLayout), k.animates);
    }
    delete view;
}

// The view answers for the item-source viewer interface with its viewer part; a list box that is no
// viewer does not.
TEST_F(ListViewSyncTest, TheViewReportsItsViewerInterface) {
    QZListView* view = makeView(false);
    QZListBox box;
    struct Case {
        const char* name;
        QZWidget* widget;
        ItemSourceViewer* viewer;
    };
    // The expected pointer comes from a static_cast because the viewer part of the view may lie at
    // another address than its widget part. The query has to return the adjusted pointer, and null
    // for the plain list box.
    const Case cases[] = {{"list view", view, static_cast<ItemSourceViewer*>(view)},
                          {"list box", &box, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->isOfTypeIDVirtual(ItemSourceViewer::staticTypeID()), c.viewer != nullptr);
        EXPECT_EQ(queryInterfaceAs<ItemSourceViewer>(c.widget), c.viewer);
        EXPECT_FALSE(c.widget->isOfTypeID(ItemSourceViewer::staticTypeID())) << "an interface, not a class";
    }
    delete view;
}

TEST_F(ListViewSyncTest, FirstOpenBuildsChildRowsAndReopenReusesThem) {
    StringItemSource source;
    const ItemIndex parent = source.appendItem(item(0));
    source.appendChild(parent, item(1), false);
    source.appendChild(parent, item(2), false);
    const ItemIndex leaf = source.appendItem(item(3));
    QZListView* view = makeView(true);
    view->ItemSourceViewer::setSource(&source);
    view->syncRows();
    QZSubtreeLayout* row = view->findRow(parent, false);
    ASSERT_NE(row, nullptr);
    // A row does not build its child rows until it is first opened, so large closed trees cost
    // nothing below their visible rows.
    EXPECT_FALSE(row->childrenBuilt);
    EXPECT_EQ(row->childLayout.getChildCount(), 0);
    row->setExpanded(true, false);
    ASSERT_EQ(row->childLayout.getChildCount(), 2);
    QZWidget* firstChild = row->childLayout.firstChild();
    row->setExpanded(false, false);
    EXPECT_TRUE(row->childLayout.isGone());
    row->setExpanded(true, false);
    // The same widget address shows that closing only hid the child rows and that opening again
    // did not rebuild them.
    EXPECT_EQ(row->childLayout.firstChild(), firstChild);
    QZSubtreeLayout* leafRow = view->findRow(leaf, false);
    ASSERT_NE(leafRow, nullptr);
    EXPECT_EQ(leafRow->firstColumn.expandButton.getVisibility(), 1u);
    // Opening an item without children must not bring up an empty child area, so the layout is
    // still gone afterwards.
    leafRow->setExpanded(true, false);
    EXPECT_TRUE(leafRow->childLayout.isGone());
    delete view;
}

} // namespace
} // namespace qz::testing
