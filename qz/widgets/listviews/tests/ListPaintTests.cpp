// Column separators read back from the recorded command stream: the rule's width within the gap, nothing
// without a rule, colour or gap, hidden columns skipped, the header's x base centring the rule between
// buttons, and the row layout's separators from the list's CSS column rule.
#include "ListBoxFixture.h"

#include "qz/core/PaintProps.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/widgets/listviews/ListCells.h"
#include "qz/widgets/tests/BoxLayoutTestSupport.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Packs a rule into one word with the colour in the upper 32 bits and the width in the lower: red
// at width 2 becomes 0xFFFF000000000002. The cast has to come before the shift, because shifting a
// 32-bit value by 32 is undefined.
uint64_t gapRuleOf(uint32_t color, uint32_t width) {
    return (uint64_t(color) << 32) | width;
}

class ListPaintTest : public ListBoxFixture {
protected:
    // Columns 50 wide, 10 apart, the second hidden when asked.
    QZListBox* makePainted(bool hideSecond) {
        // With a spacing of 10 the columns start at 0, 60 and 120. With the second one hidden, the
        // third moves up to 60.
        QZListBox* list = makeList({0, 0, 400, 100}, 10, 0);
        addRow(list, {cellWidths(50, 50, 50), cellWidths(50, 50, 50), cellWidths(50, 50, 50)});
        // Only two entries are given for three columns; the third column comes from the cells of
        // the row.
        const ColumnInfo flags[] = {{}, {{}, hideSecond ? ColumnFlags::Hidden : 0u}};
        list->setColumns(flags);
        layOut();
        return list;
    }
    // Paints the separators alone and returns just the fill commands. The parameter list hides the
    // fixture's command list of the same name, hence this->list. That list is cleared first so
    // that commands from an earlier call do not count.
    std::vector<std::string> separators(const QZWidget* widget, const QZListBoxBase* list, int32_t gap,
                                        uint64_t rule, int32_t xBase) {
        this->list.clear();
        paintColumnSeparators(&this->list, widget, list, gap, rule, xBase);
        return linesStarting(printed(), {"FillRect"});
    }
};

// The gaps are 50 to 60 and 110 to 120. A rule of 2 leaves (10 - 2) / 2 = 4 pixels on either side
// and so starts at 54 and 114, while a rule of 30 is cut to the gap's 10 and starts at 50. The x
// base is added at the end: 54 + 7 = 61.
TEST_F(ListPaintTest, SeparatorsFillTheRuleCentredInEachGap) {
    QZListBox* box = makePainted(false);
    QZWidget* content = &box->getRowLayout();
    // The separators run the full height of this widget, so the expected 100 depends on it.
    ASSERT_EQ(content->rect.h, 100);
    struct Case {
        const char* name;
        int32_t gap;
        uint64_t rule;
        int32_t xBase;
        std::vector<std::string> expected;
    };
    const uint32_t red = 0xffff0000u;
    const Case cases[] = {
        {"a 2-pixel rule in a 10-pixel gap",
         10,
         gapRuleOf(red, 2),
         0,
         {"FillRect 54 0 2 100 0xFFFF0000", "FillRect 114 0 2 100 0xFFFF0000"}},
        {"a rule wider than the gap takes the gap",
         10,
         gapRuleOf(red, 30),
         0,
         {"FillRect 50 0 10 100 0xFFFF0000", "FillRect 110 0 10 100 0xFFFF0000"}},
        {"the x base moves every rule",
         10,
         gapRuleOf(red, 2),
         7,
         {"FillRect 61 0 2 100 0xFFFF0000", "FillRect 121 0 2 100 0xFFFF0000"}},
        {"alpha 0 paints nothing", 10, gapRuleOf(0x00ff0000u, 2), 0, {}},
        {"width 0 paints nothing", 10, gapRuleOf(red, 0), 0, {}},
        {"gap 0 paints nothing", 0, gapRuleOf(red, 2), 0, {}},
        {"a negative gap paints nothing", -4, gapRuleOf(red, 2), 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(separators(content, box, c.gap, c.rule, c.xBase), c.expected) << c.name;
}

TEST_F(ListPaintTest, HiddenColumnsAndListsWithoutVisibleColumnsGetNoRule) {
    QZListBox* box = makePainted(true);
    QZWidget* content = &box->getRowLayout();
    // Columns at 0 and 60 (the hidden one between them takes no gap).
    EXPECT_EQ(separators(content, box, 10, gapRuleOf(0xff00ff00u, 4), 0),
              (std::vector<std::string>{"FillRect 53 0 4 100 0xFF00FF00"}));
    // The flags are changed behind the list's back. Only after the invalidation and a new column
    // layout does the first visible column become -1, the state the last check needs.
    for (ListColumn& c : box->getColumns())
        c.flags |= ColumnFlags::Hidden;
    box->invalidateColumns();
    box->layoutColumns();
    ASSERT_EQ(box->getFirstVisibleColumn(), -1);
    EXPECT_TRUE(separators(content, box, 10, gapRuleOf(0xff00ff00u, 4), 0).empty());
}

TEST_F(ListPaintTest, TheHeaderCentresItsRuleBetweenButtons) {
    addSheet("QZListHeader { column-gap: 4px; column-rule: 2px solid #0000ff; }");
    QZListBox* box = makePainted(false);
    LayoutParams tall;
    tall.minHeight = tall.prefHeight = 24;
    box->getHeader().setLayoutParams(tall);
    box->setShowHeader(true);
    layOut();
    QZListHeader& header = box->getHeader();
    ASSERT_EQ(header.getSpacing(), 4);
    // A scrolled header would shift every expected position, so the offset is pinned to 0 first.
    ASSERT_EQ(header.getXOffset(), 0);
    // Buttons 0..53 and 57..113: x base -(10 - 4) / 2 = -3, so the rule fills 54..56, the middle of the
    // 4-pixel gap. Colours are stored red in the low byte.
    EXPECT_EQ(header.getChildAt(0)->rect.w, 53);
    // The spacing of 10 exceeds the header gap of 4 by 6, so each button reaches 3 into the gap:
    // the first is 50 + 3 wide and the second starts at 60 - 3.
    EXPECT_EQ(header.getChildAt(1)->rect.x, 57);
    const std::vector<std::string> fills = linesStarting(painted(&header), {"FillRect"});
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0], "FillRect 54 0 2 24 0xFFFF0000");
    EXPECT_EQ(fills[1], "FillRect 114 0 2 24 0xFFFF0000");
}

