// The tree view's tree lines read back from the recorded command stream (an L for a last child, ancestor
// lines only where the ancestor has a following sibling, the joint of an expanded row, width and alpha by DPI
// and colour, nothing for a hidden line) and its hit test (pinned lines, rows below the band, separators by
// the half that holds the point, the empty area below the last row), and the pinned band's clip and fade in
// the root container's command stream, and the row gap.
#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// The FillRect commands of a printed stream as "x y w h colour".
std::vector<std::string> linesFills(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        float x, y, w, h;
        unsigned color;
        if (std::sscanf(text.c_str() + at, "FillRect %f %f %f %f 0x%X", &x, &y, &w, &h, &color) == 5) {
            char line[96];
            std::snprintf(line, sizeof line, "%g %g %g %g %08X", double(x), double(y), double(w), double(h),
                          color);
            out.emplace_back(line);
        }
        at = end + 1;
    }
    return out;
}

std::string linesRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
    char line[96];
    std::snprintf(line, sizeof line, "%d %d %d %d %08X", x, y, w, h, color);
    return line;
}

// Top level 0 (children 4, 5, 6), 1, 2 (children 7, 8), 3; 7 holds 9, 8 holds 10; 0, 2, 7 and 8 open.
class TreeLinesAndHits : public PaintedTreeFixture {
protected:
    void build(EngineTestTree& tree, float scale) {
        source = &tree;
        for (int32_t i = 0; i < 4; ++i)
            tree.add(-1);
        for (int32_t i = 0; i < 3; ++i)
            tree.add(0);
        tree.add(2);
        tree.add(2);
        tree.add(7);
        tree.add(8);
        QZWidget* r = makeRoot({0, 0, 300, 600});
        r->scale = scale;
        view = new QZTreeView();
        r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setGravity(GravityBits::Default);
        view->setRect({0, 0, 240, 500});
        view->setRowSpacing(0);
        view->setTreeLines(true);
        view->setItemSource(&tree, &delegate);
        settle3();
        for (int32_t id : {0, 2, 7, 8})
            view->setItemExpanded(tree.indexOf(id), true);
        settle3();
    }
    void settle3() {
        for (int i = 0; i < 3; ++i)
            settleTree();
    }
    QZVirtualTreeRow* rowOf(int32_t id) { return view->rowForItem(source->indexOf(id)); }
    std::vector<std::string> linesOf(int32_t id, uint32_t textColor) {
        QZVirtualTreeRow* row = rowOf(id);
        EXPECT_NE(row, nullptr) << id;
        if (!row) return {};
        PaintProps props;
        props.textColor = textColor;
        list.clear();
        row->onPaint(&list, props, {0, 0, row->getRect().w, row->getRect().h});
        return linesFills(printed());
    }

    EngineTestTree* source = nullptr;
    test::FixedRowCellDelegate delegate;
    QZTreeView* view = nullptr;
};

