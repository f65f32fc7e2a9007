// The swatch's painting under a style: the rounded clip from percentage and length radii around the
// rectangle, and the disc's border ring in the top border's colour and width.
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZColorSwatch.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::testing {
namespace {

// Two draw lists on one graphics context are compared as text: the swatch paints itself into one,
// the test writes the expected commands into the other by hand, and both are printed. Each case
// installs its sheet, builds and settles a fresh tree, then paints. The hand-written list is
// cleared by the case itself, the painted one by the paint helper, so no commands carry over
// between cases.
class StyledSwatchPaint : public StyledTreeFixture {
protected:
    void SetUp() override {
        StyledTreeFixture::SetUp();
        graphics = ui->retainedLists.context();
        ASSERT_NE(graphics, nullptr);
        handle = graphics->createList(0);
        expectedHandle = graphics->createList(0);
        list.listHandle = handle;
        expected.listHandle = expectedHandle;
    }
    // Both lists are given back to the context before the base fixture, whose ui supplied that
    // context, is torn down.
    void TearDown() override {
        list.clear();
        expected.clear();
        graphics->destroyList(handle);
        graphics->destroyList(expectedHandle);
        StyledTreeFixture::TearDown();
    }
    QZColorSwatch* styledSwatch(const char* sheet, float scale) {
        replaceSheets(sheet);
        QZWidget* r = makeRoot({0, 0, 200, 200});
        auto* swatch = new QZColorSwatch;
        r->insertChildRelative(swatch, ChildRelation::Before, nullptr, 0);
        swatch->setRect({0, 0, 40, 20});
        swatch->setColor(jx::Color(10, 20, 30, 255));
        r->setScaleFactor(scale, true);
        settleTree();
        // Set again after settling, so the painted box is 40 by 20 whatever layout and the scale
        // factor did to it; the expected numbers rest on that size.
        swatch->setRect({0, 0, 40, 20});
        return swatch;
    }
    std::string painted(QZWidget* w) {
        list.clear();
        w->onPaint(&list, PaintProps{}, {0, 0, w->getRect().w, w->getRect().h});
        return pmw::printCommands(*graphics, handle);
    }
    std::string byHand() { return pmw::printCommands(*graphics, expectedHandle); }

    pmw::Context* graphics = nullptr;
    uint16_t handle = 0xFFFF, expectedHandle = 0xFFFF;
    DrawList list, expected;
};

TEST_F(StyledSwatchPaint, RoundedRectangleAndBorderedDisc) {
    const uint32_t color = jx::Color(10, 20, 30, 255).toWord();
    {
        SCOPED_TRACE("percentage radii: 25 % of the shorter side");
        QZColorSwatch* swatch = styledSwatch("QZColorSwatch { border-radius: 25%; }", 1.0f);
        const jx::RectT<int32_t> p = swatch->getPaddingRect();
        expected.clear();
        // The shorter side is 20, and 25 % of it gives 5 for each corner.
        expected.pushRoundedClip(0, 0, 40, 20, 5, 5, 5, 5);
        expected.fillRectI(p, color);
        expected.popRoundedClip();
        EXPECT_EQ(painted(swatch), byHand());
    }
    {
        SCOPED_TRACE("length radii scale and are fitted to the box");
        QZColorSwatch* swatch = styledSwatch("QZColorSwatch { border-radius: 30px 0 0 0; }", 1.0f);
        swatch->setRect({0, 0, 40, 20});
        expected.clear();
        // A 30 px radius does not fit the 20 px left side, so it shrinks by 20/30 to 20; the zero
        // radii stay zero.
        expected.pushRoundedClip(0, 0, 40, 20, 20, 0, 0, 0);
        expected.fillRectI(swatch->getPaddingRect(), color);
        expected.popRoundedClip();
        EXPECT_EQ(painted(swatch), byHand());
    }
    {
        SCOPED_TRACE("disc with a 2 px border at 192 dpi");
        QZColorSwatch* swatch = styledSwatch("QZColorSwatch { border: 2px solid #ff0000; }", 2.0f);
        swatch->setCircle(true);
        const jx::RectT<int32_t> p = swatch->getPaddingRect();
        const int32_t side = std::min(p.w, p.h);
        // The largest square centred in the padding rectangle: one of 32 by 12 would give a side
        // of 12, set in by 10 on the left.
        const jx::RectT<int32_t> disc{p.x + (p.w - side) / 2, p.y + (p.h - side) / 2, side, side};
        expected.clear();
        expected.beginPath();
        expected.ellipseInRect(disc);
        expected.fill(color, 4);
        expected.beginPath();
        const float half = float(side) / 2.0f;
        // The 4 px stroke lies half on each side of its path, so a radius 2 px smaller puts the
        // ring's outer edge on the disc's edge. The width is the 2 px border times the scale of 2.
        expected.ellipse(float(disc.x) + half, float(disc.y) + half, half - 2.0f, half - 2.0f);
        expected.stroke(0xFF0000FFu, 4.0f, 17);
        EXPECT_EQ(painted(swatch), byHand());
    }
}

} // namespace
} // namespace qz::testing