TEST_F(ListPaintTest, TheRowLayoutPaintsTheListsColumnRuleWhenAsked) {
    addSheet("QZListBox { column-rule: 2px solid #ff0000; }");
    QZListBox* box = makePainted(false);
    QZListBoxLayout& rows = box->getRowLayout();
    list.clear();
    // The style sheet already supplies the rule, yet nothing is painted: column separators also
    // need setPaintColumnSpaces. The same call is repeated below with the switch on.
    rows.paintSpaces(&list, {0, 0, 400, 100}, rows.firstChild());
    EXPECT_TRUE(linesStarting(printed(), {"FillRect"}).empty());
    box->setPaintColumnSpaces(true);
    // Cleared again so that the second reading holds only what was painted after the switch.
    list.clear();
    rows.paintSpaces(&list, {0, 0, 400, 100}, rows.firstChild());
    EXPECT_EQ(
        linesStarting(printed(), {"FillRect"}),
        (std::vector<std::string>{"FillRect 54 0 2 100 0xFF0000FF", "FillRect 114 0 2 100 0xFF0000FF"}));
}

TEST_F(ListPaintTest, TheRowLayoutPaintsRowRulesWithPaintRowSpaces) {
    addSheet("QZListBoxLayout { row-rule: 2px solid #ff0000; }");
    // Column spacing 0 and row gap 6, so a fill can only come from the gap between the two rows.
    QZListBox* box = makeList({0, 0, 200, 100}, 0, 6);
    addRow(box, {cellWidths(50, 50, 50)});
    addRow(box, {cellWidths(50, 50, 50)});
    box->setPaintRowSpaces(true);
    layOut();
    QZListBoxLayout& rows = box->getRowLayout();
    // The switch is set on the list but read by its row layout, so it must have been passed on
    // before painting is worth checking.
    ASSERT_TRUE(rows.getPaintSpaces());
    list.clear();
    // Two rows have one gap, and nothing is drawn above the first or below the last. The rule
    // starts at 20 + (6 - 2) / 2 = 22 and takes the full 200 of the painted rect, not the 50 of
    // the column.
    rows.paintSpaces(&list, {0, 0, 200, 100}, rows.firstChild());
    // Rows 0..20 and 26..46: the rule fills the middle 2 pixels of the 6-pixel gap.
    EXPECT_EQ(linesStarting(printed(), {"FillRect"}),
              (std::vector<std::string>{"FillRect 0 22 200 2 0xFF0000FF"}));
}

} // namespace
} // namespace qz::testing
