/*
 * Checks grid layout at two levels. The track sizing functions are first run directly on plain
 * arrays, in a fixed sequence: parse the template, set up the track states, add items of one
 * track, spread items over several, then share the rest among fr tracks. After that whole grids
 * are built from descriptions, laid out, and compared by their children's rects, preferred sizes
 * and stored settings. The last test lays out large containers repeatedly and counts allocations.
 */
#include "qz/widgets/FlexLine.h"
#include "qz/widgets/GridTrackSizing.h"
#include "qz/widgets/QZFlexBox.h"
#include "qz/widgets/QZGrid.h"
#include "qz/widgets/tests/BoxLayoutTestSupport.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qz {
namespace {

using testing::SizedChild;
using Rect = jx::RectT<int32_t>;

// --- Track sizing on its own.

struct TrackItem {
    // Track indices from zero with an exclusive end: 0, 1 is the first track, and 0, 2 spans the
    // first two. Grid lines in the container tests count from 1 instead.
    int32_t start, end;
    // Either may be 0 to test the other alone, so the preferred size can lie below the minimum.
    int32_t minimum, preferred;
};

struct SizingCase {
    const char* what;
    const char* tracks;
    std::vector<TrackItem> items;
    float available;
    float gap;
    std::vector<float> sizes;
    std::vector<float> growthBeforeFlex; // empty: not checked
};

// Each row runs the passes one after the other on its own tracks. The passes hand on their results
// through the track states, so their order is part of what is tested.
TEST(GridTrackSizing, SizesTheTableOfAxes) {
    // A span of 100 over 40px and auto lacks 60, and the auto track takes it; over two tracks of
    // 20px the same lack is split 30 and 30. With fr tracks 1, 1, 2 in 100 px the shares are 25,
    // 25 and 50. The minimums 30 and 70 outgrow theirs, freeze together and leave 0 for the second
    // track. A gap of 10 in 110 px leaves two shares of 50.
    const SizingCase cases[] = {
        {"three fr tracks, leftover to the last", "1fr 1fr 1fr", {}, 100, 0, {33, 33, 34}, {}},
        {"a child's minimum freezes its fr track", "1fr 1fr 1fr", {{0, 1, 60, 60}}, 100, 0, {60, 20, 20}, {}},
        {"fit-content holds a large child", "fit-content(50px)", {{0, 1, 0, 80}}, 500, 0, {50}, {50}},
        {"fit-content follows a small child", "fit-content(50px)", {{0, 1, 0, 30}}, 500, 0, {30}, {30}},
        {"a span adds its minimum to the auto track only",
         "40px auto",
         {{0, 2, 100, 0}},
         500,
         0,
         {40, 60},
         {}},
        {"a span over two lengths splits the lack", "20px 20px", {{0, 2, 100, 0}}, 500, 0, {50, 50}, {}},
        {"auto tracks take the largest preferred size",
         "auto auto 30px",
         {{0, 1, 5, 70}, {0, 1, 5, 40}},
         500,
         0,
         {70, 0, 30},
         {}},
        {"gaps count against the fr share", "1fr 1fr", {}, 110, 10, {50, 50}, {}},
        {"every outgrown fr track freezes in the first round",
         "1fr 1fr 2fr",
         {{2, 3, 70, 70}, {0, 1, 30, 30}},
         100,
         0,
         {30, 0, 70},
         {}},
        // Shares 25, then 13.3 (the second track freezes), then 10: the third track's 12 outgrows only the
        // last share, so it keeps its base and the fourth gets 10 and one leftover pixel.
        {"no third freezing round",
         "1fr 1fr 1fr 1fr",
         {{0, 1, 60, 0}, {1, 2, 20, 0}, {2, 3, 12, 0}},
         100,
         0,
         {60, 20, 12, 11},
         {}},
    };
    for (const SizingCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GridTrack> templ;
        // The parsed list decides how many track states are made, so a template that does not
        // parse ends the test here.
        ASSERT_TRUE(parseGridTrackList(c.tracks, templ));
        std::vector<GridItem> items;
        for (const TrackItem& t : c.items) {
            GridItem item;
            item.columnStart = t.start;
            item.columnEnd = t.end;
            item.size.minWidth = t.minimum;
            item.size.prefWidth = t.preferred;
            items.push_back(item);
        }
        std::vector<GridTrackState> tracks(templ.size());
        initGridTracks(tracks, templ, GridTrack{});
        // Items of one track come first, because a spanning item adds just what the tracks' bases
        // do not already cover.
        addSingleSpanContributions(tracks, items, GridAxis::Columns);
        distributeSpanningItems(tracks, items, GridAxis::Columns, c.gap);
        // Growth has to be looked at here: after the next pass it equals the base in every track,
        // and the limit set by fit-content could no longer be told apart.
        for (size_t i = 0; i < c.growthBeforeFlex.size(); ++i)
            EXPECT_EQ(tracks[i].growth, c.growthBeforeFlex[i]) << i;
        expandFlexibleTracks(tracks, c.available, c.gap);
        std::vector<float> sizes;
        for (const GridTrackState& t : tracks) {
            // The base is the final size of a track once the passes are done.
            sizes.push_back(t.base);
            EXPECT_EQ(t.base, t.growth);
        }
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST(GridTrackSizing, FrozenTracksLeaveNoResidueInTheShare) {
    // Every fr track freezes on its child's minimum; the shares must stay finite and the sizes whole.
    std::vector<GridTrack> templ;
    // These factors have no exact binary form. Taking them off the sum one by one need not end at
    // exactly zero, and dividing the free space by a tiny remainder would give a huge share.
    ASSERT_TRUE(parseGridTrackList("0.1fr 0.2fr 0.7fr", templ));
    std::vector<GridItem> items(3);
    for (int32_t i = 0; i < 3; ++i) {
        items[size_t(i)].columnStart = i;
        items[size_t(i)].columnEnd = i + 1;
        // A minimum of 1000 against 30 px in total outgrows any share, so no fr track is left to
        // take space.
        items[size_t(i)].size.minWidth = 1000;
    }
    std::vector<GridTrackState> tracks(3);
    initGridTracks(tracks, templ, GridTrack{});
    // No item spans several tracks, so the spanning pass is left out.
    addSingleSpanContributions(tracks, items, GridAxis::Columns);
    expandFlexibleTracks(tracks, 30, 0);
    for (const GridTrackState& t : tracks)
        EXPECT_EQ(t.base, 1000.0f);
}

// --- The container.

struct Placement {
    // 0 is automatic, a positive number is a grid line counted from 1, and a negative start is a
    // span: -2 covers two tracks. An end line alone places the child in the track before it, so
    // columnEnd 3 means the second column.
    int32_t columnStart = 0, columnEnd = 0, rowStart = 0, rowEnd = 0;
    int32_t prefW = 20, prefH = 10;
    GridAlignSelf justifySelf = GridAlignSelf::Auto;
    int32_t order = 0;
    bool gone = false;
};

struct GridSpec {
    // The three columns take 300 of the grid's 500 px, so the way spare width is used shows in the
    // rects.
    const char* columns = "100px 100px 100px";
    // Without a row template the rows are made as needed and take the height of their children, 10
    // px by default.
    const char* rows = "";
    GridAutoFlow flow = GridAutoFlow::Row;
    GridAlignItems justifyItems = GridAlignItems::Start;
    GridAlignContent justifyContent = GridAlignContent::Start;
    int32_t columnGap = 0;
};

class GridTest : public testing::BoxLayoutFixture {
protected:
    QZGrid* build(const GridSpec& spec, const std::vector<Placement>& children) {
        auto* grid = new QZGrid;
        parent->insertChildRelative(grid, ChildRelation::Before, nullptr, 0);
        grid->setRect({0, 0, 500, 400});
        grid->setTemplateColumns(spec.columns);
        grid->setTemplateRows(spec.rows);
        grid->setAutoFlow(spec.flow);
        grid->setJustifyItems(spec.justifyItems);
        grid->setAlignItems(GridAlignItems::Start);
        grid->setJustifyContent(spec.justifyContent);
        grid->setColumnGap(spec.columnGap);
        for (const Placement& p : children) {
            auto* child = new SizedChild({0, p.prefW, 10000, 0, p.prefH, 10000, 0});
            grid->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
            // A rect that no layout would produce marks the child as not yet placed. It is set
            // before layoutNow, so a child the grid skips still has it afterwards.
            child->rect = {-1, -1, -1, -1};
            QZGrid::setColumnStart(child, p.columnStart);
            QZGrid::setColumnEnd(child, p.columnEnd);
            QZGrid::setRowStart(child, p.rowStart);
            QZGrid::setRowEnd(child, p.rowEnd);
            QZGrid::setJustifySelf(child, p.justifySelf);
            QZGrid::setOrder(child, p.order);
            // Visibility 2 takes the child out of the layout; the grid must then neither place it
            // nor reserve a cell for it.
            if (p.gone) child->setVisibility(2);
        }
        grid->layoutNow();
        return grid;
    }
    static std::vector<Rect> rects(const QZWidget* box) {
        std::vector<Rect> out;
        for (QZWidget* c = box->firstChild(); c; c = c->nextInList())
            out.push_back(c->rect);
        return out;
    }
};

// A cell of the 100-px columns and 10-px rows most cases use, with a child of 20 × 10.
Rect cell(int32_t column, int32_t row, int32_t width = 20) {
    // Valid for columns of 100 px without gaps, starting at the left edge; the cases that differ
    // write out their rects.
    return {column * 100, row * 10, width, 10};
}

struct GridCase {
    const char* what;
    GridSpec grid;
    std::vector<Placement> children;
    std::vector<Rect> rects;
};

// Alignment by numbers: a child of 80 centred in a 50-px column starts at (50 - 80) / 2 = -15.
// Justified to the end of the second column, which runs from 100 to 200, a child of 20 starts at
// 180. Space-between puts the spare 300 px between two columns of 100, so the second starts at
// 400.
TEST_F(GridTest, PlacesTheTableOfGrids) {
    const Rect untouched{-1, -1, -1, -1};
    // Placement by example: after five single children one column is free in the second row, so a
    // span of 2 moves on to the third. Sparse flow does not go back, so the spans 1, 3, 1 take a
    // row each; dense flow returns the last one to the gap in row 0. Children with a fixed column
    // are placed before automatic ones, which is why the first child of that case ends up in the
    // second column.
    const GridCase cases[] = {
        {"five automatic children, then a span of 2 past the cursor",
         {},
         {{}, {}, {}, {}, {}, {.columnStart = -2}},
         {cell(0, 0), cell(1, 0), cell(2, 0), cell(0, 1), cell(1, 1), cell(0, 2)}},
        {"spans 1, 3, 1 sparse", {}, {{}, {.columnStart = -3}, {}}, {cell(0, 0), cell(0, 1), cell(0, 2)}},
        {"spans 1, 3, 1 dense",
         {.flow = GridAutoFlow::RowDense},
         {{}, {.columnStart = -3}, {}},
         {cell(0, 0), cell(0, 1), cell(1, 0)}},
        {"two definite children share a cell",
         {},
         {{.columnStart = 2, .rowStart = 1}, {.columnStart = 2, .rowStart = 1}},
         {cell(1, 0), cell(1, 0)}},
        {"column-only children go first",
         {},
         {{}, {.columnStart = 1}, {.columnStart = 1}},
         {cell(1, 0), cell(0, 0), cell(0, 1)}},
        {"a span widens the grid with implicit columns",
         {.columns = ""},
         {{.columnStart = -3, .prefW = 90}},
         {{0, 0, 90, 10}}},
        {"centring a wide child moves it before its area",
         {.columns = "50px", .justifyItems = GridAlignItems::Center},
         {{.prefW = 80}},
         {{-15, 0, 80, 10}}},
        {"justify-self end overrides justify-items",
         {},
         {{}, {.justifySelf = GridAlignSelf::End}},
         {cell(0, 0), {180, 0, 20, 10}}},
        {"order -1 places the last child first",
         {},
         {{}, {}, {.order = -1}},
         {cell(1, 0), cell(2, 0), cell(0, 0)}},
        {"only gone children place nothing", {}, {{.gone = true}}, {untouched}},
        {"column flow fills a column first",
         {.rows = "10px 10px", .flow = GridAutoFlow::Column},
         {{}, {}, {}},
         {cell(0, 0), cell(0, 1), cell(1, 0)}},
        {"a line end alone spans the track before it", {}, {{.columnEnd = 3}}, {cell(1, 0)}},
        {"space-between spreads the columns",
         {.columns = "100px 100px", .justifyContent = GridAlignContent::SpaceBetween},
         {{}, {}},
         {cell(0, 0), {400, 0, 20, 10}}},
        {"gaps separate the columns", {.columnGap = 7}, {{}, {}}, {cell(0, 0), {107, 0, 20, 10}}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        QZGrid* grid = build(c.grid, c.children);
        EXPECT_EQ(rects(grid), c.rects);
        delete grid;
    }
}

TEST_F(GridTest, StretchHonoursTheMaximum) {
    QZGrid* grid = build({.columns = "200px"}, {{}});
    // The grid was already laid out with Start by the builder, so this change needs the second
    // layoutNow below.
    grid->setJustifyItems(GridAlignItems::Stretch);
    auto* child = static_cast<SizedChild*>(grid->firstChild());
    // The size is written straight into the child, which tells no one about it; the invalidate
    // call makes the grid ask again.
    child->sizes.maxWidth = 150;
    child->invalidate(3, false);
    grid->layoutNow();
    // The column offers 200 px, the child stops at 150 and stays at the column's start. Its height
    // keeps the preferred 10, because the vertical alignment is still Start.
    EXPECT_EQ(child->rect, (Rect{0, 0, 150, 10}));
    delete grid;
}

TEST_F(GridTest, ThePreferredSizeCountsTenPixelsAnFr) {
    const PreferredSize empty =
        build({.columns = "1fr 2fr"}, {})
            ->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // With no children the fr tracks alone count: 1 × 10 + 2 × 10.
    EXPECT_EQ(empty.prefWidth, 30);
    EXPECT_EQ(empty.minWidth, 0);
    EXPECT_EQ(empty.maxWidth, kUnboundedSize);
    const PreferredSize filled =
        build({.columns = "1fr 2fr 40px"}, {{}, {}, {}, {.prefH = 30}})
            ->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // 10 + 20 + 40. The preferred 20 px of the first child do not widen its 1fr track beyond 10.
    // The fourth child finds the three columns full and opens the second row.
    EXPECT_EQ(filled.prefWidth, 70);
    EXPECT_EQ(filled.prefHeight, 40) << "rows of 10 and 30 by automatic placement";
}

TEST_F(GridTest, ChildWordsClampAndShareTheOrderField) {
    QZGrid* grid = build({}, {{}});
    QZWidget* child = grid->firstChild();
    // Values far outside the range are written to several fields of one word, and each must be cut
    // to its own limits without touching the others. The lines stop at 127 and -127, the order at
    // -2048.
    QZGrid::setColumnStart(child, 300);
    QZGrid::setRowEnd(child, -300);
    QZGrid::setAlignSelf(child, GridAlignSelf::Center);
    QZGrid::setOrder(child, -9999);
    EXPECT_EQ(QZGrid::getColumnStart(child), 127);
    EXPECT_EQ(QZGrid::getRowEnd(child), -127);
    EXPECT_EQ(QZGrid::getAlignSelf(child), GridAlignSelf::Center);
    // This field was never set, so it shows whether a neighbour spilled into it.
    EXPECT_EQ(QZGrid::getJustifySelf(child), GridAlignSelf::Auto);
    // Read through the flex box on purpose: both containers keep the order in the same place, so
    // it can be read by either.
    EXPECT_EQ(QZFlexBox::getOrder(child), -2048);
    child->attachedValue.setInt(5);
    EXPECT_EQ(QZGrid::getChildWord(child), 0u) << "another type reads as automatic";
    delete grid;
}

TEST_F(GridTest, NamedAreasAreFoundByName) {
    QZGrid* grid = build({}, {});
    std::vector<GridArea> areas;
    int32_t rows = 0, columns = 0;
    // Two rows of two names: head covers both columns of the first row, side and main share the
    // second.
    parseGridTemplateAreas("'head head' 'side main'", areas, rows, columns);
    grid->setTemplateAreas(std::move(areas));
    const GridArea* main = grid->findArea(jx::ImmutableString("main"));
    // The pointer is dereferenced next, so a missing area has to end the test here.
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->columnStart, 2);
    EXPECT_EQ(grid->findArea(jx::ImmutableString("foot")), nullptr);
    delete grid;
}

// Past the passes' inline room (16 items, 4 lines, 8 tracks, 16 occupancy words) the arrays come from the
// thread's arena: once warm, a re-layout allocates nothing.
TEST_F(GridTest, SteadyRelayoutsOfLargeContainersDoNotAllocate) {
    std::vector<Placement> children(60);
    // Every seventh child spans two columns, which leaves gaps for the dense flow to search and
    // fill.
    for (size_t i = 0; i < children.size(); i += 7)
        children[i].columnStart = -2;
    // 13 tracks and 60 children go beyond the inline room for both.
    QZGrid* grid = build({.columns = "repeat(12, 30px) 1fr", .flow = GridAutoFlow::RowDense}, children);
    auto* flex = new QZFlexBox;
    parent->insertChildRelative(flex, ChildRelation::Before, nullptr, 0);
    flex->setWrap(FlexWrap::Wrap);
    for (int i = 0; i < 60; ++i) {
        auto* child = new SizedChild({0, 20 + i % 5, 10000, 0, 10, 10000, 0});
        flex->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        QZFlexBox::setFlexGrow(child, 1.0f);
        // Mixed order values make the flex box rearrange its items, so that work is part of the
        // measured layout too.
        QZFlexBox::setOrder(child, i % 3);
    }
    // Both containers get a new rect and are laid out in the same call, so one count covers the
    // two.
    const auto relayout = [&](int32_t width) {
        grid->setRect({0, 0, width, 400});
        grid->layoutNow();
        flex->setRect({0, 0, width, 400});
        flex->layoutNow();
    };
    // The widths alternate between 300 and 350, so each round differs from the one before and a
    // layout cannot be skipped as unchanged. Four rounds visit both widths twice before anything
    // is counted.
    for (int i = 0; i < 4; ++i)
        relayout(300 + 50 * (i & 1));
    // Shows that the layouts really are large; small ones would fit the inline room and prove
    // nothing about the arena.
    EXPECT_EQ(grid->lastChild()->rect.y > 10, true) << "the grid spans several rows";
    EXPECT_GT(flex->lastChild()->rect.y, 20) << "the flex box wraps onto more than four lines";
    // The warm-up ended at 350 and the count starts at 300, so the first measured round is a real
    // change as well.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(test::allocationsDuring([&] { relayout(300 + 50 * (i & 1)); }), 0u) << i;
    delete flex;
    delete grid;
}

} // namespace
} // namespace qz
