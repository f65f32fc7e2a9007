// The tree view on the headless backend: a fresh view's settings, the property list and resource keys, rows
// made, bound and recycled (pool, indentation, expander, hidden, disabled and separator items, cells with
// spans) and the change tracker's records over rows placed in their containers.
#include "qz/widgets/listviews/QZListViewVirtual.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetListener.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/properties/PropertyBase.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// A cell of a fixed height and width that remembers the column it was made for.
class TreeTestCell : public QZWidget {
    QZOBJECT(TreeTestCell, QZWidget)

public:
    explicit TreeTestCell(int32_t column) : column(column) {}
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 40, kUnboundedSize, 20, 20, 20, 0};
    }
    int32_t column;
};

// One cell per column unless a span is asked for; reuses a cell of the same column.
class TreeTestDelegate : public test::CellOnlyDelegate {
public:
    // The span is written on every call, before the reuse check, so a reused cell gets the current
    // span too. With firstSpan = 2 the cell of column 0 also covers column 1. A cell is handed
    // back only when it was made for the same column; otherwise a new one is made and counted.
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t column, QZWidget* existing,
                               ItemSourceViewer*, int32_t* span) override {
        *span = column == 0 ? firstSpan : 1;
        // The typed cast gives null for a widget of another class, so such a widget is replaced
        // like a cell of the wrong column.
        if (auto* cell = existing ? typedCast<TreeTestCell>(existing) : nullptr;
            cell && cell->column == column)
            return existing;
        ++cellsMade;
        return new TreeTestCell(column);
    }
    // Keeps the flags of each call in order, so a test can read the latest binding's flags from
    // the back.
    void updateItemWidget(ItemSource*, uint32_t flags, const ItemIndex&, QZWidget*,
                          ItemSourceViewer*) override {
        updates.push_back(flags);
    }
    int32_t firstSpan = 1;
    int cellsMade = 0;
    std::vector<uint32_t> updates;
};

// The engine test tree with a chosen number of columns.
class ColumnTestTree : public EngineTestTree {
public:
    int32_t columnCount() const override { return columns; }
    int32_t columns = 1;
};

// Looks through the whole class array of the style key, so the position of the class does not
// matter.
bool hasTreeClass(const QZWidget& w, QZID cls) {
    return std::find(std::begin(w.styleKey.classes), std::end(w.styleKey.classes), cls) !=
           std::end(w.styleKey.classes);
}

// Counts the view's expanded-changed callbacks.
struct TreeExpandCounter {
    // The callback is set before the slot is connected, so a signal cannot reach a slot that has
    // no target yet.
    explicit TreeExpandCounter(QZTreeView& view) {
        slot.setCallback(this, &TreeExpandCounter::onExpanded);
        slot.connect(&view.expandedChanged);
    }
    void onExpanded(const ItemIndex&) { ++changed; }
    int changed = 0;
    jx::Slot<const ItemIndex&> slot;
};

// The tests make rows through getOrCreateRow and place them by hand instead of running a layout
// pass, so each one controls exactly which rows exist. Changes then reach the containers through
// engine.applyChanges.
class TreeViewTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        view = new QZTreeView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
    }
    void TearDown() override {
        // The view was given pointers to the tree and the delegate, which are members of this
        // fixture, so it has to go while both still exist.
        if (view) QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    // Top-level items 0..n-1, the first one with `children` children.
    void fill(int32_t n, int32_t children) {
        for (int32_t i = 0; i < n; ++i)
            tree.add(-1);
        // Ids follow the order of adding, so the children come after all top-level items: fill(3,
        // 2) gives items 0, 1 and 2, and the children of item 0 are 3 and 4.
        for (int32_t i = 0; i < children; ++i)
            tree.add(0);
        view->setItemSource(&tree, &delegate);
        // Attaching a source leaves work pending, and item changes reported while a full rebuild
        // is pending make no records. Running the pass here lets the tests count records from
        // zero.
        view->engine.applyChanges(); // the pass after a source change
    }
    // Rows for children first..last of a parent placed in the container, as the row pass leaves them.
    void place(QZTreeViewContainer& c, int32_t parentId, int32_t first, int32_t last) {
        // first and last are row numbers under the parent, not ids. The parent id -1 stands for
        // the root.
        const ItemIndex parent = tree.indexOf(parentId);
        for (int32_t r = first; r <= last; ++r) {
            QZVirtualTreeRow* row = view->getOrCreateRow(tree.child(r, parent), c.depth);
            // With no sibling given the row goes to the end, so ascending row numbers keep the
            // list in the order the container expects.
            c.insertChildRelative(row, ChildRelation::Before, nullptr, 0);
        }
        // Inserting a row by hand does not settle firstRow, lastRow and sparse; this works them
        // out from the rows now held. Lookups by row number and the change tracker depend on them.
        c.updateRowSpan();
    }
    // Gives the item's row a child container and links the item's node to it.
    QZTreeViewContainer& expandRow(QZVirtualTreeRow* row) {
        // The link is made in both directions: the node points to the row so that an item can be
        // traced to its widget, and the row keeps the node so that recycling can clear the other
        // side. Setting only one of them would leave a state the view does not expect.
        const NodeRef node = view->nodeStates.setExpanded(row->index, true);
        view->nodeStates.value(node).row.set(row);
        row->node = node;
        row->expanded = 1;
        row->ensureChildContainer();
        return *row->childContainer;
    }
    std::vector<int32_t> idsOf(const QZTreeViewContainer& c) {
        std::vector<int32_t> ids;
        for (QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
            auto* row = static_cast<QZVirtualTreeRow*>(w);
            // The index is built afresh from the row number and the parent and compared with the
            // stored one. This catches a row that kept its old number after items above it were
            // inserted or removed.
            EXPECT_EQ(row->index, tree.child(row->index.row, tree.parent(row->index)))
                << "row bound to its item";
            ids.push_back(EngineTestTree::idOf(row->index));
        }
        return ids;
    }

    ColumnTestTree tree;
    TreeTestDelegate delegate;
    QZTreeView* view = nullptr;
};

