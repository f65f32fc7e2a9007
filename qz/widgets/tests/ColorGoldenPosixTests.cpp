// A colour picker with its hex field and a translucent circle swatch in the default style sheet, painted
// through the CPU reference renderer and compared with the committed golden PNG byte for byte. Only
// scripts/regenerate-reference-goldens.sh rewrites the golden (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/DefaultStyleSheet.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/reference/ReferenceScene.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZColorSwatch.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

std::string_view colorGoldenSheet() {
    for (const css::EmbeddedFile& f : css::defaultStyleSheetFiles())
        if (std::string_view(f.path) == css::kDefaultStyleSheetPath) return {reinterpret_cast<const char*>(f.data), f.size};
    return {};
}

std::vector<uint8_t> readColorGolden(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using ColorGolden = StyledTreeFixture;

TEST_F(ColorGolden, PickerWithHexFieldAndCircleSwatch) {
    constexpr uint16_t width = 300, height = 256;
    addSheet(colorGoldenSheet());
    addSheet(".golden { background-color: var(--window-bg); color: var(--text); }");
    QZWidget* r = makeRoot({0, 0, width, height});
    r->setCssClass(jx::ImmutableString("golden"));
    r->changeFlags2(WidgetFlags2::ParentBackground, 0);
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

    reference::ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    const uint16_t list = stage.createList();
    DrawList d(list);
    PaintProps props;
    r->paint(&d, props, {0, 0, width, height}, nullptr);
    const std::vector<uint8_t> pixels = stage.render(list, width, height);
    d.clear();
    const std::vector<uint8_t> png = reference::encodePng(pixels, width, height);
    ASSERT_FALSE(png.empty());
    const std::string golden = std::string(QZ_WIDGETS_GOLDENS) + "/color-picker.png";
    if (std::getenv("QZ_WRITE_REFERENCE_GOLDENS")) {
        ASSERT_TRUE(reference::writePng(golden, pixels, width, height));
        return;
    }
    const std::vector<uint8_t> expected = readColorGolden(golden);
    ASSERT_FALSE(expected.empty()) << "missing golden " << golden;
    if (png != expected) {
        const std::string actual = ::testing::TempDir() + "actual-color-picker.png";
        reference::writePng(actual, pixels, width, height);
        ADD_FAILURE() << "the colour widgets differ from " << golden << "; this frame is in " << actual;
    }
}

} // namespace
} // namespace qz::testing
