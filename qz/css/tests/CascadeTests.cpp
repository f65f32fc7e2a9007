// Sheets, custom properties, media state, the cascade and value application, checked on small trees.
#include "StyleTreeSupport.h"

#include "qz/css/CSSKeywords.h"

#include <gtest/gtest.h>

namespace qz::css {
namespace {

using testing::addSheet;
using testing::hashOf;
using testing::Node;
using testing::resolve;
using testing::Tree;

// The base style of one "Box" node (class "c") under the sheets.
const ComputedStyle& styleOfBox(StyleContext& context, Tree& tree) {
    // The returned reference points into the node's style, so the tree has to outlive its use, and
    // the style is read only after resolve() has run.
    Node* root = tree.add(nullptr, "Box", {"c"});
    resolve(context, root);
    return *root->base();
}

TEST(StyleSheetOrder, OriginsSortAndInheritedSheetsGoFirstWithinTheirOrigin) {
    StyleContext context;
    StyleStore* a400 = addSheet(context, "", Origin::App);
    StyleStore* b400 = addSheet(context, "", Origin::App);
    StyleStore* c200 = addSheet(context, "", Origin::Theme);
    StyleStore* d400 = addSheet(context, "", Origin::App);
    std::vector<StyleStore*> order;
    for (const StyleSheetEntry& e : context.sheets())
        order.push_back(e.store);
    // Lower origins come first, so the theme sheet moves ahead although it was added third. Sheets
    // of equal origin keep the order in which they were added.
    EXPECT_EQ(order, (std::vector<StyleStore*>{c200, a400, b400, d400}));

    StyleStore inherited;
    const StyleSheetEntry entry{&inherited, Origin::App, 0};
    // An inherited sheet goes before the context's own sheets of the same origin but not before
    // lower origins: it lands at index 1, after the theme sheet and ahead of the three app sheets.
    context.inheritStyleSheets(&entry, 1);
    ASSERT_EQ(context.sheets().size(), 5u);
    EXPECT_EQ(context.sheets()[0].store, c200);
    EXPECT_EQ(context.sheets()[1].store, &inherited);
    EXPECT_EQ(context.sheets()[1].inherited, 1);
    // Only the entries marked as inherited go, which brings the count from five back to the four
    // sheets added directly.
    context.removeInheritedSheets();
    EXPECT_EQ(context.sheets().size(), 4u);
}

TEST(StyleSheetOrder, SameMetricsDoNotRebuild) {
    StyleContext context;
    context.setMetrics(12, 96, 0.5f, 0.5f);
    // The generation serves as the sign of a rebuild: repeating identical metrics must leave it
    // alone, and changing a single one, here the font size from 12 to 13, must move it.
    const uint32_t g = context.generation;
    context.setMetrics(12, 96, 0.5f, 0.5f);
    EXPECT_EQ(context.generation, g);
    context.setMetrics(13, 96, 0.5f, 0.5f);
    EXPECT_NE(context.generation, g);
}

struct CustomCase {
    const char* name;
    std::vector<std::pair<const char*, uint16_t>> sheets; // text, origin
    const char* property;
    // 0 means that no value is expected; the payload is then ignored.
    int kind;         // expected value kind
    uint32_t payload; // expected payload when kind is not 0
    uint8_t scheme = 0;
};

class CustomProperties : public ::testing::TestWithParam<CustomCase> {};

TEST_P(CustomProperties, Resolve) {
    const CustomCase& c = GetParam();
    StyleContext context;
    context.setColorScheme(c.scheme);
    for (const auto& [text, origin] : c.sheets)
        addSheet(context, text, origin);
    const CustomPropertyEntry* e = context.customProperties().find(hashOf(c.property));
    if (c.kind == 0) {
        // A property that cannot be resolved may be missing from the table or present with an
        // empty value, and both count as unresolved.
        EXPECT_TRUE(!e || e->value.kind == ValueNone) << c.name;
        return;
    }
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->value.kind, c.kind) << c.name;
    EXPECT_EQ(e->value.payload, c.payload) << c.name;
}

// chain(2) gives ":root{--v0:var(--v1);--v1:var(--v2);--v2:#00ff00;}": `links` references, then
// one colour. Reading --v0 therefore has to follow that many steps.
std::string chain(int links) {
    std::string text = ":root{";
    for (int i = 0; i < links; ++i)
        text += "--v" + std::to_string(i) + ":var(--v" + std::to_string(i + 1) + ");";
    return text + "--v" + std::to_string(links) + ":#00ff00;}";
}

// The cases below keep only the c_str() pointers, so these strings must live as long as the tests
// do. They are defined ahead of the table so that they are initialized before it reads them.
const std::string kChain15 = chain(15);
const std::string kChain17 = chain(17);

// Colour payloads hold alpha in the top byte and red in the lowest, so #ff0000 is 0xff0000ff and
// #0000ff is 0xffff0000. In the first case origin 400 wins although the sheet of origin 200 is
// added later. The chains show that 15 references still resolve and 17 do not. Tests are named by
// index because the case names contain spaces, which GoogleTest does not accept in a parameter
// name.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomProperties,
    ::testing::Values(
        CustomCase{"higher origin wins",
                   {{":root{--a:#ff0000}", 400}, {":root{--a:#0000ff}", 200}},
                   "--a",
                   ValueColor,
                   0xff0000ff},
        CustomCase{
            "later in one sheet", {{":root{--a:#ff0000;--a:#0000ff}", 400}}, "--a", ValueColor, 0xffff0000},
        CustomCase{"media not holding",
                   {{"@media (prefers-color-scheme: dark){:root{--a:#ff0000}}", 400}},
                   "--a",
                   0,
                   0,
                   1},
        CustomCase{"media holding",
                   {{"@media (prefers-color-scheme: dark){:root{--a:#ff0000}}", 400}},
                   "--a",
                   ValueColor,
                   0xff0000ff,
                   2},
        CustomCase{"mutual references", {{":root{--a:var(--b);--b:var(--a)}", 400}}, "--a", 0, 0},
        CustomCase{
            "fallback colour", {{":root{--a:var(--missing, #00ff00)}", 400}}, "--a", ValueColor, 0xff00ff00},
        CustomCase{"missing without fallback", {{":root{--a:var(--missing)}", 400}}, "--a", 0, 0},
        CustomCase{"chain of 15", {{kChain15.c_str(), 400}}, "--v0", ValueColor, 0xff00ff00},
        CustomCase{"chain of 17", {{kChain17.c_str(), 400}}, "--v0", 0, 0}),
    [](const ::testing::TestParamInfo<CustomCase>& info) { return "case" + std::to_string(info.index); });