TEST_F(TreeViewTest, FreshViewDefaults) {
    EXPECT_STREQ(view->getClassName(), "QZTreeView");
    EXPECT_TRUE(view->getTree());
    EXPECT_TRUE(view->getStickyScroll());
    EXPECT_TRUE(view->getConsumeArrows());
    EXPECT_TRUE(view->getSelectOnPageNav());
    EXPECT_EQ(view->getSelectMode(), ItemSelectMode::Multi);
    EXPECT_EQ(view->getClickMode(), TreeClickMode::ContentDown);
    EXPECT_EQ(view->getStickyMaxRows(), 7);
    EXPECT_EQ(view->getExpandRevealMode(), ExpandRevealMode::Drawer);
    EXPECT_FLOAT_EQ(view->getExpandAnimMaxHeight(), 2.0f);
    EXPECT_DOUBLE_EQ(view->getExpandAnimPendingWindow(), 0.3);
    EXPECT_EQ(view->getExpanderIndent(), ExpanderIndent::All);
    EXPECT_EQ(view->indentUnit, 20);
    EXPECT_EQ(view->changeCounter, 1);
    EXPECT_EQ(view->editorColumn, -1);
    EXPECT_EQ(view->scrollTargetPadding, 15);
    // The loop sees only the values, so a failure here does not say which getter was on.
    for (bool off :
         {view->getLayoutFromBottom(), view->getStickToBottom(), view->getStickToTop(), view->getKeyCycle(),
          view->getGamepadCycle(), view->getSelectOnHover(), view->getIgnoreHideFlag(), view->getAutoExpand(),
          view->getSingleClickExpand(), view->getTreeLines(), view->getEditing(), view->getExpandAnim(),
          view->getShowExpanderWhenUnknown(), view->getInsertAnim(), view->getRemoveAnim()})
        EXPECT_FALSE(off);
    EXPECT_FALSE(view->getUseCellGravity());
    EXPECT_EQ(view->getValueKind(), 4);
    EXPECT_EQ(view->getValue(), -1);
    EXPECT_TRUE(view->getFlags() & WidgetFlags::Focusable);
    EXPECT_TRUE(view->getFlags2() & WidgetFlags2::NoDefaultFocus);
    EXPECT_EQ(view->container.getParent(), &view->root);
    EXPECT_EQ(view->container.getGravity(), 15u);
    EXPECT_EQ(view->container.isRoot, 1);
    EXPECT_EQ(view->getContentWidget(), &view->container);
    EXPECT_EQ(view->rootItemIndex(), ItemIndex{}) << "no source, no root";
    // The expand, insert and remove animation settings are off by default, as checked above, so
    // the combined answers must be off too.
    EXPECT_FALSE(view->expandAnimationsEnabled());
    EXPECT_FALSE(view->rowAnimationsEnabled(true));
    EXPECT_FALSE(view->rowAnimationsEnabled(false));
}

