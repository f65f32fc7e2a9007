// A scrolled row of a box layout with its gap rules and edge fades, drawn by the CPU reference renderer
// and compared with its committed golden PNG byte for byte. scripts/regenerate-reference-goldens.sh
// rewrites the golden (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/qz_scroll_fade.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/tests/BoxLayoutTestSupport.h"

namespace qz::testing {
namespace {

using BoxLayoutGolden = StyledTreeFixture;

// The layout pass is the real one, but the picture is put together by hand: gap rules, then flat
// child rectangles, then the edge fades. SizedChild draws nothing of its own here.
TEST_F(BoxLayoutGolden, AScrolledRowWithFadesAndGapRules) {
    addSheet("QZBoxLayout { column-rule: 4px solid #3060c0; scroll-fade: 24px #000000a0; }");
    makeRoot({0, 0, 320, 240});
    auto* box = new QZBoxLayout(0);
    root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
    box->setGravity(GravityBits::Default);
    box->setRect({20, 60, 280, 120});
    box->setSpacing(12);
    box->setDistribution(LayoutDistribution::Preferred);
    box->setCrossAxisSize(2);
    box->setOverflowFadeout(true);
    for (int i = 0; i < 6; ++i) {
        auto* child = new SizedChild({70, 70, 70, 20, 60, 120});
        child->setGravity(0);
        box->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    }
    restyle();
    box->invalidate(3, false);
    box->layoutNow();
    box->setScrollOffset(90, true);
    // Six 70-px children and five 12-px gaps make 480 px, so a 280-px box leaves 200 to scroll. At
    // offset 90, 90 px are hidden before the box and 110 after it, which gives both fades an edge
    // to cover.
    ASSERT_EQ(box->getOverflowRange(), 200);

    reference::ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    const std::vector<uint8_t> pixels =
        stage.draw(reference::kSceneWidth, reference::kSceneHeight, [&](DrawList& d) {
            // From here on coordinates are the box's own, the ones its children's rectangles use.
            d.translate(float(box->rect.x), float(box->rect.y));
            d.fillRectI({0, 0, box->rect.w, box->rect.h}, 0xFFF0E8E0);
            d.save();
            d.intersectClipI({0, 0, box->rect.w, box->rect.h});
            box->paintSpaces(&d, {0, 0, box->rect.w, box->rect.h}, box->firstChild());
            const jx::Vec2T<int32_t> o = box->getChildOffset();
            uint32_t shade = 0xFF4080A0;
            // The rectangles keep their unscrolled positions, so the offset is added by hand. The
            // shade steps from 0xFF4080A0 to 0xFF90BCC8 over six children without a carry between
            // channels.
            for (QZWidget* c = box->firstChild(); c; c = c->nextInList(), shade += 0x00100C08)
                d.fillRectI({c->rect.x + o.x, c->rect.y + o.y, c->rect.w, c->rect.h}, shade);
            // Drawn last, since the fades have to lie over the children they darken.
            drawScrollFade(&d, {0, 0, box->rect.w, box->rect.h}, box->getScrollInfo(),
                           getScrollFadeStyle(box));
            d.restore();
        });
    EXPECT_TRUE(matchesGolden(pixels, reference::kSceneWidth, reference::kSceneHeight, QZ_REFERENCE_GOLDENS,
                              "box-layout-scrolled-row.png"));
}

} // namespace
} // namespace qz::testing
