// Rows and cells of a list box: spans over hidden and last columns, excluded cells, the placement word's
// remembered bits, indents and paddings widening the outer columns, the hit area reaching into the row gap,
// nested row layouts finding their list, and the row's invalidation for span changes.
#include "ListBoxFixture.h"

#include "qz/widgets/listviews/ListCells.h"
#include "testsupport/LogWatch.h"

#include <climits>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// Counts the invalidations that reach the row and forwards each one, so the row behaves like a
// plain QZListRow.
class CountingRow : public QZListRow {
public:
    int32_t invalidateLayoutLevel(int32_t level) override {
        ++invalidations;
        return QZListRow::invalidateLayoutLevel(level);
    }
    // Building and laying out a row count too, so a test sets this back to 0 before the calls it
    // wants to measure.
    int invalidations = 0;
};

class ListRowTest : public ListBoxFixture {
protected:
    // Four columns 50 wide, 10 apart (x 0, 60, 120, 180), fed by a first row; flags per column.
    QZListBox* makeFourColumns(std::vector<uint32_t> flags = {0, 0, 0, 0}) {
        // The columns are described here but not laid out. The caller adds its rows first and then
        // runs the layout.
        QZListBox* list = makeList({0, 0, 600, 300}, 10, 0);
        addRow(list, {cellWidths(50, 50, 50), cellWidths(50, 50, 50), cellWidths(50, 50, 50),
                      cellWidths(50, 50, 50)});
        std::vector<ColumnInfo> infos(flags.size());
        for (size_t i = 0; i < flags.size(); ++i)
            infos[i].flags = flags[i];
        list->setColumns(infos);
        return list;
    }
    // A row of cells 10 wide with the given spans (0: keep the default of 1) added to the list.
    static QZListRow* addSpannedRow(QZListBox* list, std::vector<int32_t> spans, QZListRow* row = nullptr) {
        // A caller can pass its own row, such as a CountingRow; otherwise a plain one is made.
        if (!row) row = new QZListRow();
        list->addChildRelative(row, ChildRelation::Before, nullptr, 0);
        for (int32_t span : spans) {
            auto* cell = new FixedCell(cellWidths(10, 10, 10));
            row->insertChildRelative(cell, ChildRelation::Before, nullptr, 0);
            // The span is kept in the child's placement word, so it is set after the cell has been
            // inserted. Every value is passed on, including 0, which makes the cell reach to the
            // last column.
            row->setChildColumnSpan(cell, span);
        }
        return row;
    }
};

// The right edge of the last column is 180 + 50 = 230, which bounds every long span: a cell at 60
// becomes 170 wide and one at 120 becomes 110. In the case with hidden columns the first cell uses
// up columns 0 to 2, so the next cell lands in column 3, which sits at x 60 because hidden columns
// take no gap.
TEST_F(ListRowTest, SpansCoverTheirColumnsUpToTheLastVisibleOne) {
    struct Case {
        const char* name;
        std::vector<uint32_t> columnFlags;
        std::vector<int32_t> spans;
        std::vector<Rect> rects;
    };
    const uint32_t H = ColumnFlags::Hidden;
    const Case cases[] = {
        {"span 2 covers two columns and their gap",
         {0, 0, 0, 0},
         {2, 1, 1},
         {{0, 0, 110, 20}, {120, 0, 50, 20}, {180, 0, 50, 20}}},
        {"span 3 with hidden middle and last columns covers only its first",
         {0, H, H, 0},
         {3, 1},
         {{0, 0, 50, 20}, {60, 0, 50, 20}}},
        {"span 0 reaches to the last column", {0, 0, 0, 0}, {1, 0}, {{0, 0, 50, 20}, {60, 0, 170, 20}}},
        {"a span ending exactly at the last column",
         {0, 0, 0, 0},
         {1, 3},
         {{0, 0, 50, 20}, {60, 0, 170, 20}}},
        {"a span beyond the last column stops there",
         {0, 0, 0, 0},
         {2, 2147483647},
         {{0, 0, 110, 20}, {120, 0, 110, 20}}},
        {"a negative span reaches to the last column", {0, 0, 0, 0}, {-2147483647}, {{0, 0, 230, 20}}},
    };
    for (const Case& c : cases) {
        // Drops the tree of the previous case before the next one is built.
        root.reset();
        QZListBox* list = makeFourColumns(c.columnFlags);
        QZListRow* row = addSpannedRow(list, c.spans);
        layOut();
        EXPECT_EQ(cellRects(row), c.rects) << c.name;
    }
}