TEST_F(TreeViewTest, SettersKeepTheirLimits) {
    struct Case {
        const char* what;
        void (*apply)(QZTreeView&);
        int32_t minExtent, maxExtent, stickyRows, focusPadding;
    };
    const Case cases[] = {
        {"cache-extent sets both", [](QZTreeView& v) { v.setCacheExtent(400); }, 400, 400, 7, 0},
        {"max below min stores min",
         [](QZTreeView& v) {
             // The later call gives way here: a maximum of 100 under a minimum of 400 is stored as
             // 400.
             v.setMinCacheExtent(400);
             v.setMaxCacheExtent(100);
         },
         400, 400, 7, 0},
        {"min above max raises max",
         [](QZTreeView& v) {
             // Both extents start at 400. Raising the minimum to 900 has to pull the maximum
             // along, or the range would be inverted.
             v.setCacheExtent(400);
             v.setMinCacheExtent(900);
         },
         900, 900, 7, 0},
        {"max above min is kept",
         [](QZTreeView& v) {
             // On a fresh view both extents are 0, so setting the minimum to 400 already lifts the
             // maximum to 400. The second call then widens the range to 400..900.
             v.setMinCacheExtent(400);
             v.setMaxCacheExtent(900);
         },
         400, 900, 7, 0},
        {"sticky rows 0 stores 1", [](QZTreeView& v) { v.setStickyMaxRows(0); }, 0, 0, 1, 0},
        {"sticky rows -3 stores 1", [](QZTreeView& v) { v.setStickyMaxRows(-3); }, 0, 0, 1, 0},
        {"focus padding -4 stores 0", [](QZTreeView& v) { v.setFocusScrollPadding(-4); }, 0, 0, 7, 0},
        {"focus padding 6", [](QZTreeView& v) { v.setFocusScrollPadding(6); }, 0, 0, 7, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own view, so limits stored by one case cannot affect the next.
        QZTreeView v;
        c.apply(v);
        EXPECT_EQ(v.getMinCacheExtent(), c.minExtent);
        EXPECT_EQ(v.getMaxCacheExtent(), c.maxExtent);
        // The single cache extent reads back the minimum: for the range 400..900 it answers 400.
        EXPECT_EQ(v.getCacheExtent(), c.minExtent);
        EXPECT_EQ(v.getStickyMaxRows(), c.stickyRows);
        EXPECT_EQ(v.getFocusScrollPadding(), c.focusPadding);
        EXPECT_EQ(v.scaledMinCacheExtent, c.minExtent) << "DPI ratio 1 scales nothing";
        EXPECT_EQ(v.scaledMaxCacheExtent, c.maxExtent);
    }
}

TEST_F(TreeViewTest, CacheExtentsScaleWithTheDpiRatio) {
    view->setMinCacheExtent(100);
    view->setMaxCacheExtent(900);
    // The ratio changes after the extents were set, so the scaled values must be worked out again
    // at that moment: 100 becomes 200 and 900 becomes 1800.
    view->setScaleFactor(2.0f, true);
    EXPECT_EQ(view->scaledMinCacheExtent, 200);
    EXPECT_EQ(view->scaledMaxCacheExtent, 1800);
    EXPECT_EQ(view->getMinCacheExtent(), 100) << "the property keeps logical pixels";
}

TEST_F(TreeViewTest, PropertyListOrderAndTexts) {
    struct Row {
        const char* key;
        const char* display;
    };
    const Row rows[] = {
        {"layout-from-bottom", "Layout from bottom"},
        {"stick-to-bottom", "Stick to bottom"},
        {"stick-to-top", "Stick to top"},
        {"cache-extent", "Cache Extent"},
        {"min-cache-extent", "Min Cache Extent"},
        {"max-cache-extent", "Max Cache Extent"},
        {"sticky-scroll", "Sticky Scroll"},
        {"sticky-scroll-max-rows", "Max Sticky Rows"},
        {"select-mode", "Select Mode"},
        {"consume-arrows", "Consume Arrow Keys"},
        {"key-cycle", "Key Cycle"},
        {"gamepad-cycle", "Gamepad Cycle"},
        {"select-on-hover", "Select On Hover"},
        {"select-on-pagenav", "Select On PageNav"},
        {"click-mode", "Click Mode"},
        {"ignore-hide-flag", "Ignore Hide Flag"},
        {"auto-expand", "Auto Expand items"},
        {"tree", "Is Tree"},
        {"single-click-expand", "Single Click Expand"},
        {"tree-lines", "Tree Lines"},
        {"editing", "Editing Enabled"},
        {"expand-anim", "Expand Animation"},
        {"expand-anim-duration", "Expand Animation Duration"},
        {"expand-anim-easing", "Expand Animation Easing"},
        {"expand-anim-max-height", "Expand Animation Max Height"},
        {"expand-anim-pending-window", "Expand Anim Pending Window"},
        {"show-expander-when-unknown", "Show Expander When Unknown"},
        {"expand-reveal-mode", "Expand Reveal Mode"},
        {"expander-indent", "Expander Indent"},
        {"insert-anim", "Insert Anim"},
        {"remove-anim", "Remove Anim"},
        {"row-anim-duration", "Row Anim Duration"},
        {"row-anim-easing", "Row Anim Easing"},
        {"row-anim-effect", "Row Anim Effect"},
        {"focus-scroll-padding", "Focus Scroll Padding"},
    };
    struct ListCase {
        const char* owner;
        PropertyList* list;
        size_t expected;
    };
    // The tree view's expected count is the length of the table above, so a new property needs a
    // new entry there, at its place in the order. For the list view only the number of its own
    // properties is checked.
    const ListCase lists[] = {{"QZTreeView", &QZTreeView::getClassProperties(), std::size(rows)},
                              {"QZListViewVirtual", &QZListViewVirtual::getClassProperties(), 11}};
    for (const ListCase& lc : lists) {
        SCOPED_TRACE(lc.owner);
        EXPECT_EQ(lc.list->primaryValueKind, PropertyList::ValueInt);
        std::vector<const PropertyBase*> own;
        const PropertyTable& table = lc.list->regular();
        // The table also holds the entries inherited from the base classes. The owner name picks
        // out those that the class registers itself.
        for (int32_t i = 0; i < table.count(); ++i)
            if (table.property(i)->ownerClassName.view() == lc.owner) own.push_back(table.property(i));
        ASSERT_EQ(own.size(), lc.expected);
        const int32_t baseCount = QZListBoxBase::getClassProperties().regular().count();
        // Base entries and own entries must add up to the whole table, so an entry registered
        // under some other owner name shows up here.
        EXPECT_EQ(table.count(), baseCount + int32_t(lc.expected)) << "the list base's entries come first";
        if (lc.list != &QZTreeView::getClassProperties()) continue;
        for (size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(own[i]->getName().view(), rows[i].key) << i;
            EXPECT_EQ(own[i]->displayName.view(), rows[i].display) << i;
        }
    }
}

TEST_F(TreeViewTest, InflationReadsKeysInOrderAndKeepsUnknownNames) {
    struct Case {
        const char* text;
        int32_t items;
        bool tree;
        TreeClickMode click;
        ExpanderIndent indent;
        ExpandRevealMode reveal;
        int32_t minExtent, maxExtent, stickyRows;
        bool autoExpand;
    };
    const Case cases[] = {
        {"items\n\titem\n\t\ttext a\n\titem\n\t\ttext b\n", 2, true, TreeClickMode::ContentDown,
         ExpanderIndent::All, ExpandRevealMode::Drawer, 0, 0, 7, false},
        {"tree false\nclick-mode down\nexpander-indent branch\nexpand-reveal-mode top-first\nauto-expand "
         "true\n",
         0, false, TreeClickMode::Down, ExpanderIndent::Branch, ExpandRevealMode::TopFirst, 0, 0, 7, true},
        {"click-mode sideways\nexpander-indent half\nexpand-reveal-mode spiral\nsticky-scroll-max-rows 0\n",
         0, true, TreeClickMode::ContentDown, ExpanderIndent::All, ExpandRevealMode::Drawer, 0, 0, 1, false},
        // cache-extent is read before the min and max keys, which then refine it.
        {"cache-extent 400\nmax-cache-extent 900\n", 0, true, TreeClickMode::ContentDown, ExpanderIndent::All,
         ExpandRevealMode::Drawer, 400, 900, 7, false},
        {"cache-extent 400\nmin-cache-extent 900\nmax-cache-extent 100\n", 0, true,
         TreeClickMode::ContentDown, ExpanderIndent::All, ExpandRevealMode::Drawer, 900, 900, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QZNode node;
        ASSERT_TRUE(node.readData(c.text));
        // A fresh view for each text means that a key the text leaves out is checked against the
        // default.
        QZTreeView v;
        InflateContext context;
        // Only the node is filled in; the view is inflated directly, without a parent or a layout
        // file.
        context.node = &node;
        v.onInflate(context);
        // Items written in the text land in the view's built-in source, even though that source is
        // not the one the view shows.
        EXPECT_EQ(v.defaultSource.childCount(v.defaultSource.rootIndex()), c.items);
        EXPECT_EQ(v.getSource(), nullptr) << "the built-in source is not attached";
        EXPECT_EQ(v.getTree(), c.tree);
        EXPECT_EQ(v.getClickMode(), c.click);
        EXPECT_EQ(v.getExpanderIndent(), c.indent);
        EXPECT_EQ(v.getExpandRevealMode(), c.reveal);
        // In the last case cache-extent sets 400 and 400, the minimum of 900 then lifts both to
        // 900, and the maximum of 100 is raised back to the minimum, which leaves 900 and 900.
        EXPECT_EQ(v.getMinCacheExtent(), c.minExtent);
        EXPECT_EQ(v.getMaxCacheExtent(), c.maxExtent);
        EXPECT_EQ(v.getStickyMaxRows(), c.stickyRows);
        EXPECT_EQ(v.getAutoExpand(), c.autoExpand);
    }
}

TEST_F(TreeViewTest, StickToBottomIgnoresScrollRequestsAtTheEnd) {
    struct Case {
        bool stick;
        int64_t position;
        int32_t request;
        int64_t expected;
    };
    // Sticking matters only at the end of the range. At 100 of 500 the request for 30 moves to 130
    // with or without it, and at 500 the sticking view stays where it is.
    const Case cases[] = {
        {false, 100, 30, 130}, {true, 100, 30, 130}, {true, 500, 30, 500}, {false, 500, -40, 460}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stick << " " << c.position);
        view->setStickToBottom(c.stick);
        view->scrollInfo.minY = 0;
        view->scrollInfo.maxY = 500;
        view->scrollInfo.y = c.position;
        // The layout position is set together with the scroll position, so both start equal and
        // the checks below can expect the same value from both.
        view->layoutScrollY = c.position;
        // The refused request must leave nothing behind: the expected position allows for the
        // vertical request of the next call only.
        EXPECT_FALSE(view->takeScrollIntoView(view, {5, c.request})) << "horizontal requests are refused";
        EXPECT_TRUE(view->takeScrollIntoView(view, {0, c.request}));
        // Accepting a request only notes the distance; the position moves here, and the noted
        // distance goes back to 0 so that it is not applied twice.
        view->applyPendingScrollDelta();
        EXPECT_EQ(view->scrollInfo.y, c.expected);
        EXPECT_EQ(view->layoutScrollY, c.expected);
        EXPECT_EQ(view->pendingScrollDelta, 0);
    }
}

// --- Rows.

TEST_F(TreeViewTest, RowsBindTheirItemAndCells) {
    // The column count is set before fill attaches the source, so the first binding already sees
    // three columns.
    tree.columns = 3;
    fill(3, 2);
    QZVirtualTreeRow* row = view->getOrCreateRow(tree.indexOf(0), 0);
    EXPECT_EQ(row->index, tree.indexOf(0));
    EXPECT_EQ(row->depth(), 0);
    EXPECT_EQ(row->innerRow.getItemReference(), tree.indexOf(0));
    EXPECT_EQ(row->expander.getVisibility(), 0u) << "item 0 has children";
    EXPECT_EQ(row->expander.id, jx::hashId("expand-btn"));
    EXPECT_FALSE(row->expander.getFlags() & WidgetFlags::Focusable);
    // The expander is a child of the inner row like the cells are. It has to be left out of the
    // columns, or it would take the place of the first cell.
    EXPECT_TRUE(row->innerRow.childColumnExclude(&row->expander));
    EXPECT_EQ(row->innerRow.getChildCount(), 4) << "expander and three cells";
    EXPECT_EQ(delegate.cellsMade, 3);

    // Re-binding to another item with a spanning first cell reuses the first cell and drops the others.
    delegate.firstSpan = 2;
    // Columns 0 and 1 now share one cell, so the next cell asked for is the one for column 2. The
    // delegate makes that one new, which brings its count from 3 to 4.
    view->bindRow(row, tree.indexOf(1), 0);
    EXPECT_EQ(row->index, tree.indexOf(1));
    EXPECT_EQ(row->expander.getVisibility(), 1u) << "a leaf shows no expander";
    EXPECT_EQ(row->innerRow.getChildCount(), 3) << "expander, the spanning cell and the third column";
    EXPECT_EQ(delegate.cellsMade, 4) << "one new cell for column 2";
    // Dropped cells are not deleted at once. They wait in this list until deleteLaterWidgets runs.
    EXPECT_EQ(view->removedItemWidgets.size(), 2u) << "the old cells of columns 1 and 2";
    ASSERT_FALSE(delegate.updates.empty());
    // bindRow was called with flags 0, so this bit comes from the row having changed its item.
    EXPECT_TRUE(delegate.updates.back() & ItemWidgetUpdate::kRebound);
    view->recycleRow(row);
    view->deleteLaterWidgets();
    EXPECT_TRUE(view->removedItemWidgets.empty());
}

TEST_F(TreeViewTest, HiddenDisabledAndSeparatorItems) {
    tree.columns = 2;
    fill(4, 2);
    // The inner row holds the expander and one cell for each of the two columns, which makes 3. A
    // separator gets no cells, so only its expander remains, and that one is hidden.
    struct Case {
        uint32_t flags;
        uint32_t visibility;
        bool disabled;
        bool separator;
        int32_t innerChildren;
    };
    const Case cases[] = {
        {0, 0, false, false, 3},
        {ItemFlags::kHidden, 2, false, false, 3},
        {ItemFlags::kDisabled, 0, true, false, 3},
        {ItemFlags::kSeparator, 0, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The flags are changed in the node itself, without telling the view, so the binding that
        // follows must read them from the source.
        tree.nodeById(1)->flags = c.flags;
        // From the second case on, this row comes out of the pool with the previous case behind
        // it. The disabled state, for example, must be gone when the separator is bound.
        QZVirtualTreeRow* row = view->getOrCreateRow(tree.indexOf(1), 0);
        EXPECT_EQ(row->getVisibility(), c.visibility);
        EXPECT_EQ((row->innerRow.state & StateBits::Disabled) != 0, c.disabled);
        EXPECT_EQ(hasTreeClass(row->innerRow, jx::hashId("separator")), c.separator);
        if (c.separator) {
            EXPECT_EQ(row->expander.getVisibility(), 2u);
        }
        EXPECT_EQ(row->innerRow.getChildCount(), c.innerChildren);
        EXPECT_EQ(row->itemFlags, c.flags);
        view->recycleRow(row);
    }
    // A later change of the hide flag follows the item unless the view ignores it.
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        // The item starts visible, so the row is made shown in both rounds and only the rebinding
        // below can hide it.
        tree.nodeById(1)->flags = 0;
        QZVirtualTreeRow* row = view->getOrCreateRow(tree.indexOf(1), 0);
        view->setIgnoreHideFlag(ignore);
        tree.nodeById(1)->flags = ItemFlags::kHidden;
        // The item is the same and no update flags are given, yet the hide flag must still be read
        // again.
        view->bindRow(row, tree.indexOf(1), 0);
        EXPECT_EQ(row->getVisibility(), ignore ? 0u : 2u);
        view->recycleRow(row);
    }
}

TEST_F(TreeViewTest, RecyclingResetsEverythingWithoutAChangedEvent) {
    fill(3, 2);
    QZVirtualTreeRow* row = view->getOrCreateRow(tree.indexOf(0), 2);
    view->container.insertChildRelative(row, ChildRelation::Before, nullptr, 0);
    view->container.updateRowSpan();
    QZTreeViewContainer& children = expandRow(row);
    place(children, 0, 0, 1);
    TreeExpandCounter counter(*view);
    // expandRow has already marked the row as expanded, so checking the expander changes nothing.
    // Only the uncheck on the next line toggles the item, which is why the count is 1 and not 2.
    row->expander.setValue(1);
    row->expander.setValue(0);
    ASSERT_EQ(counter.changed, 1) << "a user's uncheck collapses the row";
    // The expander is checked again so that recycling meets an open row, and the counter is
    // cleared so that only recycling can raise it.
    row->expander.setValue(1);
    counter.changed = 0;
    // From here on the per-item state of the row is moved off its default, so that a field the
    // reset forgets shows up in the checks below.
    row->pinned = row->layoutValid = row->ownLineHidden = 1;
    row->pinOffset = 7;
    row->animatedHeight = 33;
    row->setOpacity(0.5f);
    RenderTransform moved;
    moved.scale = 2.0f;
    row->setRenderTransform(moved);
    row->innerRow.changeState(StateBits::Selected | StateBits::Hovered, true);
    row->innerRow.setIndent(40);
    view->removeRow(row);
    EXPECT_EQ(counter.changed, 0) << "recycling collapses nothing";
    ASSERT_FALSE(view->rowPool.empty());
    // The row is last in the pool because its children were returned before it. The pool hands out
    // the latest row first, which is why the next request at the end of this test gets this very
    // widget.
    EXPECT_EQ(view->rowPool.back(), row);
    EXPECT_EQ(view->rowPool.size(), 3u) << "the two child rows went back to the pool first";
    EXPECT_TRUE(row->node.isEmpty());
    // The node must let go of the row as well. Otherwise a lookup of item 0 would find a widget
    // that may already show another item.
    EXPECT_TRUE(view->nodeStates.state(view->nodeStates.find(tree.indexOf(0))).row.get() == nullptr);
    EXPECT_FALSE(row->index.isValid());
    EXPECT_EQ(row->itemFlags, 0u);
    EXPECT_EQ(row->childContainer, nullptr);
    EXPECT_EQ(row->opacity, 1.0f);
    EXPECT_EQ(row->getRenderTransform(), nullptr);
    EXPECT_EQ(row->innerRow.state, 0u);
    EXPECT_EQ(row->innerRow.getIndent(), 0);
    EXPECT_EQ(row->expander.getValue(), 0);
    EXPECT_EQ(row->pinned + row->layoutValid + row->ownLineHidden + row->expanded, 0);
    EXPECT_EQ(row->pinOffset, 0);
    // The resting value is -1, not 0, since 0 is a height that an animation could really have.
    EXPECT_EQ(row->animatedHeight, -1);
    // Setting the expander back to 0 with its events running would count as a user's uncheck. The
    // suspension must be over afterwards, or the next item shown by this row could not be toggled.
    EXPECT_FALSE(row->expander.getFlags() & WidgetFlags::EventsSuspended);
    // The pooled row comes back for the next item.
    EXPECT_EQ(view->getOrCreateRow(tree.indexOf(2), 0), row);
    view->recycleRow(row);
}

TEST_F(TreeViewTest, PoolHoldsAtMost128Rows) {
    fill(200, 0);
    std::vector<QZVirtualTreeRow*> rows;
    // The 130 rows are all taken before the first one is returned, so they are distinct widgets
    // and none of them is reused on the way.
    for (int32_t i = 0; i < 130; ++i)
        rows.push_back(view->getOrCreateRow(tree.indexOf(i), 0));
    for (QZVirtualTreeRow* row : rows)
        view->recycleRow(row);
    EXPECT_EQ(view->rowPool.size(), QZTreeView::kRowPoolLimit);
    // The pool keeps 128 of the 130 rows; the other two wait here until deleteLaterWidgets runs.
    EXPECT_EQ(view->deleteLater.size(), 2u);
    view->deleteLaterWidgets();
    EXPECT_TRUE(view->deleteLater.empty());
}

TEST_F(TreeViewTest, IndentationFollowsDepthAndExpanderMode) {
    fill(3, 2);
    // Without a style sheet the expander has no size: give every row's expander a fixed one.
    const int32_t expanderWidth = 16;
    auto makeRow = [&](int32_t id, int32_t depth) {
        QZVirtualTreeRow* row = view->getOrCreateRow(tree.indexOf(id), depth);
        row->expander.setLayoutParams({expanderWidth, expanderWidth, expanderWidth, 12, 12, 12});
        return row;
    };
    struct Case {
        ExpanderIndent mode;
        bool tree;
        int32_t depth;
        int32_t id; // 0 has children, 1 is a leaf
        int32_t indent;
        int32_t content;
    };
    // Depth 3 times the unit of 20 gives an indent of 60. Mode All adds the expander's 16 for a
    // leaf too, Branch adds it only for an item with children, and None adds nothing. A flat view
    // drops both the indent and the expander, whatever the depth.
    const Case cases[] = {
        {ExpanderIndent::All, true, 3, 1, 60, 60 + expanderWidth},
        {ExpanderIndent::All, true, 3, 0, 60, 60 + expanderWidth},
        {ExpanderIndent::Branch, true, 3, 1, 60, 60},
        {ExpanderIndent::Branch, true, 3, 0, 60, 60 + expanderWidth},
        {ExpanderIndent::None, true, 3, 0, 60, 60},
        {ExpanderIndent::All, true, 0, 1, 0, expanderWidth},
        {ExpanderIndent::All, false, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.mode) << " tree " << c.tree << " depth " << c.depth << " id " << c.id);
        // The mode and the tree flag are set before the row is made, because the expander's
        // visibility is checked before the row is laid out.
        view->setExpanderIndent(c.mode);
        view->tree = c.tree;
        QZVirtualTreeRow* row = makeRow(c.id, c.depth);
        EXPECT_EQ(row->indentWidth(), c.indent);
        EXPECT_EQ(row->contentIndent(), c.content);
        if (c.mode == ExpanderIndent::None) {
            EXPECT_NE(row->expander.getVisibility(), 0u);
        }
        // No layout pass runs here, so the row gets a rectangle by hand. layoutRow then places the
        // expander and gives the inner row its indent.
        row->setRect({0, 0, 200, 24});
        row->layoutRow();
        EXPECT_EQ(row->innerRow.getIndent(), c.content);
        // The expander starts at the indent and the content after it: in mode All at depth 3 that
        // is 60 and 76, the former counted from the inner row's padding.
        EXPECT_EQ(row->expander.getRect().x, row->innerRow.getPaddingRect().x + c.indent);
        view->recycleRow(row);
    }
    // The last case left the view flat, where each indent is 0, so the tree mode must be back
    // before scaling can be seen. The result is 3 * 20 * 2 = 120.
    view->tree = true;
    view->setScaleFactor(2.0f, true);
    QZVirtualTreeRow* scaled = makeRow(1, 3);
    EXPECT_EQ(scaled->indentWidth(), 120) << "the unit scales with the DPI ratio";
    view->recycleRow(scaled);
}