struct RootCase {
    const char* sheet;
    float disabledOpacity;
    uint32_t focusColor;
};

TEST(RootStyleValues, DisabledOpacityAndFocusBorder) {
    // Opacity is clamped to 0..1, so 2 becomes 1 and -0.5 becomes 0, while a value of the wrong
    // kind, here a colour, leaves the default of 0.3. The focus colour keeps its default of
    // 0xff3139f8 unless the sheet supplies a colour, directly or through a reference.
    const RootCase cases[] = {
        {":root{--disabled-opacity:2}", 1.0f, 0xff3139f8},
        {":root{--disabled-opacity:-0.5}", 0.0f, 0xff3139f8},
        {":root{--disabled-opacity:#fff}", 0.3f, 0xff3139f8},
        {":root{--focus-border:#ff0000}", 0.3f, 0xff0000ff},
        {":root{--c:#00ff00;--focus-border:var(--c)}", 0.3f, 0xff00ff00},
    };
    for (const RootCase& c : cases) {
        StyleContext context;
        addSheet(context, c.sheet);
        RootStyle root;
        root.applyCustomProperties(context.customProperties());
        EXPECT_FLOAT_EQ(root.disabledOpacity, c.disabledOpacity) << c.sheet;
        EXPECT_EQ(root.focusRingColor, c.focusColor) << c.sheet;
    }
    // A reference to a reference is followed only once, before the context resolves it.
    CustomPropertyTable table;
    // Built by hand so that the references are still unresolved: --focus-border leads to --b,
    // which is itself a reference and not a colour, so the default ring colour has to remain.
    table.add({hashOf("--focus-border"), CSSValue::make(ValueReference, hashOf("--b")), 0, 0});
    table.add({hashOf("--b"), CSSValue::make(ValueReference, hashOf("--c")), 0, 0});
    table.add({hashOf("--c"), CSSValue::color(0xff00ff00), 0, 0});
    table.sort();
    RootStyle root;
    root.applyCustomProperties(table);
    EXPECT_EQ(root.focusRingColor, 0xff3139f8u);
}

