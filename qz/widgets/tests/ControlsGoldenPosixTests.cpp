// Every basic control in the default style sheet, painted through the CPU reference renderer at 96 and
// 144 DPI, with the product's icon font for the check mark, and compared with its committed golden PNG
// byte for byte. Only scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets
// QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/ReferenceFonts.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/text/FontRegistry.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZLinkButton.h"
#include "qz/widgets/QZProgressSpinner.h"
#include "qz/widgets/QZScrollBar.h"
#include "qz/widgets/QZSeparator.h"
#include "qz/widgets/QZSlider.h"
#include "qz/widgets/QZSwitch.h"

namespace qz::testing {
namespace {

// At 96 DPI; the 144-DPI frame is 1.5 times as large.
constexpr uint16_t kWidth = 320;
constexpr uint16_t kHeight = 240;

using ControlsGolden = StyledTreeFixture;

TEST_F(ControlsGolden, EveryControlInTheDefaultSheet) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "controls-96dpi.png"}, {1.5f, "controls-144dpi.png"}};
    ASSERT_TRUE(reference::registerIconFont(*fontRegistry()));
    addSheet(defaultStyleSheetText());
    // The controls stand on a window's background with its text colour, as in the editor.
    addSheet(".golden { background-color: var(--window-bg); color: var(--text); }");
    for (const Case& c : cases) {
        const uint16_t width = uint16_t(kWidth * c.scale), height = uint16_t(kHeight * c.scale);
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);
        auto add = [r](QZWidget* w, jx::RectT<int32_t> at, const char* text = nullptr) {
            r->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
            w->setRect(at);
            if (text) w->setText(jx::ImmutableString(text));
            return w;
        };
        const float s = c.scale;
        auto at = [s](int x, int y, int w, int h) {
            return jx::RectT<int32_t>{int(x * s), int(y * s), int(w * s), int(h * s)};
        };
        add(new QZButton, at(8, 8, 90, 24), "Button");
        auto* toggled = static_cast<QZButton*>(add(new QZButton, at(104, 8, 90, 24), "Toggled"));
        toggled->setToggleMode(true);
        toggled->setValue(1);
        add(new QZLinkButton, at(200, 8, 90, 24), "Link");
        add(new QZLabel, at(8, 40, 140, 20), "A label that is cut short");
        auto* check = add(new QZCheckBox, at(8, 66, 140, 20), "Check box");
        check->setValue(1);
        add(new QZRadioButton, at(160, 66, 140, 20), "Radio");
        auto* bar = static_cast<QZScrollBar*>(add(new QZScrollBar, at(8, 96, 200, 12)));
        bar->setLimits(0, 100, 25);
        bar->setValueDouble(40);
        auto* slider = static_cast<QZSlider*>(add(new QZSlider, at(8, 116, 200, 20)));
        slider->setValueDouble(0.3);
        auto* on = add(new QZSwitch, at(8, 144, 40, 20));
        on->setValue(1);
        add(new QZSwitch, at(56, 144, 40, 20));
        add(new QZSeparator, at(8, 172, 200, 2));
        add(new QZProgressSpinner, at(220, 140, 24, 24));
        r->setScaleFactor(c.scale, true);
        settleTree();

        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_WIDGETS_GOLDENS, c.file));
    }
}

} // namespace
} // namespace qz::testing