TEST_F(TreeViewTest, RowLookupByItem) {
    fill(10, 3);
    // The row numbers equal the ids at the top level here, so this covers items 2 to 6. Ids 10 to
    // 12 are the children of item 0, which gets no row.
    place(view->container, -1, 2, 6);
    EXPECT_EQ(view->rowForItem(tree.indexOf(4))->index, tree.indexOf(4));
    EXPECT_EQ(view->rowForItem(tree.indexOf(1)), nullptr) << "before the span";
    EXPECT_EQ(view->rowForItem(tree.indexOf(8)), nullptr) << "after the span";
    EXPECT_EQ(view->rowForItem(ItemIndex{}), nullptr);
    EXPECT_EQ(view->rowForItem(tree.indexOf(10)), nullptr) << "a child of item 0 whose row has no container";
    // The container goes to item 2, not to item 0. The lookup of item 10 must still fail, because
    // its own parent has no row.
    QZTreeViewContainer& children = expandRow(view->container.rowAt(2));
    EXPECT_EQ(view->rowForItem(tree.indexOf(10)), nullptr) << "item 0 has no row";

    // A row removed in the middle: the span now runs past the rows held and the lookup answers null.
    view->removeRow(view->container.rowAt(4));
    EXPECT_EQ(view->container.lastRow, 6);
    EXPECT_EQ(view->container.rowAt(6), nullptr);
    EXPECT_EQ(view->container.rowAtOrAfter(6), nullptr);
    EXPECT_EQ(view->rowForItem(tree.indexOf(6)), nullptr);
    (void)children;
}

