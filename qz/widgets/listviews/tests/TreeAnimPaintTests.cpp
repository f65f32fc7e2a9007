// The tree view's animations read back from the recorded command stream: an opening subtree clips its rows
// to the revealed height, a row growing in with zoom-fade paints scaled and faded by its shown share, and a
// removed row's ghost clips, fades, scales or slides by its effect.
#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// The numbers of every printed line that starts with `command`.
std::vector<std::vector<double>> linesOf(const std::string& text, const std::string& command) {
    std::vector<std::vector<double>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(command + " ", 0) != 0) continue;
        std::istringstream numbers(line.substr(command.size()));
        std::vector<double> values;
        double v = 0;
        while (numbers >> v)
            values.push_back(v);
        out.push_back(values);
    }
    return out;
}

// Whether the stream intersects a scissor from its widget's top `height` px tall.
bool clipsToHeight(const std::string& text, double height) {
    for (const std::vector<double>& v : linesOf(text, "IntersectScissor"))
        if (v.size() == 4 && v[1] == 0 && v[3] == height) return true;
    return false;
}

// Whether the stream sets or multiplies the opacity to `alpha`.
bool fadesTo(const std::string& text, double alpha) {
    for (const char* command : {"SetAlpha", "MultiplyAlpha"})
        for (const std::vector<double>& v : linesOf(text, command))
            if (v.size() == 1 && std::fabs(v[0] - alpha) < 1e-5) return true;
    return false;
}

// Whether the stream scales a 200 x 8 px row by 0.76 about its centre: the matrix moves the origin by 0.24 of
// the half sizes.
bool scalesEightPixelRow(const std::string& text) {
    for (const std::vector<double>& v : linesOf(text, "Transform"))
        if (v.size() >= 6 && std::fabs(v[0] - 0.76) < 1e-5 && std::fabs(v[3] - 0.76) < 1e-5 &&
            std::fabs(v[4] - 24.0) < 1e-4 && std::fabs(v[5] - 0.96) < 1e-4)
            return true;
    return false;
}

class TreeAnimPaint : public PaintedTreeFixture {
protected:
    QZTreeView* makeView(EngineTestTree& tree) {
        QZWidget* r = makeRoot({0, 0, 300, 300});
        auto* view = new QZTreeView();
        r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setGravity(GravityBits::Default);
        view->setRect({0, 0, 200, 300});
        view->setRowSpacing(0);
        view->setItemSource(&tree, &delegate);
        for (int i = 0; i < 3; ++i)
            settleTree();
        return view;
    }
    // 20 top-level rows; insertions (or removals) animate linearly over 0.4 s.
    QZTreeView* makeRowAnimView(EngineTestTree& tree, bool removals) {
        for (int i = 0; i < 20; ++i)
            tree.add(-1);
        ui->now = 5.0;
        QZTreeView* view = makeView(tree);
        if (removals)
            view->setRemoveAnim(true);
        else
            view->setInsertAnim(true);
        view->setRowAnimDuration(0.4);
        view->setRowAnimEasing(jx::Easing::Linear);
        return view;
    }
    void frame(double dt) {
        ui->now += dt;
        ui->animations.update();
        settleTree();
    }
    std::string paintRoot() {
        list.clear();
        root->paint(&list, PaintProps{}, {0, 0, 300, 300}, nullptr);
        return printed();
    }
    test::FixedRowCellDelegate delegate;
};

TEST_F(TreeAnimPaint, OpeningSubtreeClipsToTheRevealedHeight) {
    EngineTestTree tree;
    const int32_t parent = tree.add(-1);
    for (int i = 0; i < 10; ++i)
        tree.add(parent);
    tree.add(-1);
    ui->now = 5.0;
    QZTreeView* view = makeView(tree);
    view->setExpandAnim(true);
    view->setExpandAnimDuration(0.4);
    view->setItemExpanded(tree.indexOf(parent), true);
    frame(0.0);
    for (int i = 0; i < 5; ++i)
        frame(1.0 / 60.0);
    QZVirtualTreeRow* row = view->rowForItem(tree.indexOf(parent));
    ASSERT_NE(row, nullptr);
    QZTreeViewContainer* c = row->childContainer;
    ASSERT_TRUE(c && c->animating);
    const int32_t clip = c->getRect().h;
    ASSERT_GT(clip, 0);
    ASSERT_LT(clip, 200);
    const std::string text = paintRoot();
    EXPECT_TRUE(clipsToHeight(text, clip)) << "the container clips to its revealed height\n" << text;
    EXPECT_LE(c->originY, 0) << "drawer: the hidden top scrolls out above";
    EXPECT_EQ(c->originY + c->rowCount() * 20, clip) << "the shown rows end at the clip's bottom";
}

