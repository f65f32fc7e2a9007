// The tree view's row pass on the headless backend: what a pass materialises for short and long trees, where
// a scroll-bar jump lands, rows that survive a scroll keeping their widgets, and seeded random scripts of
// scrolls, resizes, expansions, insertions, removals and reorders after which the rows must bind the right
// items in display order and tile the viewport.
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/RowChurnStatistics.h"

#include "qz/core/WidgetEvent.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// A cell whose height the delegate chooses per item.
class PassTestCell : public QZWidget {
    QZOBJECT(PassTestCell, QZWidget)

public:
    explicit PassTestCell(int32_t h) : height(h) {}
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 40, kUnboundedSize, height, height, height, 0};
    }
    int32_t height;
};

// Uniform rows of `rowHeight`, or heights from the item's id when `varied` is set.
class PassTestDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex& index, int32_t, QZWidget* existing,
                               ItemSourceViewer*, int32_t* span) override {
        *span = 1;
        const int32_t h = heightOf(index);
        if (auto* cell = existing ? typedCast<PassTestCell>(existing) : nullptr) {
            if (cell->height != h) {
                cell->height = h;
                cell->invalidate(2, false);
            }
            return existing;
        }
        ++cellsMade;
        return new PassTestCell(h);
    }
    int32_t heightOf(const ItemIndex& index) const {
        if (!varied) return rowHeight;
        const uint32_t id = uint32_t(EngineTestTree::idOf(index));
        return 8 + int32_t((id * 2654435761u) >> 27); // 8 .. 39
    }
    int32_t rowHeight = 20;
    bool varied = false;
    int cellsMade = 0;
};

class TreeViewPassTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        view = new QZTreeView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
    }
    void TearDown() override {
        if (view) QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    void attach() {
        view->setItemSource(&tree, &delegate);
        pass();
    }
    void pass() {
        view->invalidate(3, false);
        view->layoutNow();
    }
    void scrollTo(int64_t position) {
        view->setScrollPosition(0, position, true);
        pass();
    }
    int32_t viewportHeight() const { return view->container.getRect().h; }

    // A second view beside the first, the twin a comparison case drives the other way.
    QZTreeView* addTwin() {
        auto* other = new QZTreeView();
        mainRoot()->insertChildRelative(other, ChildRelation::Before, nullptr, 0);
        return other;
    }
    // Lets both views go of their trees before the case's trees are destroyed.
    void dropTwin(QZTreeView* other) {
        view->setItemSource(nullptr);
        other->setItemSource(nullptr);
        pass();
        QZWidget::die(other);
        settle();
    }

    // The rows whose own line shows, in display order.
    std::vector<QZVirtualTreeRow*> shownRows() {
        std::vector<QZVirtualTreeRow*> rows;
        for (auto* row = static_cast<QZVirtualTreeRow*>(view->container.firstChild()); row;
             row = row->nextRow(false))
            if (!row->ownLineHidden && row->getVisibility() != 2) rows.push_back(row);
        return rows;
    }

    // Everything the pass promises about the rows it leaves; `what` names the step.
    void checkInvariants(const std::string& what) {
        SCOPED_TRACE(what);
        ItemSource* source = view->getSource();
        ASSERT_NE(source, nullptr);
        const std::vector<QZVirtualTreeRow*> rows = shownRows();
        const int32_t total = view->visibleRowCount();
        if (total == 0) {
            EXPECT_TRUE(rows.empty());
            return;
        }
        ASSERT_FALSE(rows.empty());
        const int32_t h = viewportHeight();
        checkContainer(view->container, view->rootItemIndex());
        for (size_t i = 0; i < rows.size(); ++i) {
            QZVirtualTreeRow* row = rows[i];
            ASSERT_EQ(row->index, source->child(row->index.row, source->parent(row->index)))
                << "bound to its item";
            EXPECT_EQ(row->getRect().w, view->container.getRect().w) << "rows span the view at every depth";
            if (i + 1 < rows.size()) {
                ItemIndex next = view->engine.nextDisplayItem(row->index);
                while (next.isValid() && (source->itemFlags(next) & ItemFlags::kHidden))
                    next = view->engine.nextDisplayItem(next); // hidden items show no line
                EXPECT_EQ(next, rows[i + 1]->index) << "display order at " << i;
                EXPECT_EQ(view->engine.rowTop(row) + row->lineHeight(), view->engine.rowTop(rows[i + 1]))
                    << "lines tile without gap or overlap at " << i;
            }
        }
        const int64_t firstTop = view->engine.rowTop(rows.front());
        const int64_t lastBottom = view->engine.rowTop(rows.back()) + rows.back()->lineHeight();
        const bool startsAtFirst = !view->engine.previousDisplayItem(rows.front()->index).isValid();
        const bool endsAtLast = !view->engine.nextDisplayItem(rows.back()->index).isValid();
        const int64_t startGap =
            std::max<int64_t>(view->padding[1] - view->scrollInfo.y, 0); // top padding seen
        EXPECT_TRUE(firstTop <= 0 || (startsAtFirst && firstTop == startGap)) << "top covered: " << firstTop;
        EXPECT_TRUE(lastBottom >= h || endsAtLast) << "bottom covered: " << lastBottom;
        EXPECT_GE(view->scrollInfo.y, 0);
        EXPECT_LE(view->scrollInfo.y, view->scrollInfo.maxY);
    }
    // Rows of a container: consecutive children of its item (or gap-flagged), each with a node link when
    // expanded.
    void checkContainer(QZTreeViewContainer& c, const ItemIndex& parent) {
        int32_t previous = -2;
        bool consecutive = true;
        for (QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
            auto* row = static_cast<QZVirtualTreeRow*>(w);
            EXPECT_EQ(view->getSource()->parent(row->index), parent);
            if (previous != -2 && row->index.row != previous + 1) consecutive = false;
            EXPECT_GT(row->index.row, previous) << "ascending";
            previous = row->index.row;
            if (row->expanded && row->childContainer) checkContainer(*row->childContainer, row->index);
        }
        EXPECT_TRUE(consecutive || c.sparse);
    }

    EngineTestTree tree;
    PassTestDelegate delegate;
    QZTreeView* view = nullptr;
};

TEST_F(TreeViewPassTest, EmptyAndShortTrees) {
    attach();
    EXPECT_EQ(view->contentHeight, 0);
    EXPECT_EQ(view->scrollInfo.maxY, 0);
    EXPECT_EQ(view->scrollInfo.y, 0);
    EXPECT_EQ(view->container.getChildCount(), 0);

    // A tree that fits materialises every row; item 1 is expanded with three children.
    for (int32_t i = 0; i < 4; ++i)
        tree.add(-1);
    for (int32_t i = 0; i < 3; ++i)
        tree.add(1);
    view->setItemSource(nullptr);
    attach();
    view->setItemExpanded(tree.indexOf(1), true);
    pass();
    const std::vector<QZVirtualTreeRow*> rows = shownRows();
    std::vector<int32_t> ids;
    for (QZVirtualTreeRow* row : rows)
        ids.push_back(EngineTestTree::idOf(row->index));
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 4, 5, 6, 2, 3}));
    const int32_t pitch = rows.front()->lineHeight(); // the cell's 20 px and the row spacing
    ASSERT_GE(pitch, 20);
    EXPECT_EQ(view->engine.rowTop(rows.front()), 0);
    EXPECT_EQ(view->contentHeight, 7 * pitch);
    EXPECT_EQ(view->scrollInfo.maxY, 0) << "a short tree does not scroll";
    EXPECT_DOUBLE_EQ(view->estimatedRowHeight, double(pitch));
    EXPECT_EQ(rows[2]->depth(), 1);
    EXPECT_EQ(rows[2]->indentWidth(), 20);
    checkInvariants("short tree");

    // Collapsing drops the children's rows.
    view->setItemExpanded(tree.indexOf(1), false);
    pass();
    EXPECT_EQ(shownRows().size(), 4u);
    QZVirtualTreeRow* collapsed = view->rowForItem(tree.indexOf(1));
    ASSERT_NE(collapsed, nullptr);
    EXPECT_TRUE(!collapsed->childContainer || collapsed->childContainer->getChildCount() == 0);
    EXPECT_EQ(view->contentHeight, 4 * pitch);
}