TEST(MediaState, FeatureCodesAndNegation) {
    StyleContext context;
    context.setColorScheme(2);
    context.setReducedMotion(1);
    // Bit 0x40 inverts a feature's answer: code 1 fails under scheme 2, so 1 | 0x40 holds. Code
    // 0x80 holds here and fails once inverted.
    EXPECT_FALSE(context.matchesMediaFeature(1));
    EXPECT_TRUE(context.matchesMediaFeature(2));
    EXPECT_TRUE(context.matchesMediaFeature(1 | 0x40));
    EXPECT_FALSE(context.matchesMediaFeature(3));
    EXPECT_TRUE(context.matchesMediaFeature(5));
    EXPECT_TRUE(context.matchesMediaFeature(0x80));
    EXPECT_FALSE(context.matchesMediaFeature(0x80 | 0x40));
    StyleStore sheet;
    // A condition of 0 means that there is none, so it holds. In the other two the feature code
    // sits above the low byte: (5 << 8) | 2 follows feature 5, which holds, and (3 << 8) | 2
    // follows feature 3, which does not.
    EXPECT_TRUE(context.matchesMediaCondition(sheet, 0));
    EXPECT_TRUE(context.matchesMediaCondition(sheet, (5 << 8) | 2));
    EXPECT_FALSE(context.matchesMediaCondition(sheet, (3 << 8) | 2));
}

struct StyleCase {
    const char* sheet;
    std::function<bool(const ComputedStyle&)> check;
};

