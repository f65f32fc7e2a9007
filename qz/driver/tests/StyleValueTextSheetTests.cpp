// Value texts of stored declarations, each from CSS text through the real sheet parser: keywords, units,
// timing functions, the side-table lists, gradients, border images and var() references.
#include "jx/Hash.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/StyleStore.h"
#include "qz/driver/StyleValueText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>

namespace qz {
namespace {

// The value text of the first declaration of `property` in "a { <declarations> }"; "<missing>" when the
// sheet holds none.
std::string sheetValueTextOf(const std::string& declarations, std::string_view property) {
    // Parses the declarations into a fresh store and returns the text of the first stored
    // declaration whose property has the given name. The lookup goes by stored name, so a
    // shorthand such as transition is examined through the longhands it was split into, for
    // example transition-delay.
    css::StyleStore store;
    css::parseStyleSheet("a { " + declarations + " }", store);
    for (const css::StyleDeclaration& d : store.declarations())
        if (css::propertyName(d.propertyId) == property) return cssValueText(store, d.propertyId, d.value);
    return "<missing>";
}

// One expectation: what is written in the sheet, which stored property to read back, and its exact
// text.
struct SheetTextCase {
    // Declarations without selector or braces, since sheetValueTextOf adds them.
    const char* css;
    // The stored property, which may differ from the one written in css: a filter is read back as
    // -qz-filter-functions.
    const char* property;
    const char* text;
};

// Uses EXPECT, so one wrong row does not hide the rows after it. The css of the row is printed
// with a failure, because the texts alone would not tell which row it was.
void expectSheetTexts(std::span<const SheetTextCase> cases) {
    for (const SheetTextCase& c : cases)
        EXPECT_EQ(sheetValueTextOf(c.css, c.property), c.text) << c.css;
}

// Texts come from the stored value, not from the source. An alpha of 0.5 is held as the byte 128,
// and 128 / 255 prints as 0.502. A calc() prints a fixed placeholder, and a rotate() prints its
// angle alone.
TEST(StyleValueTextSheet, PlainValues) {
    const SheetTextCase cases[] = {
        {"color: #f83931", "color", "#f83931"},
        {"color: rgba(255, 255, 255, 0.5)", "color", "rgba(255, 255, 255, 0.502)"},
        {"padding-left: 12.5px", "padding-left", "12.5px"},
        {"padding-left: 10px", "padding-left", "10px"},
        {"width: 50%", "width", "50%"},
        {"font-size: 1.5em", "font-size", "1.5em"},
        {"width: auto", "width", "auto"},
        {"max-width: none", "max-width", "none"},
        {"text-align: center", "text-align", "center"},
        {"color: inherit", "color", "inherit"},
        {"width: calc(10px + 50%)", "width", "calc(...)"},
        {"transform: rotate(45deg)", "transform", "45deg"},
    };
    expectSheetTexts(cases);
}

// A transition shorthand is read back as four parallel lists with one entry per transition. Times
// come out in milliseconds, so 1s gives 1000ms, and a delay that was left out prints as 0ms. A
// steps() without a position prints the CSS default, jump-end.
TEST(StyleValueTextSheet, TransitionsAndTimingFunctions) {
    const SheetTextCase cases[] = {
        {"transition: opacity 200ms ease-out", "transition-property", "opacity"},
        {"transition: opacity 200ms ease-out", "transition-duration", "200ms"},
        {"transition: opacity 200ms ease-out", "transition-timing-function", "ease-out"},
        {"transition: opacity 200ms ease-out", "transition-delay", "0ms"},
        {"transition: all 1s linear 50ms, color 2s ease-in-out", "transition-property", "all, color"},
        {"transition: all 1s linear 50ms, color 2s ease-in-out", "transition-duration", "1000ms, 2000ms"},
        {"transition: all 1s linear 50ms, color 2s ease-in-out", "transition-delay", "50ms, 0ms"},
        {"transition: all 1s linear 50ms, color 2s ease-in-out", "transition-timing-function",
         "linear, ease-in-out"},
        {"transition: color 1s ease", "transition-timing-function", "ease"},
        {"transition: color 1s ease-in", "transition-timing-function", "ease-in"},
        {"transition: color 1s cubic-bezier(0.1, 0.2, 0.3, 0.4)", "transition-timing-function",
         "cubic-bezier(0.1, 0.2, 0.3, 0.4)"},
        {"transition: color 1s step-start", "transition-timing-function", "step-start"},
        {"transition: color 1s step-end", "transition-timing-function", "step-end"},
        {"transition: color 1s steps(4, jump-start)", "transition-timing-function", "steps(4, jump-start)"},
        {"transition: color 1s steps(3)", "transition-timing-function", "steps(3, jump-end)"},
        {"transition: color 1s steps(2, jump-none)", "transition-timing-function", "steps(2, jump-none)"},
        {"transition: color 1s steps(5, jump-both)", "transition-timing-function", "steps(5, jump-both)"},
        {"transition: none", "transition-property", "none"},
    };
    expectSheetTexts(cases);
}

// The first time in an animation is its duration and the second its delay, so "2s linear 100ms"
// gives 2000ms and 100ms. A bare number is the iteration count. Parts left out print their initial
// value, such as running for the play state.
TEST(StyleValueTextSheet, Animations) {
    const SheetTextCase cases[] = {
        {"animation: spin 2s linear 3", "animation-iteration-count", "3"},
        {"animation: spin 2s linear infinite", "animation-iteration-count", "infinite"},
        {"animation: spin 2s linear 1.5", "animation-iteration-count", "1.5"},
        {"animation: spin 2s linear 100ms", "animation-duration", "2000ms"},
        {"animation: spin 2s linear 100ms", "animation-delay", "100ms"},
        {"animation: spin 2s linear", "animation-timing-function", "linear"},
        {"animation: spin 2s alternate-reverse both paused", "animation-direction", "alternate-reverse"},
        {"animation: spin 2s alternate-reverse both paused", "animation-fill-mode", "both"},
        {"animation: spin 2s alternate-reverse both paused", "animation-play-state", "paused"},
        {"animation: spin 2s reverse forwards", "animation-play-state", "running"},
        {"animation: spin 2s, fade 1s", "animation-duration", "2000ms, 1000ms"},
        {"animation: none", "animation-name", "none"},
    };
    expectSheetTexts(cases);
    // Animation names are kept as hashes, so the text shows the hash of "spin" in place of the
    // word. The expected text is built with the same hash function, so the test does not depend on
    // the hash's actual value.
    const std::string name = sheetValueTextOf("animation: spin 2s", "animation-name");
    char expected[32];
    std::snprintf(expected, sizeof expected, "<0x%08x>", jx::hashId("spin"));
    EXPECT_EQ(name, expected);
}

// Lengths left out of a shadow print as 0px: "1px 2px red" gains a blur and a spread, and a
// text-shadow also prints a spread of 0px. Named colours come back as hex. A font feature without
// a value prints 1, and font-variant: normal reads back as the feature list's word normal.
TEST(StyleValueTextSheet, FiltersShadowsFeaturesGradientsAndBorderImages) {
    const SheetTextCase cases[] = {
        {"filter: brightness(1.2) hue-rotate(90deg)", "-qz-filter-functions",
         "brightness(1.2) hue-rotate(90deg)"},
        {"filter: none", "-qz-filter-functions", "none"},
        {"box-shadow: inset 0 1px 3px 0 black", "box-shadow", "inset 0px 1px 3px 0px #000000"},
        {"box-shadow: 1px 2px red, 0 0 4px 2px rgba(0, 0, 255, 0.5)", "box-shadow",
         "1px 2px 0px 0px #ff0000, 0px 0px 4px 2px rgba(0, 0, 255, 0.502)"},
        {"box-shadow: none", "box-shadow", "none"},
        {"text-shadow: 1px 1px 2px #123456", "text-shadow", "1px 1px 2px 0px #123456"},
        {"font-feature-settings: \"liga\" 0, \"tnum\"", "font-feature-settings", "\"liga\" 0, \"tnum\" 1"},
        {"font-variant: normal", "font-feature-settings", "normal"},
        {"background-image: linear-gradient(90deg, red 0%, blue 100%)", "-qz-background-gradient",
         "linear-gradient(90deg, #ff0000 0%, #0000ff 100%)"},
        {"background-image: repeating-linear-gradient(45deg, red 0%, blue 25%)", "-qz-background-gradient",
         "repeating-linear-gradient(45deg, #ff0000 0%, #0000ff 25%)"},
        {"background-image: radial-gradient(circle at 25% 75%, red 0%, blue 100%)", "-qz-background-gradient",
         "radial-gradient(circle at 25% 75%, #ff0000 0%, #0000ff 100%)"},
        {"background-image: conic-gradient(from 30deg at 10% 20%, red 0%, blue 100%)",
         "-qz-background-gradient", "conic-gradient(from 30deg at 10% 20%, #ff0000 0%, #0000ff 100%)"},
    };
    expectSheetTexts(cases);
    // Three images are written but two are expected: the first one, a.png, is not among the extra
    // layers. Each entry takes 15 characters, so the two and their separator need 32 of the 80
    // bytes.
    char layers[80];
    std::snprintf(layers, sizeof layers, "<id 0x%08x>, <id 0x%08x>", jx::hashId("b.png"),
                  jx::hashId("c.png"));
    EXPECT_EQ(sheetValueTextOf("background-image: url(a.png), url(b.png), url(c.png)",
                               "-qz-background-extra-layers"),
              layers);
    // The source's widths are written in px, but the text gives bare numbers after the slash. The
    // image prints as the hash of its name.
    char border[120];
    std::snprintf(border, sizeof border, "<id 0x%08x> 10 20 30 40 fill / 1 2 3 4 round",
                  jx::hashId("frame.png"));
    EXPECT_EQ(sheetValueTextOf("border-image: url(frame.png) 10 20 30 40 fill / 1px 2px 3px 4px round",
                               "border-image"),
              border);
}

TEST(StyleValueTextSheet, VariablesWithAndWithoutFallback) {
    char plain[40], withFallback[60];
    // The hash covers the whole custom property name with its two dashes, so hashing "gap" would
    // not match. A fallback is printed as an ordinary value text after the comma.
    std::snprintf(plain, sizeof plain, "var(<0x%08x>)", jx::hashId("--gap"));
    std::snprintf(withFallback, sizeof withFallback, "var(<0x%08x>, 4px)", jx::hashId("--gap"));
    EXPECT_EQ(sheetValueTextOf("padding-left: var(--gap)", "padding-left"), plain);
    EXPECT_EQ(sheetValueTextOf("padding-left: var(--gap, 4px)", "padding-left"), withFallback);
}

// Indices a sheet does not hold (a stale payload, or the 0xFFFF "none") give each list's default word.
TEST(StyleValueTextSheet, IndicesOutsideTheSideTablesGiveTheDefaultWords) {
    // The sheet fills the shadow and transition tables with a single declaration each, so index 7
    // lies beyond the entries even in tables that are in use. Font features are the exception
    // among the default words: they give normal, not none.
    css::StyleStore sheet;
    css::parseStyleSheet("a { box-shadow: 1px 1px red; transition: color 1s; }", sheet);
    for (uint16_t index : {uint16_t(7), uint16_t(0xFFFF)}) {
        EXPECT_EQ(cssShadowListText(sheet, index), "none");
        EXPECT_EQ(cssTransitionListText(sheet, css::PropTransitionDuration, index), "none");
        EXPECT_EQ(cssAnimationListText(sheet, css::PropAnimationName, index), "none");
        EXPECT_EQ(cssFilterListText(sheet, index), "none");
        EXPECT_EQ(cssFontFeatureText(sheet, index), "normal");
        EXPECT_EQ(cssGradientText(sheet, index), "none");
        EXPECT_EQ(cssBorderImageText(sheet, index), "none");
        EXPECT_EQ(cssBackgroundLayersText(sheet, index), "none");
    }
    // A var() whose fallback index is past the sheet's interned values prints the word of kind none.
    EXPECT_EQ(
        cssValueText(sheet, css::PropPaddingLeft, css::CSSValue::make(css::ValueReference, 0x1234, 0, 40)),
        "var(<0x00001234>, none)");
}

// Probes both sides of each table's end: keyword 49 and unit 8 have words, 50 and 9 give an empty
// text. Keywords 12 and 13 lie inside the range and are empty too, so an empty text does not by
// itself mean an index past the end.
TEST(StyleValueTextSheet, KeywordAndUnitTables) {
    EXPECT_EQ(cssKeywordText(0), "none");
    EXPECT_EQ(cssKeywordText(11), "underline");
    EXPECT_EQ(cssKeywordText(12), "");
    EXPECT_EQ(cssKeywordText(13), "");
    EXPECT_EQ(cssKeywordText(27), "currentcolor");
    EXPECT_EQ(cssKeywordText(49), "space");
    EXPECT_EQ(cssKeywordText(50), "");
    EXPECT_EQ(cssUnitText(6), "%");
    EXPECT_EQ(cssUnitText(8), "ch");
    EXPECT_EQ(cssUnitText(9), "");
    // An empty store is enough here, because the hash is carried in the value itself. Zero is
    // still printed with all eight digits.
    EXPECT_EQ(cssValueText(css::StyleStore(), css::PropOpacity, css::CSSValue::make(css::ValueNameHash, 0)),
              "<id 0x00000000>");
}

} // namespace
} // namespace qz