// Rows that grow from 20 to 30 px: the estimate moves a third of the way (20 -> 23.5) on the pass that sees
// them, and the passes after it only re-estimate, leaving every row where it is, until the estimate settles.
TEST_F(TreeViewPassTest, EstimateSettlesOverRelayoutOnlyPasses) {
    for (int32_t i = 0; i < 300; ++i)
        tree.add(-1);
    view->setRowSpacing(0);
    attach();
    ASSERT_EQ(shownRows().front()->lineHeight(), 20) << "no row spacing: the lines are the cells";
    EXPECT_DOUBLE_EQ(view->estimatedRowHeight, 20.0);
    EXPECT_FALSE(view->engine.relayoutOnly);
    scrollTo(1000);
    delegate.rowHeight = 30;
    view->onItemsChanged(view->rootItemIndex(), IndexRangeSet{{0, 299}});
    pass();
    EXPECT_DOUBLE_EQ(view->estimatedRowHeight, 23.5);
    EXPECT_TRUE(view->engine.relayoutOnly);
    EXPECT_EQ(view->contentHeight, std::llround(300 * 23.5));

    int32_t passes = 0;
    while (view->engine.relayoutOnly && passes < 100) {
        std::vector<std::pair<QZVirtualTreeRow*, int64_t>> before;
        for (QZVirtualTreeRow* row : shownRows())
            before.emplace_back(row, view->engine.rowTop(row));
        const double previous = view->estimatedRowHeight;
        view->layoutNow();
        ++passes;
        std::vector<std::pair<QZVirtualTreeRow*, int64_t>> after;
        for (QZVirtualTreeRow* row : shownRows())
            after.emplace_back(row, view->engine.rowTop(row));
        EXPECT_EQ(after, before) << "a re-estimating pass changes no row (pass " << passes << ")";
        const double expected = previous + 0.35 * (30.0 - previous);
        if (view->engine.relayoutOnly)
            EXPECT_DOUBLE_EQ(view->estimatedRowHeight, expected);
        else
            EXPECT_DOUBLE_EQ(view->estimatedRowHeight, 30.0) << "settled within a thousandth: the measure";
        EXPECT_EQ(view->contentHeight, std::llround(300 * view->estimatedRowHeight));
    }
    EXPECT_FALSE(view->engine.relayoutOnly);
    EXPECT_GT(passes, 5);
    EXPECT_LT(passes, 40);
    checkInvariants("settled");
}

// The row-churn diagnostic counts, per outermost scope, the items that lost their row and got another one.
TEST(TreeRowChurnStatisticsTest, CountsItemsRemovedAndCreatedInOneScope) {
    struct Case {
        const char* what;
        bool enabled;
        bool rebuild;
        const char*
            script; // r/c + digit: row of the item removed/created; s/u suspend/resume; b/e inner scope
        uint32_t churn;
    };
    const Case cases[] = {
        {"removed then created", true, false, "r1c1c2r3", 1},
        {"created before removed", true, false, "c4r4", 1},
        {"twice each counts once", true, false, "r1r1c1c1", 1},
        {"a full rebuild counts nothing", true, true, "r1c1", 0},
        {"suspended records nothing", true, false, "sr1c1u", 0},
        {"an inner scope adds to the outer", true, false, "br1ec1", 1},
        {"off", false, false, "r1c1", 0},
    };
    EngineTestTree source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowChurnStatistics& stats = rowChurnStatistics();
        stats = RowChurnStatistics{};
        stats.enabled = c.enabled;
        stats.begin(c.rebuild, "outer");
        for (const char* p = c.script; *p; ++p) {
            auto item = [&] { return ItemIndex{nullptr, &source, *++p - '0', 0}; };
            switch (*p) {
            case 'r':
                stats.rowRemoved(item());
                break;
            case 'c':
                stats.rowCreated(item());
                break;
            case 's':
                stats.suspend();
                break;
            case 'u':
                stats.resume();
                break;
            case 'b':
                stats.begin(false, "inner");
                break;
            default:
                stats.end();
                break;
            }
        }
        stats.end();
        EXPECT_EQ(stats.lastChurn, c.churn);
        EXPECT_EQ(stats.totalChurn, c.churn);
        EXPECT_EQ(stats.passes, c.enabled ? 1u : 0u);
        EXPECT_STREQ(stats.lastPass, c.enabled ? "outer" : "");
    }
    rowChurnStatistics() = RowChurnStatistics{};
}

// Scrolling a row at a time, collapsing and expanding: rows that stay in the band keep their widget, so no
// pass takes an item's row away and gives it another.
TEST_F(TreeViewPassTest, PassesKeepSurvivingRowsWithoutChurn) {
    for (int32_t i = 0; i < 2000; ++i)
        tree.add(-1);
    for (int32_t i = 0; i < 30; ++i)
        tree.add(3);
    attach();
    view->setItemExpanded(tree.indexOf(3), true);
    pass();
    RowChurnStatistics& stats = rowChurnStatistics();
    stats = RowChurnStatistics{};
    stats.enabled = true;
    const int32_t pitch = shownRows().front()->lineHeight();
    for (int32_t step = 1; step <= 60; ++step) {
        scrollTo(int64_t(step) * pitch / 2);
        EXPECT_EQ(stats.lastChurn, 0u) << "step " << step;
    }
    view->setItemExpanded(tree.indexOf(3), false);
    pass();
    view->setItemExpanded(tree.indexOf(3), true);
    pass();
    EXPECT_EQ(stats.totalChurn, 0u);
    EXPECT_GE(stats.passes, 62u);
    EXPECT_STREQ(stats.lastPass, "update");
    checkInvariants("after scrolling");
    stats = RowChurnStatistics{};
}

// The fill band (the minimum extent) bounds where rows are made; rows scrolled out of the viewport stay
// within the trim band, which grows on the side the content leaves by the distance scrolled, up to the
// maximum extent, and keeps what is left for the next pass.
TEST_F(TreeViewPassTest, TrimBandsFollowTheScrollDirection) {
    for (int32_t i = 0; i < 10000; ++i)
        tree.add(-1);
    view->setMinCacheExtent(40);
    view->setMaxCacheExtent(300);
    attach();
    const int32_t h = viewportHeight();
    const int32_t pitch = shownRows().front()->lineHeight();
    scrollTo(2000);
    struct Step {
        int64_t delta;
    };
    const Step steps[] = {{100}, {100}, {250}, {-60}, {-60}, {-300}, {40}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.delta);
        std::vector<QZVirtualTreeRow*> before = shownRows();
        const int32_t baseAbove = view->engine.baseExtentAbove, baseBelow = view->engine.baseExtentBelow;
        const int64_t travelled = std::min<int64_t>(step.delta < 0 ? -step.delta : step.delta, 300);
        scrollTo(view->scrollInfo.y + step.delta);
        const int32_t above = view->engine.extentAbove, below = view->engine.extentBelow;
        EXPECT_EQ(above, std::clamp<int64_t>(baseAbove + (step.delta >= 1 ? travelled : 0), 40, 300));
        EXPECT_EQ(below, std::clamp<int64_t>(baseBelow + (step.delta < 0 ? travelled : 0), 40, 300));
        for (QZVirtualTreeRow* row : shownRows()) {
            const int64_t top = view->engine.rowTop(row);
            EXPECT_GT(top + pitch, -above - pitch) << "kept within the trim band above";
            EXPECT_LT(top, h + below + pitch) << "kept within the trim band below";
            if (top + pitch <= -40 || top >= h + 40) {
                EXPECT_NE(std::find(before.begin(), before.end(), row), before.end())
                    << "beyond the fill band only rows that were there already";
            }
        }
        const std::vector<QZVirtualTreeRow*> rows = shownRows();
        const int64_t kept = -view->engine.rowTop(rows.front());
        if (step.delta > 0) {
            EXPECT_GE(kept, std::min<int64_t>(above, 40 + step.delta) - pitch) << "rows scrolled out stay";
        }
        checkInvariants("trim step");
    }
}

TEST_F(TreeViewPassTest, ScrollBarJumpsLandAtTheFraction) {
    for (int32_t i = 0; i < 10000; ++i)
        tree.add(-1);
    attach();
    const int32_t h = viewportHeight();
    ASSERT_GT(h, 0);
    ASSERT_FALSE(shownRows().empty());
    const int32_t pitch = shownRows().front()->lineHeight();
    EXPECT_EQ(view->contentHeight, 10000 * pitch);
    EXPECT_EQ(view->scrollInfo.maxY, 10000 * pitch - h);
    EXPECT_LE(view->container.getChildCount(), h / pitch + 2) << "rows only for the viewport";
    struct Case {
        int64_t position;
        int32_t firstId; // uniform rows: the item at position / pitch
    };
    // The thumb in the middle shows the rows around 5000.
    const int64_t middle = view->scrollInfo.maxY / 2;
    const Case cases[] = {{middle, int32_t(middle / pitch)},
                          {5000 * pitch - 7, 4999},
                          {view->scrollInfo.maxY, int32_t(view->scrollInfo.maxY / pitch)},
                          {0, 0},
                          {pitch + 3, 1}};
    EXPECT_NEAR(cases[0].firstId, 5000, h / pitch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        scrollTo(c.position);
        const std::vector<QZVirtualTreeRow*> rows = shownRows();
        ASSERT_FALSE(rows.empty());
        // The first row whose line reaches into the viewport.
        QZVirtualTreeRow* first = nullptr;
        for (QZVirtualTreeRow* row : rows)
            if (!first && view->engine.rowTop(row) + pitch > 0) first = row;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(EngineTestTree::idOf(first->index), c.firstId);
        EXPECT_EQ(view->engine.rowTop(first), int64_t(c.firstId) * pitch - c.position);
        EXPECT_EQ(view->scrollInfo.y, c.position);
        checkInvariants("jump");
    }
}