TEST(Cascade, WorkedExamples) {
    // An important declaration beats a later normal one, and between two important ones the more
    // specific selector wins. A calc() that parses but has no value is dropped, so the earlier
    // padding of 10 or 4 survives. A var() without value or fallback behaves differently: it has
    // already displaced the earlier 4px, and the padding ends at 0.
    const StyleCase cases[] = {
        {".c{padding-left:3px !important} .c{padding-left:5px}", [](auto& s) { return s.padding[0] == 3; }},
        {".c{padding-left:3px !important} Box.c{padding-left:7px !important}",
         [](auto& s) { return s.padding[0] == 7; }},
        {".c{color:#ff0000;border:2px solid}",
         [](auto& s) {
             // The border shorthand names no colour, so the sides take the element's own text
             // colour, red.
             return s.borderColor[0] == 0xff0000ff && s.borderColor[3] == 0xff0000ff && s.borderWidth[1] == 2;
         }},
        {".c{border-width:2px;border-style:none}",
         [](auto& s) { return s.borderWidth[0] == 0 && s.borderWidth[2] == 0; }},
        {".c{font-size:2rem}", [](auto& s) { return fontSizeOf(s.fontWord) == 24; }},
        {".c{font-size:2em}", [](auto& s) { return fontSizeOf(s.fontWord) == 24; }},
        {".c{padding-left:10px;padding-left:calc(100% - 10px)}", [](auto& s) { return s.padding[0] == 10; }},
        {".c{padding-left:calc(2 * 3px)}", [](auto& s) { return s.padding[0] == 6; }},
        {".c{padding-left:4px;padding-left:calc(10px / 0)}", [](auto& s) { return s.padding[0] == 4; }},
        {".c{padding-left:2pt}", [](auto& s) { return std::abs(s.padding[0] - 2.0f * 96 / 72) < 1e-4f; }},
        {".c{padding-left:1ex;padding-top:2ch}",
         [](auto& s) { return s.padding[0] == 6 && s.padding[1] == 12; }},
        {":root{--w:9px} .c{padding-left:var(--w)}", [](auto& s) { return s.padding[0] == 9; }},
        {".c{padding-left:var(--nope, 11px)}", [](auto& s) { return s.padding[0] == 11; }},
        {".c{padding-left:4px;padding-left:var(--nope)}", [](auto& s) { return s.padding[0] == 0; }},
        {".c{animation:a 1s, b}",
         [](auto& s) { return s.animationCount == 2 && s.animations[0].duration == 1000; }},
        {".c{animation-name:a;animation-duration:1s,2s,3s}",
         [](auto& s) {
             // The number of names fixes the length of the list: one name with three durations
             // gives one animation, which uses the first duration.
             return s.animationCount == 1 && s.animations[0].duration == 1000 && s.ownsAnimations;
         }},
        {".c{animation-name:a,b,c;animation-duration:1s,2s}",
         [](auto& s) {
             // A shorter duration list is repeated: with three names and two durations the third
             // animation takes entry 2 % 2 = 0, which is 1s, stored as 1000 ms.
             return s.animationCount == 3 && s.animations[2].duration == 1000 &&
                    s.animations[1].duration == 2000;
         }},
        {".c{transition-duration:1s}",
         [](auto& s) {
             // A duration alone is enough to create one transition, whose property is then 101.
             return s.transitionCount == 1 && s.transitions[0].property == 101 &&
                    s.transitions[0].duration == 1000;
         }},
        {".c{color:currentcolor}", [](auto& s) { return s.textColor == 0xff000000 && !s.colorSet; }},
        {".c{outline:1px solid}", [](auto& s) { return s.outlineColor == 0xff838383; }},
        {".c{outline-color:currentcolor}", [](auto& s) { return s.outlineColor == 0xff838383; }},
    };
    for (const StyleCase& c : cases) {
        StyleContext context;
        // The expected lengths rest on these numbers: font size 12 makes 2rem and 2em 24, the
        // ratios of 0.5 make 1ex 6 and 2ch 12, and 96 dpi makes 2pt equal 2 * 96 / 72, about 2.67.
        context.setMetrics(12, 96, 0.5f, 0.5f);
        addSheet(context, c.sheet);
        Tree tree;
        EXPECT_TRUE(c.check(styleOfBox(context, tree))) << c.sheet;
    }
}

TEST(Cascade, CurrentColorFollowsTheNearestAncestorThatSetsColor) {
    StyleContext context;
    addSheet(context, ".p{color:#00ff00} .k{border:1px solid}");
    Tree tree;
    Node* root = tree.add(nullptr, "Box", {"p"});
    // The middle node sets no colour, so the leaf's border, which names none either, has to look
    // past it to the root's green.
    Node* mid = tree.add(root, "Box");
    Node* leaf = tree.add(mid, "Box", {"k"});
    resolve(context, root);
    EXPECT_EQ(leaf->base()->borderColor[0], 0xff00ff00u);
}

TEST(Cascade, InheritCopiesTheParentsField) {
    StyleContext context;
    // The leaf asks for its parent's padding by keyword, so the 7px must arrive as a computed
    // value, although no rule gives the leaf a number.
    addSheet(context, ".p{padding-left:7px} .k{padding-left:inherit}");
    Tree tree;
    Node* root = tree.add(nullptr, "Box", {"p"});
    Node* leaf = tree.add(root, "Box", {"k"});
    resolve(context, root);
    EXPECT_EQ(leaf->base()->padding[0], 7.0f);
}