TEST_F(ListRowTest, ACellOfAHiddenColumnIsGoneAndComesBackWithItsOwnVisibility) {
    QZListBox* list = makeFourColumns();
    QZListRow* row = addSpannedRow(list, {1, 1});
    QZWidget* first = row->firstChild();
    QZWidget* second = first->nextInList();
    first->setVisibility(1); // the cell's own choice: invisible
    layOut();
    EXPECT_EQ(first->getVisibility(), 1u);
    const ColumnInfo hideFirst[] = {{{}, ColumnFlags::Hidden}};
    list->setColumns(hideFirst);
    layOut();
    // 2 is the gone state set for the hidden column. It replaces the cell's own 1, which would be
    // lost if it were not remembered.
    EXPECT_EQ(first->getVisibility(), 2u);
    EXPECT_EQ(second->getVisibility(), 0u);
    // The placement word remembers that the cell itself was invisible. When the column comes back,
    // this bit restores 1 and not 0.
    EXPECT_TRUE(readCellPlacement(first).invisible);
    const ColumnInfo showFirst[] = {{{}, 0}};
    list->setColumns(showFirst);
    layOut();
    EXPECT_EQ(first->getVisibility(), 1u);
    EXPECT_EQ(first->rect, (Rect{0, 0, 50, 20}));
}

TEST_F(ListRowTest, AnExcludedCellTakesNoColumnButCountsInTheRowsWidth) {
    QZListBox* list = makeFourColumns();
    auto* row = new QZListRow();
    list->addChildRelative(row, ChildRelation::Before, nullptr, 0);
    // The badge is the first child, so counting it as a column would push a to x 60 and b to x
    // 120.
    auto* badge = new FixedCell(cellWidths(30, 30, 30), GravityBits::Right | GravityBits::Top);
    auto* a = new FixedCell(cellWidths(10, 10, 10));
    auto* b = new FixedCell(cellWidths(10, 10, 10));
    row->insertChildRelative(badge, ChildRelation::Before, nullptr, 0);
    row->insertChildRelative(a, ChildRelation::Before, nullptr, 0);
    row->insertChildRelative(b, ChildRelation::Before, nullptr, 0);
    row->setChildColumnExclude(badge, true);
    // Excluded cells are left alone by the row, so this rect has to survive the layout unchanged.
    badge->setRect({500, 3, 30, 14}); // where its own gravity put it
    layOut();
    EXPECT_EQ(a->rect, (Rect{0, 0, 50, 20}));
    EXPECT_EQ(b->rect, (Rect{60, 0, 50, 20}));
    EXPECT_EQ(badge->rect, (Rect{500, 3, 30, 14}));
    EXPECT_FALSE(row->managesChildLayout(badge));
    EXPECT_TRUE(row->managesChildLayout(a));
    EXPECT_EQ(row->getChildColumn(badge), 0); // never placed: the word's initial column
    EXPECT_EQ(row->getChildColumn(b), 1);
    // Widths: 30 + 10 + 10 and a spacing after each, less one.
    const PreferredSize size = row->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    EXPECT_EQ(size.prefWidth, 50 + 20);
}