TEST_F(TreeViewPassTest, ScrollingKeepsTheWidgetsOfSurvivingRows) {
    for (int32_t i = 0; i < 10000; ++i)
        tree.add(-1);
    attach();
    const int32_t pitch = shownRows().front()->lineHeight();
    scrollTo(2000);
    std::vector<std::pair<ItemIndex, QZVirtualTreeRow*>> before;
    for (QZVirtualTreeRow* row : shownRows())
        before.emplace_back(row->index, row);
    const int cells = delegate.cellsMade;
    for (int32_t step = 1; step <= 200; ++step) {
        scrollTo(2000 + step * pitch);
        if (step == 1) {
            for (const auto& [item, widget] : before) {
                if (QZVirtualTreeRow* now = view->rowForItem(item)) {
                    EXPECT_EQ(now, widget) << "a surviving row keeps its widget";
                }
            }
        }
    }
    checkInvariants("after scrolling");
    EXPECT_LE(delegate.cellsMade, cells + 2) << "rows and their cells are reused while scrolling";
}

// One row per frame through 10 000 rows, with some items expanded: once warm, no heap allocation and no new
// row.
TEST_F(TreeViewPassTest, ScrollingOneRowPerFrameAllocatesNothing) {
    for (int32_t i = 0; i < 9000; ++i)
        tree.add(-1);
    for (int32_t i = 0; i < 1000; ++i)
        tree.add(10 * (i / 10));
    attach();
    for (int32_t id = 0; id < 9000; id += 10)
        view->setItemExpanded(tree.indexOf(id), true);
    pass();
    ASSERT_EQ(view->visibleRowCount(), 10000);
    const int32_t pitch = shownRows().front()->lineHeight();
    for (int32_t step = 0; step < 40; ++step)
        scrollTo(int64_t(step) * pitch); // warm: pool, parking list and child arrays reach their sizes
    const int cells = delegate.cellsMade;
    uint64_t allocations = 0;
    for (int32_t step = 40; step < 10000 - viewportHeight() / pitch; ++step)
        allocations += qz::test::allocationsDuring([&] { scrollTo(int64_t(step) * pitch); });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(delegate.cellsMade, cells) << "no new row widget, no new cell";
    checkInvariants("at the end");
}

