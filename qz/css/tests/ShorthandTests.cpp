// Shorthand expansion and font families, checked on the store dump with a small family double.
#include "qz/css/CSSParser.h"
#include "qz/css/FontFamilyResolver.h"
#include "qz/css/StyleStoreDump.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::css {
namespace {

// Knows three families by name, one generic family, and a default family of 1.
class FamilyDouble : public FontFamilyResolver {
public:
    // The double compares its whole argument, so it knows exact single names and answers -2 to a
    // list such as "Nonesuch, serif". The cases below that expect 2 for that list therefore also
    // check that the caller splits at the commas and asks again with "serif" alone. Quotes must be
    // gone before the call too, because "Segoe UI" in quotes is expected to give 7.
    int resolveFamilyList(std::string_view families) override {
        if (families == "serif") return 2;
        if (families == "sans-serif") return 3;
        if (families == "Segoe UI") return 7;
        return -2;
    }
    // Generic names arrive here as a hash, which must come from the same jx::hashId. No other
    // method returns 4, so a 4 in a dump proves that this path was taken, as for var(--f,
    // monospace).
    int genericFamily(uint32_t nameHash) override { return nameHash == jx::hashId("monospace") ? 4 : -2; }
    // Neither lookup above returns 1, so a 1 in a dump means that the default was used after the
    // lookups had failed.
    uint16_t defaultFamily() override { return 1; }
};

// Runs single declarations through the parser with the family double installed and compares the
// dumped store as text. The expected strings fix the order of the longhands as well as their
// values.
class CssShorthands : public ::testing::Test {
protected:
    // The resolver is installed as a pointer to a member. Googletest builds a new fixture for each
    // test, so families_ exists before this call and is destroyed only after TearDown.
    void SetUp() override { installFontFamilyResolver(&families_); }
    // Unhooks the double before families_ is destroyed. WithoutResolverNothingResolves also counts
    // on no resolver being left installed by an earlier test in the same process.
    void TearDown() override { installFontFamilyResolver(nullptr); }

    // One declaration list, placed inside "a { }", and the text expected after the rule's header
    // line. An empty dump means that the declaration was dropped without an error line.
    struct Case {
        const char* declarations;
        const char* dump; // lines after "rule 0 a spec=0,0,1"
    };
    // Each case gets a new store, so the rule index in the header stays 0 and no declaration leaks
    // into the next case. EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    void expectDumps(std::span<const Case> cases) {
        for (const Case& c : cases) {
            // The numbers in expected error lines fit positions in this whole string. In "a { gap:
            // ; width: 1px }" the semicolon is at 9 counted from zero, and the error says 10, just
            // behind it. A different prefix would shift those numbers.
            std::string css = std::string("a { ") + c.declarations + " }";
            StyleStore store;
            parseStyleSheet(css, store);
            EXPECT_EQ(dumpStyleStore(store, buildNameDictionary(css)),
                      std::string("rule 0 a spec=0,0,1\n") + c.dump)
                << c.declarations;
        }
    }

    FamilyDouble families_;
};