TEST_F(TreeAnimPaint, ZoomFadeRowPaintsScaledAndFaded) {
    EngineTestTree tree;
    QZTreeView* view = makeRowAnimView(tree, false);
    view->setRowAnimEffect(RowAnimEffect::ZoomFade);
    tree.insert(-1, 3, 1);
    ASSERT_EQ(view->rowAnims.size(), 1u);
    frame(0.0);
    frame(view->rowAnims[0]->duration * 0.4);
    const std::string text = paintRoot();
    EXPECT_TRUE(scalesEightPixelRow(text)) << text;
    EXPECT_TRUE(fadesTo(text, 0.4)) << text;
}

// A row growing in at 40 % of its 20-px line: clipped to its 8 px, faded by its share under the fades, its
// content hanging from its bottom edge under slide-fade.
TEST_F(TreeAnimPaint, GrowingRowsPaintWithTheirEffect) {
    struct Case {
        RowAnimEffect effect;
        bool faded;
        int32_t innerY;
    } cases[] = {
        {RowAnimEffect::Collapse, false, 0},
        {RowAnimEffect::CollapseFade, true, 0},
        {RowAnimEffect::SlideFade, true, -12},
    };
    EngineTestTree tree;
    QZTreeView* view = makeRowAnimView(tree, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.effect));
        view->setRowAnimEffect(c.effect);
        tree.insert(-1, 3, 1);
        ASSERT_EQ(view->rowAnims.size(), 1u);
        frame(0.0);
        frame(view->rowAnims[0]->duration * 0.4);
        QZVirtualTreeRow* row = view->rowForItem(tree.child(3, tree.indexOf(-1)));
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->getRect().h, 8);
        EXPECT_EQ(row->innerRow.getRect().y, c.innerY);
        const std::string text = paintRoot();
        EXPECT_TRUE(clipsToHeight(text, 8)) << "the row clips to its shown height\n" << text;
        EXPECT_EQ(fadesTo(text, 0.4), c.faded) << text;
        frame(0.4);
        ASSERT_TRUE(view->rowAnims.empty());
        EXPECT_EQ(row->innerRow.getRect().y, 0) << "back in place at the end";
        tree.remove(-1, 3, 3);
        settleTree();
    }
}

// A ghost at 40 % of its 20-px line under each effect: clipped to its 8 px inside the anchor's 28 px, faded
// by its share (fades), scaled 0.76 about its centre (zoom-fade), its content hanging from its bottom
// (slide-fade).
TEST_F(TreeAnimPaint, GhostsPaintWithTheirEffect) {
    struct Case {
        RowAnimEffect effect;
        bool faded, scaled;
        int32_t innerY;
    } cases[] = {
        {RowAnimEffect::Collapse, false, false, 0},
        {RowAnimEffect::CollapseFade, true, false, 0},
        {RowAnimEffect::SlideFade, true, false, -12},
        {RowAnimEffect::ZoomFade, true, true, 0},
    };
    EngineTestTree tree;
    QZTreeView* view = makeRowAnimView(tree, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.effect));
        view->setRowAnimEffect(c.effect);
        tree.remove(-1, 3, 3);
        settleTree();
        ASSERT_EQ(view->rowAnims.size(), 1u);
        TreeRowAnim* anim = view->rowAnims[0];
        ASSERT_EQ(anim->ghosts.size(), 1u);
        QZVirtualTreeRow* ghost = anim->ghosts[0].row;
        QZVirtualTreeRow* anchor = anim->anchorRow.get();
        frame(0.0);
        frame(anim->duration * 0.6);
        ASSERT_EQ(ghost->getRect().h, 8);
        ASSERT_EQ(anchor->getRect().h, 28);
        EXPECT_EQ(ghost->innerRow.getRect().y, c.innerY);
        const std::string text = paintRoot();
        EXPECT_TRUE(clipsToHeight(text, 8)) << "the ghost clips to its shown height\n" << text;
        EXPECT_TRUE(clipsToHeight(text, 28)) << "the anchor clips to its line and ghosts\n" << text;
        EXPECT_EQ(scalesEightPixelRow(text), c.scaled) << text;
        EXPECT_EQ(fadesTo(text, 0.4), c.faded) << text;
        frame(0.4);
        ASSERT_TRUE(view->rowAnims.empty());
        tree.insert(-1, 3, 1);
        view->finishAllRowAnimations();
        settleTree();
    }
}

} // namespace
} // namespace qz::testing