// Sticking to the ends while the model grows, and a view laid out from the bottom starting at the end.
TEST_F(TreeViewPassTest, StickingToTheEnds) {
    struct Case {
        const char* what;
        bool stickTop, stickBottom, fromBottom;
        bool scrollToEnd;
        int32_t insertAt; // -1: append
        bool expectEnd; // the last item's line ends at the viewport bottom; else the first starts at the top
    };
    const Case cases[] = {
        {"stick-to-bottom at the end follows appends", false, true, false, true, -1, true},
        {"stick-to-top at the start shows inserts above", true, false, false, false, 0, false},
        {"layout-from-bottom starts at the end", false, false, true, false, -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineTestTree t;
        for (int32_t i = 0; i < 200; ++i)
            t.add(-1);
        view->setStickToTop(c.stickTop);
        view->setStickToBottom(c.stickBottom);
        view->setLayoutFromBottom(c.fromBottom);
        view->setItemSource(&t, &delegate);
        pass();
        if (c.scrollToEnd) scrollTo(view->scrollInfo.maxY);
        if (c.insertAt != -2) {
            const int32_t first = t.insert(-1, c.insertAt < 0 ? t.childCount(t.rootIndex()) : c.insertAt, 5);
            (void)first;
            pass();
        }
        const std::vector<QZVirtualTreeRow*> rows = shownRows();
        ASSERT_FALSE(rows.empty());
        const int32_t pitch = rows.front()->lineHeight();
        if (c.expectEnd) {
            EXPECT_EQ(rows.back()->index.row, t.childCount(t.rootIndex()) - 1);
            EXPECT_EQ(view->engine.rowTop(rows.back()) + pitch, viewportHeight());
            EXPECT_EQ(view->scrollInfo.y, view->scrollInfo.maxY);
        } else {
            EXPECT_EQ(rows.front()->index.row, 0);
            EXPECT_EQ(view->engine.rowTop(rows.front()), 0);
            EXPECT_EQ(view->scrollInfo.y, 0);
        }
        view->setItemSource(nullptr);
        pass();
    }
}

// Hostile input: zero-height and hidden rows, scroll positions far outside 32 bits, and a source that loses
// children between the notification and the pass.
TEST_F(TreeViewPassTest, BadInputKeepsTheRowsSound) {
    for (int32_t i = 0; i < 300; ++i)
        tree.add(-1, i % 7 == 3 ? ItemFlags::kHidden : 0);
    for (int32_t i = 0; i < 50; ++i)
        tree.add(5);
    attach();
    view->setItemExpanded(tree.indexOf(5), true);
    pass();
    const int64_t positions[] = {INT64_MAX, INT64_MIN, int64_t(1) << 40, -1, 0};
    for (int64_t position : positions) {
        SCOPED_TRACE(position);
        scrollTo(position);
        EXPECT_GE(view->scrollInfo.y, 0);
        EXPECT_LE(view->scrollInfo.y, view->scrollInfo.maxY);
        for (QZVirtualTreeRow* row : shownRows())
            EXPECT_FALSE(row->itemFlags & ItemFlags::kHidden) << "hidden items show no line";
    }
    // Zero-height rows: the pass ends without looping forever and without rows of negative size.
    delegate.rowHeight = 0;
    view->setItemSource(nullptr);
    attach();
    for (QZVirtualTreeRow* row : shownRows())
        EXPECT_GE(row->getRect().h, 0);
    delegate.rowHeight = 20;
    // Children removed from the model without the notifications reaching the pass in order.
    view->setItemSource(nullptr);
    attach();
    view->setItemExpanded(tree.indexOf(5), true);
    scrollTo(0);
    tree.remove(5, 0, 49);
    tree.remove(-1, 0, 10);
    pass();
    checkInvariants("after removals");
}

// Items that open by default: with "auto-expand" every item with children, else those whose flags carry
// 0x200; an item without children stays closed either way. Items above the first placed row open too, so
// scrolling up through them keeps the display order.
TEST_F(TreeViewPassTest, ItemsOpenByDefault) {
    struct Case {
        const char* what;
        bool autoExpand;
        uint32_t flags;     // of the items with children
        uint32_t leafFlags; // of the items without
        bool opens;
    };
    const Case cases[] = {
        {"auto-expand", true, 0, 0, true},
        {"flag 0x200", false, QZTreeView::kExpandedByDefault, QZTreeView::kExpandedByDefault, true},
        {"neither", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineTestTree t;
        std::vector<int32_t> parents;
        for (int32_t i = 0; i < 200; ++i) {
            const bool withChildren = i % 4 == 1;
            const int32_t id = t.add(-1, withChildren ? c.flags : c.leafFlags);
            if (withChildren) {
                parents.push_back(id);
                for (int32_t k = 0; k < 2; ++k)
                    t.add(id, c.leafFlags);
            }
        }
        view->setAutoExpand(c.autoExpand);
        view->setItemSource(&t, &delegate);
        pass();
        const ItemIndex firstParent = t.indexOf(parents.front());
        EXPECT_EQ(view->isItemExpanded(firstParent), c.opens);
        QZVirtualTreeRow* row = view->rowForItem(firstParent);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(bool(row->expanded), c.opens);
        EXPECT_EQ(row->expander.getValue(), c.opens ? 1 : 0);
        EXPECT_EQ(view->rowForItem(t.child(0, firstParent)) != nullptr, c.opens);
        checkInvariants("top");
        // From the end upwards one row at a time: the items met above open as they are placed.
        scrollTo(view->scrollInfo.maxY);
        for (int32_t step = 0; step < 40; ++step) {
            scrollTo(view->scrollInfo.y - 17);
            checkInvariants("scrolling up");
            if (::testing::Test::HasFailure()) return;
        }
        view->setItemSource(nullptr);
        pass();
    }
    view->setAutoExpand(false);
}

// Expanding and collapsing items with and without rows: the node state decides for items without a row, an
// item that cannot have children does not open, and a flat view opens nothing.
TEST_F(TreeViewPassTest, ExpansionRules) {
    for (int32_t i = 0; i < 400; ++i)
        tree.add(-1, i == 3 ? QZTreeView::kMayHaveChildren : 0);
    const int32_t far = 350;
    for (int32_t k = 0; k < 3; ++k)
        tree.add(far);
    tree.add(1);
    view->setAutoExpand(true);
    attach();
    const ItemIndex farItem = tree.indexOf(far);
    ASSERT_EQ(view->rowForItem(farItem), nullptr) << "far below the viewport";
    EXPECT_TRUE(view->nodeStates.find(farItem).isEmpty());
    EXPECT_TRUE(view->isItemExpanded(farItem));
    view->setItemExpanded(farItem, true);
    EXPECT_TRUE(view->nodeStates.find(farItem).isEmpty()) << "already open by default: nothing to do";
    view->setItemExpanded(farItem, false);
    const NodeRef closed = view->nodeStates.find(farItem);
    ASSERT_FALSE(closed.isEmpty()) << "a collapsed node keeps the default from opening it";
    EXPECT_FALSE(view->nodeStates.state(closed).expanded);
    EXPECT_FALSE(view->isItemExpanded(farItem));

    struct Case {
        int32_t id;
        bool opens;
    };
    const Case cases[] = {{0, false}, {3, true}, {1, true}};
    view->setAutoExpand(false);
    view->setItemExpanded(tree.indexOf(1), false);
    pass();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ItemIndex item = tree.indexOf(c.id);
        QZVirtualTreeRow* row = view->rowForItem(item);
        ASSERT_NE(row, nullptr);
        ASSERT_FALSE(row->expanded);
        view->setItemExpanded(item, true);
        EXPECT_EQ(bool(row->expanded), c.opens)
            << "no children and no flag saying they may come: stays closed";
        EXPECT_EQ(view->isItemExpanded(item), c.opens);
        pass();
        checkInvariants("expanded");
    }
    // A flat view shows the top level only and opens nothing.
    view->setTree(false);
    pass();
    const ItemIndex item = tree.indexOf(1);
    QZVirtualTreeRow* row = view->rowForItem(item);
    ASSERT_NE(row, nullptr);
    view->setItemExpanded(item, true);
    row->setExpanded(true, true);
    EXPECT_FALSE(row->expanded);
    EXPECT_FALSE(view->isItemExpanded(item));
    view->setTree(true);
}

// A source that announces a batch under one parent while another parent's batch is still open: each pair
// of begin and end records and applies its own lists, and the rows show both insertions (one after every
// existing child, one in front) and the removal.
TEST_F(TreeViewPassTest, NestedBatchesEachApplyTheirOwnLists) {
    for (int32_t i = 0; i < 6; ++i)
        tree.add(-1);
    for (int32_t i = 0; i < 3; ++i)
        tree.add(1);
    for (int32_t i = 0; i < 2; ++i)
        tree.add(4);
    attach();
    view->setItemExpanded(tree.indexOf(1), true);
    view->setItemExpanded(tree.indexOf(4), true);
    pass();
    const ItemIndex a = tree.indexOf(1), b = tree.indexOf(4);
    const int32_t rowsBefore = view->visibleRowCount();
    ItemSource* source = &tree;

    // Under 1 after its last child; inside it, under 4 at the front; inside that, a removal under the root.
    const IndexRangeSet atEnd{{3, 1}}, atFront{{0, 1}}, lastTop{{5, 5}};
    view->onInsertBegin(a, atEnd);
    view->onInsertBegin(b, atFront);
    view->onRemoveBegin(source->parent(a), lastTop);
    tree.nodeById(-1)->children.back()->parent = nullptr;
    tree.nodeById(-1)->children.pop_back();
    view->onRemoveEnd(source->parent(a), lastTop);
    const int32_t front = tree.add(4);
    auto& bChildren = tree.nodeById(4)->children;
    std::rotate(bChildren.begin(), bChildren.end() - 1, bChildren.end());
    view->onInsertEnd(b, atFront);
    const int32_t last = tree.add(1);
    view->onInsertEnd(a, atEnd);
    pass();

    EXPECT_EQ(view->visibleRowCount(), rowsBefore + 2 - 1);
    EXPECT_EQ(tree.childCount(a), 4);
    const ItemIndex lastItem = tree.indexOf(last), frontItem = tree.indexOf(front);
    ASSERT_NE(view->rowForItem(lastItem), nullptr);
    ASSERT_NE(view->rowForItem(frontItem), nullptr);
    EXPECT_EQ(view->engine.flatRowOf(lastItem), view->engine.flatRowOf(tree.indexOf(1)) + 4);
    EXPECT_EQ(view->engine.flatRowOf(frontItem), view->engine.flatRowOf(b) + 1);
    EXPECT_TRUE(view->isItemExpanded(b)) << "the expanded node moved with its item";
    checkInvariants("after the nested batches");
}

// Changes above the viewport (no sticking): the item at the viewport top stays where it was on screen, its
// row keeps its widget, and the scroll position follows the rows that came or went.
TEST_F(TreeViewPassTest, ChangesAboveTheViewportKeepTheTopItemStill) {
    struct Case {
        const char* what;
        int32_t insertCount; // top-level rows inserted at 10, or
        int32_t removeLast;  // rows 10..removeLast removed
    };
    const Case cases[] = {{"insert above", 4, -1}, {"remove above", 0, 14}, {"insert one", 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineTestTree t;
        for (int32_t i = 0; i < 400; ++i)
            t.add(-1);
        view->setItemSource(&t, &delegate);
        pass();
        const int32_t pitch = shownRows().front()->lineHeight();
        scrollTo(100 * pitch + 7);
        QZVirtualTreeRow* top = shownRows().front();
        const ItemIndex item = top->index;
        const int64_t y = view->engine.rowTop(top);
        const int64_t position = view->scrollInfo.y;
        if (c.insertCount > 0)
            t.insert(-1, 10, c.insertCount);
        else
            t.remove(-1, 10, c.removeLast);
        pass();
        const int32_t shift = c.insertCount > 0 ? c.insertCount : -(c.removeLast - 10 + 1);
        ASSERT_EQ(top->index.row, item.row + shift) << "the row shows the same item at its new number";
        EXPECT_EQ(view->engine.rowTop(top), y) << "and stays where it was";
        EXPECT_EQ(shownRows().front(), top);
        EXPECT_EQ(view->scrollInfo.y, position + int64_t(shift) * pitch);
        checkInvariants("after the change");
        view->setItemSource(nullptr);
        pass();
    }
}

// The view's top and bottom padding scroll with the rows: the first row starts below the top padding, the
// last ends above the bottom padding, both count in the content height, and a new top padding moves the rows
// by the difference.
TEST_F(TreeViewPassTest, PaddingScrollsWithTheRows) {
    struct Case {
        int32_t rows;
        int64_t position; // -1: the end
        bool checkTop;
    };
    const Case cases[] = {{3, 0, true}, {400, 0, true}, {400, 5, true}, {400, -1, false}};
    const int32_t padTop = 12, padBottom = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " rows at " << c.position);
        EngineTestTree t;
        for (int32_t i = 0; i < c.rows; ++i)
            t.add(-1);
        view->setPadding(0, padTop, 0, padBottom);
        view->setItemSource(&t, &delegate);
        pass();
        const int32_t pitch = shownRows().front()->lineHeight();
        if (c.rows * pitch + padTop + padBottom <= viewportHeight()) {
            EXPECT_EQ(view->contentHeight, c.rows * pitch + padTop + padBottom);
            EXPECT_EQ(view->scrollInfo.maxY, 0);
        }
        scrollTo(c.position < 0 ? view->scrollInfo.maxY : c.position);
        const std::vector<QZVirtualTreeRow*> rows = shownRows();
        if (c.checkTop) {
            EXPECT_EQ(rows.front()->index.row, 0);
            EXPECT_EQ(view->engine.rowTop(rows.front()), padTop - c.position);
            EXPECT_EQ(view->scrollInfo.y, c.position);
        } else {
            EXPECT_EQ(rows.back()->index.row, c.rows - 1);
            EXPECT_EQ(view->engine.rowTop(rows.back()) + pitch, viewportHeight() - padBottom);
        }
        // A new top padding moves the rows by the difference.
        const int64_t before = view->engine.rowTop(rows.front());
        view->setPadding(0, padTop + 18, 0, padBottom);
        pass();
        EXPECT_EQ(view->engine.rowTop(rows.front()), before + 18);
        checkInvariants("padded");
        view->setPadding(0, 0, 0, 0);
        view->setItemSource(nullptr);
        pass();
    }
}

// An open item whose own line has scrolled above the bands while its children still show keeps a row that
// only holds them: its line is out of sight and takes no height; scrolled back, the line shows again.
TEST_F(TreeViewPassTest, OpenItemAboveTheBandOnlyHoldsItsChildren) {
    for (int32_t i = 0; i < 5; ++i)
        tree.add(-1);
    for (int32_t i = 0; i < 200; ++i)
        tree.add(2);
    attach();
    view->setItemExpanded(tree.indexOf(2), true);
    pass();
    const int32_t pitch = shownRows().front()->lineHeight();
    struct Case {
        int64_t position;
        bool lineHidden;
    };
    const Case cases[] = {{40 * pitch, true}, {pitch, false}, {100 * pitch + 3, true}, {0, false}};
    // Without sticky rows the hidden line's cells are out of sight; with them they are pinned at the top.
    for (const bool sticky : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.position);
            SCOPED_TRACE(sticky ? "sticky" : "not sticky");
            view->setStickyScroll(sticky);
            scrollTo(c.position);
            QZVirtualTreeRow* parent = view->rowForItem(tree.indexOf(2));
            ASSERT_NE(parent, nullptr) << "the children's rows hang below it";
            EXPECT_EQ(bool(parent->ownLineHidden), c.lineHidden);
            EXPECT_EQ(parent->ownHeight(), pitch)
                << "the cells' height, also while only holding the children";
            parent->animatedHeight = 7; // an animation's override leaves the cells' height
            EXPECT_EQ(parent->ownHeight(), pitch);
            parent->animatedHeight = -1;
            if (c.lineHidden && !sticky) {
                EXPECT_LT(parent->innerRow.getRect().y + parent->innerRow.getRect().h, 0)
                    << "its cells are out of sight";
                EXPECT_EQ(TreeRowEngine::shownLineHeight(parent), 0);
            } else if (c.lineHidden) {
                EXPECT_TRUE(parent->pinned);
                EXPECT_EQ(view->engine.rowTop(parent) + parent->innerRow.getRect().y, 0)
                    << "its cells pinned at the top";
                EXPECT_EQ(TreeRowEngine::shownLineHeight(parent), 0)
                    << "pinning does not make the line count";
            }
            checkInvariants("open item");
        }
}