// A part that is left out still gets a value: "border: solid" writes 3px and currentcolor. The
// style none forces the width to 0px even when 4px is given. The four sides share one
// border-style, so "border-left: none" leaves that entry out and the style of the other sides is
// not overwritten. The rule shorthands do always write their style, which is none for
// "column-rule: 2px".
TEST_F(CssShorthands, BordersOutlinesAndRules) {
    // The var(--missing) case has no value to expand, so each of the nine longhands becomes unset,
    // and each carries the !important of the shorthand.
    const Case cases[] = {
        {"border: 2px solid red",
         "  border-top-width: 2px\n  border-right-width: 2px\n  border-bottom-width: 2px\n  "
         "border-left-width: 2px\n"
         "  border-style: solid\n  border-top-color: #FF0000FF\n  border-right-color: #FF0000FF\n"
         "  border-bottom-color: #FF0000FF\n  border-left-color: #FF0000FF\n"},
        {"border: solid",
         "  border-top-width: 3px\n  border-right-width: 3px\n  border-bottom-width: 3px\n  "
         "border-left-width: 3px\n"
         "  border-style: solid\n  border-top-color: currentcolor\n  border-right-color: currentcolor\n"
         "  border-bottom-color: currentcolor\n  border-left-color: currentcolor\n"},
        {"border: red thick",
         "  border-top-width: 5px\n  border-right-width: 5px\n  border-bottom-width: 5px\n  "
         "border-left-width: 5px\n"
         "  border-top-color: #FF0000FF\n  border-right-color: #FF0000FF\n  border-bottom-color: #FF0000FF\n"
         "  border-left-color: #FF0000FF\n"},
        {"border: none 4px",
         "  border-top-width: 0px\n  border-right-width: 0px\n  border-bottom-width: 0px\n  "
         "border-left-width: 0px\n"
         "  border-style: none\n  border-top-color: currentcolor\n  border-right-color: currentcolor\n"
         "  border-bottom-color: currentcolor\n  border-left-color: currentcolor\n"},
        {"border: var(--missing) !important",
         "  border-top-width: unset !important\n  border-right-width: unset !important\n"
         "  border-bottom-width: unset !important\n  border-left-width: unset !important\n"
         "  border-style: unset !important\n  border-top-color: unset !important\n"
         "  border-right-color: unset !important\n  border-bottom-color: unset !important\n"
         "  border-left-color: unset !important\n"},
        {"border-left: dashed blue",
         "  border-left-width: 3px\n  border-style: dashed\n  border-left-color: #0000FFFF\n"},
        {"border-left: none", "  border-left-width: 0px\n  border-left-color: currentcolor\n"},
        {"border-top: inherit", "  border-top-width: inherit\n  border-top-color: inherit\n"},
        {"outline: none", "  outline-width: 0px\n  outline-style: none\n  outline-color: currentcolor\n"},
        {"column-rule: 2px",
         "  column-rule-width: 2px\n  column-rule-style: none\n  column-rule-color: currentcolor\n"},
        {"row-rule: dotted",
         "  row-rule-width: 3px\n  row-rule-style: dotted\n  row-rule-color: currentcolor\n"},
        {"gap-rule: 1px solid",
         "  column-rule-width: 1px\n  column-rule-style: solid\n  column-rule-color: currentcolor\n"
         "  row-rule-width: 1px\n  row-rule-style: solid\n  row-rule-color: currentcolor\n"},
    };
    expectDumps(cases);
}

// A single gap value serves both axes, and with two the row gap comes first. A scroll-fade without
// a colour writes no colour entry, so a colour set earlier stays, whereas text-decoration without
// one resets it to currentcolor.
TEST_F(CssShorthands, GapDecorationFadeAndOrigin) {
    // The two cases with a second declaration check recovery: the bad shorthand adds one error and
    // no longhands, and the width after the semicolon is still stored.
    const Case cases[] = {
        {"gap: 4px", "  row-gap: 4px\n  column-gap: 4px\n"},
        {"gap: 4px 2em", "  row-gap: 4px\n  column-gap: 2em\n"},
        {"gap: ; width: 1px", "  width: 1px\nerror 10 Expected 1-2 values for gap\n"},
        {"text-decoration: underline overline red",
         "  text-decoration-line: overline\n  text-decoration-style: solid\n  text-decoration-color: "
         "#FF0000FF\n"
         "  text-decoration-thickness: 0.0\n"},
        {"text-decoration: underline 2px dashed",
         "  text-decoration-line: underline\n  text-decoration-style: dashed\n  text-decoration-color: "
         "currentcolor\n"
         "  text-decoration-thickness: 0.0\n"},
        {"scroll-fade: none red", "  scroll-fade-size: 0.0\n  scroll-fade-color: #FF0000FF\n"},
        {"scroll-fade: 8px", "  scroll-fade-size: 8px\n"},
        {"transform-origin: right", "  -qz-transform-origin-x: 100.0%\n  -qz-transform-origin-y: 50.0%\n"},
        {"transform-origin: top 4px", "  -qz-transform-origin-x: 0.0%\n  -qz-transform-origin-y: 4px\n"},
        {"transform-origin: red; width: 1px",
         "  width: 1px\nerror 26 transform-origin expects a length, percentage or keyword\n"},
    };
    expectDumps(cases);
}

