// The swatch's painting under a style: the rounded clip from percentage and length radii around the
// rectangle, and the disc's border ring in the top border's colour and width.
#include "PaintedControlsFixture.h"

#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/QZColorSwatch.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::testing {
namespace {

class StyledSwatchPaint : public HandPaintedFixture<StyledTreeFixture> {
protected:
    QZColorSwatch* styledSwatch(const char* sheet, float scale) {
        replaceSheets(sheet);
        QZWidget* r = makeRoot({0, 0, 200, 200});
        auto* swatch = new QZColorSwatch;
        r->insertChildRelative(swatch, ChildRelation::Before, nullptr, 0);
        swatch->setRect({0, 0, 40, 20});
        swatch->setColor(jx::Color(10, 20, 30, 255));
        r->setScaleFactor(scale, true);
        settleTree();
        swatch->setRect({0, 0, 40, 20});
        return swatch;
    }
};

TEST_F(StyledSwatchPaint, RoundedRectangleAndBorderedDisc) {
    const uint32_t color = jx::Color(10, 20, 30, 255).toWord();
    {
        SCOPED_TRACE("percentage radii: 25 % of the shorter side");
        QZColorSwatch* swatch = styledSwatch("QZColorSwatch { border-radius: 25%; }", 1.0f);
        const jx::RectT<int32_t> p = swatch->getPaddingRect();
        expected.clear();
        expected.pushRoundedClip(0, 0, 40, 20, 5, 5, 5, 5);
        expected.fillRectI(p, color);
        expected.popRoundedClip();
        EXPECT_EQ(painted(swatch), drawnByHand());
    }
    {
        SCOPED_TRACE("length radii scale and are fitted to the box");
        QZColorSwatch* swatch = styledSwatch("QZColorSwatch { border-radius: 30px 0 0 0; }", 1.0f);
        swatch->setRect({0, 0, 40, 20});
        expected.clear();
        expected.pushRoundedClip(0, 0, 40, 20, 20, 0, 0, 0);
        expected.fillRectI(swatch->getPaddingRect(), color);
        expected.popRoundedClip();
        EXPECT_EQ(painted(swatch), drawnByHand());
    }
    {
        SCOPED_TRACE("disc with a 2 px border at 192 dpi");
        QZColorSwatch* swatch = styledSwatch("QZColorSwatch { border: 2px solid #ff0000; }", 2.0f);
        swatch->setCircle(true);
        const jx::RectT<int32_t> p = swatch->getPaddingRect();
        const int32_t side = std::min(p.w, p.h);
        const jx::RectT<int32_t> disc{p.x + (p.w - side) / 2, p.y + (p.h - side) / 2, side, side};
        expected.clear();
        expected.beginPath();
        expected.ellipseInRect(disc);
        expected.fill(color, 4);
        expected.beginPath();
        const float half = float(side) / 2.0f;
        expected.ellipse(float(disc.x) + half, float(disc.y) + half, half - 2.0f, half - 2.0f);
        expected.stroke(0xFF0000FFu, 4.0f, 17);
        EXPECT_EQ(painted(swatch), drawnByHand());
    }
}

} // namespace
} // namespace qz::testing