TEST_F(ListRowTest, CellsBeyondTheColumnsAreLeftWhereTheyWere) {
    QZListBox* list = makeList({0, 0, 600, 300}, 10, 0);
    const ColumnInfo two[] = {{}, {}};
    // Column positions and the visible range are filled in by hand because this test calls
    // placeCells directly, without a layout of the list.
    list->clearColumns();
    list->setColumns(two);
    list->getColumns()[0].x = 0;
    list->getColumns()[0].width = 40;
    list->getColumns()[1].x = 50;
    list->getColumns()[1].width = 40;
    list->firstVisibleColumn = 0;
    list->lastVisibleColumn = 1;
    QZWidget holder;
    std::vector<QZWidget*> cells;
    for (int i = 0; i < 3; ++i) {
        auto* cell = new FixedCell(cellWidths(10, 10, 10));
        holder.insertChildRelative(cell, ChildRelation::Before, nullptr, 0);
        // The holder is a plain widget and not a row, so the test has to give each cell its
        // placement word before placeCells reads it.
        initCellPlacement(cell);
        // A rect that placement would not produce, which makes an untouched cell easy to
        // recognise.
        cell->setRect({7, 7, 7, 7});
        cells.push_back(cell);
    }
    placeCells(&holder, list, {100, 20}, {}, 0, 2, 0, 0, 0);
    EXPECT_EQ(cells[0]->rect, (Rect{0, 0, 40, 20}));
    EXPECT_EQ(cells[1]->rect, (Rect{50, 0, 40, 20}));
    // The third cell would need column 2, which does not exist, and is skipped.
    EXPECT_EQ(cells[2]->rect, (Rect{7, 7, 7, 7}));
}

TEST_F(ListRowTest, IndentAndPaddingWidenTheOuterColumns) {
    QZListBox* list = makeList({0, 0, 600, 300}, 10, 0);
    QZListRow* plain = addRow(list, {cellWidths(40, 40, 40), cellWidths(40, 40, 40)});
    QZListRow* indented = addRow(list, {cellWidths(40, 40, 40), cellWidths(40, 40, 40)});
    // Indent 16 plus left padding 4 makes 20 on the left; the right padding is 6.
    indented->setIndent(16);
    indented->setPadding(4, 0, 6, 0);
    layOut();
    // The first column takes the widest left padding plus indent (20), the last the widest right padding.
    EXPECT_EQ(list->getColumn(0).preferred, 60);
    EXPECT_EQ(list->getColumn(1).preferred, 46);
    // The plain row has no insets and fills the widened columns, 40 + 20 = 60 and 40 + 6 = 46,
    // with the second starting at 60 + 10 = 70. The indented row gives its insets back, so both of
    // its cells are 40 wide again.
    EXPECT_EQ(cellRects(plain), (std::vector<Rect>{{0, 0, 60, 20}, {70, 0, 46, 20}}));
    EXPECT_EQ(cellRects(indented), (std::vector<Rect>{{20, 0, 40, 20}, {70, 0, 40, 20}}));
}

TEST_F(ListRowTest, ThePlacementWordKeepsTheRememberedAndExcludedBits) {
    QZListBox* list = makeFourColumns();
    QZListRow* row = addSpannedRow(list, {1, 2, 1});
    QZWidget* a = row->firstChild();
    QZWidget* b = a->nextInList();
    QZWidget* c = b->nextInList();
    b->setVisibility(1);
    row->setChildColumnExclude(c, true);
    // Each layout rewrites the column in the placement word. Several passes show that the other
    // bits are carried over every time and not just once.
    for (int pass = 0; pass < 3; ++pass) {
        // Without this the later passes would have nothing to arrange again.
        list->invalidateColumns();
        layOut();
        const CellPlacement pb = readCellPlacement(b);
        EXPECT_EQ(pb.column, 1) << pass;
        EXPECT_EQ(pb.span, 2) << pass;
        EXPECT_TRUE(pb.invisible) << pass;
        EXPECT_FALSE(pb.excluded) << pass;
        EXPECT_TRUE(readCellPlacement(c).excluded) << pass;
        EXPECT_EQ(b->getVisibility(), 1u) << pass;
    }
    EXPECT_TRUE(row->childColumnExclude(c));
    EXPECT_EQ(row->childColumnSpan(b), 2);
    // Removed children lose the word.
    row->removeChild(c, 0);
    EXPECT_TRUE(c->attachedValue.isNull());
    // A removed child belongs to the caller, so the test deletes it.
    delete c;
}

