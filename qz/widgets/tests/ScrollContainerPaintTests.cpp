// Painting a scroll container, read back from the recorded command stream: when the container clips, the
// content root's clip that opens past the limits, and the grid under a canvas's content.
#include "qz/core/tests/StyleTestSupport.h"

#include "qz/core/PaintProps.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZGridScrollContainer.h"
#include "qz/widgets/tests/BoxLayoutTestSupport.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

class ScrollContainerPaint : public PaintedTreeFixture {
protected:
    template <class Container>
    Container* make(jx::RectT<int32_t> r, PreferredSize content, QZWidget** made = nullptr) {
        makeRoot({0, 0, 400, 400});
        auto* c = new Container();
        root->insertChildRelative(c, ChildRelation::Before, nullptr, 0);
        auto* child = new SizedChild(content);
        c->root.insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        ScrollAxisOptions off;
        off.scrollbar = ScrollbarMode::Off;
        c->setScrollAxis(off);
        c->setRect(r);
        restyle();
        c->layoutDirty = 1;
        c->layoutContent({r.w, r.h});
        if (made) *made = child;
        return c;
    }
    std::string paintChildren(QZWidget* w, const PaintProps& props = PaintProps{}) {
        restyle();
        list.clear();
        w->paintChildrenOffset(&list, props, {0, 0, w->rect.w, w->rect.h}, w->firstChild());
        return pmw::printCommands(*graphics, handle);
    }
    // What `draw` records into a list of its own, as text.
    template <class Draw>
    std::string drawnByHand(Draw draw) {
        DrawList byHand;
        byHand.listHandle = graphics->createList(0);
        draw(byHand);
        std::string out = pmw::printCommands(*graphics, byHand.listHandle);
        byHand.clear();
        graphics->destroyList(byHand.listHandle);
        return out;
    }
};

TEST_F(ScrollContainerPaint, ClipAlwaysClipsAndBarsInsideDoNot) {
    struct Case {
        const char* name;
        bool clipAlways;
        std::vector<std::string> clips; // the container's own, then the content root's
    };
    const Case cases[] = {
        {"clip-always", true, {"IntersectScissor 0 0 200 100", "IntersectScissor -96 -96 392 196"}},
        {"bars inside: only the content root clips", false, {"IntersectScissor -96 -96 392 196"}},
    };
    for (const Case& c : cases) {
        auto* s = make<QZScrollContainer>({0, 0, 200, 100}, {0, 0, 10000, 1000, 1000, 1000});
        s->setClipAlways(c.clipAlways);
        EXPECT_EQ(linesStarting(paintChildren(s), {"IntersectScissor"}), c.clips) << c.name;
        delete s;
    }
}

TEST_F(ScrollContainerPaint, TheContentClipOpensOnlyPastALimit) {
    auto* s = make<QZScrollContainer>({0, 0, 200, 100}, {0, 0, 10000, 1000, 1000, 1000});
    struct Case {
        int64_t y;
        const char* clip;
    };
    // x cannot scroll (it is at both limits); y opens at the top at 0 and at the bottom at its end.
    for (const Case c :
         {Case{0, "IntersectScissor -96 -96 392 196"}, Case{500, "IntersectScissor -96 0 392 100"},
          Case{900, "IntersectScissor -96 0 392 196"}}) {
        s->setScrollPosition(0, c.y, true);
        EXPECT_EQ(linesStarting(paintChildren(&s->root), {"IntersectScissor"}),
                  std::vector<std::string>{c.clip})
            << c.y;
    }
    delete s;
}

TEST_F(ScrollContainerPaint, AnUnscrollableContentIsNotClipped) {
    auto* s = make<QZScrollContainer>({0, 0, 200, 100}, {50, 50, 50, 50, 50, 50});
    EXPECT_TRUE(linesStarting(paintChildren(&s->root), {"IntersectScissor"}).empty());
    delete s;
}

TEST_F(ScrollContainerPaint, TheGridIsPaintedUnderTheContent) {
    auto* g = make<QZGridScrollContainer>({0, 0, 200, 100}, {1000, 1000, 1000, 1000, 1000, 1000});
    // 200 units over 200 px and 100 over 100 px at 12 px spacing: a step of 16 units on both axes. Every
    // 4th line is level 1, every 16th level 2; level by level, each position drawn once in its coarsest
    // level, vertical lines before horizontal ones.
    const char* colors[3] = {"0x40FF0000", "0xC0FF0000", "0xFFFF00FF"};
    std::vector<std::string> expected;
    for (int level = 0; level < 3; ++level) {
        for (int axis = 0; axis < 2; ++axis) {
            const int length = axis == 0 ? 200 : 100;
            for (int k = 0; k * 16 < length; ++k) {
                const int lineLevel = k % 16 == 0 ? 2 : (k % 4 == 0 ? 1 : 0);
                if (lineLevel != level) continue;
                const std::string at = std::to_string(k * 16);
                expected.push_back(axis == 0 ? "FillRect " + at + " 0 1 100 " + colors[level]
                                             : "FillRect 0 " + at + " 200 1 " + colors[level]);
            }
        }
    }
    EXPECT_EQ(linesStarting(paintChildren(&g->root), {"FillRect"}), expected);
    g->grid.spacing = 0; // taken as one pixel: a line per unit, the walk bounded
    EXPECT_EQ(linesStarting(paintChildren(&g->root), {"FillRect"}).size(), size_t(200 + 100))
        << "the far edge's line lies outside";
    delete g;
}