TEST_F(TreeViewPassTest, SeededScriptsKeepTheInvariants) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto pick = [&](int32_t n) { return int32_t(rng() % uint32_t(std::max(n, 1))); };
        EngineTestTree t;
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < 60; ++i)
            ids.push_back(t.add(-1));
        for (int32_t i = 0; i < 400; ++i)
            ids.push_back(t.add(ids[size_t(pick(int32_t(ids.size())))]));
        delegate.varied = seed % 2 == 0;
        // Bands from none to a fill band of 30 px kept up to 200 px; every third tree opens by default.
        view->setMinCacheExtent(seed % 3 == 1 ? 0 : 30);
        view->setMaxCacheExtent(seed % 3 == 1 ? 0 : 200);
        view->setAutoExpand(seed % 3 == 0);
        view->setItemSource(&t, &delegate);
        pass();
        for (int32_t step = 0; step < 60; ++step) {
            const int32_t op = pick(8);
            std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
            const int32_t id = ids[size_t(pick(int32_t(ids.size())))];
            const ItemIndex item = t.indexOf(id);
            switch (op) {
            case 0:
            case 1:
                scrollTo(pick(int32_t(std::max<int64_t>(view->scrollInfo.maxY, 1)) + 1));
                break;
            case 2:
                scrollTo(view->scrollInfo.y + pick(61) - 30);
                break;
            case 3:
                view->setRect({0, 0, 200, 100 + pick(400)});
                pass();
                break;
            case 4:
                if (item.isValid()) view->setItemExpanded(item, !view->isItemExpanded(item));
                pass();
                break;
            case 5:
                if (item.isValid()) {
                    const int32_t n = t.childCount(item);
                    const int32_t first = t.insert(id, pick(n + 1), 1 + pick(3));
                    for (int32_t k = first; k < first + 3 && t.indexOf(k).isValid(); ++k)
                        ids.push_back(k);
                }
                pass();
                break;
            case 6:
                if (item.isValid() && t.childCount(item) > 0) {
                    const int32_t n = t.childCount(item);
                    const int32_t first = pick(n);
                    t.remove(id, first, std::min(n - 1, first + pick(3)));
                }
                pass();
                break;
            default:
                t.reverse(pick(3) == 0 ? -1 : id);
                pass();
                break;
            }
            checkInvariants(what);
            if (::testing::Test::HasFailure()) return;
        }
        view->setItemSource(nullptr);
        pass();
    }
    view->setAutoExpand(false);
}

// Every row in display order, those holding only their children included: item, top, line and hidden line.
struct RowPlace {
    int32_t id;
    int64_t top;
    int32_t line;
    bool lineHidden;
    bool operator==(const RowPlace&) const = default;
};
void PrintTo(const RowPlace& p, std::ostream* os) {
    *os << "{item " << p.id << " at " << p.top << ", line " << p.line << (p.lineHidden ? ", hidden" : "")
        << "}";
}
std::vector<RowPlace> rowPlaces(QZTreeView& v) {
    std::vector<RowPlace> out;
    for (auto* row = static_cast<QZVirtualTreeRow*>(v.container.firstChild()); row; row = row->nextRow(false))
        out.push_back({EngineTestTree::idOf(row->index), v.engine.rowTop(row),
                       TreeRowEngine::shownLineHeight(row), row->ownLineHidden != 0});
    return out;
}

// The flat rows and end tests a measure derives by counting rows, against the tree state's own answers.
void expectMeasuredFlatRowsOfTree(QZTreeView& v) {
    TreeRowEngine& e = v.engine;
    const TreeRowMeasure m = e.measureRows();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(e.measuredFirstFlat, e.flatRowOf(m.firstInBand->index));
    EXPECT_EQ(e.measuredLastFlat, e.flatRowOf(m.lastInBand->index));
    EXPECT_EQ(m.firstFlat, e.flatRowOf(m.firstInBand->index));
    EXPECT_EQ(m.lastFlat, e.flatRowOf(m.lastInBand->index));
    EXPECT_EQ(m.endReached, m.lastInBand->index == e.lastShownItem());
    const struct {
        const char* name;
        int32_t counted;
        QZVirtualTreeRow* row;
    } rows[] = {{"first shown", m.firstShownFlat, m.firstShown},
                {"last shown", m.lastShownFlat, m.lastShown},
                {"first visible", m.firstVisibleFlat, m.firstVisible},
                {"last visible", m.lastVisibleFlat, m.lastVisible}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.row, nullptr);
        EXPECT_EQ(r.counted, e.flatRowOf(r.row->index));
    }
}

// 60 top-level items and 400 below them at random, the same for every call with one seed.
void buildRandomTree(EngineTestTree& t, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 60; ++i)
        ids.push_back(t.add(-1));
    for (int32_t i = 0; i < 400; ++i)
        ids.push_back(t.add(ids[rng() % ids.size()]));
}