// --- Change tracker.

TEST_F(TreeViewTest, RecordPoolHandlesAndExhaustion) {
    TreeChangeRecordPool pool;
    EXPECT_EQ(pool.capacity(), 8u);
    std::vector<uint16_t> handles;
    for (uint32_t i = 0; i < TreeChangeRecordPool::kMaxRecords; ++i) {
        const uint16_t h = pool.allocate();
        ASSERT_NE(h, TreeChangeRecordPool::kNone) << i;
        // Each record is marked with its own number, so the loop further down can tell whether
        // growing the pool from 8 to 1023 kept every record and its handle together.
        pool.at(h).batch.changed.addRange(int32_t(i), int32_t(i));
        handles.push_back(h);
    }
    EXPECT_EQ(pool.capacity(), 1023u);
    // A full pool answers kNone instead of growing further. Callers have to handle that, as the
    // tracker does by asking for a full rebuild.
    EXPECT_EQ(pool.allocate(), TreeChangeRecordPool::kNone) << "at most 1023 records";
    std::vector<uint16_t> sorted = handles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "distinct handles";
    for (size_t i = 0; i < handles.size(); ++i)
        ASSERT_EQ(pool.at(handles[i]).batch.changed.front().first, int32_t(i)) << "records never move";
    // All other records are in use, so the released handle is the only one that the next
    // allocation can return.
    pool.release(handles[5]);
    EXPECT_EQ(pool.liveCount(), 1022u);
    const uint16_t again = pool.allocate();
    EXPECT_EQ(again, handles[5]);
    // The record held the range 5..5 before it was released. A leftover range would be applied to
    // the rows of whichever container gets the record next.
    EXPECT_TRUE(pool.at(again).batch.isEmpty()) << "a new record starts empty";
    pool.clear();
    EXPECT_EQ(pool.liveCount(), 0u);
    EXPECT_EQ(pool.capacity(), 1023u) << "the pool never shrinks";
}

