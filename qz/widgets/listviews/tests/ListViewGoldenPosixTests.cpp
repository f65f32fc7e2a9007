// QZListView in the default style sheet: its rows take the sheet's row rules though they sit in sub-tree
// layouts, and an open tree with tree lines painted through the CPU reference renderer matches its
// committed golden PNG byte for byte. Only scripts/regenerate-reference-goldens.sh rewrites the goldens
// (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/listviews/QZListView.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using ListViewGolden = StyledTreeFixture;

// A view over a parent with two children and a leaf, the parent open.
QZListView* makeTreeView(QZWidget* parent, StringItemSource& source, jx::RectT<int32_t> r) {
    const ItemIndex top = source.appendItem(new StringItem(jx::ImmutableString("Drums")));
    source.appendChild(top, new StringItem(jx::ImmutableString("Kick")), false);
    source.appendChild(top, new StringItem(jx::ImmutableString("Snare")), false);
    source.appendItem(new StringItem(jx::ImmutableString("Bass")));
    auto* view = new QZListView();
    parent->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setGravity(GravityBits::Default);
    view->setRect(r);
    view->setTree(true);
    view->setTreeLines(true);
    view->ItemSourceViewer::setSource(&source);
    view->syncRows();
    static_cast<QZSubtreeLayout*>(view->rowLayout.firstChild())->setExpanded(true, false);
    return view;
}

TEST_F(ListViewGolden, TheDefaultSheetStylesTheRowsOfAListView) {
    addSheet(defaultStyleSheetText());
    QZWidget* r = makeRoot({0, 0, 300, 200});
    StringItemSource source;
    QZListView* view = makeTreeView(r, source, {0, 0, 300, 200});
    for (int i = 0; i < 4; ++i)
        settleTree();
    auto* top = static_cast<QZSubtreeLayout*>(view->rowLayout.firstChild());
    ASSERT_NE(top, nullptr);
    auto* nested = static_cast<QZSubtreeLayout*>(top->childLayout.firstChild());
    ASSERT_NE(nested, nullptr);
    for (QZSubtreeLayout* row : {top, nested}) {
        SCOPED_TRACE(row == top ? "top-level row" : "nested row");
        const css::ComputedStyle* style = row->row.getCurrentStyleEntry();
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->borderWidth[2], 1.0f) << "the rows' separator border";
        EXPECT_NE(style->borderColor[2] >> 24, 0u);
    }
    // Hovered and selected rows take the sheet's row backgrounds.
    const uint32_t plain = top->row.getCurrentStyleEntry()->backgroundColor;
    struct Case {
        const char* name;
        bool hover; // else selected
    };
    const Case cases[] = {{"selected", false}, {"hovered", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->getSelection().setCurrentItem(c.hover ? ItemIndex{} : nested->index, SelectOpReplace,
                                            SelectReasonClick, false);
        view->setHoveredRow(c.hover ? &nested->row : nullptr, false);
        for (int i = 0; i < 4; ++i)
            settleTree();
        const css::ComputedStyle* style = nested->row.getCurrentStyleEntry();
        ASSERT_NE(style, nullptr);
        EXPECT_NE(style->backgroundColor >> 24, 0u);
        EXPECT_NE(style->backgroundColor, plain);
    }
}

TEST_F(ListViewGolden, AnOpenTreeWithTreeLines) {
    constexpr uint16_t width = 240, height = 120;
    QZWidget* r = makeDefaultLookRoot(width, height);
    StringItemSource source;
    makeTreeView(r, source, {8, 8, 224, 104});
    for (int i = 0; i < 4; ++i)
        settleTree();
    const std::vector<uint8_t> pixels = referenceFrame(width, height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_LISTVIEWS_GOLDENS, "listview-treelines-96dpi.png"));
}

} // namespace
} // namespace qz::testing