TEST_F(ListRowTest, PlacementWordsRoundTripEveryField) {
    // The columns 0x1FFFFFFF and -0x20000000 are the largest and smallest values of a 30-bit
    // signed field, and the spans cover the full int range. Negative columns next to set flags
    // show that sign and flags do not run into each other.
    const CellPlacement words[] = {
        {0, false, false, 1},
        {5, true, false, 1},
        {-1, false, true, 0},
        {-3, true, true, -7},
        {0x1FFFFFFF, true, true, INT_MAX},
        {-0x20000000, false, false, INT_MIN},
    };
    for (const CellPlacement& w : words) {
        const CellPlacement back = CellPlacement::unpack(w.pack());
        EXPECT_EQ(back.column, w.column);
        EXPECT_EQ(back.invisible, w.invisible);
        EXPECT_EQ(back.excluded, w.excluded);
        EXPECT_EQ(back.span, w.span);
    }
}

TEST_F(ListRowTest, APressInTheGapBetweenRowsHitsARow) {
    QZListBox* list = makeList({0, 0, 300, 300}, 0, 6);
    QZListRow* first = addRow(list, {cellWidths(40, 40, 40)});
    QZListRow* second = addRow(list, {cellWidths(40, 40, 40)});
    layOut();
    // The points below are relative to each row, so the test needs the exact distance between the
    // rows: 20 of height plus 6 of gap.
    ASSERT_EQ(second->rect.y, first->rect.y + 20 + 6);
    // The row's area reaches 3 into the gap above and below.
    EXPECT_EQ(first->hitTest({10, 22}, false), HitCode::WidgetAndChildren);
    // -3 in the second row is y 23 of the first, the very point the first row misses below. The
    // two areas therefore meet without overlap: the first row ends with 22 and the second begins
    // at 23.
    EXPECT_EQ(second->hitTest({10, -3}, false), HitCode::WidgetAndChildren);
    EXPECT_EQ(second->hitTest({10, -4}, false), HitCode::Miss);
    EXPECT_EQ(first->hitTest({10, 23}, false), HitCode::Miss);
    // An invisible row is not hit even at a point inside its rect.
    first->setVisibility(1);
    EXPECT_EQ(first->hitTest({10, 5}, false), HitCode::Miss);
}

TEST_F(ListRowTest, ANestedRowLayoutFindsItsListOnTheStack) {
    QZListBox* list = makeFourColumns();
    auto* outerRow = new QZListRow();
    list->addChildRelative(outerRow, ChildRelation::Before, nullptr, 0);
    auto* nested = new QZListBoxLayout();
    outerRow->insertChildRelative(nested, ChildRelation::Before, nullptr, 0);
    // Span 0 gives the nested layout all the columns, so its own rows can line up with them.
    outerRow->setChildColumnSpan(nested, 0);
    auto* innerRow = new QZListRow();
    nested->insertChildRelative(innerRow, ChildRelation::Before, nullptr, 0);
    innerRow->insertChildRelative(new FixedCell(cellWidths(10, 10, 10)), ChildRelation::Before, nullptr, 0);
    innerRow->insertChildRelative(new FixedCell(cellWidths(10, 10, 10)), ChildRelation::Before, nullptr, 0);
    // Inserting the nested layout does not bind it; it learns its list during the layout.
    EXPECT_EQ(nested->getList(), nullptr);
    layOut();
    EXPECT_EQ(nested->getList(), list);
    EXPECT_EQ(innerRow->getList(), list);
    // Whatever the layout pushed must be popped again, or a later layout could find the wrong
    // list.
    EXPECT_TRUE(currentListBoxLayoutStack().empty());
    // The inner row's cells line up with the list's columns.
    EXPECT_EQ(cellRects(innerRow), (std::vector<Rect>{{0, 0, 50, 20}, {60, 0, 50, 20}}));
    bool attached = false;
    // The attached layouts form a chain through nextAttachedLayout. The nested one may stand
    // anywhere in it, so the whole chain is searched.
    for (QZListBoxLayout* l = list->getAttachedLayouts(); l; l = l->nextAttachedLayout())
        attached |= l == nested;
    EXPECT_TRUE(attached);
    // Taken out of the layout, the row is unbound.
    nested->removeChild(innerRow, 0);
    EXPECT_EQ(innerRow->getList(), nullptr);
    delete innerRow;
}

