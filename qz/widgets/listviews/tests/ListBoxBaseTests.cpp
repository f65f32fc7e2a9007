// The list box base: column arrangement by distribution and sizing (remainders, equal distributions, hidden
// columns), boundary hit tests with their grab zone and cursor, fixed and adaptive boundary drags, the
// spacing setters, the sizing switch, clearing and growing the columns.
#include "ListBoxFixture.h"

#include "qz/core/WidgetEvent.h"
#include "qz/models/ItemSource.h"
#include "qz/widgets/listviews/ListColumnLayout.h"
#include "testsupport/LogWatch.h"

#include <vector>

namespace qz::testing {
namespace {

using ColumnSpan = std::pair<int32_t, int32_t>;

// The defaults describe a visible column whose cells do not fill (gravity 1) and that carries no
// weight. The position and width are left alone, because the arrangement is what writes them.
ListColumn columnOf(int32_t mn, int32_t pf, int32_t mx, uint32_t gravity = 1, uint32_t flags = 0,
                    double weight = 0.0) {
    ListColumn c;
    c.min = mn;
    c.preferred = pf;
    c.max = mx;
    c.gravity = gravity;
    c.flags = flags;
    c.weight = weight;
    return c;
}

TEST(ListColumnLayout, ArrangementsByDistributionAndSizing) {
    // The expected spans are pairs of x and width. The totals include the spacing between visible
    // columns.
    struct Case {
        const char* name;
        std::vector<ListColumn> columns;
        ColumnArrangeParams params;
        std::vector<ColumnSpan> expected;
        ColumnTotals totals;
    };
    const auto P = [](LayoutDistribution d, int32_t sizing, int32_t spacing, int32_t width) {
        ColumnArrangeParams p;
        p.distribution = d;
        p.sizingClass = sizing;
        p.spacing = spacing;
        p.available = width;
        return p;
    };
    using D = LayoutDistribution;
    // Traces of the less obvious rows. Shrinking 300 to 290 takes 3, 4 and 3 pixels. Growing 30 to
    // 41 shares 11 free pixels as 4, 4 and 3. With a max of 20 beside one of 10000, the 80 free
    // pixels split 8 to 72, which is the ratio of 10 pixels of room to 90, the room up to the
    // available 100. Equal-available starts from 3 * 50 + 20 = 170 and gives each column 10 of the
    // 30 left. With a hidden column between two visible ones, one spacing counts, so the third
    // starts at 50 + 5 = 55.
    const Case cases[] = {
        {"preferred widths when they fit",
         {columnOf(0, 100, 300), columnOf(0, 60, 300), columnOf(0, 80, 300)},
         P(D::Gravity, 0, 6, 400),
         {{0, 100}, {106, 60}, {172, 80}},
         {12, 252, 912}},
        {"shrinking: the rounding remainder falls to the later columns",
         {columnOf(0, 100, 300), columnOf(0, 100, 300), columnOf(0, 100, 300)},
         P(D::Preferred, 0, 0, 290),
         {{0, 97}, {97, 96}, {193, 97}},
         {0, 300, 900}},
        {"shrinking stops at the minimums",
         {columnOf(90, 100, 300), columnOf(95, 100, 300)},
         P(D::Preferred, 0, 0, 100),
         {{0, 90}, {90, 95}},
         {185, 200, 600}},
        {"growing: available shares the free space by capacity, the last takes what is left",
         {columnOf(0, 10, 10000), columnOf(0, 10, 10000), columnOf(0, 10, 10000)},
         P(D::Available, 0, 0, 41),
         {{0, 14}, {14, 14}, {28, 13}},
         {0, 30, 30000}},
        {"gravity grows only the columns whose cells fill (gravity 3)",
         {columnOf(0, 10, 10000, 3), columnOf(0, 10, 10000, 1)},
         P(D::Gravity, 0, 0, 100),
         {{0, 90}, {90, 10}},
         {0, 20, 20000}},
        {"growth is shared by capacity, which a column's max limits",
         {columnOf(0, 10, 20, 3), columnOf(0, 10, 10000, 3)},
         P(D::Gravity, 0, 0, 100),
         {{0, 18}, {18, 82}},
         {0, 20, 10020}},
        {"equal: every column takes the largest preferred width",
         {columnOf(0, 30, 300), columnOf(0, 50, 300), columnOf(0, 40, 300)},
         P(D::Equal, 0, 10, 500),
         {{0, 50}, {60, 50}, {120, 50}},
         {20, 170, 920}},
        {"equal-available: the largest values, grown to the width",
         {columnOf(0, 30, 10000), columnOf(0, 50, 10000), columnOf(0, 40, 10000)},
         P(D::EqualAvailable, 0, 10, 200),
         {{0, 60}, {70, 60}, {140, 60}},
         {20, 170, 30020}},
        {"hidden columns keep their place and size and take no part",
         {columnOf(0, 50, 300), columnOf(0, 70, 300, 1, ColumnFlags::Hidden), columnOf(0, 40, 300)},
         P(D::Gravity, 0, 5, 400),
         {{0, 50}, {7, 9}, {55, 40}},
         {5, 95, 605}},
        {"fixed sizing: a weight below one half counts as none",
         {columnOf(0, 50, 300, 1, 0, 0.4), columnOf(0, 70, 300, 1, 0, 120.0)},
         P(D::Gravity, 2, 0, 400),
         {{0, 50}, {50, 120}},
         {120, 170, 420}},
        {"fixed sizing: a width above the max takes the max",
         {columnOf(0, 50, 80, 1, 0, 200.0)},
         P(D::Gravity, 2, 0, 400),
         {{0, 80}},
         {80, 80, 80}},
        {"adaptive: weights scale the preferred width of fixed-size columns and pin the minimum",
         {columnOf(0, 100, 300, 1, 0, 1.5), columnOf(0, 100, 300, 1, 0, 1.0)},
         P(D::Gravity, 1, 0, 400),
         {{0, 150}, {150, 100}},
         {150, 250, 600}},
        {"adaptive: flexible columns share their extent by weight",
         {columnOf(0, 10, 10000, 3, 0, 3.0), columnOf(0, 10, 10000, 3, 0, 1.0)},
         P(D::Gravity, 1, 0, 100),
         {{0, 75}, {75, 25}},
         {0, 20, 20000}},
        {"nothing visible",
         {columnOf(0, 50, 300, 1, ColumnFlags::Hidden)},
         P(D::Gravity, 0, 5, 400),
         {{7, 9}},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The case table is const, and the arrangement writes its results into the records, so it
        // works on a copy.
        std::vector<ListColumn> columns = c.columns;
        // Recognisable old values go in first. A hidden column must come out still holding 7 and
        // 9, while a visible one must have both overwritten.
        for (ListColumn& col : columns) {
            col.x = 7;
            col.width = 9;
        }
        // Weights show in the totals as well. A fixed width of 120 replaces min, preferred and max
        // alike, giving 0 + 120, 50 + 120 and 300 + 120. An adaptive weight of 1.5 raises the min
        // and preferred of its column to 150 and leaves the max at 300, while a weight of 1.0
        // leaves the min at 0.
        const ColumnTotals t = arrangeColumnRecords(columns, c.params, true);
        std::vector<ColumnSpan> got;
        for (const ListColumn& col : columns)
            got.emplace_back(col.x, col.width);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(t.min, c.totals.min) << c.name;
        EXPECT_EQ(t.preferred, c.totals.preferred) << c.name;
        EXPECT_EQ(t.max, c.totals.max) << c.name;
    }
}

TEST(ListColumnLayout, AdaptiveWithEveryWeightOneEqualsSizingOff) {
    for (LayoutDistribution d :
         {LayoutDistribution::Preferred, LayoutDistribution::Available, LayoutDistribution::Gravity,
          LayoutDistribution::Equal, LayoutDistribution::EqualAvailable}) {
        // The minimums with two spacings of 7 need 44 and the preferred widths 254. So 0 lies
        // below the minimums, 90 makes the columns shrink, and 333 and 1200 leave space to share
        // out.
        for (int32_t width : {0, 90, 333, 1200}) {
            std::vector<ListColumn> off = {columnOf(10, 100, 300, 3), columnOf(0, 60, 10000, 1),
                                           columnOf(20, 80, 500, 3)};
            // Copied before the first arrangement, so both sets start from the same records and
            // differ in weight alone.
            std::vector<ListColumn> adaptive = off;
            for (ListColumn& c : adaptive)
                c.weight = 1.0;
            ColumnArrangeParams p;
            p.distribution = d;
            p.spacing = 7;
            p.available = width;
            arrangeColumnRecords(off, p, true);
            // The same parameters are used again with just the sizing class changed, so a
            // difference in the result can come from nothing but the adaptive path with its
            // neutral weight of 1.
            p.sizingClass = ColumnSizingClass::Adaptive;
            arrangeColumnRecords(adaptive, p, true);
            for (size_t i = 0; i < off.size(); ++i) {
                EXPECT_EQ(adaptive[i].x, off[i].x) << int(d) << " " << width << " " << i;
                EXPECT_EQ(adaptive[i].width, off[i].width) << int(d) << " " << width << " " << i;
            }
        }
    }
}

TEST(ListColumnLayout, HugeLimitsAndSpacingsSaturateInsteadOfOverflowing) {
    // Two such minimums already add up to 4000000000, past the 32-bit limit of 2147483647, and
    // there are 24 of them plus 23 spacings of 30000. Plain 32-bit sums would overflow, in the
    // totals as well as in the running x.
    std::vector<ListColumn> columns(24, columnOf(2000000000, 2100000000, 2147483647, 3));
    ColumnArrangeParams p;
    p.spacing = 30000;
    p.available = 30000;
    p.distribution = LayoutDistribution::EqualAvailable;
    const ColumnTotals t = arrangeColumnRecords(columns, p, true);
    EXPECT_EQ(t.min, INT32_MAX);
    EXPECT_EQ(t.preferred, INT32_MAX);
    EXPECT_EQ(t.max, INT32_MAX);
    EXPECT_EQ(columns[0].x, 0);
    EXPECT_EQ(columns[23].x, INT32_MAX); // positions saturate too
}

// Three columns 100, 60 and 80 wide (minimum 20) with a column spacing of 6: boundaries at 100 and 166.
class ListBoxBaseTest : public ListBoxFixture {
protected:
    // Returns a list that is already laid out, so tests can read spans, hit test and drag at once.
    // The three widths and two spacings take 252 of the 400 pixels, which leaves 148 free. The
    // default cell gravity does not fill, so those stay unused; a filling gravity shares them out.
    QZListBox* makeThreeColumns(ColumnSizing sizing, uint32_t cellGravity = GravityBits::Default,
                                int32_t minimum = 20, int32_t maximum = 300) {
        QZListBox* list = makeList({10, 10, 400, 200}, 6, 0);
        list->setColumnSizing(sizing);
        auto* row = new QZListRow();
        list->addChildRelative(row, ChildRelation::Before, nullptr, 0);
        // Inserting Before a null sibling appends, so the cells land in columns 0, 1 and 2 in the
        // order of this loop.
        for (int32_t pf : {100, 60, 80}) {
            row->insertChildRelative(new FixedCell(cellWidths(minimum, pf, maximum), cellGravity),
                                     ChildRelation::Before, nullptr, 0);
        }
        firstRow = row;
        layOut();
        return list;
    }
    // Calls the handler directly, without pointer dispatch. Coordinates are therefore those of the
    // target itself, and nothing takes the capture on a press: a test that drags has to set and
    // release it. The result tells whether the event was handled.
    static bool send(QZWidget* target, uint32_t type, int32_t x, int32_t y) {
        WidgetEvent e(type);
        e.target = target;
        e.x = x;
        e.y = y;
        return target->onEvent(e);
    }
    QZListRow* firstRow = nullptr;
};

TEST_F(ListBoxBaseTest, RowsFeedTheColumnsAndTheArrangementPlacesThem) {
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    EXPECT_EQ(columnSpans(list), (std::vector<ColumnSpan>{{0, 100}, {106, 60}, {172, 80}}));
    EXPECT_EQ(list->getFirstVisibleColumn(), 0);
    EXPECT_EQ(list->getLastVisibleColumn(), 2);
    EXPECT_EQ(list->getVisibleColumnsWidth(), 252);
    const ColumnsSize size = list->getColumnsSize();
    // Three cell minimums plus two spacings, 72 in all.
    EXPECT_EQ(size.min, 20 * 3 + 12);
    EXPECT_EQ(size.preferred, 252);
}

TEST_F(ListBoxBaseTest, BoundaryHitTestsByPointerKindAndDpi) {
    struct Case {
        const char* name;
        float scale;
        int32_t kind;
        int32_t x;
        int32_t expected;
    };
    // Mouse zone 8, touch 30 at 96 DPI; half of what exceeds the spacing (6) lies on either side of the gap.
    const Case cases[] = {
        {"left of the zone", 1.0f, 0, 98, -1},     {"zone start", 1.0f, 0, 99, 0},
        {"in the gap", 1.0f, 0, 103, 0},           {"zone end", 1.0f, 0, 107, 0},
        {"right of the zone", 1.0f, 0, 108, -1},   {"second boundary", 1.0f, 0, 165, 1},
        {"second zone end", 1.0f, 0, 173, 1},      {"the last column has none", 1.0f, 0, 252, -1},
        {"touch zone start", 1.0f, 1, 88, 0},      {"touch zone end", 1.0f, 1, 118, 0},
        {"touch beyond", 1.0f, 1, 119, -1},        {"144 DPI: zone 12", 1.5f, 0, 97, 0},
        {"144 DPI: beyond", 1.5f, 0, 96, -1},      {"144 DPI: zone end", 1.5f, 0, 109, 0},
        {"144 DPI: end beyond", 1.5f, 0, 110, -1},
    };
    // The zone reaches (zone - spacing) / 2 pixels beyond the gap on both sides, ends included.
    // For the mouse that is (8 - 6) / 2 = 1, so the gap from 100 to 106 is grabbed from 99 to 107.
    // Touch gives (30 - 6) / 2 = 12 and 88 to 118. A scale of 1.5 makes the mouse zone 12, so 3
    // pixels and 97 to 109.
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    for (const Case& c : cases) {
        // The scale is written without a layout after it, so the boundaries stay at 100 and 166
        // and just the grab zone changes.
        list->scale = c.scale;
        EXPECT_EQ(list->hitTestColumnBoundary({c.x, 10}, c.kind), c.expected) << c.name;
    }
}

TEST_F(ListBoxBaseTest, HitTestAnswersTheListItselfOnABoundaryAndTheCursorResizes) {
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    // On a boundary the list answers for itself, without its children, so the press reaches it and
    // not the cell below the pointer.
    EXPECT_EQ(list->hitTest({103, 10}, false), HitCode::WidgetOnly);
    EXPECT_EQ(list->hitTest({50, 10}, false), HitCode::WidgetAndChildren);

    // The cursor is asked for while a cell inside the list is hovered, as happens when the pointer
    // rests over a row. The position comes from the context in root coordinates, hence the
    // conversions.
    QZWidget::setHoveredWidget(firstRow->firstChild(), 0);
    ui->pointerRootPosition = list->convertToRoot({103, 10});
    EXPECT_EQ(list->getMouseCursor().kind, kColumnResizeCursor);
    ui->pointerRootPosition = list->convertToRoot({50, 10});
    EXPECT_EQ(list->getMouseCursor().kind, 0);
    // Another widget holding the capture hides the resize cursor.
    ui->pointerRootPosition = list->convertToRoot({103, 10});
    QZWidget::setCapturedWidget(firstRow, 1, false);
    EXPECT_EQ(list->getMouseCursor().kind, 0);
    QZWidget::setCapturedWidget(nullptr, 0, false);
    // Sizing off: no boundaries.
    list->setColumnSizing(ColumnSizing::Off);
    EXPECT_EQ(list->hitTest({103, 10}, false), HitCode::WidgetAndChildren);
    // Hover is set through a static function, so it is given back here and does not outlive the
    // cell.
    QZWidget::setHoveredWidget(nullptr, 0);
}

TEST_F(ListBoxBaseTest, HeaderModesTakeBoundariesOnlyInsideTheShownHeader) {
    QZListBox* list = makeThreeColumns(ColumnSizing::HeaderFixed);
    EXPECT_EQ(list->hitTestColumnBoundary({103, 10}, 0), -1); // header not shown
    // The header needs a height of its own for this test, since the points used below are taken
    // from inside it and from just under it.
    LayoutParams tall;
    tall.minHeight = tall.prefHeight = 24;
    list->getHeader().setLayoutParams(tall);
    list->setShowHeader(true);
    layOut();
    QZListHeader& header = list->getHeader();
    ASSERT_GT(header.rect.h, 0);
    // Header and list have different origins and the hit test takes list coordinates, so the point
    // is converted. Half the height lies well inside the header.
    const jx::Vec2T<int32_t> inHeader = QZWidget::convertToWidget(&header, {0, header.rect.h / 2}, list);
    EXPECT_EQ(list->hitTestColumnBoundary({103, inHeader.y}, 0), 0);
    // Two pixels past the bottom edge of the header, at the same x, so y is what decides.
    const jx::Vec2T<int32_t> below = QZWidget::convertToWidget(&header, {0, header.rect.h + 2}, list);
    EXPECT_EQ(list->hitTestColumnBoundary({103, below.y}, 0), -1);
    // A press below the header does not start a drag.
    QZWidget::setCapturedWidget(list, 1, false);
    send(list, EventType::MouseDown, 103, below.y);
    EXPECT_FALSE(list->isResizingColumn());
    QZWidget::setCapturedWidget(nullptr, 0, false);
}

TEST_F(ListBoxBaseTest, ANestedListInsideARowKeepsItsBoundariesToItself) {
    // The outer list keeps its own boundary at 100. The second row holds another list with column
    // sizing on, placed under that same boundary.
    QZListBox* outer = makeThreeColumns(ColumnSizing::FullFixed);
    auto* row = new QZListRow();
    outer->addChildRelative(row, ChildRelation::Before, nullptr, 0);
    auto* inner = new QZListBox();
    row->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
    CellPlacement span0;
    span0.span = 0;
    writeCellPlacement(inner, span0);
    inner->setColumnSizing(ColumnSizing::FullFixed);
    auto* innerRow = new QZListRow();
    inner->addChildRelative(innerRow, ChildRelation::Before, nullptr, 0);
    innerRow->insertChildRelative(new FixedCell(cellWidths(10, 30, 30)), ChildRelation::Before, nullptr, 0);
    layOut();
    // A row without height would put the point taken two pixels into it outside the row, and the
    // last check would prove nothing.
    ASSERT_GT(row->rect.h, 0);
    const int32_t y = row->rect.y + 2;
    // The same x is tried in both rows. A y of 10 falls in the first row, whose cells are 20 high,
    // and finds the boundary. Over the nested list the outer one reports none.
    EXPECT_EQ(outer->hitTestColumnBoundary({103, 10}, 0), 0);
    EXPECT_EQ(outer->hitTestColumnBoundary({103, y}, 0), -1);
}

TEST_F(ListBoxBaseTest, FixedDragsSetTheWidthWithinTheColumnsLimits) {
    struct Case {
        const char* name;
        int32_t moveX;
        int32_t width;
    };
    // Pressed at 103: the grab offset is 3 past the right edge.
    const Case cases[] = {
        {"wider", 153, 150},
        {"up to the max", 503, 300},
        {"down to the min", 3, 20},
        {"back", 123, 120},
    };
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    list->getColumns()[0].max = 300; // cells only raise the limits, which start at 10000
    // The list holds the capture from before the press until after the release.
    QZWidget::setCapturedWidget(list, 1, false);
    ASSERT_TRUE(send(list, EventType::MouseDown, 103, 10));
    ASSERT_TRUE(list->isResizingColumn());
    EXPECT_EQ(list->getResizeColumn(), 0);
    for (const Case& c : cases) {
        EXPECT_TRUE(send(list, EventType::MouseMove, c.moveX, 10)) << c.name;
        // Under fixed sizing the weight is the width in pixels. The move writes it at once,
        // already limited, and the next layout turns it into the column's width and shifts the
        // columns after it.
        EXPECT_EQ(list->getColumn(0).weight, double(c.width)) << c.name;
        layOut();
        EXPECT_EQ(list->getColumn(0).width, c.width) << c.name;
        EXPECT_EQ(list->getColumn(1).x, c.width + 6) << c.name;
    }
    EXPECT_TRUE(send(list, EventType::MouseUp, 123, 10));
    EXPECT_FALSE(list->isResizingColumn());
    EXPECT_EQ(list->getResizeColumn(), -1);
    QZWidget::setCapturedWidget(nullptr, 0, false);
}

TEST_F(ListBoxBaseTest, AdaptiveDragToTheFarRightStopsAtTheNextColumnsMinimum) {
    struct Case {
        const char* name;
        int32_t minimum;
        int32_t nextWidth;
    };
    const Case cases[] = {{"next column keeps its minimum", 20, 20}, {"and at least one pixel", 0, 1}};
    for (const Case& c : cases) {
        // makeList reuses an existing root, so the old tree is dropped to give each case a fresh
        // list. The capture was released at the end of the previous pass, before its list goes
        // away.
        root.reset();
        // Filling cells under the gravity distribution: widths 146, 113, 129 in 400.
        QZListBox* list = makeThreeColumns(ColumnSizing::FullAdaptive,
                                           GravityBits::Left | GravityBits::Right | 4, c.minimum, 10000);
        // The 148 free pixels are shared as 46, 53 and 49. The rest of the test calculates with
        // these widths, so it stops here if they differ.
        ASSERT_EQ(columnSpans(list), (std::vector<ColumnSpan>{{0, 146}, {152, 113}, {271, 129}})) << c.name;
        QZWidget::setCapturedWidget(list, 1, false);
        ASSERT_TRUE(send(list, EventType::MouseDown, 148, 10)) << c.name;
        // 900 lies far beyond the list's 400 pixels, so the limit set by the next column decides
        // the width and not the pointer.
        ASSERT_TRUE(send(list, EventType::MouseMove, 900, 10)) << c.name;
        // The right edge of column 1 is 152 + 113 = 265. Taking off the spacing of 6 and the width
        // left to column 1 gives 239 with a minimum of 20, and 258 when one pixel remains.
        const int32_t w = 152 + 113 - 6 - c.nextWidth;
        // An adaptive weight is scaled by new over old extent, with the spacing counted in both.
        // For a width of 239 that is 245 / 152, starting from a weight of 1.
        EXPECT_DOUBLE_EQ(list->getColumn(0).weight, double(w + 6) / double(146 + 6)) << c.name;
        // Column 1 gives up what column 0 gains. For 239 that is 93 pixels, so (119 - 93) / 119 =
        // 26 / 119.
        EXPECT_DOUBLE_EQ(list->getColumn(1).weight, double(113 + 6 - (w - 146)) / double(113 + 6)) << c.name;
        EXPECT_EQ(list->getColumn(2).weight, 1.0) << c.name;
        layOut();
        EXPECT_EQ(list->getColumn(0).width, w) << c.name;
        EXPECT_EQ(list->getColumn(1).width, c.nextWidth) << c.name;
        // The pair keeps its sum, 239 + 20 = 146 + 113, so the third column stays where it was.
        EXPECT_EQ(list->getColumn(2).x, 271) << c.name;
        send(list, EventType::MouseUp, 900, 10);
        QZWidget::setCapturedWidget(nullptr, 0, false);
    }
}

TEST_F(ListBoxBaseTest, APressOnAHiddenOrLastColumnsBoundaryCancelsTheDrag) {
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    QZWidget::setCapturedWidget(list, 1, false);
    ASSERT_TRUE(send(list, EventType::MouseDown, 103, 10));
    ASSERT_TRUE(list->isResizingColumn());
    // The column after the dragged one disappears: the next move ends the drag.
    list->getColumns()[1].flags |= ColumnFlags::Hidden;
    // With column 1 alone hidden, column 2 would still be a visible neighbour. With both hidden,
    // column 0 is the last one shown, and the last column has no boundary to drag.
    list->getColumns()[2].flags |= ColumnFlags::Hidden;
    // The move that ends the drag still counts as handled. No layout runs in between, so the
    // handler itself has to notice the changed flags.
    EXPECT_TRUE(send(list, EventType::MouseMove, 150, 10));
    EXPECT_FALSE(list->isResizingColumn());
    // The cancelled move leaves no width behind: the weight is still 0, not the 147 that x = 150
    // would have given.
    EXPECT_EQ(list->getColumn(0).weight, 0.0);
    QZWidget::setCapturedWidget(nullptr, 0, false);
}

TEST_F(ListBoxBaseTest, ColumnSizingSwitchResetsWeightsOnlyWhenTheClassChanges) {
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    // The meaning of a weight depends on the class: pixels when fixed, a factor when adaptive.
    // Carried over unchanged, 120 pixels would become a scale of 120. The neutral value is 1 for
    // adaptive sizing and 0 for off.
    list->getColumns()[0].weight = 120.0;
    list->setColumnSizing(ColumnSizing::HeaderFixed); // same class
    EXPECT_EQ(list->getColumn(0).weight, 120.0);
    list->setColumnSizing(ColumnSizing::FullAdaptive);
    for (const ListColumn& c : list->getColumns())
        EXPECT_EQ(c.weight, 1.0);
    list->setColumnSizing(ColumnSizing::Off);
    for (const ListColumn& c : list->getColumns())
        EXPECT_EQ(c.weight, 0.0);
}

TEST_F(ListBoxBaseTest, SpacingSettersFollowTheStyleOnlyWhenUnset) {
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    // Without a style sheet both default spacings are 5.
    EXPECT_EQ(list->getExplicitRowSpacing(), 0);
    // Unsetting the row spacing changes the explicit value alone. The spacing in use follows at
    // the refresh, which also passes it on to the row layout.
    list->setRowSpacing(kUnsetSize);
    EXPECT_EQ(list->getExplicitRowSpacing(), kUnsetSize);
    EXPECT_EQ(list->getRowSpacing(), 0); // kept until the next refresh from the style
    list->refreshSpacingFromStyle(false);
    EXPECT_EQ(list->getRowSpacing(), 5);
    EXPECT_EQ(list->getRowLayout().getSpacing(), 5);

    const uint16_t generation = list->getLayoutGeneration();
    list->setColumnSpacing(kUnsetSize); // at once, and the columns move
    EXPECT_EQ(list->getColumnSpacing(), 5);
    EXPECT_EQ(list->getExplicitColumnSpacing(), kUnsetSize);
    // The setter changes the spacing, but the columns are placed by the layout. Column 1 then
    // starts at 100 + 5 instead of 106.
    layOut();
    EXPECT_NE(list->getLayoutGeneration(), generation);
    EXPECT_EQ(list->getColumn(1).x, 105);
    // Spacings from resources are kept within ±30000.
    list->setColumnSpacing(1000000000);
    EXPECT_EQ(list->getColumnSpacing(), kMaxListSpacing);
    // Negative spacings are accepted and limited in the same way as positive ones.
    list->setRowSpacing(-1000000000);
    EXPECT_EQ(list->getRowSpacing(), -kMaxListSpacing);
}

TEST_F(ListBoxBaseTest, SetColumnsCopiesNamesAndFlagsAndKeepsExtraColumns) {
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    // Two entries for three columns: the first two take names and flags from here, the third keeps
    // what the cells gave it.
    const ColumnInfo infos[] = {{jx::ImmutableString("Name"), ColumnInfo::kExpand},
                                {jx::ImmutableString("Size"), ColumnInfo::kHidden}};
    list->setColumns(infos);
    ASSERT_EQ(list->getColumnCount(), 3);
    EXPECT_EQ(list->getColumn(0).name.view(), "Name");
    EXPECT_EQ(list->getColumn(1).flags, ColumnFlags::Hidden);
    EXPECT_EQ(list->getColumn(2).preferred, 80);
    // Flags are copied at once, but the visible state and the positions follow at the layout.
    // Hidden column 1 takes neither width nor spacing, so column 2 starts at 100 + 6.
    layOut();
    EXPECT_FALSE(list->getColumn(1).visible);
    EXPECT_EQ(list->getColumn(2).x, 106);
    // Longer lists append default columns (adaptive sizing gives them weight 1).
    list->setColumnSizing(ColumnSizing::FullAdaptive);
    // Four entries for three columns, so one column is appended. The switch to adaptive sizing
    // came first, which is why the new column starts with weight 1 and not 0.
    const ColumnInfo four[] = {{}, {}, {}, {jx::ImmutableString("Four"), 0}};
    list->setColumns(four);
    ASSERT_EQ(list->getColumnCount(), 4);
    EXPECT_EQ(list->getColumn(3).weight, 1.0);
    EXPECT_EQ(list->getColumn(3).name.view(), "Four");
}

TEST_F(ListBoxBaseTest, ClearColumnsMarksTheHeaderAndDropsItsButtons) {
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    list->setShowHeader(true);
    layOut();
    QZListHeader& header = list->getHeader();
    EXPECT_EQ(header.getChildCount(), 3);
    // No layout runs between this call and the checks below, so the buttons are gone as soon as
    // the columns are. The marks on the header and the list are what make the next layout build
    // them anew.
    list->clearColumns();
    EXPECT_EQ(list->getColumnCount(), 0);
    EXPECT_EQ(header.getChildCount(), 0);
    EXPECT_TRUE(header.isMarkedForRebuild());
    EXPECT_GE(header.getLayoutLevel(), 2);
    EXPECT_TRUE(list->columnsDirty);
    // New columns bring new buttons with their names.
    const ColumnInfo infos[] = {{jx::ImmutableString("A"), 0}, {jx::ImmutableString("B"), 0}};
    list->setColumns(infos);
    layOut();
    ASSERT_EQ(header.getChildCount(), 2);
    EXPECT_EQ(header.firstChild()->getText().view(), "A");
    EXPECT_EQ(header.lastChild()->getText().view(), "B");
}

TEST_F(ListBoxBaseTest, CellsGrowTheColumnsOnlySoFarWithOneWarning) {
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    // Index 9 on a list of three adds all columns up to it. Column 9 takes the cell's preferred
    // width and gravity.
    list->updateColumnFromCell(9, 5, 6, 7, 2);
    ASSERT_EQ(list->getColumnCount(), 10);
    EXPECT_EQ(list->getColumn(9).preferred, 6);
    EXPECT_EQ(list->getColumn(9).gravity, 2u);
    {
        test::ExpectLogWarning warning("at most 1024 columns");
        // The index is 64 bits wide. Cut to 32 bits, 2147483652 would wrap to a negative number
        // and take the path for negative indexes instead of the limit.
        list->updateColumnFromCell(int64_t(2147483647) + 5, 1, 1, 1, 0);
        // Refused like the one before, but without a second warning.
        list->updateColumnFromCell(5000, 1, 1, 1, 0);
        EXPECT_EQ(warning.matched(), 1);
    }
    EXPECT_EQ(list->getColumnCount(), 10);
    // 1023 is the last index within the limit, so this call still grows the list, to exactly 1024
    // columns.
    list->updateColumnFromCell(1023, 1, 1, 1, 0);
    EXPECT_EQ(list->getColumnCount(), 1024);
    // A negative index is ignored and adds nothing.
    list->updateColumnFromCell(-3, 1, 1, 1, 0);
    EXPECT_EQ(list->getColumnCount(), 1024);
}

TEST_F(ListBoxBaseTest, InvalidateColumnsMarksOnceAndLayoutRunsOnlyWhenDirtyOrResized) {
    QZListBox* list = makeThreeColumns(ColumnSizing::FullFixed);
    const uint16_t g = list->getLayoutGeneration();
    // The list has just been laid out, so nothing is dirty and the call leaves the generation
    // alone. Code that compares generations can rely on an unchanged number meaning unmoved
    // columns.
    list->layoutColumns();
    EXPECT_EQ(list->getLayoutGeneration(), g);
    list->resetColumnSizes();
    EXPECT_TRUE(list->columnsDirty);
    EXPECT_TRUE(list->columnSizesDirty);
    list->layoutColumns();
    // One arrangement raises the generation by exactly one. The cast makes the sum wrap as the
    // 16-bit counter does.
    EXPECT_EQ(list->getLayoutGeneration(), uint16_t(g + 1));
    // A new width has to lead to a new arrangement without a call to invalidate the columns.
    // layOut runs several passes, so the check asks for a changed generation and not for a certain
    // number.
    list->setRect({10, 10, 500, 200});
    layOut();
    EXPECT_NE(list->getLayoutGeneration(), uint16_t(g + 1));
}

} // namespace
} // namespace qz::testing