// Even "background: red" writes all eleven longhands, so a background shorthand clears whatever
// earlier rules set for image, repeat or position. A lone center fills both axes with 50%, and
// "left 10px" gives 0% across and 10px down.
TEST_F(CssShorthands, Background) {
    const Case cases[] = {
        {"background: red",
         "  background-color: #FF0000FF\n  background-image: none\n  background-repeat: repeat\n"
         "  background-position-x: 0.0px\n  background-position-y: 0.0px\n  -qz-background-gradient: none\n"
         "  -qz-background-extra-layers: 65535\n  background-size: auto\n  -qz-background-size-y: auto\n"
         "  background-clip: border-box\n  background-origin: padding-box\n"},
        {"background: url(a.png) no-repeat center",
         "  background-color: #00000000\n  background-image: \"a.png\"\n  background-repeat: no-repeat\n"
         "  background-position-x: 50.0%\n  background-position-y: 50.0%\n  -qz-background-gradient: none\n"
         "  -qz-background-extra-layers: 65535\n  background-size: auto\n  -qz-background-size-y: auto\n"
         "  background-clip: border-box\n  background-origin: padding-box\n"},
        {"background: left 10px",
         "  background-color: #00000000\n  background-image: none\n  background-repeat: repeat\n"
         "  background-position-x: 0.0%\n  background-position-y: 10px\n  -qz-background-gradient: none\n"
         "  -qz-background-extra-layers: 65535\n  background-size: auto\n  -qz-background-size-y: auto\n"
         "  background-clip: border-box\n  background-origin: padding-box\n"},
        {"background: url(a.png) center / cover",
         "  background-color: #00000000\n  background-image: \"a.png\"\n  background-repeat: repeat\n"
         "  background-position-x: 50.0%\n  background-position-y: 50.0%\n  -qz-background-gradient: none\n"
         "  -qz-background-extra-layers: 65535\n  background-size: auto\n  -qz-background-size-y: auto\n"
         "  background-clip: border-box\n  background-origin: padding-box\nerror 35 Expected property "
         "name\n"},
    };
    expectDumps(cases);
}

// The font shorthand needs both a size and a family; "12px" or "serif" alone stores nothing.
// Style, weight and line height fall back to normal when left out.
TEST_F(CssShorthands, FontAndFamilies) {
    // Unknown families end differently in the two properties. "font: 600 12px Nonesuch" keeps the
    // declaration with the default family 1, while "font-family: Segoe, UI" is dropped because
    // neither name is known.
    const Case cases[] = {
        {"font: bold 12px/1.5 sans-serif", "  font-size: 12px\n  font-style: normal\n  font-weight: bold\n  "
                                           "line-height: 1.5\n  font-family: 3\n"},
        {"font: italic semibold 2em Segoe UI, serif",
         "  font-size: 2em\n  font-style: italic\n  font-weight: 600\n  line-height: normal\n  font-family: "
         "7\n"},
        {"font: 600 12px Nonesuch", "  font-size: 12px\n  font-style: normal\n  font-weight: 600\n  "
                                    "line-height: normal\n  font-family: 1\n"},
        {"font: 12px", ""},
        {"font: serif", ""},
        {"font-family: Segoe UI, sans-serif", "  font-family: 7\n"},
        {"font-family: Nonesuch, serif", "  font-family: 2\n"},
        {"font-family: \"Segoe UI\"", "  font-family: 7\n"},
        {"font-family: Segoe, UI", ""},
        {"font-family: var(--f, monospace)", "  font-family: 4\n"},
        {"font-family: inherit", "  font-family: inherit\n"},
    };
    expectDumps(cases);
}

// A plain TEST, because the fixture would install the double. The five stored declarations all
// come from the font shorthand, so font-family on its own added none.
TEST(CssFontFamilies, WithoutResolverNothingResolves) {
    StyleStore store;
    parseStyleSheet("a { font-family: serif; font: 12px serif }", store);
    // ASSERT, since index 4 is read next and would be out of range in a shorter list.
    ASSERT_EQ(store.declarations().size(), 5u);
    // The family is the last of the five longhands of font, after size, style, weight and line
    // height. Without a resolver it holds 0xFFFF.
    EXPECT_EQ(store.declarations()[4].value, CSSValue::integer(0xFFFF));
}

} // namespace
} // namespace qz::css
