// A three-column list box with its header, a sort arrow and painted column and row spaces, in the default
// style sheet (its rows' separator borders included; the default row gap of 0 leaves no room for a row
// rule, so the test's sheet opens one), painted through the CPU reference renderer at 96 and 144 DPI and
// compared with its committed golden PNG byte for byte. Only scripts/regenerate-reference-goldens.sh
// rewrites the goldens (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/models/ItemSource.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZListBoxLayout.h"
#include "qz/widgets/listviews/QZListRow.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

constexpr uint16_t kListGoldenWidth = 300;
constexpr uint16_t kListGoldenHeight = 150;

using ListGolden = StyledTreeFixture;

// The default sheet's row rules reach the rows of a list box, top-level and nested, though they sit in
// row layouts inside the scroll container's content root.
TEST_F(ListGolden, TheDefaultSheetStylesTheRowsOfAListBox) {
    addSheet(defaultStyleSheetText());
    QZWidget* r = makeRoot({0, 0, 300, 200});
    auto* list = new QZListBox();
    r->insertChildRelative(list, ChildRelation::Before, nullptr, 0);
    list->setGravity(GravityBits::Default);
    list->setRect({0, 0, 300, 200});
    auto* top = new QZListRow();
    list->addChildRelative(top, ChildRelation::Before, nullptr, 0);
    auto* nested = new QZListBoxLayout(nullptr, false);
    list->addChildRelative(nested, ChildRelation::Before, nullptr, 0);
    auto* inner = new QZListRow();
    nested->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
    for (int i = 0; i < 4; ++i)
        settleTree();
    for (QZListRow* row : {top, inner}) {
        const css::ComputedStyle* style = row->getCurrentStyleEntry();
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->borderWidth[2], 1.0f) << (row == top ? "top-level row" : "nested row");
        EXPECT_NE(style->borderColor[2] >> 24, 0u) << (row == top ? "top-level row" : "nested row");
    }
}

TEST_F(ListGolden, ThreeColumnsWithHeaderSortArrowAndSpaces) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "listbox-96dpi.png"}, {1.5f, "listbox-144dpi.png"}};
    addSheet(defaultStyleSheetText());
    addSheet(".golden { background-color: var(--window-bg); color: var(--text); }"
             "QZListBox { column-rule: 1px solid #808080; row-gap: 3px; }"
             "QZListBoxLayout { row-rule: 1px solid #707070; }");
    const char* const texts[][3] = {
        {"Kick", "12 kB", "wav"}, {"Snare", "9 kB", "wav"}, {"Loop 120", "1.2 MB", "aiff"}};
    for (const Case& c : cases) {
        const uint16_t width = uint16_t(kListGoldenWidth * c.scale),
                       height = uint16_t(kListGoldenHeight * c.scale);
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);
        auto* list = new QZListBox();
        r->insertChildRelative(list, ChildRelation::Before, nullptr, 0);
        list->setGravity(GravityBits::Default);
        list->setRect(
            {int32_t(8 * c.scale), int32_t(8 * c.scale), int32_t(284 * c.scale), int32_t(134 * c.scale)});
        const ColumnInfo columns[] = {{jx::ImmutableString("Name"), ColumnInfo::kExpand},
                                      {jx::ImmutableString("Size"), 0},
                                      {jx::ImmutableString("Type"), 0}};
        list->setColumns(columns);
        list->setShowHeader(true);
        list->setPaintColumnSpaces(true);
        list->setPaintRowSpaces(true);
        list->getHeader().setSortIndicator(1, 1);
        for (const auto& row : texts) {
            auto* listRow = new QZListRow();
            list->addChildRelative(listRow, ChildRelation::Before, nullptr, 0);
            for (const char* text : row) {
                auto* label = new QZLabel();
                label->setText(jx::ImmutableString(text));
                listRow->insertChildRelative(label, ChildRelation::Before, nullptr, 0);
            }
        }
        r->setScaleFactor(c.scale, true);
        for (int i = 0; i < 4; ++i)
            settleTree();

        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_LISTVIEWS_GOLDENS, c.file));
    }
}

} // namespace
} // namespace qz::testing
