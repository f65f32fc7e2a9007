/*
 * Checks CSS values that depend on other values: var() references, color-mix(), relative colours
 * and the custom property table behind the look-ups. Most cases hand a text and a StyleStore to
 * parseOne, which answers the value, its errors and the kind of the token that follows. Parsing
 * leaves a plain var() as a reference to the hash of its name, and resolveReference then follows
 * it through the store and the parser's context table, so properties have to be added first.
 * Colour words hold alpha in the top byte and red in the lowest, so blue is 0xffff0000.
 */
#include "ValueTestSupport.h"
#include "qz/css/CustomPropertyTable.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qz::css {
namespace {

using testing::joined;
using testing::parseOne;

CSSValue colorValue(uint32_t word) {
    return CSSValue::color(word);
}

TEST(CssReferences, VarValues) {
    StyleStore store;
    auto plain = parseOne(store, "var(--accent)");
    EXPECT_EQ(plain.value, CSSValue::make(ValueReference, jx::hashId("--accent")));
    auto withFallback = parseOne(store, "var(--accent, 3px 4px) next");
    EXPECT_EQ(withFallback.value.kind, ValueReference);
    // aux is the fallback's index plus one, which leaves 0 free to mean that there is none.
    ASSERT_NE(withFallback.value.aux, 0);
    EXPECT_EQ(store.fallbackValue(withFallback.value.aux - 1u),
              CSSValue::integer(3, UnitPx)); // first value only
    EXPECT_EQ(withFallback.nextKind, TokIdent);
    // Something other than a name still gives a reference, with hash 0 and no error.
    auto badName = parseOne(store, "var(12)");
    EXPECT_EQ(badName.value, CSSValue::make(ValueReference, 0));
    EXPECT_TRUE(badName.errors.empty());
    // The missing bracket costs this value but not the semicolon, which stays as the next token so
    // that parsing can go on with the following declaration.
    auto open = parseOne(store, "var(--a, red ; x");
    EXPECT_EQ(open.value, CSSValue{});
    EXPECT_EQ(joined(open.errors), "unterminated var(): expected ')'");
    EXPECT_EQ(open.nextKind, TokSemicolon);
}

// A store whose sheet defines --c0 .. --c8 as a chain ending in blue, plus a self reference.
void defineChain(StyleStore& store) {
    // Each name refers to the next, so --c1 reaches the colour after eight look-ups and --c0 would
    // need a ninth, which is one too many.
    for (int k = 0; k < 8; ++k) {
        std::string next = "--c" + std::to_string(k + 1);
        store.addCustomProperty(jx::hashId("--c" + std::to_string(k)),
                                CSSValue::make(ValueReference, jx::hashId(next)), 0);
    }
    store.addCustomProperty(jx::hashId("--c8"), colorValue(0xffff0000), 0);
    // A self reference has no end of its own and is stopped by the same limit as a long chain.
    store.addCustomProperty(jx::hashId("--self"), CSSValue::make(ValueReference, jx::hashId("--self")), 0);
}

TEST(CssReferences, ParseTimeResolution) {
    StyleStore store;
    defineChain(store);
    CustomPropertyTable merged;
    merged.add({jx::hashId("--ctx"), colorValue(0xff00ff00), 1, 0});
    merged.add({jx::hashId("--c8"), colorValue(0xff000000), 1, 0}); // the sheet's own name wins
    // An entry may exist and still be unresolved. Without a fallback that state is passed on,
    // unlike a missing name, which gives an empty value; with a fallback both take it.
    merged.add({jx::hashId("--dead"), CSSValue::unresolved(), 1, 0});
    // Look-ups expect a sorted table, so this comes after the last add.
    merged.sort();
    struct Case {
        const char* input;
        CSSValue expected;
        const char* errors;
    };
    const Case cases[] = {
        {"var(--c1)", colorValue(0xffff0000), ""}, // eight look-ups
        {"var(--c0)", CSSValue{}, "Cyclic or too deeply nested var() reference"},
        {"var(--self)", CSSValue{}, "Cyclic or too deeply nested var() reference"},
        {"var(--missing, red)", colorValue(0xff0000ff), ""},
        {"var(--missing)", CSSValue{}, ""},
        {"var(--ctx)", colorValue(0xff00ff00), ""},
        {"var(--dead)", CSSValue::unresolved(), ""},
        {"var(--dead, red)", colorValue(0xff0000ff), ""},
        {"12px", CSSValue::integer(12, UnitPx), ""},
    };
    for (const Case& k : cases) {
        CSSParser parser(k.input, &store);
        parser.contextProperties = &merged;
        // The store collects the errors of all cases, so only those past this mark belong to the
        // current one.
        size_t before = store.errors().size();
        CSSValue resolved = parser.resolveReference(parser.parseValue());
        EXPECT_EQ(resolved, k.expected) << k.input;
        std::string errors;
        for (size_t e = before; e < store.errors().size(); ++e)
            errors += store.errors()[e].message.view();
        EXPECT_EQ(errors, k.errors) << k.input;
    }
}

TEST(CssReferences, ColorMix) {
    StyleStore store;
    store.addCustomProperty(jx::hashId("--blue"), colorValue(0xffff0000), 0);
    store.addCustomProperty(jx::hashId("--size"), CSSValue::integer(2, UnitPx), 0);
    struct Case {
        const char* input;
        CSSValue expected;
    };
    // Percentages are scaled to a sum of 100, and a sum below 100 also lowers the alpha: 20% and
    // 20% mix half and half with alpha 0.4 x 255 = 102, or 0x66. A single percentage leaves the
    // rest to the other colour. 150% and 50% become 75 to 25, while -10% counts as 0. Mixing with
    // transparent halves the alpha but keeps the red at full strength.
    const Case cases[] = {
        {"color-mix(in oklch, red, blue)", colorValue(0xff800080)},
        {"color-mix(in srgb, red 20%, blue 20%)", colorValue(0x66800080)},
        {"color-mix(in srgb, red 25%, blue)", colorValue(0xffbf0040)},
        {"color-mix(in srgb, red, blue 25%)", colorValue(0xff4000bf)},
        {"color-mix(in srgb, red 150%, blue 50%)", colorValue(0xff4000bf)},
        {"color-mix(in srgb, red -10%, blue)", colorValue(0xffff0000)},
        {"color-mix(in srgb, transparent, red)", colorValue(0x800000ff)},
        {"color-mix(in srgb, transparent, transparent)", colorValue(0)},
        {"color-mix(in srgb, red 0%, blue 0%)", colorValue(0)},
        {"color-mix(in srgb, var(--blue), red)", colorValue(0xff800080)},
        {"color-mix(in srgb, red, var(--missing))", CSSValue::unresolved()},
        {"color-mix(in srgb, red, var(--size))", CSSValue::unresolved()},
        {"color-mix(in srgb, red, 3px)", CSSValue{}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(parseOne(store, k.input).value, k.expected) << k.input;
}

TEST(CssReferences, RelativeColors) {
    StyleStore store;
    store.addCustomProperty(jx::hashId("--half"), CSSValue::real(50, UnitPercent), 0);
    store.addCustomProperty(jx::hashId("--ten"), CSSValue::integer(10), 0);
    struct Case {
        const char* input;
        CSSValue expected;
    };
    // The origin's channels become names that can be swapped or calculated with, and results are
    // rounded and clamped. With red, r / 2 is 127.5 and gives 0x80, r - 55 is 200 or 0xc8, 10 * 2
    // is 20 or 0x14, and -r ends at 0. An origin that is no colour, such as 12px, counts as black,
    // whereas a missing variable makes the whole value unresolved.
    const Case cases[] = {
        {"rgb(from red r g b / 50%)", colorValue(0x800000ff)},
        {"rgb(from red calc(r / 2) g b)", colorValue(0xff000080)},
        {"rgb(from red (r / 2) g b)", colorValue(0xff000080)},
        {"rgb(from red r g b / alpha)", colorValue(0xff0000ff)},
        {"rgba(from #ff000080 r g b)", colorValue(0x800000ff)},
        {"rgb(from red b r g)", colorValue(0xff00ff00)},
        {"rgb(from red none g b)", colorValue(0xff000000)},
        {"rgb(from red 50% g b)", colorValue(0xff000080)},
        {"rgb(from red r - 55 g + 10 * 2 b)", colorValue(0xff0014c8)},
        {"rgb(from red -r g b)", colorValue(0xff000000)},
        {"rgb(from red var(--half) g b)", colorValue(0xff000080)},
        {"rgb(from red r var(--ten) b)", colorValue(0xff000aff)},
        {"rgb(from red r g b / none)", colorValue(0x000000ff)},
        {"rgb(from red r g b / 0.25)", colorValue(0x400000ff)},
        {"rgb(from red)", colorValue(0xff0000ff)},
        {"hsl(from red h s l)", colorValue(0xff0000ff)},
        {"hsl(from red calc(h + 120) s l)", colorValue(0xff00ff00)},
        {"hsl(from red h s calc(l / 2))", colorValue(0xff000080)},
        {"oklab(from red l a b)", colorValue(0xff0000ff)},
        {"oklch(from red l c h)", colorValue(0xff0000ff)},
        {"oklch(from #336699 l c h / 0.5)", colorValue(0x80996633)},
        {"rgb(from var(--missing) r g b)", CSSValue::unresolved()},
        {"rgb(from red r g var(--missing))", CSSValue::unresolved()},
        {"rgb(from 12px r g b)", colorValue(0xff000000)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(parseOne(store, k.input).value, k.expected) << k.input;
}

// Repeats open and close around the inner text, so depth 2 with brackets around r gives ((r)).
std::string wrap(int depth, const char* open, const char* inner, const char* close) {
    std::string text;
    for (int d = 0; d < depth; ++d)
        text += open;
    text += inner;
    for (int d = 0; d < depth; ++d)
        text += close;
    return text;
}

TEST(CssReferences, NestedValuesAreBounded) {
    struct Case {
        const char* open;
        const char* inner;
        const char* close;
        int deepest;      // the deepest nesting accepted
        CSSValue shallow; // its value
        const char* message;
        int reports; // how often the message is given
    };
    // A relative colour's channels count one level deeper than its origin.
    const Case cases[] = {
        {"alpha(", "red", ", 1)", 64, colorValue(0xff0000ff), "value nesting too deep", 1},
        {"mix(", "red", ", red)", 64, colorValue(0xff0000ff), "value nesting too deep", 1},
        {"lighter(", "black", ")", 64, colorValue(0xff000000), "value nesting too deep", 1},
        {"var(--x, ", "red", ")", 64, CSSValue{}, "value nesting too deep",
         1}, // parseValue leaves references
        {"color-mix(in srgb, ", "red", ", red)", 64, colorValue(0xff0000ff), "value nesting too deep", 1},
        {"rgb(from ", "red", " r g b)", 63, colorValue(0xff0000ff), "relative color nesting too deep",
         3}, // once per channel
    };
    for (const Case& k : cases) {
        StyleStore store;
        // Exactly at the limit the value must still parse without an error.
        auto shallow = parseOne(store, wrap(k.deepest, k.open, k.inner, k.close));
        EXPECT_TRUE(shallow.errors.empty()) << k.open << joined(shallow.errors);
        // The var() row carries an empty value as a mark that there is nothing to compare, since
        // its result stays a reference.
        if (k.shallow.kind != ValueNone) {
            EXPECT_EQ(shallow.value, k.shallow) << k.open;
        }
        // One level more has to fail, and the trailing word shows that the parser has skipped the
        // whole broken value and not just its inner part.
        auto deep = parseOne(store, wrap(k.deepest + 1, k.open, k.inner, k.close) + " next");
        ASSERT_FALSE(deep.errors.empty()) << k.open;
        EXPECT_EQ(deep.errors[0], k.message) << k.open;
        EXPECT_EQ(std::count(deep.errors.begin(), deep.errors.end(), k.message), k.reports) << k.open;
        EXPECT_EQ(deep.nextKind, TokIdent) << k.open;
        // The depth of the recursion must depend on the limit and not on the input, or 20000
        // levels could exhaust the stack.
        auto huge = parseOne(store, wrap(20000, k.open, k.inner, k.close));
        EXPECT_FALSE(huge.errors.empty()) << k.open;
    }
}

TEST(CssReferences, ChannelExpressionsAreBounded) {
    StyleStore store;
    // Brackets inside a channel are counted too, so 100 of them are refused although the colour
    // itself is not nested.
    std::string channel = wrap(100, "(", "r", ")");
    auto deep = parseOne(store, "rgb(from red " + channel + " g b) next");
    // Position 0 means that this is the first error reported; others may follow it.
    EXPECT_EQ(joined(deep.errors).find("relative color nesting too deep"), 0u);
    EXPECT_EQ(deep.nextKind, TokIdent);
}

TEST(CssReferences, StoreTableKeepsTheLastDeclaration) {
    CustomPropertyTable table;
    table.add({5, CSSValue::integer(1), 0, 0});
    table.add({3, CSSValue::integer(2), 0, 0});
    table.add({5, CSSValue::integer(3), 0, 7});
    table.add({5, CSSValue::integer(4), 0, 0});
    // Entries are the same when both hash and condition, the last field, agree. The value 4
    // therefore replaces 1 under hash 5, while 3 with condition 7 stays as an entry of its own.
    // That leaves three entries: hash 3, then the two of hash 5.
    table.sort();
    // Per hash, the surviving entries keep their source order; a look-up finds the first.
    ASSERT_EQ(table.entries().size(), 3u);
    EXPECT_EQ(table.entries()[1].value, CSSValue::integer(3));
    EXPECT_EQ(table.entries()[2].value, CSSValue::integer(4));
    EXPECT_EQ(table.find(5), &table.entries()[1]);
    EXPECT_EQ(table.find(3)->value, CSSValue::integer(2));
    EXPECT_FALSE(table.hasUnresolvedReferences());
    // A later batch overwrites a matching head entry and merges the rest in hash order.
    table.add({5, CSSValue::integer(9), 2, 7});
    // Adding a reference is noticed at once, before the next sort, and any add makes the table
    // unsorted again.
    table.add({1, CSSValue::make(ValueReference, 3), 0, 0});
    EXPECT_FALSE(table.isSorted());
    EXPECT_TRUE(table.hasUnresolvedReferences());
    table.sort();
    // The new value 9 takes over the entry with hash 5 and condition 7, so just hash 1 is added to
    // the three from before.
    ASSERT_EQ(table.entries().size(), 4u);
    EXPECT_EQ(table.entries()[0].nameHash, 1u);
    // The entry is searched by hash and condition, so the check does not rest on the order of the
    // two entries with hash 5.
    const CustomPropertyEntry* conditional = nullptr;
    for (const CustomPropertyEntry& e : table.entries())
        if (e.nameHash == 5 && e.condition == 7) conditional = &e;
    ASSERT_NE(conditional, nullptr);
    EXPECT_EQ(conditional->value, CSSValue::integer(9));
    // The source is replaced along with the value, so the entry does not mix two declarations.
    EXPECT_EQ(conditional->source, 2);
}

} // namespace
} // namespace qz::css