TEST_F(ListRowTest, RepeatedSpanChangesInvalidateTheRowOnce) {
    QZListBox* list = makeFourColumns();
    auto* row = new CountingRow();
    addSpannedRow(list, {1, 1}, row);
    layOut();
    // The setup and the first layout have already invalidated the row, so counting starts here.
    row->invalidations = 0;
    QZWidget* cell = row->firstChild();
    row->setChildColumnSpan(cell, 2);
    // The row is still waiting for a layout after the first change, so neither this call nor the
    // exclusion below invalidates it again.
    row->setChildColumnSpan(cell, 3);
    row->setChildColumnExclude(cell, true);
    row->setChildColumnSpan(cell, 3); // unchanged
    EXPECT_EQ(row->invalidations, 1);
    layOut();
    row->invalidations = 0;
    // The layout in between has made the row valid again, so the next change must be reported once
    // more.
    row->setChildColumnExclude(cell, false);
    EXPECT_EQ(row->invalidations, 1);
}

TEST_F(ListRowTest, SetListRebindsAndForgetsThePlacementGeneration) {
    QZListBox* list = makeFourColumns();
    QZListRow* row = addSpannedRow(list, {1});
    layOut();
    // A placed row records the number of the column layout it was placed for; 0 means that it has
    // none.
    EXPECT_NE(row->rowFlags & RowFlagBits::GenerationMask, 0u);
    QZListRow loose;
    loose.insertChildRelative(new FixedCell(cellWidths(10, 10, 10)), ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(loose.getChildColumn(loose.firstChild()), -1); // no list
    loose.setList(list);
    EXPECT_EQ(loose.getList(), list);
    // Binding to a list clears the recorded number, so an old placement cannot pass for a current
    // one.
    EXPECT_EQ(loose.rowFlags & RowFlagBits::GenerationMask, 0u);
    EXPECT_GE(loose.getLayoutLevel(), 3);
    // Unbinds the row before it goes out of scope, since the list lives on in the fixture's tree.
    loose.setList(nullptr);
}

TEST_F(ListRowTest, BadInputPlacesWithoutOverflow) {
    // The huge spacing is cut to kMaxListSpacing when it is set, so later sums over columns work
    // with a bounded value.
    QZListBox* list = makeList({0, 0, 600, 300}, 1000000000, 0);
    EXPECT_EQ(list->getColumnSpacing(), kMaxListSpacing);
    auto* row = new QZListRow();
    list->addChildRelative(row, ChildRelation::Before, nullptr, 0);
    row->setPadding(-20, -5, -20, -5);
    row->setIndent(-100);
    for (int i = 0; i < 10000; ++i) {
        auto* cell = new FixedCell(cellWidths(0, 1, 2));
        row->insertChildRelative(cell, ChildRelation::Before, nullptr, 0);
        // The first three cells take columns 0 to 2. This one starts at column 3 with the largest
        // span, so adding the two without a limit would overflow an int.
        if (i == 3) row->setChildColumnSpan(cell, 2147483647);
    }
    {
        // The inner block bounds the watch: the warning has to appear during this layout.
        test::ExpectLogWarning warning("at most 1024 columns");
        layOut();
    }
    // Three span-1 cells feed columns; the huge span moves every later cell past the limit.
    EXPECT_EQ(list->getColumnCount(), 3);
}

} // namespace
} // namespace qz::testing
