// Whole sheets through css::parseStyleSheet, checked on the store dump: statements and at-rules,
// selectors, declarations and the messages with their offsets and the recovery after them.
#include "qz/css/CSSParser.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/StyleStoreDump.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::css {
namespace {

// Parses sheet text into a fresh store and turns the store into readable text, which most tests
// here compare with an expected dump through expectDumps(). A dump lists rules, custom properties,
// keyframes and then messages with their byte offsets, so one string covers both what was kept and
// how parsing recovered. The tests for saturation, deep nesting and imports look at the store
// directly, because their sheets are generated or need a resolver.
std::string dumpOf(std::string_view text, bool* ok = nullptr) {
    StyleStore store;
    bool result = parseStyleSheet(text, store);
    if (ok) *ok = result;
    return dumpStyleStore(store, buildNameDictionary(text));
}

struct ParseCase {
    const char* css;
    const char* dump;
};

void expectDumps(const ParseCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        bool ok = false;
        std::string dump = dumpOf(cases[i].css, &ok);
        EXPECT_EQ(dump, cases[i].dump) << cases[i].css;
        // The parse must succeed exactly when the dump has no message, so the tables need no
        // separate flag. No expected name may therefore contain "error ".
        EXPECT_EQ(ok, dump.find("error ") == std::string::npos) << cases[i].css;
    }
}

