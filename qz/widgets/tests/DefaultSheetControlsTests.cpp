// Every basic control styled by the default style sheet: each one gets a style, and styling, fonts and
// layout of the whole set log nothing.
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/StyleContext.h"
#include "qz/widgets/QZBackdrop.h"
#include "qz/widgets/QZBox.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZLinkButton.h"
#include "qz/widgets/QZMover.h"
#include "qz/widgets/QZProgressSpinner.h"
#include "qz/widgets/QZResizer.h"
#include "qz/widgets/QZScrollBar.h"
#include "qz/widgets/QZSeparator.h"
#include "qz/widgets/QZSlider.h"
#include "qz/widgets/QZStack.h"
#include "qz/widgets/QZSwitch.h"

#include <string_view>

namespace qz::testing {
namespace {

using DefaultSheetControls = StyledTreeFixture;

TEST_F(DefaultSheetControls, EveryControlStylesWithoutAWarning) {
    const std::string_view sheet = defaultStyleSheetText();
    ASSERT_FALSE(sheet.empty());
    addSheet(sheet);
    QZWidget* r = makeRoot({0, 0, 600, 800});
    QZWidget* controls[] = {new QZButton,          new QZLinkButton,  new QZLabel,
                            new QZCheckBox,        new QZRadioButton, new QZToggleButton,
                            new QZCheckmark,       new QZScrollBar,   new QZSlider,
                            new QZSwitch,          new QZMover,       new QZResizer,
                            new QZProgressSpinner, new QZSeparator,   new QZStack,
                            new QZBackdrop,        new QZBox,         new QZIcon};
    int32_t y = 0;
    for (QZWidget* w : controls) {
        r->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect({0, y, 200, 30});
        w->setText(jx::ImmutableString("Text"));
        y += 40;
    }
    const std::string before = backend.text();
    settleTree();
    for (QZWidget* w : controls)
        EXPECT_NE(w->getCurrentStyleEntry(), nullptr) << w->getClassName();
    for (QZWidget* w : controls)
        w->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // The headless toolkit has no font files: falling back to the dummy font is the one announced warning.
    std::string logged = backend.text().substr(before.size());
    const std::string announced = "Warning: No fonts registered. Using dummy font fallback.\n";
    if (const size_t at = logged.find(announced); at != std::string::npos) logged.erase(at, announced.size());
    EXPECT_EQ(logged, "") << "styling the controls logged something";
}

} // namespace
} // namespace qz::testing