// Scrolling down by less than the rows span keeps the rows and only works at the edges; what it leaves must
// be exactly what a pass that walks the whole band again leaves: the same rows at the same places, the same
// hidden lines, bands, range and pinned band.
TEST_F(TreeViewPassTest, ScrollingDownLeavesWhatTheFullWalkLeaves) {
    struct Case {
        const char* name;
        uint32_t seed;
        bool varied;
        int32_t fill, trim;
        bool autoExpand, sticky;
        int32_t maxStep;
    };
    const Case cases[] = {
        {"uniform, no bands", 3, false, 0, 0, true, false, 25},
        {"varied, no bands, sticky", 4, true, 0, 0, true, true, 45},
        {"varied, bands", 5, true, 30, 200, true, false, 45},
        {"uniform, bands, sticky, steps beyond a row", 6, false, 30, 200, true, true, 70},
        {"varied, wide trim band, sticky", 7, true, 0, 300, true, true, 20},
        {"closed tree, bands", 8, true, 20, 60, false, false, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineTestTree mine, twin;
        buildRandomTree(mine, c.seed);
        buildRandomTree(twin, c.seed);
        QZTreeView* other = addTwin();
        PassTestDelegate otherDelegate;
        for (QZTreeView* v : {view, other}) {
            v->setRect({0, 0, 200, 300});
            v->setMinCacheExtent(c.fill);
            v->setMaxCacheExtent(c.trim);
            v->setAutoExpand(c.autoExpand);
            v->setStickyScroll(c.sticky);
        }
        delegate.varied = otherDelegate.varied = c.varied;
        view->setItemSource(&mine, &delegate);
        other->setItemSource(&twin, &otherDelegate);
        pass();
        other->invalidate(3, false);
        other->layoutNow();
        std::mt19937 rng(c.seed);
        int64_t position = 0;
        for (int32_t step = 0; step < 80; ++step) {
            position += 1 + int32_t(rng() % uint32_t(c.maxStep));
            if (position >= view->scrollInfo.maxY - 2 * viewportHeight())
                break; // away from the end, where the full walk's sticking rules take over
            SCOPED_TRACE(::testing::Message() << "step " << step << " at " << position);
            // Only the scroll position moves. The scroll hook's invalidation also asks for a fill, which
            // scrolling an item into view does not; taking it back leaves the pass as that one sees it.
            view->setScrollPosition(0, position, true);
            view->engine.needsFill = 0;
            view->layoutNow();
            // The twin's pass is told to fill again, which always walks the whole band.
            other->setScrollPosition(0, position, true);
            other->engine.markNeedsFill();
            other->invalidate(3, false);
            other->layoutNow();
            ASSERT_EQ(rowPlaces(*view), rowPlaces(*other));
            EXPECT_EQ(view->scrollInfo.y, other->scrollInfo.y);
            EXPECT_EQ(view->scrollInfo.maxY, other->scrollInfo.maxY);
            EXPECT_EQ(view->engine.baseExtentAbove, other->engine.baseExtentAbove);
            EXPECT_EQ(view->engine.baseExtentBelow, other->engine.baseExtentBelow);
            EXPECT_EQ(view->stickyHeight, other->stickyHeight);
            EXPECT_EQ(view->estimatedRowHeight, other->estimatedRowHeight);
            EXPECT_EQ(view->contentHeight, other->contentHeight);
            // The steady pass counts its flat rows on from the last measure's: they must be the tree's own.
            EXPECT_EQ(EngineTestTree::idOf(view->engine.measuredFirstItem),
                      EngineTestTree::idOf(other->engine.measuredFirstItem));
            EXPECT_EQ(view->engine.measuredFirstFlat, other->engine.measuredFirstFlat);
            EXPECT_EQ(view->engine.measuredLastFlat, other->engine.measuredLastFlat);
            expectMeasuredFlatRowsOfTree(*view);
            checkInvariants("steady step");
            if (::testing::Test::HasFailure()) break;
        }
        dropTwin(other);
        if (::testing::Test::HasFailure()) return;
    }
}

// The down arrow walks the current item through an open tree: an item entering below the last row is brought
// in with its own measured row, its line ending exactly the focus padding above the bottom.
TEST_F(TreeViewPassTest, DownArrowBringsTheEnteringRowToTheBottom) {
    struct Case {
        const char* name;
        bool varied, sticky;
        int32_t padding, fill;
    };
    const Case cases[] = {
        {"uniform", false, false, 0, 0},
        {"varied, sticky", true, true, 0, 0},
        {"varied, padding", true, false, 12, 0},
        {"uniform, sticky, padding, band", false, true, 8, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineTestTree t;
        buildRandomTree(t, 11);
        delegate.varied = c.varied;
        view->setAutoExpand(true);
        view->setStickyScroll(c.sticky);
        view->setFocusScrollPadding(c.padding);
        view->setMinCacheExtent(c.fill);
        view->setMaxCacheExtent(c.fill);
        view->setItemSource(&t, &delegate);
        pass();
        view->selection.setCurrentItem(t.indexOf(0), SelectOpReplace, SelectReasonUnknown, false);
        WidgetEvent down(EventType::KeyDown);
        down.specialKey = KeyCode::Down;
        down.target = view;
        int entered = 0;
        for (int32_t press = 0; press < 120; ++press) {
            SCOPED_TRACE(::testing::Message() << "press " << press);
            const ItemIndex next = view->engine.nextDisplayItem(view->selection.currentItem());
            ASSERT_TRUE(next.isValid());
            QZVirtualTreeRow* before = view->rowForItem(next);
            // A row shown whole stays where it is, inside the padding too.
            const bool entering = !before || before->ownLineHidden ||
                                  view->engine.rowTop(before) + before->lineHeight() > viewportHeight();
            view->onEvent(down);
            pass();
            ASSERT_EQ(view->selection.currentItem(), next);
            QZVirtualTreeRow* row = view->rowForItem(next);
            ASSERT_NE(row, nullptr);
            EXPECT_FALSE(row->ownLineHidden);
            const int64_t bottom = view->engine.rowTop(row) + row->lineHeight();
            EXPECT_LE(bottom, viewportHeight());
            EXPECT_GE(view->engine.rowTop(row), int64_t(view->stickyHeight));
            if (entering) {
                ++entered;
                EXPECT_EQ(bottom, viewportHeight() - c.padding) << "scrolled just far enough";
            }
            checkInvariants("press");
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(entered, 60) << "most presses scroll";
        view->setItemSource(nullptr);
        pass();
        if (::testing::Test::HasFailure()) return;
    }
}

// Opens every item of a tree made by buildRandomTree.
void openEverything(EngineTestTree& t, QZTreeView& v) {
    for (int32_t id = 0; id < 460; ++id)
        if (t.childCount(t.indexOf(id)) > 0) v.setItemExpanded(t.indexOf(id), true);
    v.invalidate(3, false);
    v.layoutNow();
}

// Items of the shown sibling rows from the first one reaching into the viewport (at most six), with their
// tops.
struct TopRows {
    std::vector<int32_t> ids;
    std::vector<int64_t> tops;
};

TopRows topSiblingRows(QZTreeView& v, QZVirtualTreeRow* first) {
    TopRows out;
    for (QZWidget* w = first; w && out.ids.size() < 6; w = w->nextInList()) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        if (row->ownLineHidden || row->getVisibility() == 2) continue;
        out.ids.push_back(EngineTestTree::idOf(row->index));
        out.tops.push_back(v.engine.rowTop(row));
    }
    return out;
}

// A change around the rows at the viewport top leaves the first of them that survives where it was on screen,
// with rows animating (the anchors recorded before the change) and without.
TEST_F(TreeViewPassTest, FirstSurvivingTopRowStaysThroughChanges) {
    enum class Change {
        InsertAbove,
        RemoveAbove,
        RemoveFirst,
        RemoveFirstThree,
        CollapseAbove,
        InsertBelowFirst
    };
    struct Case {
        const char* what;
        Change change;
        bool animating;
    };
    const Case cases[] = {
        {"insert above", Change::InsertAbove, false},
        {"insert above, animating", Change::InsertAbove, true},
        {"remove above, animating", Change::RemoveAbove, true},
        {"remove the first row", Change::RemoveFirst, false},
        {"remove the first row, animating", Change::RemoveFirst, true},
        {"remove the first three, animating", Change::RemoveFirstThree, true},
        {"collapse an item above, animating", Change::CollapseAbove, true},
        {"collapse an item above", Change::CollapseAbove, false},
        {"insert after the first row, animating", Change::InsertBelowFirst, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->now = 10.0;
        EngineTestTree t;
        for (int32_t i = 0; i < 200; ++i)
            t.add(-1);
        const int32_t opened = EngineTestTree::idOf(t.child(20, t.indexOf(-1)));
        for (int32_t i = 0; i < 15; ++i)
            t.add(opened);
        view->setStickyScroll(false);
        view->setInsertAnim(c.animating);
        view->setRowAnimDuration(0.4);
        view->setItemSource(&t, &delegate);
        view->setItemExpanded(t.indexOf(opened), true);
        pass();
        scrollTo(80 * 20 + 7);
        QZVirtualTreeRow* first = shownRows().front();
        if (c.animating) {
            // A growing row near the bottom keeps row animations running through the change's pass.
            const int32_t bottomAt = shownRows().back()->index.row - 1;
            t.insert(-1, bottomAt, 1);
            pass();
            ASSERT_FALSE(view->rowAnims.empty());
            first = shownRows().front();
        }
        const TopRows before = topSiblingRows(*view, first);
        ASSERT_GE(before.ids.size(), 4u);
        const int32_t at = first->index.row;
        switch (c.change) {
        case Change::InsertAbove:
            t.insert(-1, 5, 3);
            break;
        case Change::RemoveAbove:
            t.remove(-1, 5, 9);
            break;
        case Change::RemoveFirst:
            t.remove(-1, at, at);
            break;
        case Change::RemoveFirstThree:
            t.remove(-1, at, at + 2);
            break;
        case Change::CollapseAbove:
            view->setItemExpanded(t.indexOf(opened), false);
            break;
        case Change::InsertBelowFirst:
            t.insert(-1, at + 1, 2);
            break;
        }
        pass();
        size_t kept = 0;
        while (kept < before.ids.size() && !t.indexOf(before.ids[kept]).isValid())
            ++kept;
        ASSERT_LT(kept, before.ids.size());
        QZVirtualTreeRow* row = view->rowForItem(t.indexOf(before.ids[kept]));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(view->engine.rowTop(row), before.tops[kept])
            << "item " << before.ids[kept] << " kept its place";
        view->finishAllRowAnimations();
        pass();
        checkInvariants("after the animations");
        view->setItemSource(nullptr);
        pass();
        if (::testing::Test::HasFailure()) return;
    }
}

// A pass that keeps the first visible row deep inside a branch that was closed and opened again leaves the
// same rows as the walk that places that row's item at the same top from nothing.
TEST_F(TreeViewPassTest, ReferenceFillMatchesAPlacementWalk) {
    struct Case {
        const char* name;
        uint32_t seed;
        bool varied;
        int32_t band;
        int64_t scroll; // pixels scrolled after reopening
    };
    const Case cases[] = {
        {"uniform, no band", 11, false, 0, 0},
        {"varied, band", 12, true, 30, 0},
        {"varied, scrolled up after reopening", 13, true, 0, -35},
        {"uniform, band, scrolled down after reopening", 14, false, 40, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineTestTree mine, twin;
        buildRandomTree(mine, c.seed);
        buildRandomTree(twin, c.seed);
        QZTreeView* other = addTwin();
        PassTestDelegate otherDelegate;
        for (QZTreeView* v : {view, other}) {
            v->setRect({0, 0, 200, 300});
            v->setMinCacheExtent(c.band);
            v->setMaxCacheExtent(c.band); // rows kept and rows made reach equally far
            v->setStickyScroll(false);
        }
        delegate.varied = otherDelegate.varied = c.varied;
        view->setItemSource(&mine, &delegate);
        other->setItemSource(&twin, &otherDelegate);
        openEverything(mine, *view);
        // The deepest item of the tree's middle third, and its top-level ancestor (the branch).
        ItemIndex deep, branch;
        int32_t deepest = 0;
        const int32_t total = view->visibleRowCount();
        for (int32_t f = total / 3; f < 2 * total / 3; ++f) {
            const ItemIndex item = view->engine.itemAtFlatRow(f);
            int32_t depth = 0;
            ItemIndex top = item;
            for (ItemIndex p = mine.parent(item); p.isValid() && p != view->rootItemIndex();
                 p = mine.parent(p)) {
                ++depth;
                top = p;
            }
            if (depth > deepest) {
                deepest = depth;
                deep = item;
                branch = top;
            }
        }
        ASSERT_GE(deepest, 2);
        view->setItemExpanded(branch, false);
        pass();
        view->setItemExpanded(branch, true);
        pass();
        // The deep item a little below the viewport top, its ancestors' lines above it.
        const int32_t flat = view->engine.flatRowOf(deep);
        scrollTo(int64_t(std::llround((flat - 1) * view->estimatedRowHeight)));
        view->engine.placeItemRow(deep, 0, 13);
        pass();
        ASSERT_NE(view->rowForItem(deep), nullptr);
        if (c.scroll != 0) scrollTo(view->scrollInfo.y + c.scroll);
        // The reference pass proper: a fill of the same rows, kept where they are.
        view->engine.markNeedsFill();
        pass();
        const std::vector<QZVirtualTreeRow*> rows = shownRows();
        ASSERT_FALSE(rows.empty());
        QZVirtualTreeRow* reference = nullptr;
        for (QZVirtualTreeRow* r : rows)
            if (view->engine.rowTop(r) + r->lineHeight() > 0) {
                reference = r;
                break;
            }
        ASSERT_NE(reference, nullptr);
        const int32_t id = EngineTestTree::idOf(reference->index);
        openEverything(twin, *other);
        other->setItemExpanded(twin.indexOf(EngineTestTree::idOf(branch)), false);
        other->invalidate(3, false);
        other->layoutNow();
        other->setItemExpanded(twin.indexOf(EngineTestTree::idOf(branch)), true);
        other->setScrollPosition(0, view->scrollInfo.y, true);
        other->engine.placeItemRow(twin.indexOf(id), 0, int32_t(view->engine.rowTop(reference)));
        other->invalidate(3, false);
        other->layoutNow();
        EXPECT_EQ(rowPlaces(*view), rowPlaces(*other));
        checkInvariants("reference fill");
        dropTwin(other);
        if (::testing::Test::HasFailure()) return;
    }
}

// An item far below the rows gets its row, and every ancestor a row, when a pass places it: ancestors whose
// lines fall above the band only hold their children, those within it show.
TEST_F(TreeViewPassTest, FarItemGetsItsRowWithItsAncestors) {
    struct Case {
        const char* what;
        int32_t depth;  // of the target
        int32_t before; // children of each ancestor before the path
        int32_t top;    // where its line goes
    };
    const Case cases[] = {
        {"top level", 0, 0, 40},
        {"depth 3, ancestors far above", 3, 30, 40},
        {"depth 3, ancestors right above", 3, 0, 100},
        {"depth 2, one ancestor in view", 2, 8, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineTestTree t;
        for (int32_t i = 0; i < 3000; ++i)
            t.add(-1);
        int32_t target = EngineTestTree::idOf(t.child(2500, t.indexOf(-1)));
        std::vector<int32_t> ancestors;
        for (int32_t d = 0; d < c.depth; ++d) {
            ancestors.push_back(target);
            for (int32_t i = 0; i < c.before; ++i)
                t.add(target);
            const int32_t next = t.add(target);
            for (int32_t i = 0; i < 3; ++i)
                t.add(target);
            target = next;
        }
        view->setStickyScroll(false);
        view->setItemSource(&t, &delegate);
        for (int32_t a : ancestors)
            view->setItemExpanded(t.indexOf(a), true);
        pass();
        const int32_t rowsBefore = int32_t(shownRows().size());
        view->engine.placeItemRow(t.indexOf(target), 0, c.top);
        pass();
        QZVirtualTreeRow* row = view->rowForItem(t.indexOf(target));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->index, t.indexOf(target));
        EXPECT_FALSE(row->ownLineHidden);
        EXPECT_EQ(view->engine.rowTop(row), c.top);
        const int32_t targetFlat = view->engine.flatRowOf(t.indexOf(target));
        for (int32_t a : ancestors) {
            QZVirtualTreeRow* up = view->rowForItem(t.indexOf(a));
            ASSERT_NE(up, nullptr) << "ancestor " << a;
            // Rows of 20 px: the ancestor's line would end this far above the target's top.
            const int64_t lineBottom =
                c.top - 20 * int64_t(targetFlat - view->engine.flatRowOf(t.indexOf(a)) - 1);
            EXPECT_EQ(up->ownLineHidden != 0, lineBottom <= 0) << "ancestor " << a;
        }
        EXPECT_LE(int32_t(shownRows().size()), rowsBefore + 2) << "only the viewport's rows";
        checkInvariants("far item");
        view->setItemSource(nullptr);
        pass();
    }
}

// The two searches over a parent's children by flat row agree with a scan of the tree in display order, for
// every parent shown and every flat row around its subtree, whatever the rows' heights.
TEST_F(TreeViewPassTest, ChildSearchesByFlatRow) {
    const uint32_t seeds[] = {21, 22, 23};
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        EngineTestTree t;
        buildRandomTree(t, seed);
        delegate.varied = true;
        view->setItemSource(&t, &delegate);
        openEverything(t, *view);
        // Close a few items so that closed subtrees count as one row.
        std::mt19937 rng(seed);
        for (int32_t i = 0; i < 8; ++i)
            view->setItemExpanded(
                view->engine.itemAtFlatRow(int64_t(rng() % uint32_t(view->visibleRowCount()))), false);
        pass();
        // The display order gives every shown item its flat row and the last flat row of its subtree.
        std::map<int32_t, int32_t> flatOf, endOf;
        int32_t f = 0;
        for (ItemIndex item = view->engine.itemAtFlatRow(0); item.isValid();
             item = view->engine.nextDisplayItem(item), ++f) {
            flatOf[EngineTestTree::idOf(item)] = f;
            for (ItemIndex a = item; a.isValid() && a != view->rootItemIndex(); a = t.parent(a))
                endOf[EngineTestTree::idOf(a)] = f;
        }
        ASSERT_EQ(f, view->visibleRowCount());
        // Every parent whose children show.
        std::vector<ItemIndex> parents = {view->rootItemIndex()};
        for (const auto& [id, flat] : flatOf)
            if (t.childCount(t.indexOf(id)) > 0 &&
                flatOf.count(EngineTestTree::idOf(t.child(0, t.indexOf(id)))))
                parents.push_back(t.indexOf(id));
        EXPECT_GT(parents.size(), 20u);
        for (const ItemIndex& parent : parents) {
            const int32_t n = t.childCount(parent);
            const int32_t from = parent == view->rootItemIndex() ? -1 : flatOf[EngineTestTree::idOf(parent)];
            const int32_t to = parent == view->rootItemIndex() ? f : endOf[EngineTestTree::idOf(parent)] + 1;
            for (int32_t row = from; row <= to; ++row) {
                ItemIndex reaching, atOrBefore;
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t id = EngineTestTree::idOf(t.child(i, parent));
                    if (!reaching.isValid() && endOf[id] >= row) reaching = t.child(i, parent);
                    if (flatOf[id] <= row) atOrBefore = t.child(i, parent);
                }
                ASSERT_EQ(view->engine.firstChildReaching(parent, row), reaching)
                    << "parent " << EngineTestTree::idOf(parent) << " row " << row;
                ASSERT_EQ(view->engine.lastChildAtOrBefore(parent, row), atOrBefore)
                    << "parent " << EngineTestTree::idOf(parent) << " row " << row;
            }
        }
        view->setItemSource(nullptr);
        pass();
    }
}

// A row's top in the root container adds up the rows and containers it sits in, including the content offset
// of a child container whose rows an animation slides in: it is where the row shows.
TEST_F(TreeViewPassTest, TopInRootContainerFollowsNestedContainers) {
    struct Case {
        const char* what;
        bool animating;
        ExpandRevealMode mode;
    };
    const Case cases[] = {
        {"at rest", false, ExpandRevealMode::Drawer},
        {"sliding out as a drawer", true, ExpandRevealMode::Drawer},
        {"revealed top first", true, ExpandRevealMode::TopFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->now = 10.0;
        EngineTestTree t;
        std::vector<int32_t> chain;
        for (int32_t i = 0; i < 5; ++i)
            t.add(-1);
        int32_t parent = EngineTestTree::idOf(t.child(1, t.indexOf(-1)));
        for (int32_t d = 0; d < 3; ++d) {
            chain.push_back(parent);
            t.add(parent);
            const int32_t next = t.add(parent);
            t.add(parent);
            parent = next;
        }
        for (int32_t i = 0; i < 4; ++i)
            t.add(parent);
        view->setStickyScroll(false);
        view->setExpandAnim(false);
        view->setExpandAnimDuration(1.0);
        view->setExpandRevealMode(c.mode);
        view->setItemSource(&t, &delegate);
        for (size_t i = chain.size(); i-- > 0;)
            view->setItemExpanded(t.indexOf(chain[i]), true);
        view->setItemExpanded(t.indexOf(chain[0]), false);
        pass();
        view->setExpandAnim(c.animating);
        view->setItemExpanded(t.indexOf(chain[0]), true);
        pass();
        for (int32_t frame = 0; c.animating && frame < 20; ++frame) {
            ui->now += 1.0 / 60.0;
            ui->animations.update();
            pass();
        }
        if (c.animating) {
            ASSERT_EQ(view->runningExpandAnimations(), 1);
        }
        const int32_t rootY = view->container.convertToScreen({0, 0}).y;
        int32_t checked = 0;
        for (auto* row = static_cast<QZVirtualTreeRow*>(view->container.firstChild()); row;
             row = row->nextRow(false)) {
            const int64_t shownAt = row->convertToScreen({0, 0}).y - rootY;
            EXPECT_EQ(view->engine.yInRootContainer(row) + view->container.originY, shownAt)
                << "item " << EngineTestTree::idOf(row->index) << " at depth " << row->depth();
            EXPECT_EQ(view->engine.rowTop(row), shownAt);
            if (row->depth() >= 1) ++checked;
        }
        EXPECT_GE(checked, 2) << "rows two containers down";
        EXPECT_EQ(view->engine.yInRootContainer(nullptr), 0);
        view->finishAllExpandAnimations(true);
        view->setItemSource(nullptr);
        pass();
        if (::testing::Test::HasFailure()) return;
    }
}

// While an item opens or closes with an animation its row stays where it was on screen, moved only by
// scrolling, whether its line shows or lies above the viewport; once the animation ends the item is let go.
TEST_F(TreeViewPassTest, AnimatedItemRowStaysPut) {
    struct Case {
        const char* what;
        bool expanding;
        int32_t top;    // where the item's line starts on screen
        int32_t scroll; // pixels scrolled halfway through
    };
    const Case cases[] = {
        {"opening in view", true, 100, 0},
        {"opening in view, scrolled", true, 100, 15},
        {"closing in view", false, 60, 0},
        {"closing above the viewport", false, -40, 0},
        {"closing above the viewport, scrolled up", false, -40, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->now = 10.0;
        EngineTestTree t;
        for (int32_t i = 0; i < 100; ++i)
            t.add(-1);
        const int32_t item = EngineTestTree::idOf(t.child(30, t.indexOf(-1)));
        for (int32_t i = 0; i < 40; ++i)
            t.add(item);
        view->setStickyScroll(false);
        view->setExpandAnim(false);
        view->setItemSource(&t, &delegate);
        view->setItemExpanded(t.indexOf(item), !c.expanding);
        pass();
        // A line above the viewport: placed at the top, then scrolled up and away.
        view->engine.placeItemRow(t.indexOf(item), 0, std::max(c.top, 0));
        pass();
        if (c.top < 0) scrollTo(view->scrollInfo.y - c.top);
        QZVirtualTreeRow* row = view->rowForItem(t.indexOf(item));
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(view->engine.rowTop(row), c.top);
        view->setExpandAnim(true);
        view->setExpandAnimDuration(0.4);
        view->setItemExpanded(t.indexOf(item), c.expanding);
        pass();
        ASSERT_EQ(view->runningExpandAnimations(), 1);
        int64_t expected = c.top;
        for (int32_t frame = 0; frame < 40 && view->runningExpandAnimations() > 0; ++frame) {
            if (frame == 10 && c.scroll != 0) {
                view->setScrollPosition(0, view->scrollInfo.y + c.scroll, true);
                expected -= c.scroll;
            }
            ui->now += 1.0 / 60.0;
            ui->animations.update();
            pass();
            if (view->runningExpandAnimations() == 0) break;
            EXPECT_TRUE(view->engine.anchorItemRowShown()) << "frame " << frame;
            row = view->rowForItem(t.indexOf(item));
            ASSERT_NE(row, nullptr) << "frame " << frame;
            EXPECT_EQ(view->engine.rowTop(row), expected) << "frame " << frame;
            // The viewport stays covered as the subtree grows: the top-level rows, each as tall as its line
            // and what its subtree shows, reach its bottom.
            auto* lastTop = static_cast<QZVirtualTreeRow*>(view->container.lastChild());
            ASSERT_NE(lastTop, nullptr);
            if (c.expanding) {
                EXPECT_GE(view->engine.rowTop(lastTop) + lastTop->getRect().h, viewportHeight())
                    << "frame " << frame;
            }
        }
        ASSERT_EQ(view->runningExpandAnimations(), 0);
        pass();
        EXPECT_TRUE(view->engine.anchorItem.isEmpty()) << "let go after the animation";
        checkInvariants("after the animation");
        view->setItemSource(nullptr);
        pass();
        if (::testing::Test::HasFailure()) return;
    }
}

// Rows that grew taller than the estimate still knows: a drag of the scroll bar's thumb places the rows from
// where the thumb points (position / estimated row height), even though it moved by less than the rows span;
// a scroll by the same distance from the program only moves the rows it has.
TEST_F(TreeViewPassTest, ThumbDragOverRowsTallerThanTheEstimateLandsAtTheFraction) {
    struct Case {
        const char* what;
        bool drag; // through the thumb, else setScrollPosition by the same distance
    };
    const Case cases[] = {{"thumb drag", true}, {"programmatic scroll", false}};
    // Without a style sheet the bar and its thumb would have no size to press.
    LayoutParams barSize;
    barSize.minWidth = 10;
    view->scrollBarY.setLayoutParams(barSize);
    LayoutParams thumbSize;
    thumbSize.minHeight = 10;
    view->scrollBarY.getThumb().setLayoutParams(thumbSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineTestTree t;
        for (int32_t i = 0; i < 300; ++i)
            t.add(-1);
        delegate.rowHeight = 10;
        view->setItemSource(&t, &delegate);
        pass();
        settle();
        view->setScrollPosition(0, 1000, true);
        pass();
        settle();
        ASSERT_FALSE(shownRows().empty());
        ASSERT_NEAR(view->estimatedRowHeight, shownRows().front()->lineHeight(), 0.01);
        // Every row grows twentyfold; the pass that binds them again moves the estimate only part of the way.
        delegate.rowHeight = 300;
        std::vector<ItemIndex> items;
        for (QZVirtualTreeRow* row : shownRows())
            items.push_back(row->index);
        for (const ItemIndex& item : items)
            t.notifyItemChanged(item);
        pass();
        const double estimate = view->estimatedRowHeight;
        const std::vector<QZVirtualTreeRow*> before = shownRows();
        ASSERT_FALSE(before.empty());
        const int32_t pitch = before.front()->lineHeight();
        ASSERT_LT(estimate, pitch / 2) << "the estimate still lags the grown rows";
        const int64_t span = view->engine.rowTop(before.back()) + before.back()->lineHeight() -
                             view->engine.rowTop(before.front());
        const int64_t start = view->scrollInfo.y;
        std::map<QZVirtualTreeRow*, int64_t> beforeTops;
        for (QZVirtualTreeRow* row : before)
            beforeTops[row] = view->engine.rowTop(row);
        const jx::RectT<int32_t> thumb = view->scrollBarY.getThumb().getRootRect();
        ASSERT_GT(thumb.h, 0);
        const int32_t x = thumb.x + thumb.w / 2, y = thumb.y + thumb.h / 2;
        int64_t target = 0;
        if (c.drag) {
            mainRoot()->dispatchPointerAt({x, y}, 1, 1, 0, false);
            // Down the track until the position has moved by a little over half the rows' span.
            for (int32_t dy = 1; dy < 200 && view->scrollBarY.getValue() - start < span / 2; ++dy)
                mainRoot()->invokePointerMove({x, y + dy}, 0, false);
            ASSERT_TRUE(view->scrollBarY.hasOption(QZScrollBar::kDragging));
            target = view->scrollBarY.getValue();
        } else {
            target = start + span / 2 + span / 8;
            view->setScrollPosition(0, target, true);
        }
        ASSERT_GT(target - start, span / 2);
        // The row that was (target - start) pixels down: the top row once the rows only move.
        int32_t moved = -1;
        for (QZVirtualTreeRow* row : before)
            if (beforeTops[row] <= target - start && target - start < beforeTops[row] + pitch)
                moved = EngineTestTree::idOf(row->index);
        ASSERT_GE(moved, 0);
        ASSERT_LT(target - start, span);
        view->layoutNow();
        // The first row reaching into the viewport.
        QZVirtualTreeRow* first = nullptr;
        for (QZVirtualTreeRow* row : shownRows())
            if (!first && view->engine.rowTop(row) + row->lineHeight() > 0) first = row;
        ASSERT_NE(first, nullptr);
        const int32_t firstId = EngineTestTree::idOf(first->index);
        const int32_t fraction = int32_t(double(target) / estimate);
        if (c.drag) {
            EXPECT_NEAR(firstId, fraction, 1) << "placed from the thumb's fraction";
        } else {
            EXPECT_NEAR(firstId, moved, 1) << "the rows moved by the distance scrolled";
        }
        checkInvariants("after the scroll");
        if (c.drag) mainRoot()->invokePointerUp({x, y}, 1, 0, false);
        view->setItemSource(nullptr);
        pass();
    }
}

} // namespace
} // namespace qz::testing