struct ApplyCase {
    // The numeric property id that applyValue() switches the target field on; the tests below use
    // these ids directly, without a sheet.
    uint8_t property;
    CSSValue value;
    std::function<bool(const ComputedStyle&)> check;
};

// Several results are packed into words, which is why the checks mask them: the low five bits of
// fontWord hold the weight and the two above them the slant, while decorationWord holds the line
// in its low four bits and the line style in the three above.
TEST(ApplyValue, PropertyTable) {
    // Weights round up to the next hundred and are stored as hundreds plus one: 350 and 400 give 4
    // + 1 = 5, 401 gives 6 and bold, 700, gives 8. Blur and font size are kept in quarter steps:
    // 2.6 * 4 = 10.4 becomes 10, and 13.3 becomes 53 quarters, 13.25. Out-of-range input is
    // clamped, as with z-index at 127 and -128 and opacity at 0 and 1. A line height in px leaves
    // the factor at 0 but still marks it as set.
    const ApplyCase cases[] = {
        {68, CSSValue::real(150, UnitPercent), [](auto& s) { return s.opacity == 1; }},
        {68, CSSValue::integer(-1), [](auto& s) { return s.opacity == 0; }},
        {50, CSSValue::integer(350), [](auto& s) { return (s.fontWord & 0x1F) == 5; }},
        {50, CSSValue::integer(400), [](auto& s) { return (s.fontWord & 0x1F) == 5; }},
        {50, CSSValue::integer(401), [](auto& s) { return (s.fontWord & 0x1F) == 6; }},
        {50, CSSValue::keyword(KwBold), [](auto& s) { return (s.fontWord & 0x1F) == 8; }},
        {58, CSSValue::real(1.5f), [](auto& s) { return s.lineHeight == 1.5f && s.lineHeightSet; }},
        {58, CSSValue::real(150, UnitPercent), [](auto& s) { return s.lineHeight == 1.5f; }},
        {58, CSSValue::real(20, UnitPx), [](auto& s) { return s.lineHeight == 0 && s.lineHeightSet; }},
        {100, CSSValue::integer(1000), [](auto& s) { return s.zIndex == 127; }},
        {100, CSSValue::integer(-1000), [](auto& s) { return s.zIndex == -128; }},
        {97, CSSValue::real(50, UnitPercent),
         [](auto& s) { return s.width == 50 && s.prefWidth == 50 && s.widthPercent; }},
        {5, CSSValue::keyword(KwAuto), [](auto& s) { return s.margin[2] == 0; }},
        {8, CSSValue::keyword(KwNone), [](auto& s) { return s.minWidth == -1; }},
        {8, CSSValue::color(0xffffffff), [](auto& s) { return s.minWidth == -1; }},
        {90, CSSValue::real(2.6f), [](auto& s) { return s.backdropBlur == 10; }},
        {90, CSSValue::real(-1), [](auto& s) { return s.backdropBlur == 0; }},
        {90, CSSValue::real(1e6f), [](auto& s) { return s.backdropBlur == 65535; }},
        {69, CSSValue::integer(1), [](auto& s) { return s.hasContent && s.contentCodePoint == 0; }},
        {69, CSSValue::integer(65), [](auto& s) { return s.hasContent && s.contentCodePoint == 65; }},
        {64, CSSValue::keyword(KwUnderline), [](auto& s) { return (s.decorationWord & 0xF) == 2; }},
        {65, CSSValue::keyword(KwDashed), [](auto& s) { return ((s.decorationWord >> 4) & 7) == 3; }},
        {51, CSSValue::keyword(KwItalic), [](auto& s) { return ((s.fontWord >> 5) & 3) == 3; }},
        {47, CSSValue::keyword(KwInitial),
         [](auto& s) { return s.colorOverridesPaint == 1 && s.textColor == 0xff000000; }},
        {56, CSSValue::keyword(KwNormal), [](auto& s) { return s.letterSpacing == 0 && s.letterSpacingSet; }},
        {12, CSSValue::keyword(KwNormal), [](auto& s) { return s.rowGap == 0 && !s.rowGapSet; }},
        {93, CSSValue::real(5, UnitPercent),
         [](auto& s) { return s.inset[0] == 5 && s.insetPercent[0] && s.insetSet[0]; }},
        {49, CSSValue::real(13.3f), [](auto& s) { return fontSizeOf(s.fontWord) == 13.25f; }},
    };
    for (const ApplyCase& c : cases) {
        ComputedStyle s;
        // A new style has to be initialized before values are applied; doing it per case also
        // keeps one row's fields from reaching the next.
        ComputedStyle::initialize(s);
        s.applyValue(c.property, c.value);
        EXPECT_TRUE(c.check(s)) << int(c.property) << " kind " << int(c.value.kind);
    }
}