TEST(CssProperties, NamesAndIds) {
    struct Entry {
        const char* name;
        uint8_t id;
    };
    // Lookup ignores case and needs the whole name, so "colo" fails. Several names can share an
    // id, as the two font-variant ones do, and a few are accepted with or without leading dashes.
    // The shorthand "margin" has no id, since the parser expands it into its four sides.
    const Entry entries[] = {
        {"color", 47},
        {"COLOR", 47},
        {"padding-top", 0},
        {"box-shadow", 107},
        {"z-index", 100},
        {"font-variant-caps", 53},
        {"font-variant-emoji", 53},
        {"--pref-width", 72},
        {"pref-width", 72},
        {"--scroll-fade-color", 78},
        {"background-position", 61},
        {"width", 97},
        {"-qz-transform-scale-x", kUnknownProperty},
        {"border-image", kUnknownProperty},
        {"transition", kUnknownProperty},
        {"margin", kUnknownProperty},
        {"", kUnknownProperty},
        {"colour", kUnknownProperty},
        {"colo", kUnknownProperty},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(findPropertyId(e.name), e.id) << e.name;
    // A name must lead back to its own id or be refused, as -qz- names can be in sheets; finding a
    // different id would mean that two table entries are mixed up.
    for (unsigned id = 0; id < kPropertyCount; ++id) {
        std::string_view name = propertyName(static_cast<uint8_t>(id));
        ASSERT_FALSE(name.empty()) << id;
        uint8_t found = findPropertyId(name);
        EXPECT_TRUE(found == id || found == kUnknownProperty) << name;
    }
    EXPECT_EQ(propertyName(41), "-qz-background-size-y");
    EXPECT_EQ(propertyName(116), "animation-play-state");
    // The unknown id is a valid argument and yields an empty name.
    EXPECT_TRUE(propertyName(kUnknownProperty).empty());
}

TEST(CssSheetParser, Declarations) {
    // Offsets often point just past the token that failed: in "a { color red; ..." the word "red"
    // ends at 13. Recovery resumes after the next semicolon, so later declarations survive. A
    // longhand takes one value: "margin-top: 1px 2px" keeps 1px, then reads 2px as the start of a
    // new declaration and reports 23, where it ends. One source property can also store several
    // declarations, as background-image does with its gradient and extra layers.
    const ParseCase cases[] = {
        {"a { color: red }", "rule 0 a spec=0,0,1\n  color: #FF0000FF\n"},
        {"a { COLOR: red; }", "rule 0 a spec=0,0,1\n  color: #FF0000FF\n"},
        {"a { margin-top: 1px 2px; color: red }",
         "rule 0 a spec=0,0,1\n  margin-top: 1px\n  color: #FF0000FF\nerror 23 Expected property name\n"},
        {"a { ;; color: red;; }", "rule 0 a spec=0,0,1\n  color: #FF0000FF\n"},
        {"a { -qz-transform-scale-x: 2; color: red }",
         "rule 0 a spec=0,0,1\n  color: #FF0000FF\nerror 26 Unknown property\n"},
        {"a { color red; width: 1px }",
         "rule 0 a spec=0,0,1\n  width: 1px\nerror 13 Expected ':' after property name\n"},
        {"a { 12: red; width: 1px }", "rule 0 a spec=0,0,1\n  width: 1px\nerror 6 Expected property name\n"},
        {"a { outline-offset: thin; width: 1px }",
         "rule 0 a spec=0,0,1\n  width: 1px\nerror 24 Expected value\n"},
        {"a { border-top-width: thin }", "rule 0 a spec=0,0,1\n  border-top-width: 1px\n"},
        {"a { --pref-width: 100px; pref-height: 5px }",
         "rule 0 a spec=0,0,1\n  pref-width: 100px\n  pref-height: 5px\n"},
        {"a { font-variant-caps: small-caps; font-variant-numeric: tabular-nums }",
         "rule 0 a spec=0,0,1\n  font-feature-settings: 0\n  font-feature-settings: 1\n"},
        {"a { color: red !important; width: 2px ! important }",
         "rule 0 a spec=0,0,1\n  color: #FF0000FF !important\n  width: 2px !important\n"},
        {"a { content: \"x\n; width: 1px }",
         "rule 0 a spec=0,0,1\n  width: 1px\nerror 17 Bad string/url token in declaration\n"},
        {"a { background-image: url(x.png) }",
         "rule 0 a spec=0,0,1\n  background-image: \"x.png\"\n  -qz-background-gradient: none\n"
         "  -qz-background-extra-layers: 65535\n"},
        {"a { color: var(--c) }", "rule 0 a spec=0,0,1\n  color: var(--c)\n"},
        {"a { width: inherit }", "rule 0 a spec=0,0,1\n  width: inherit\n"},
    };
    expectDumps(cases, std::size(cases));
}

TEST(CssSheetParser, CustomProperties) {
    // Custom properties are stored beside the rules, with the media condition they were found
    // under, and lose !important. Only one token is accepted as a value: in "1px solid red" the
    // second token ends at offset 23, where the message points. @define-color uses the same
    // storage under the bare name, without dashes, and is referenced as @accent.
    const ParseCase cases[] = {
        {"a { --accent: #fff }", "rule 0 a spec=0,0,1\ncustom --accent: #FFFFFFFF\n"},
        {"a { --accent: red !important; width: 1px }",
         "rule 0 a spec=0,0,1\n  width: 1px\ncustom --accent: #FF0000FF\n"},
        {"a { --accent: 1px solid red; width: 1px }",
         "rule 0 a spec=0,0,1\n  width: 1px\nerror 23 Unsupported: multi-token custom property value\n"},
        {"a { --gap: thin }", "rule 0 a spec=0,0,1\ncustom --gap: 1px\n"},
        {"@media (prefers-color-scheme: dark) { a { --x: 2 } }",
         "rule 0 a spec=0,0,1 media=0002 ((prefers-color-scheme: dark))\ncustom --x: 2 media=0002\n"},
        {"@define-color accent #ff0000; a { color: @accent }",
         "rule 0 a spec=0,0,1\n  color: @accent\ncustom accent: #FF0000FF\n"},
        {"@define-color 12 red; a { }", "rule 0 a spec=0,0,1\nerror 16 @define-color expects a name\n"},
    };
    expectDumps(cases, std::size(cases));
}

TEST(CssSheetParser, BoxShorthands) {
    // Values go clockwise from the top, or from the top left corner for radii, and missing ones
    // are copied from the opposite place: "1px 2px 3px" gives the left side 2px. Keywords and
    // !important reach all four longhands. For a radius with a slash the values after it are the
    // ones stored, so "4px 8px / 2px 0" becomes 2px, 0, 2px, 0. A var() counts as one value and
    // its empty fallback is not kept.
    const ParseCase cases[] = {
        {"a { margin: 1px }", "rule 0 a spec=0,0,1\n  margin-top: 1px\n  margin-right: 1px\n  margin-bottom: "
                              "1px\n  margin-left: 1px\n"},
        {"a { padding: 1px 2px 3px }", "rule 0 a spec=0,0,1\n  padding-top: 1px\n  padding-right: 2px\n  "
                                       "padding-bottom: 3px\n  padding-left: 2px\n"},
        {"a { border-width: thin thick }", "rule 0 a spec=0,0,1\n  border-top-width: 1px\n  "
                                           "border-right-width: 5px\n  border-bottom-width: 1px\n"
                                           "  border-left-width: 5px\n"},
        {"a { border-color: red inherit }",
         "rule 0 a spec=0,0,1\n  border-top-color: #FF0000FF\n  border-right-color: inherit\n"
         "  border-bottom-color: #FF0000FF\n  border-left-color: inherit\n"},
        {"a { MARGIN: inherit !important }",
         "rule 0 a spec=0,0,1\n  margin-top: inherit !important\n  margin-right: inherit !important\n"
         "  margin-bottom: inherit !important\n  margin-left: inherit !important\n"},
        {"a { border-radius: 4px 8px / 2px 0 }",
         "rule 0 a spec=0,0,1\n  border-top-left-radius: 2px\n  border-top-right-radius: 0\n"
         "  border-bottom-right-radius: 2px\n  border-bottom-left-radius: 0\n"},
        {"a { margin: ; width: 1px }", "rule 0 a spec=0,0,1\n  width: 1px\nerror 13 Expected 1-4 values\n"},
        {"a { padding: var(--p, ) 1px }",
         "rule 0 a spec=0,0,1\n  padding-top: var(--p)\n  padding-right: 1px\n  padding-bottom: var(--p)\n"
         "  padding-left: 1px\n"},
    };
    expectDumps(cases, std::size(cases));
}

// Checks what a broken or unsupported statement takes with it. One bad selector drops every rule
// of its list, and an at-rule without its block runs on to the next one, so "@media screen; a { }
// b { }" keeps only b. dumpOf() passes no import resolver, in which case a well-formed @import
// adds neither rules nor a message.
TEST(CssSheetParser, StatementsAndRecovery) {
    // The media number holds the first feature in its low byte and a second one in its high byte:
    // dark is 02 and reduced motion 05, so nesting them gives 0502. Negation adds 40, and 8000
    // refers to the first stored list. Three features combined do not fit, so the inner rule a is
    // dropped in the doubly restricted case while b, with two, is kept. A screen query alone needs
    // no condition; print and unknown features drop their block without a message.
    const ParseCase cases[] = {
        {"; } a { width: 1px } ;", "rule 0 a spec=0,0,1\n  width: 1px\n"},
        {"a, .b { width: 1px }", "rule 0 a spec=0,0,1\n  width: 1px\nrule 1 .b spec=0,1,0\n  width: 1px\n"},
        {"a, .{ width: 1px } b { }", "rule 0 b spec=0,0,1\nerror 5 Expected class name after '.'\n"},
        {"a ) { width: 1px } b { }", "rule 0 b spec=0,0,1\nerror 3 Expected '{' after selector\n"},
        {"@font-face { src: x } @charset \"x\"; a { }", "rule 0 a spec=0,0,1\n"},
        {"@media print { a { } } b { }", "rule 0 b spec=0,0,1\n"},
        {"@media screen; a { } b { }", "rule 0 b spec=0,0,1\n"},
        {"@media screen and (prefers-contrast: more) { a { } }",
         "rule 0 a spec=0,0,1 media=0003 ((prefers-contrast: more))\n"},
        {"@media not (prefers-color-scheme: dark) { a { } }",
         "rule 0 a spec=0,0,1 media=0042 (not all and (prefers-color-scheme: dark))\n"},
        {"@media (prefers-color-scheme: dark), (prefers-contrast: more) { a { } }",
         "rule 0 a spec=0,0,1 media=8000 ((prefers-color-scheme: dark), (prefers-contrast: more))\n"},
        {"@media (prefers-color-scheme: dark) { @media (prefers-reduced-motion: reduce) { a { } } }",
         "rule 0 a spec=0,0,1 media=0502 ((prefers-color-scheme: dark) and (prefers-reduced-motion: "
         "reduce))\n"},
        {"@media (prefers-color-scheme: dark) and (prefers-contrast: less) { @media (prefers-reduced-motion: "
         "reduce) "
         "{ a { } } b { } }",
         "rule 0 b spec=0,0,1 media=0402 ((prefers-color-scheme: dark) and (prefers-contrast: less))\n"},
        {"@media screen { a { } } @media all and (hover: hover) { b { } }", "rule 0 a spec=0,0,1\n"},
        {"@import \"x.css\"; @import 12; a { }",
         "rule 0 a spec=0,0,1\nerror 27 Expected url() or string after @import\n"},
    };
    expectDumps(cases, std::size(cases));
}

TEST(CssSheetParser, Keyframes) {
    // Frames are sorted by offset, and those with equal offsets keep their source order, as "0%"
    // and "from" show. A list makes one frame per offset, and 150% is clamped to 100%. An offset
    // without a percent sign loses only its own block, but a missing brace after the name costs
    // the next block too: "@keyframes k ; a { } b { }" keeps only b.
    const ParseCase cases[] = {
        {"@keyframes spin { to { opacity: 1 } 0% { opacity: 0 } from { width: 1px } }",
         "keyframes spin\n  0% opacity: 0;\n  0% width: 1px;\n  100% opacity: 1;\n"},
        {"@keyframes k { 0%, 50% { opacity: 0.5 } 150% { width: 2px } }",
         "keyframes k\n  0% opacity: 0.5;\n  50% opacity: 0.5;\n  100% width: 2px;\n"},
        {"@keyframes k { 5 { opacity: 0 } to { opacity: 1 } }",
         "keyframes k\n  100% opacity: 1;\nerror 16 Expected keyframe selector or '{'\n"},
        {"@keyframes { to { } } a { }",
         "rule 0 a spec=0,0,1\nerror 12 Expected animation name after @keyframes\n"},
        {"@keyframes k ; a { } b { }", "rule 0 b spec=0,0,1\nerror 14 Expected '{' after @keyframes name\n"},
    };
    expectDumps(cases, std::size(cases));
}

// In the dumps spec is ids, classes and types, where attributes and pseudo-classes count as
// classes and pseudo-elements as types. The states are masks for the subject, its ancestors and a
// sibling source, in that order: "a:focus b:active c" gives 0/6/0, since both states sit on
// ancestors and their bits are joined.
TEST(CssSheetParser, Selectors) {
    // Equal meanings get one form: "odd" prints as 2n+1, "n" as 1n+0, and [y=z] equals the quoted
    // spelling. Type names keep their case while ::BEFORE is accepted. State on a sibling source
    // needs a class, id or type beside it; without one the rule is stored, marked unsupported and
    // reported, but when the sibling is not next to the subject the rule is dropped. Rules are not
    // always listed in source order, so b, numbered 1, can precede rule 0.
    const ParseCase cases[] = {
        {"a:hover { }", "rule 0 a:hover spec=0,1,1 states=1/0/0\n"},
        {":hover { }", "rule 0 :hover spec=0,1,0 states=1/0/0\n"},
        {".a :hover { }", "rule 0 .a :hover spec=0,2,0 states=1/0/0\n"},
        {"a#x.b.c:hover { }", "rule 0 a#x.b.c:hover spec=1,3,1 states=1/0/0\n"},
        {"a:not(.b) { }", "rule 0 a:not(.b) spec=0,1,1\n"},
        {":not(:first-child) { }", "rule 0 :not(:first-child) spec=0,1,0\n"},
        {"a:not(:hover) { } b { }",
         "rule 0 b spec=0,0,1\nerror 12 Only structural pseudo-classes are supported inside :not()\n"},
        {"a:not(.a.b) { } b { }", "rule 0 b spec=0,0,1\nerror 11 Unsupported: compound :not() argument\n"},
        {"li:nth-child(2n+1), li:nth-child(odd), li:nth-child(-n+3), li:nth-last-child(n), li:nth-child(5) { "
         "}",
         "rule 0 li:nth-child(2n+1) spec=0,1,1\nrule 1 li:nth-child(2n+1) spec=0,1,1\n"
         "rule 2 li:nth-child(-1n+3) spec=0,1,1\nrule 3 li:nth-last-child(1n+0) spec=0,1,1\n"
         "rule 4 li:nth-child(0n+5) spec=0,1,1\n"},
        {"li:nth-child(foo) { }", "rule 0 li spec=0,0,1\nerror 17 Invalid :nth-child() argument\n"},
        {"a::after:hover { } b { }",
         "rule 0 b spec=0,0,1\nerror 9 Unsupported: selector continues after a pseudo-element\n"},
        {"::after { }", "rule 0 *::after spec=0,0,1\n"},
        {"a::first-line { } b::BEFORE { }", "rule 0 b::before spec=0,0,2\nerror 13 Unknown pseudo-element\n"},
        {"a > b + c ~ d { }", "rule 0 a > b + c ~ d spec=0,0,4\n"},
        {"[x], [y=z], [y=\"z\"] { }",
         "rule 0 [x] spec=0,1,0\nrule 1 [y=\"z\"] spec=0,1,0\nrule 2 [y=\"z\"] spec=0,1,0\n"},
        {"[1] { } [x=] { } [x y] { } a { }",
         "rule 0 a spec=0,0,1\nerror 2 Expected attribute name after '['\n"
         "error 12 Expected value after '=' in attribute selector\nerror 21 Expected ']' to close attribute "
         "selector\n"},
        {"a:hover + b { }", "rule 0 a:hover + b spec=0,1,2 states=0/0/1\n"},
        {":hover + b { }",
         "rule 0 :hover + b spec=0,1,1 states=0/0/1 unsupported\n"
         "error 12 Unsupported: state pseudo-class on a sibling source with no class/id/type token\n"},
        {"a:hover + b > c { } d { }",
         "rule 0 d spec=0,0,1\nerror 13 Unsupported: state pseudo-class on a non-adjacent sibling segment\n"},
        {"a:focus b:active c { }", "rule 0 a:focus b:active c spec=0,2,3 states=0/6/0\n"},
        {"a > { } b { }", "rule 0 b spec=0,0,1\nerror 5 Expected a selector after the combinator\n"},
        {"a:bogus { } a:12 { } a:lang(en) { } a:drop(active) { } a:drop(x) { } b { }",
         "rule 1 b spec=0,0,1\nrule 0 a:drop(active) spec=0,1,1 states=4000/0/0\nerror 7 Unknown "
         "pseudo-class\n"
         "error 16 Expected pseudo-class name after ':'\nerror 31 Unsupported functional pseudo-class\n"
         "error 64 Invalid :drop() argument (expected active)\n"},
        {"Button { } button { }", "rule 0 Button spec=0,0,1\nrule 1 button spec=0,0,1\n"},
    };
    expectDumps(cases, std::size(cases));
}

TEST(CssSheetParser, SpecificitySaturates) {
    std::string css;
    // 300 different classes in one compound would need more than the eight bits kept for classes.
    for (int i = 0; i < 300; ++i)
        css += ".c" + std::to_string(i);
    css += " { }";
    StyleStore store;
    parseStyleSheet(css, store);
    // Stops here if the selector was not stored, because the next line indexes element 0.
    ASSERT_EQ(store.selectors().size(), 1u);
    // The class count stays at 255 in its own byte; counting on to 300 would carry into the part
    // above it and make classes outweigh an id.
    EXPECT_EQ(store.selectors()[0].specificity, 255u << 8);
}

// Nests each construct 100000 levels deep. A parser that called itself once per level would risk
// exhausting the stack and ending the test process instead of failing one check.
TEST(CssSheetParser, DeepNestingIsReportedNotFatal) {
    struct Nesting {
        std::string open, close, message;
        bool laterRuleKept; // the rule after the closing run parses
    };
    // Whether c survives depends on what the closing run closes. For calc( it closes only the
    // parentheses and leaves the braces open, so c stays inside the first rule. For :not( the text
    // after it still belongs to the selector that failed, and c goes with it.
    const Nesting nestings[] = {
        {"@media screen {", "}", "@media nesting too deep", true},
        {"{", "}", "", true},
        {"a { width: calc(", ")", "Expected value", false},
        {"a:not(", ")", "Unsupported: compound :not() argument", false},
    };
    for (const Nesting& n : nestings) {
        std::string css;
        for (int i = 0; i < 100000; ++i)
            css += n.open;
        css += " b { width: 1px } ";
        for (int i = 0; i < 100000; ++i)
            css += n.close;
        css += " c { width: 2px }";
        StyleStore store;
        parseStyleSheet(css, store);
        // An empty message means that none is required, so the search counts as successful from
        // the start.
        bool found = n.message.empty();
        for (const StyleError& e : store.errors())
            found |= e.message.view() == n.message;
        EXPECT_TRUE(found) << n.open;
        bool kept = false;
        // Follows the indices from rule to selector, first compound and first word, and compares
        // hashes, as the word holds no text. For a plain type selector that first word is the type
        // name.
        for (const StyleRule& rule : store.rules())
            kept |= store
                        .selectorWords()[store.compounds()[store.selectors()[rule.selector].firstCompound]
                                             .firstWord]
                        .value == jx::hashId("c");
        EXPECT_EQ(kept, n.laterRuleKept) << n.open;
    }
}

TEST(CssSheetParser, Imports) {
    struct Sheets {
        int calls = 0;
        // Static, because the parser takes a plain function pointer and hands back the data
        // pointer given with it, which leads to the counter here.
        static bool resolve(void* data, std::string_view name, jx::ImmutableString& out) {
            auto* self = static_cast<Sheets*>(data);
            // Counted before the name is examined, so failed lookups are included in the total.
            ++self->calls;
            if (name == "missing.css") return false;
            // A name without a case of its own gives a sheet that imports a longer name, "e" to
            // "ex" to "exx", so no name repeats and only the depth limit ends the chain.
            std::string text = name == "loop.css" ? "@import \"loop2.css\"; x { }"
                                                  : "@import \"" + std::string(name) + "x\"; i { }";
            // A sheet without imports, so this branch ends at once.
            if (name == "b.css") text = "b { width: 1px }";
            out = jx::ImmutableString(text.data(), text.size());
            return true;
        }
    };
    Sheets sheets;
    StyleStore store;
    const char* css = "@import \"b.css\"; @import url(b.css); @import 'missing.css'; @import \"d\" print; "
                      "@import \"e\" (prefers-color-scheme: dark); a { }";
    // The missing target and the exceeded depth both leave messages, hence false.
    EXPECT_FALSE(parseStyleSheet(css, store, nullptr, &Sheets::resolve, &sheets));
    NameDictionary names = buildNameDictionary(css);
    // The type b occurs only in the imported sheet, so a dictionary built from the main text lacks
    // it and the dump could not print its name.
    names.emplace(jx::hashId("b"), "b");
    std::string dump = dumpStyleStore(store, names);
    // Parts of the dump are searched for, since the import chain adds many more rules to it.
    EXPECT_NE(dump.find("rule 0 b spec=0,0,1\n  width: 1px\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("@import target could not be resolved"), std::string::npos) << dump;
    EXPECT_NE(dump.find("@import nesting too deep (cycle?)"), std::string::npos) << dump;
    // "e" imports "ex", "exx", ... until the depth limit; all of them under the dark scheme.
    size_t darkRules = 0;
    // 2 is the condition for the dark scheme. Each sheet of the chain adds one rule, and all
    // inherit the condition of the outermost import.
    for (const StyleRule& rule : store.rules())
        darkRules += rule.mediaCondition == 2;
    EXPECT_EQ(darkRules, 16u);
    // One call for b.css, whose second import does not ask again, one for missing.css and 16 for
    // the chain. The print import never reaches the resolver.
    EXPECT_EQ(sheets.calls, 1 + 1 + 16);
    // Source order runs on across imported sheets without gaps or restarts, so the last rule has
    // the highest number.
    EXPECT_EQ(store.rules().back().sourceOrder, store.rules().size() - 1);
}

} // namespace
} // namespace qz::css
