// A 256 px HSL wheel at HSLA (0.3, 0.7, 0.4, 1) and a 300 × 48 gradient editor with four stops, one of
// them translucent, painted through the CPU reference renderer in the default style sheet and compared
// with the committed golden PNGs byte for byte. Only scripts/regenerate-reference-goldens.sh rewrites
// them (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/widgets/QZGradientEditor.h"
#include "qz/widgets/QZHslColorPicker.h"

namespace qz::testing {
namespace {

using GradientGolden = StyledTreeFixture;

TEST_F(GradientGolden, HslWheel) {
    constexpr uint16_t side = 256;
    QZWidget* r = makeDefaultLookRoot(side, side);
    auto* wheel = new QZHslColorWheel;
    r->insertChildRelative(wheel, ChildRelation::Before, nullptr, 0);
    wheel->setRect({0, 0, side, side});
    wheel->setHsla({0.3f, 0.7f, 0.4f, 1.0f}, false);
    settleTree();
    const std::vector<uint8_t> pixels = referenceFrame(side, side);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(matchesGolden(pixels, side, side, QZ_WIDGETS_GOLDENS, "hsl-wheel.png"));
}

TEST_F(GradientGolden, EditorWithATranslucentStop) {
    constexpr uint16_t width = 300, height = 48;
    QZWidget* r = makeDefaultLookRoot(width, height);
    auto* editor = new QZGradientEditor;
    r->insertChildRelative(editor, ChildRelation::Before, nullptr, 0);
    editor->setRect({0, 0, width, height});
    editor->setStopMidpoint(0, 0.3f);
    const int32_t added = editor->insertStopAt(0.75f);
    editor->setStopColor(added, 0x60FF00FFu);
    settleTree();
    const std::vector<uint8_t> pixels = referenceFrame(width, height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_WIDGETS_GOLDENS, "gradient-editor.png"));
}

} // namespace
} // namespace qz::testing