TEST(ApplyValue, UnsetAndInitialAndEquality) {
    ComputedStyle s;
    ComputedStyle::initialize(s);
    s.applyValue(47, CSSValue::color(0xff112233));
    // Raised by hand so that the next step can show unset clearing it. The initial keyword in the
    // table above ends with this flag at 1 instead, though both lead back to the same black.
    s.colorOverridesPaint = 1;
    s.applyValue(47, CSSValue::keyword(KwUnset));
    EXPECT_EQ(s.colorOverridesPaint, 0);
    EXPECT_EQ(s.textColor, 0xff000000u);

    s.applyValue(40, CSSValue::real(10));
    s.applyValue(41, CSSValue::real(20));
    // contain describes both axes at once, so applying it through property 40 must also discard
    // the 20 that property 41 stored for the second axis, leaving -1 there and the keyword as the
    // mode.
    s.applyValue(40, CSSValue::keyword(KwContain));
    EXPECT_EQ(s.backgroundSize[1], -1.0f);
    EXPECT_EQ(s.backgroundSizeMode, uint32_t(KwContain));

    ComputedStyle a, b;
    ComputedStyle::initialize(a);
    ComputedStyle::initialize(b);
    a.applyValue(0, CSSValue::real(3));
    // The two styles differ in one padding field only, which must be enough to make them unequal
    // until the other receives the same value.
    EXPECT_FALSE(a.equals(b));
    b.applyValue(0, CSSValue::real(3));
    EXPECT_TRUE(a.equals(b));

    ComputedStyle kept;
    ComputedStyle::initialize(kept);
    kept.applyValue(47, CSSValue::color(0xff010203));
    kept.applyValue(0, CSSValue::real(4));
    // Unsetting property 101 must leave the text colour set above as it was, while the padding
    // checked below reads zero.
    kept.applyValue(101, CSSValue::keyword(KwUnset));
    EXPECT_EQ(kept.textColor, 0xff010203u);
    EXPECT_EQ(kept.padding[1], 0.0f);
}

TEST(ApplyValue, CopyPropertyTakesTheFieldsApplyWrites) {
    ComputedStyle source, target;
    ComputedStyle::initialize(source);
    ComputedStyle::initialize(target);
    // The ids are picked to cover properties that write more than one field, such as a percentage
    // with its flag or a width that also sets the preferred width.
    const std::pair<uint8_t, CSSValue> values[] = {
        {0, CSSValue::real(1)},
        {23, CSSValue::real(5, UnitPercent)},
        {37, CSSValue::color(0xff00ff00)},
        {50, CSSValue::integer(700)},
        {56, CSSValue::real(2)},
        {79, CSSValue::real(3, UnitPercent)},
        {93, CSSValue::real(4)},
        {97, CSSValue::real(30)},
        {100, CSSValue::integer(3)},
        {12, CSSValue::real(6)},
    };
    for (const auto& [id, v] : values) {
        source.applyValue(id, v);
        target.copyProperty(id, source);
    }
    // The source was written by applyValue() and the target by copyProperty() alone, so a field
    // that the first writes and the second leaves out shows up as a difference. A property added
    // to one of them has to be added to the other.
    EXPECT_TRUE(target.equals(source));
}

} // namespace
} // namespace qz::css
