// The menus' picture (a menu with a row of every column kind, a combo box with its drop-down open under it
// and a menu bar) in the default style sheet (with one rule drawing the row's icon), painted through the CPU
// reference renderer at 96 and 144 DPI and compared with the committed golden PNGs byte for byte. Only
// scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/widgets/menus/tests/MenuPicture.h"

namespace qz::testing {
namespace {

using MenuGolden = StyledTreeFixture;

TEST_F(MenuGolden, MenuComboBoxAndMenuBar) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "menus-96dpi.png"}, {1.5f, "menus-144dpi.png"}};
    addSheet(defaultStyleSheetText());
    addSheet(".golden { background-color: var(--window-bg); color: var(--text); }"
             ".menu-picture-icon { background-color: var(--accent); border-radius: 2px; }");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint16_t width = uint16_t(kMenuPictureWidth * c.scale),
                       height = uint16_t(kMenuPictureHeight * c.scale);
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);
        MenuPicture picture;
        picture.build(r, c.scale, [this] { settleTree(); });
        if (HasFatalFailure()) return;

        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        root.reset(); // the tree goes before the sources it shows
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_MENUS_GOLDENS, c.file));
    }
}

} // namespace
} // namespace qz::testing