TEST_F(TreeViewTest, TrackerRecordsOnlyForContainersWithRows) {
    fill(6, 3);
    place(view->container, -1, 0, 5);
    TreeRowEngine& engine = view->engine;
    tree.insert(1, 0, 1); // item 1 has no child container
    EXPECT_EQ(engine.records.liveCount(), 0u);
    tree.insert(0, 0, 1); // item 0 neither
    EXPECT_EQ(engine.records.liveCount(), 0u);
    // Row 6 lies just behind the last placed row. The change is still recorded, because the root
    // container holds rows.
    tree.insert(-1, 6, 1);
    EXPECT_EQ(engine.records.liveCount(), 1u);
    // The container remembers its record by handle, so further changes under the same parent can
    // be collected in the same record.
    EXPECT_EQ(view->container.engineRecord, engine.records.handleAt(0));
    EXPECT_TRUE(engine.changesPending);
    EXPECT_TRUE(engine.structureChanged);
    QZTreeViewContainer& children = expandRow(view->container.rowAt(0));
    // Item 0 has four children by now: the three from fill and the one inserted above, which made
    // no record because no container existed then.
    place(children, 0, 0, 3);
    tree.remove(0, 1, 1);
    EXPECT_EQ(engine.records.liveCount(), 2u);
    EXPECT_NE(children.engineRecord, TreeChangeRecordPool::kNone);
    // Collapsing away the container releases its record.
    view->container.rowAt(0)->releaseChildContainer();
    EXPECT_EQ(engine.records.liveCount(), 1u);
    engine.applyChanges();
    EXPECT_EQ(engine.records.liveCount(), 0u);
    EXPECT_TRUE(engine.changesApplied);
    EXPECT_FALSE(engine.changesPending);
    // The handle must be dropped along with the record, since the pool will give the same handle
    // to another container later.
    EXPECT_EQ(view->container.engineRecord, TreeChangeRecordPool::kNone);
}

