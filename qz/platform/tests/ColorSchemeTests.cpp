// The platform's colour scheme reaches the style contexts: what the window thread's services report when
// the backend starts, and again after the window thread announces a change, selects the
// @media (prefers-color-scheme) rules for the widgets of every editor window.
#include "BackendTestSupport.h"

#include "qz/core/QZWidget.h"
#include "qz/css/CSSParser.h"
#include "qz/css/ComputedStyle.h"
#include "qz/css/StyleContext.h"
#include "qz/platform/WindowEvents.h"

#include <memory>

namespace qz::testing {
namespace {

// The three rules have equal specificity, so a matching media rule wins by coming later. With no
// preference neither matches and the plain green stays.
constexpr const char* kSheet = ".probe{background-color:#00ff00}"
                               "@media (prefers-color-scheme: dark){.probe{background-color:#ff0000}}"
                               "@media (prefers-color-scheme: light){.probe{background-color:#0000ff}}";
// These values hold alpha, blue, green and red from the top byte down, so the sheet's #ff0000
// reads back as 0xff0000ff.
constexpr uint32_t kGreen = 0xff00ff00; // no preference
constexpr uint32_t kRed = 0xff0000ff;   // dark
constexpr uint32_t kBlue = 0xffff0000;  // light

// Gives 0 for a widget without a style entry, which equals none of the three opaque colours.
uint32_t backgroundOf(const QZWidget* widget) {
    const css::ComputedStyle* entry = widget->defaultStyleEntry();
    return entry ? entry->backgroundColor : 0;
}

class ColorScheme : public ClockedBackendFixture {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which the first test relies on to pick up the scheme at
        // start.
        fake.preferredScheme = 2; // the platform prefers dark before the backend starts
        ClockedBackendFixture::SetUp();
        auto sheet = std::make_unique<css::StyleStore>();
        css::parseStyleSheet(kSheet, *sheet, ui->styleContext);
        // Added through the first window's context only, yet the tests expect its rules on the
        // second window's probe too.
        ui->styleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
        probe = addProbe(ui);
        pushSecondWindow();
        settle();
        ASSERT_EQ(toolkit->uiContextCount(), 2);
        second = toolkit->uiContextAtPosition(1);
        secondProbe = addProbe(second);
        settle();
    }
    // Makes the given window's context current while the widget is created and inserted, then
    // restores the previous one, so later steps of the test run in the context they started with.
    QZWidget* addProbe(UIContext* context) {
        UIContext* previous = currentUIContext();
        makeUIContextCurrent(context);
        auto* widget = new QZWidget;
        widget->setCssClass(jx::ImmutableString("probe"));
        widget->rect = {0, 0, 20, 20};
        context->viewports.getMainViewportRoot()->insertChildRelative(widget, ChildRelation::Before, nullptr,
                                                                      0);
        makeUIContextCurrent(previous);
        return widget;
    }
    void reportScheme(uint8_t scheme) {
        // The event names no scheme, so the new value has to be in place before it is pushed.
        fake.preferredScheme = scheme;
        fake.push(new detached::Event(detached::EventKind::ColorSchemeChanged, detached::kNoSlot));
        settle();
    }

    QZWidget* probe = nullptr;
    UIContext* second = nullptr;
    QZWidget* secondProbe = nullptr;
};

TEST_F(ColorScheme, ThePlatformsSchemeSelectsTheMediaRulesInEveryWindow) {
    EXPECT_EQ(toolkit->platform.colorScheme, 2);
    EXPECT_EQ(ui->styleContext->colorScheme(), 2) << "taken when the backend started";
    EXPECT_EQ(backgroundOf(probe), kRed);
    EXPECT_EQ(backgroundOf(secondProbe), kRed) << "a window opened later styles for the same scheme";

    struct Case {
        const char* name;
        uint8_t scheme;
        uint32_t background;
    };
    // The cases run in sequence on one fixture that starts dark, so each row is a change from the
    // row before, and the last returns to the starting scheme.
    const Case cases[] = {
        {"light", 1, kBlue},
        {"light again: nothing changes", 1, kBlue},
        {"no preference", 0, kGreen},
        {"dark", 2, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reportScheme(c.scheme);
        EXPECT_EQ(ui->styleContext->colorScheme(), c.scheme);
        EXPECT_EQ(backgroundOf(probe), c.background);
        EXPECT_EQ(backgroundOf(secondProbe), c.background) << "the second window's widgets restyle too";
    }
}

TEST_F(ColorScheme, EveryRegisteredContextTakesTheScheme) {
    css::StyleContext* own = toolkit->createStyleContext();
    // The test keeps its own reference while the change is delivered, and gives it back at the
    // end.
    own->addRef();
    reportScheme(1);
    EXPECT_EQ(own->colorScheme(), 1);
    own->release();
}

} // namespace
} // namespace qz::testing