// Scrolled by (40, 24), the grid shows content units 40..240 and 24..124 over the view, under a background.
TEST_F(ScrollContainerPaint, TheGridFollowsTheScrollPositionOverItsBackground) {
    auto* g = make<QZGridScrollContainer>({0, 0, 200, 100}, {1000, 1000, 1000, 1000, 1000, 1000});
    g->setScrollPosition(40, 24, true);
    g->background = 0xFF112233u;
    const std::string expected = drawnByHand([&](DrawList& d) {
        d.fillRectI({0, 0, 200, 100}, 0xFF112233u);
        g->grid.paint(&d, {40.0, 24.0, 240.0, 124.0}, {0, 0, 200, 100}, g->getDpiRatio());
    });
    const std::string unscrolled = drawnByHand([&](DrawList& d) {
        d.fillRectI({0, 0, 200, 100}, 0xFF112233u);
        g->grid.paint(&d, {0.0, 0.0, 200.0, 100.0}, {0, 0, 200, 100}, g->getDpiRatio());
    });
    ASSERT_NE(linesStarting(expected, {"FillRect"}), linesStarting(unscrolled, {"FillRect"}));
    EXPECT_EQ(linesStarting(paintChildren(&g->root), {"FillRect"}), linesStarting(expected, {"FillRect"}));
    delete g;
}

// At a render scale of 3, scrolled by (30, 24), the view shows design units from (10, 8), a third as many.
TEST_F(ScrollContainerPaint, TheGridOfAScaledContentIsInDesignUnits) {
    makeRoot({0, 0, 400, 400});
    auto* g = new QZGridScrollContainer();
    root->insertChildRelative(g, ChildRelation::Before, nullptr, 0);
    auto* content = new QZRenderScaleContainer();
    content->setLayoutParams({1000, 1000, 1000, 1000, 1000, 1000});
    g->root.insertChildRelative(content, ChildRelation::Before, nullptr, 0);
    ScrollAxisOptions off;
    off.scrollbar = ScrollbarMode::Off;
    g->setScrollAxis(off);
    g->setRect({0, 0, 200, 100});
    restyle();
    g->layoutDirty = 1;
    g->layoutContent({200, 100});
    g->setScrollPosition(30, 24, true);
    content->setRenderScale(3.0f);
    const std::string expected = drawnByHand([&](DrawList& d) {
        g->grid.paint(&d, {10.0, 8.0, 10.0 + 200.0 / 3.0, 8.0 + 100.0 / 3.0}, {0, 0, 200, 100},
                      g->getDpiRatio());
    });
    ASSERT_FALSE(linesStarting(expected, {"FillRect"}).empty());
    EXPECT_EQ(linesStarting(paintChildren(&g->root), {"FillRect"}), linesStarting(expected, {"FillRect"}));
    delete g;
}

// Scrolled to the middle on both axes, the container paints the edge fades over its view after the children:
// 8 pixels of black at alpha 0x96 (no style sets them), opaque at the edge; without overflow-fadeout none.
TEST_F(ScrollContainerPaint, TheOverflowFadeCoversTheEdgesWithContentBeyond) {
    auto* s = make<QZScrollContainer>({0, 0, 200, 100}, {1000, 1000, 1000, 1000, 1000, 1000});
    s->setScrollPosition(300, 500, true);
    constexpr uint32_t a = 0x96000000u, t = 0u;
    const std::string fades = drawnByHand([&](DrawList& d) {
        d.fillRectCornerColorsI({0, 0, 8, 100}, a, t, t, a);
        d.fillRectCornerColorsI({192, 0, 8, 100}, t, a, a, t);
        d.fillRectCornerColorsI({8, 0, 184, 8}, a, a, t, t);
        d.fillRectCornerColorsI({8, 92, 184, 8}, t, t, a, a);
    });
    const std::string word = fades.substr(0, fades.find(' '));
    EXPECT_EQ(linesStarting(paintChildren(s), {word.c_str()}), linesStarting(fades, {word.c_str()}));
    s->setOverflowFadeout(false);
    EXPECT_TRUE(linesStarting(paintChildren(s), {word.c_str()}).empty());
    delete s;
}

// Content pulled past its start uncovers a strip that the content root fills with the paint properties'
// fill colour, unless the top flag bit of the root or of the container is set.
TEST_F(ScrollContainerPaint, TheOverscrollFillAndItsSwitch) {
    struct Case {
        const char* name;
        uint32_t rootFlag, containerFlag;
        std::vector<std::string> fills;
    };
    const Case cases[] = {
        {"filled", 0, 0, {"FillRect 0 0 200 40 0xFF563412"}},
        {"off on the root", 0x80000000u, 0, {}},
        {"off on the container", 0, 0x80000000u, {}},
    };
    PaintProps props;
    props.fillColor = 0xff563412u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* s = make<QZScrollContainer>({0, 0, 200, 100}, {0, 0, 10000, 1000, 1000, 1000});
        s->root.changeFlags(c.rootFlag, 0);
        s->changeFlags(c.containerFlag, 0);
        s->setScrollPosition(0, -40, false);
        EXPECT_EQ(linesStarting(paintChildren(&s->root, props), {"FillRect"}), c.fills);
        delete s;
    }
}

} // namespace
} // namespace qz::testing