TEST_F(TreeViewTest, PoolExhaustionFallsBackToAFullRebuild) {
    fill(1100, 0);
    for (int32_t i = 0; i < 1100; ++i)
        tree.add(i);
    place(view->container, -1, 0, 1099);
    // 1024 containers with rows are one more than the pool has records, so each of them can be
    // changed once to reach the limit exactly.
    for (int32_t i = 0; i < 1024; ++i) {
        QZTreeViewContainer& c = expandRow(view->container.rowAt(i));
        place(c, i, 0, 0);
    }
    TreeRowEngine& engine = view->engine;
    // Each call names a different parent and so takes a record of its own. The calls go straight
    // to the view, without changing the tree.
    for (int32_t i = 0; i < 1023; ++i)
        view->onItemsChanged(tree.indexOf(i), IndexRangeSet{{0, 0}});
    EXPECT_EQ(engine.records.liveCount(), 1023u);
    EXPECT_FALSE(engine.fullRebuildPending);
    // The container that gets no record cannot be updated step by step. The tracker then gives up
    // all 1023 records and asks for a full rebuild, which covers their changes as well.
    view->onItemsChanged(tree.indexOf(1023), IndexRangeSet{{0, 0}});
    EXPECT_TRUE(engine.fullRebuildPending);
    EXPECT_TRUE(engine.changesPending);
    EXPECT_EQ(engine.records.liveCount(), 0u);
    // Every container has to forget its handle. One left over would point into a record that is
    // free or belongs to another container.
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(view->container.rowAt(i)->childContainer->engineRecord, TreeChangeRecordPool::kNone);
    view->onItemsChanged(view->rootItemIndex(), IndexRangeSet{{0, 0}});
    EXPECT_EQ(engine.records.liveCount(), 0u) << "ignored until the pass ran";
    // The view is moved off the top so that the return to 0 after the rebuild can be seen.
    view->scrollInfo.y = 300;
    engine.applyChanges();
    EXPECT_FALSE(engine.fullRebuildPending);
    EXPECT_EQ(view->container.getChildCount(), 0) << "every row goes; the fill builds them again";
    // An empty container has -1 as its first row, so it cannot be taken for one that starts at row
    // 0.
    EXPECT_EQ(view->container.firstRow, -1);
    EXPECT_EQ(view->scrollInfo.y, 0);
    EXPECT_TRUE(engine.needsFill);
    EXPECT_TRUE(engine.animationIntervalsStale);
}

