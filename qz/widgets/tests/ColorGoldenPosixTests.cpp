// A colour picker with its hex field and a translucent circle swatch in the default style sheet, painted
// through the CPU reference renderer and compared with the committed golden PNG byte for byte. Only
// scripts/regenerate-reference-goldens.sh rewrites the golden (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZColorSwatch.h"

namespace qz::testing {
namespace {

using ColorGolden = StyledTreeFixture;

TEST_F(ColorGolden, PickerWithHexFieldAndCircleSwatch) {
    constexpr uint16_t width = 300, height = 256;
    QZWidget* r = makeDefaultLookRoot(width, height);
    auto* picker = new QZColorPicker;
    r->insertChildRelative(picker, ChildRelation::Before, nullptr, 0);
    picker->setRect({8, 8, 220, 240});
    picker->setShowHex(true);
    picker->setColorHsv({0.6f, 0.8f, 0.9f, 0.5f}, false);
    auto* swatch = new QZColorSwatch;
    r->insertChildRelative(swatch, ChildRelation::Before, nullptr, 0);
    swatch->setRect({240, 8, 48, 48});
    swatch->setCircle(true);
    swatch->setColorHsv({0.6f, 0.8f, 0.9f, 0.5f});
    settleTree();

    const std::vector<uint8_t> pixels = referenceFrame(width, height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_WIDGETS_GOLDENS, "color-picker.png"));
}

} // namespace
} // namespace qz::testing