TEST_F(TreeLinesAndHits, TreeLinesByPositionInTheTree) {
    struct Case {
        float scale;
        uint32_t textColor;
        uint32_t lineColor;
    };
    const Case cases[] = {
        {1.0f, 0xFF102030u, 0x66102030u}, {2.0f, 0xFF102030u, 0x66102030u}, {1.0f, 0x80FFFFFFu, 0x33FFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EngineTestTree tree;
        build(tree, c.scale);
        const int32_t t = int32_t(c.scale);
        const int32_t u = view->scaledIndentUnit();
        const auto geometry = [&](int32_t id, int32_t& xc, int32_t& top, int32_t& ym, int32_t& bottom,
                                  int32_t& half) {
            QZVirtualTreeRow* row = rowOf(id);
            const jx::RectT<int32_t> e = row->expander.getRect();
            xc = e.x + e.w / 2;
            half = e.w / 2;
            const jx::RectT<int32_t> inner = row->innerRow.getRect();
            top = inner.y;
            ym = inner.y + inner.h / 2;
            bottom = inner.y + inner.h;
        };
        int32_t xc, top, ym, bottom, half;
        const uint32_t k = c.lineColor;

        geometry(4, xc, top, ym, bottom, half);
        EXPECT_EQ(linesOf(4, c.textColor),
                  (std::vector<std::string>{linesRect(xc - u, top, t, bottom - top, k),
                                            linesRect(xc - u, ym, xc - half - (xc - u), t, k)}))
            << "a child with a following sibling: through the row";
        geometry(6, xc, top, ym, bottom, half);
        EXPECT_EQ(linesOf(6, c.textColor),
                  (std::vector<std::string>{linesRect(xc - u, top, t, ym - top, k),
                                            linesRect(xc - u, ym, xc - half - (xc - u), t, k)}))
            << "a last child: an L";
        geometry(9, xc, top, ym, bottom, half);
        EXPECT_EQ(linesOf(9, c.textColor),
                  (std::vector<std::string>{linesRect(xc - u, top, t, ym - top, k),
                                            linesRect(xc - u, ym, xc - half - (xc - u), t, k),
                                            linesRect(xc - 2 * u, top, t, bottom - top, k)}))
            << "its parent 7 has a following sibling: a line at that level";
        geometry(10, xc, top, ym, bottom, half);
        EXPECT_EQ(linesOf(10, c.textColor),
                  (std::vector<std::string>{linesRect(xc - u, top, t, ym - top, k),
                                            linesRect(xc - u, ym, xc - half - (xc - u), t, k)}))
            << "its parent 8 is a last child: no line at that level";
        geometry(8, xc, top, ym, bottom, half);
        EXPECT_EQ(linesOf(8, c.textColor),
                  (std::vector<std::string>{linesRect(xc - u, top, t, ym - top, k),
                                            linesRect(xc - u, ym, xc - half - (xc - u), t, k),
                                            linesRect(xc, ym, t, bottom - ym, k)}))
            << "an open row joins its children";
        EXPECT_TRUE(linesOf(1, c.textColor).empty()) << "a top-level row draws none";
        rowOf(4)->setOwnLineHidden(true);
        EXPECT_TRUE(linesOf(4, c.textColor).empty()) << "nor does a hidden line";
        rowOf(4)->setOwnLineHidden(false);
        view->setTreeLines(false);
        EXPECT_TRUE(linesOf(4, c.textColor).empty()) << "tree lines off";
        QZWidget::die(view);
        root.reset();
    }
}

// An expander with margins of its own: the lines meet the middle of its content, not of its box.
TEST_F(TreeLinesAndHits, TreeLinesMeetTheExpanderContentInsideItsSkinMargins) {
    addSheet("#expand-btn { width: 12px; margin-left: 8px; margin-right: 2px; }");
    EngineTestTree tree;
    build(tree, 1.0f);
    QZVirtualTreeRow* row = rowOf(8);
    ASSERT_NE(row, nullptr);
    const SkinMargins m = row->expander.getSkinMargins();
    ASSERT_EQ(m.left, 8);
    ASSERT_EQ(m.right, 2);
    const int32_t u = view->scaledIndentUnit();
    const jx::RectT<int32_t> e = row->expander.getRect();
    const int32_t content = e.w - 10;
    ASSERT_GT(content, 0);
    const int32_t xc = e.x + 8 + content / 2;
    const jx::RectT<int32_t> inner = row->innerRow.getRect();
    const int32_t top = inner.y, ym = inner.y + inner.h / 2, bottom = inner.y + inner.h;
    const uint32_t k = 0x66102030u;
    EXPECT_EQ(linesOf(8, 0xFF102030u),
              (std::vector<std::string>{linesRect(xc - u, top, 1, ym - top, k),
                                        linesRect(xc - u, ym, xc - content / 2 - (xc - u), 1, k),
                                        linesRect(xc, ym, 1, bottom - ym, k)}));
}

TEST_F(TreeLinesAndHits, HitTestsOverPinnedRowsSeparatorsAndBelowTheLastRow) {
    // 0 with 40 children (ids 3 to 42), the fourth of them (id 6) a separator between 5 and 7; then 1 and 2.
    // Separators have no cells: the sheet gives them the rows' height.
    addSheet(".separator { min-height: 20px; }");
    EngineTestTree tree;
    source = &tree;
    for (int32_t i = 0; i < 3; ++i)
        tree.add(-1);
    for (int32_t i = 0; i < 40; ++i)
        tree.add(0, i == 3 ? 0x2u : 0u);
    QZWidget* r = makeRoot({0, 0, 300, 600});
    view = new QZTreeView();
    r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setGravity(GravityBits::Default);
    view->setRect({0, 0, 240, 300});
    view->setRowSpacing(0);
    view->setItemSource(&tree, &delegate);
    settle3();
    view->setItemExpanded(tree.indexOf(0), true);
    settle3();
    const auto hitId = [&](int32_t y) {
        QZWidget* w = view->findChildAt({100, y}, true, nullptr);
        for (; w; w = w->getParent())
            if (auto* row = typedCast<QZVirtualTreeRow>(w)) return EngineTestTree::idOf(row->index);
        return -1;
    };
    // Unscrolled: flat row n at 20 n; the separator (flat 4) covers 80..99.
    struct Case {
        const char* what;
        int64_t scroll;
        int32_t y;
        int32_t id;
    };
    const Case cases[] = {
        {"a plain row", 0, 45, 4},
        {"the separator's upper half: the row above", 0, 85, 5},
        {"the separator's lower half: the row below", 0, 95, 7},
        {"over the pinned line: the pinned row", 200, 10, 0},
        {"just below the band: the row scrolled there", 200, 25,
         EngineTestTree::idOf(tree.child(10, tree.indexOf(0)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setScrollPosition(0, c.scroll, true);
        settle3();
        EXPECT_EQ(hitId(c.y), c.id);
    }
    // The pinned row itself, not the inner row or its cell, answers over the band.
    view->setScrollPosition(0, 200, true);
    settle3();
    ASSERT_GT(view->stickyHeight, 0);
    EXPECT_EQ(view->findChildAt({100, 10}, true, nullptr), rowOf(0));

    // Below the last row of the root container: the container.
    view->setItemExpanded(tree.indexOf(0), false);
    view->setScrollPosition(0, 0, true);
    settle3();
    EXPECT_EQ(view->findChildAt({100, 200}, true, nullptr), &view->container);
    EXPECT_EQ(hitId(50), 2);
    QZWidget::die(view);
    root.reset();
}

// The root container's paint with a pinned band at 192 DPI: the rows below are clipped from the band's bottom
// with a margin of twice the DPI value beyond the sides; a pushed-up pinned line is clipped where the lines
// above it end; the scroll fade starts where the pinned lines end, only with "overflow-fadeout".
TEST_F(TreeLinesAndHits, PinnedBandClipsAndFadeInTheCommandStream) {
    EngineTestTree tree;
    build(tree, 2.0f);
    view->setStickyScroll(true);
    view->setRect({0, 0, 240, 150});
    settle3();
    const int32_t pitch = rowOf(1)->getRect().h;
    // The top line inside row 5 (row 0 pins) ...
    view->setScrollPosition(0, pitch * 2 + pitch / 2, true);
    settle3();
    ASSERT_EQ(view->stickyRows.size(), 1u);
    const int32_t band = view->stickyHeight;
    ASSERT_GT(band, 0);
    QZTreeViewContainer& c = view->container;
    const int32_t w = c.getRect().w, h = c.getRect().h, d = 192;
    const auto paintBand = [&](bool fade) {
        view->setOverflowFadeout(fade);
        list.clear();
        c.paintChildrenOffset(&list, {}, {0, 0, w, h}, nullptr);
        return printed();
    };
    const auto scissors = [](const std::string& text) {
        std::vector<std::string> out;
        for (size_t at = text.find("IntersectScissor"); at != std::string::npos;
             at = text.find("IntersectScissor", at + 1))
            out.push_back(text.substr(at, text.find('\n', at) - at));
        return out;
    };
    const auto scissor = [](int32_t x, int32_t y, int32_t sw, int32_t sh) {
        char line[96];
        std::snprintf(line, sizeof line, "IntersectScissor %g %g %g %g", double(x), double(y), double(sw),
                      double(sh));
        return std::string(line);
    };
    const std::string plain = paintBand(false);
    ASSERT_FALSE(scissors(plain).empty());
    EXPECT_EQ(scissors(plain)[0], scissor(-2 * d, band, w + 4 * d, h + 2 * d - band)) << plain;
    const std::string faded = paintBand(true);
    EXPECT_GT(faded.size(), plain.size()) << "the fade adds its paint";
    EXPECT_EQ(faded.compare(0, plain.size(), plain), 0) << "after everything else";
    const std::string fade = faded.substr(plain.size());
    // The default fade, 8 px at scale 2 and #00000096, from the band's bottom over the container's width.
    char quad[128];
    std::snprintf(quad, sizeof quad, "vertices 4 0 %d %d %d %d %d 0 %d", band, w, band, w, band + 16,
                  band + 16);
    EXPECT_NE(fade.find(quad), std::string::npos) << fade;
    EXPECT_NE(fade.find("colors 4 0x96000000 0x96000000 0x00000000 0x00000000"), std::string::npos) << fade;

    // ... and inside row 6, row 0's last child: row 0's line is pushed up above the top, and the rows below
    // are clipped from the band's new bottom.
    view->setScrollPosition(0, pitch * 3 + pitch / 2, true);
    settle3();
    ASSERT_EQ(view->stickyRows.size(), 1u);
    EXPECT_LT(view->stickyRows[0].pinY, 0) << "pushed up";
    EXPECT_EQ(scissors(paintBand(false))[0],
              scissor(-2 * d, view->stickyHeight, w + 4 * d, h + 2 * d - view->stickyHeight));
}

// A pinned line whose inner row caches its paint is replayed in the band, not painted again.
TEST_F(TreeLinesAndHits, PinnedBandReplaysTheCachedPaintOfItsLines) {
    EngineTestTree tree;
    build(tree, 1.0f);
    view->setStickyScroll(true);
    view->setRect({0, 0, 240, 150});
    settle3();
    const int32_t pitch = rowOf(1)->getRect().h;
    view->setScrollPosition(0, pitch * 2 + pitch / 2, true);
    settle3();
    ASSERT_EQ(view->stickyRows.size(), 1u);
    auto* pinned = static_cast<QZVirtualTreeRow*>(view->stickyRows[0].row.get());
    ASSERT_NE(pinned, nullptr);
    ASSERT_GE(view->stickyRows[0].pinY, 0) << "not pushed up: the band draws without a clip of its own";
    pinned->innerRow.setPaintCached(true);
    QZTreeViewContainer& c = view->container;
    list.clear();
    c.paintChildrenOffset(&list, {}, {0, 0, c.getRect().w, c.getRect().h}, nullptr);
    const std::string text = printed();
    // The rows under the band paint inside a clip that ends with the last Restore; the band follows.
    const size_t bandStart = text.rfind("Restore");
    ASSERT_NE(bandStart, std::string::npos) << text;
    EXPECT_NE(text.find("NestedList", bandStart), std::string::npos) << text;
}

// The row gap: a rule of min(width, spacing) centred in the spacing below the row, none on a hidden line.
TEST_F(TreeLinesAndHits, RowGapRuleAndNoneOnAHiddenLine) {
    addSheet("QZTreeView { row-rule: 2px solid #102030; }");
    EngineTestTree tree;
    build(tree, 1.0f);
    view->setTreeLines(false);
    view->setRowSpacing(6);
    view->setPaintRowSpaces(true);
    settle3();
    const jx::RectT<int32_t> inner = rowOf(4)->innerRow.getRect();
    const std::vector<std::string> gap = linesOf(4, 0xFF000000u);
    ASSERT_EQ(gap.size(), 1u);
    // #102030 as the stream holds colours, red in the low byte.
    EXPECT_EQ(gap[0], linesRect(0, inner.y + inner.h + (6 - 2) / 2, rowOf(4)->getRect().w, 2, 0xFF302010u));
    rowOf(4)->setOwnLineHidden(true);
    EXPECT_TRUE(linesOf(4, 0xFF000000u).empty()) << "a hidden line paints no gap";
    rowOf(4)->setOwnLineHidden(false);
    view->setPaintRowSpaces(false);
    EXPECT_TRUE(linesOf(4, 0xFF000000u).empty()) << "paint-row-spaces off";
}

} // namespace
} // namespace qz::testing