TEST_F(TreeViewTest, ApplyingRemovalsInsertionsAndChanges) {
    // The arguments of remove are the first and last row, those of insert the row and a count.
    // Removing rows 0 and 1 moves items 4..6 to rows 2..4. Inserting two at row 4 moves items 4..6
    // to rows 6..8 and leaves rows 4 and 5 without widgets, so the container becomes sparse.
    struct Case {
        const char* what;
        void (*change)(EngineTestTree&);
        int32_t first, last; // rows placed under the root
        std::vector<int32_t> ids;
        bool sparse;
    };
    // Items 0..9 by id; rows placed for row numbers first..last.
    const Case cases[] = {
        {"removal of the whole span", [](EngineTestTree& t) { t.remove(-1, 2, 5); }, 2, 5, {}, false},
        {"removal inside the span", [](EngineTestTree& t) { t.remove(-1, 3, 4); }, 2, 6, {2, 5, 6}, false},
        {"removal before the span shifts",
         [](EngineTestTree& t) { t.remove(-1, 0, 1); },
         4,
         6,
         {4, 5, 6},
         false},
        {"removal behind the span", [](EngineTestTree& t) { t.remove(-1, 8, 9); }, 2, 4, {2, 3, 4}, false},
        {"insertion inside leaves a gap",
         [](EngineTestTree& t) { t.insert(-1, 4, 2); },
         2,
         6,
         {2, 3, 4, 5, 6},
         true},
        {"insertion before shifts", [](EngineTestTree& t) { t.insert(-1, 0, 3); }, 2, 4, {2, 3, 4}, false},
        {"removal then insertion in one frame",
         [](EngineTestTree& t) {
             // Removing row 3 takes item 3 away and moves items 4, 5 and 6 to rows 3, 4 and 5. The
             // insertion of two at row 1 then shifts everything held by two, so items 2, 4, 5 and
             // 6 end at rows 4 to 7 without a gap.
             t.remove(-1, 3, 3);
             t.insert(-1, 1, 2);
         },
         2,
         6,
         {2, 4, 5, 6},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColumnTestTree t;
        for (int32_t i = 0; i < 10; ++i)
            t.add(-1);
        view->setItemSource(&t, &delegate);
        view->engine.applyChanges();
        QZTreeViewContainer& root = view->container;
        // The rows are placed by hand because the fixture's place reads its own tree, while this
        // loop uses the local one.
        for (int32_t r = c.first; r <= c.last; ++r)
            root.insertChildRelative(view->getOrCreateRow(t.child(r, t.rootIndex()), 0),
                                     ChildRelation::Before, nullptr, 0);
        root.updateRowSpan();
        c.change(t);
        view->engine.applyChanges();
        std::vector<int32_t> ids;
        for (QZWidget* w = root.firstChild(); w; w = w->nextInList()) {
            auto* row = static_cast<QZVirtualTreeRow*>(w);
            // A row that survives must carry the index its item has now; the ids alone would not
            // show a wrong row number.
            EXPECT_EQ(row->index, t.child(row->index.row, t.rootIndex())) << "row " << row->index.row;
            ids.push_back(EngineTestTree::idOf(row->index));
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(root.sparse != 0, c.sparse);
        if (!ids.empty()) {
            // The stored span has to agree with the rows really in the list, both after shifts and
            // after removals at either end.
            EXPECT_EQ(root.firstRow, static_cast<QZVirtualTreeRow*>(root.firstChild())->index.row);
            EXPECT_EQ(root.lastRow, static_cast<QZVirtualTreeRow*>(root.lastChild())->index.row);
        } else {
            EXPECT_EQ(root.firstRow, -1);
        }
        EXPECT_TRUE(view->engine.needsFill);
        // The tree is local to this round, so the view has to let go of it before it is destroyed.
        view->setItemSource(nullptr);
        view->engine.needsFill = 0;
    }
}

TEST_F(TreeViewTest, SparseContainerTakesRemovalsAndInsertionsInOneStep) {
    fill(12, 0);
    QZTreeViewContainer& root = view->container;
    // Rows 3, 4, 7 and 8 are left out on purpose: the gaps make the container sparse before any
    // change arrives.
    for (int32_t r : {1, 2, 5, 6, 9})
        root.insertChildRelative(view->getOrCreateRow(tree.child(r, tree.rootIndex()), 0),
                                 ChildRelation::Before, nullptr, 0);
    root.updateRowSpan();
    ASSERT_EQ(root.sparse, 1);
    // The widgets are remembered so that the check below can tell a row that was renumbered from
    // one that was made again.
    std::vector<QZWidget*> before;
    for (QZWidget* w = root.firstChild(); w; w = w->nextInList())
        before.push_back(w);
    // The insertion counts rows as they are after the removal, and both changes wait for the
    // single applyChanges below.
    tree.remove(-1, 5, 5);
    tree.insert(-1, 0, 2);
    view->engine.applyChanges();
    EXPECT_EQ(idsOf(root), (std::vector<int32_t>{1, 2, 6, 9}));
    // Removing row 5 moves item 6 to row 5 and item 9 to row 8. Two new rows at the top then shift
    // all by two, so items 1, 2, 6 and 9 end at rows 3, 4, 7 and 10.
    EXPECT_EQ(root.firstRow, 3);
    EXPECT_EQ(root.lastRow, 10);
    EXPECT_EQ(root.sparse, 1);
    EXPECT_EQ(root.firstChild(), before[0]) << "rows keep their widgets";
    // In a sparse container the row number does not give the place in the list. Row 7 is 4 past
    // the first row, but only the third of four widgets, so the lookup has to compare row numbers.
    ASSERT_NE(root.rowAt(7), nullptr);
    EXPECT_EQ(root.rowAt(7)->index, tree.child(7, tree.rootIndex()));
    EXPECT_EQ(root.rowAt(8), nullptr) << "a new item without a row yet";
}

TEST_F(TreeViewTest, ResetAndFlatModeRules) {
    fill(5, 3);
    place(view->container, -1, 0, 4);
    // Item 0 gets a container with rows, so that only the flat mode can be the reason why no
    // record is made below.
    QZTreeViewContainer& children = expandRow(view->container.rowAt(0));
    place(children, 0, 0, 2);
    view->tree = false;
    view->onItemsChanged(tree.indexOf(0), IndexRangeSet{{0, 0}});
    EXPECT_EQ(view->engine.records.liveCount(), 0u) << "a flat view follows only the root";
    view->tree = true;
    // The same change is recorded once the view is a tree again, so the parent and its rows were
    // fit for a record all along.
    view->onItemsChanged(tree.indexOf(0), IndexRangeSet{{0, 0}});
    EXPECT_EQ(view->engine.records.liveCount(), 1u);
    // A reorder cannot be described by ranges of removed and inserted rows. The record made above
    // is dropped and the rows are all built again.
    tree.reverse(-1);
    EXPECT_TRUE(view->engine.fullRebuildPending);
    EXPECT_EQ(view->engine.records.liveCount(), 0u);
    view->engine.applyChanges();
    // applyChanges only takes the rows out. The container stays empty here because no fill runs in
    // this test.
    EXPECT_EQ(view->container.getChildCount(), 0);
}

} // namespace
} // namespace qz::testing
