/*
 * Builds small style stores by hand, without a parser, and checks their limits and what finalize()
 * derives from them. The helpers encode selector words, append a selector's compounds and words to
 * the store's flat arrays, and add rules that point at them by 16-bit index. Order matters: a
 * range starts at the array size read before its items are appended, and a selector must exist
 * before a rule names it. The later tests then call finalize(), which sorts the rules and fills
 * the buckets, key masks and flags they read. The limit tests instead fill the arrays until an add
 * is refused.
 */
#include "qz/css/StyleStore.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace qz::css {
namespace {

// Pseudo-class bits sit below bit 20, the kind starts at bit 20, and the negation flag is or-ed
// in. The largest state used here, 0x40000, is bit 18, so it cannot run into the kind. A null name
// gives hash 0.
SelectorWord word(uint32_t kind, const char* name, uint32_t pseudo = 0, bool negated = false) {
    return {pseudo | (kind << 20) | (negated ? SelectorWord::kNegated : 0u), name ? jx::hashId(name) : 0u};
}
SelectorWord type(const char* n, uint32_t pseudo = 0) {
    return word(SelectorWord::KindType, n, pseudo);
}
SelectorWord cls(const char* n, uint32_t pseudo = 0) {
    return word(SelectorWord::KindClass, n, pseudo);
}
SelectorWord id(const char* n) {
    return word(SelectorWord::KindId, n);
}
// A compound made only of this word is keyless: it has states but no id, class or type to file it
// under.
SelectorWord pseudo(uint32_t bits) {
    return word(SelectorWord::KindUniversal, nullptr, bits);
}
SelectorWord notCls(const char* n) {
    return word(SelectorWord::KindClass, n, 0, true);
}

// One compound of a selector, listed left to right, so the last is the subject. The combinator
// joins it to the compound on its left and is 0 for the first.
struct StoreCompound {
    uint8_t combinator;
    std::vector<SelectorWord> words;
};

// Stores the compounds and their words and answers the new selector's index.
uint16_t addSelector(StyleStore& store, std::initializer_list<StoreCompound> compounds,
                     uint32_t specificity = 0, uint8_t pseudoElement = 0, uint8_t unsupported = 0) {
    StyleSelector selector;
    // Taken before the loop appends anything; read afterwards it would point past this selector's
    // own compounds.
    selector.firstCompound = static_cast<uint16_t>(store.compounds().size());
    selector.compoundCount = static_cast<uint16_t>(compounds.size());
    selector.specificity = specificity;
    selector.pseudoElement = pseudoElement;
    selector.unsupported = unsupported;
    for (const StoreCompound& c : compounds) {
        // The word offset is the array size before this compound's words go in, so the compound
        // must be added ahead of its words.
        store.addCompound({c.combinator, static_cast<uint16_t>(store.selectorWords().size()),
                           static_cast<uint16_t>(c.words.size())});
        for (const SelectorWord& w : c.words)
            store.addSelectorWord(w);
    }
    return store.addSelector(selector);
}

// Gives the rule a declaration range of its own with length 1. The selector index must come from
// an earlier addSelector(), because the store refuses a rule whose selector does not exist.
void addRule(StyleStore& store, uint16_t selector, uint16_t order, CSSValue value = CSSValue::integer(1)) {
    uint16_t first = store.addDeclaration({1, 0, value});
    store.addRule({selector, first, 1, order, 0});
}

// The mask bit of a key is picked by the low six bits of its hash, so a hash ending in 0x41 gives
// bit 1. Different names can share a bit; the checks for a clear bit rely on the names used here
// not colliding.
uint64_t bit(const char* name) {
    return uint64_t(1) << (jx::hashId(name) & 63);
}

TEST(CssStyleStore, ListTables) {
    StyleStore store;
    const CSSValue a[] = {CSSValue::integer(1), CSSValue::integer(2)};
    const CSSValue b[] = {CSSValue::integer(3)};
    // An empty list is not stored; it answers the same kNoIndex that reads back as an empty list
    // below.
    EXPECT_EQ(store.addFilterList({}), kNoIndex);
    uint16_t first = store.addFilterList(a);
    uint16_t second = store.addFilterList(b);
    EXPECT_EQ(store.filterList(first).size(), 2u);
    ASSERT_EQ(store.filterList(second).size(), 1u); // the last list runs to the end
    EXPECT_EQ(store.filterList(second)[0], CSSValue::integer(3));
    EXPECT_TRUE(store.filterList(kNoIndex).empty());
    // An index past the last list reads as empty instead of failing.
    EXPECT_TRUE(store.filterList(7).empty());
    EXPECT_TRUE(store.fontFeatureList(first).empty()); // tables are separate
}

TEST(CssStyleStore, ListTableLimits) {
    ListTable<uint32_t> table;
    const uint32_t one[] = {7};
    // One value per list, so the accepted indices run from 0 to 0xFFFE and 0xFFFF is never handed
    // out for a list.
    for (int k = 0; k < 0xFFFF; ++k)
        ASSERT_EQ(table.add(one), k);
    EXPECT_EQ(table.add(one), kNoIndex);
    EXPECT_EQ(table.listCount(), 0xFFFFu);
    EXPECT_EQ(table.get(0xFFFE).size(), 1u);

    ListTable<uint32_t> values;
    std::vector<uint32_t> big(60000, 1);
    std::vector<uint32_t> rest(5535, 2);
    // The values of all lists together are limited too: 60000 + 5536 = 65536 is refused, while
    // 60000 + 5535 = 65535 fits. The refused add leaves nothing behind, so the next list still
    // gets index 1.
    EXPECT_EQ(values.add(big), 0);
    EXPECT_EQ(values.add(std::vector<uint32_t>(5536, 3)), kNoIndex); // 65536 values in total
    EXPECT_EQ(values.add(rest), 1);
    EXPECT_EQ(values.get(1).size(), 5535u);
    EXPECT_EQ(values.get(0).size(), 60000u);
}

TEST(CssStyleStore, ArrayLimits) {
    StyleStore store;
    for (int k = 0; k < 0xFFFF; ++k)
        ASSERT_EQ(store.addSelector({}), k);
    // A full selector array is reported through the answer alone; overflowed() is still false
    // further down, until a rule is refused.
    EXPECT_EQ(store.addSelector({}), kNoIndex);
    // These rules are accepted because selector 0 exists; their declaration ranges are empty.
    for (int k = 0; k < 0xFFFF; ++k)
        store.addRule({0, 0, 0, 0, 0});
    EXPECT_FALSE(store.overflowed());
    store.addRule({0, 0, 0, 0, 0});
    EXPECT_TRUE(store.overflowed());
    // The refused rule is dropped and those already stored stay.
    EXPECT_EQ(store.rules().size(), 0xFFFFu);

    StyleStore words;
    for (int k = 0; k < 0xFFFF; ++k)
        ASSERT_TRUE(words.addSelectorWord({}));
    EXPECT_FALSE(words.addSelectorWord({}));
    EXPECT_TRUE(words.overflowed());
    for (int k = 0; k < 0xFFFF; ++k)
        words.addCompound({});
    // One compound too many is dropped, so the size stays at 0xFFFF.
    words.addCompound({});
    EXPECT_EQ(words.compounds().size(), 0xFFFFu);
    for (int k = 0; k < 0xFFFF; ++k)
        ASSERT_EQ(words.addDeclaration({}), k);
    EXPECT_EQ(words.addDeclaration({}), kNoIndex);

    StyleStore fallbacks;
    // Fallback handles count from 1, since 0 means the value was not stored, but reading counts
    // from 0. The value 0xFFFE was answered with handle 0xFFFE and is read at 0xFFFD.
    for (int k = 1; k <= 0xFFFE; ++k)
        ASSERT_EQ(fallbacks.addFallbackValue(CSSValue::integer(k)), k);
    EXPECT_EQ(fallbacks.addFallbackValue(CSSValue::integer(0)), 0);
    EXPECT_EQ(fallbacks.fallbackValue(0xFFFD), CSSValue::integer(0xFFFE));
    EXPECT_EQ(fallbacks.fallbackValue(0xFFFE), CSSValue{});

    StyleStore orphan;
    // A rule with a dangling selector index is dropped and sets the same flag as a full array.
    orphan.addRule({3, 0, 1, 0, 0}); // no such selector
    EXPECT_TRUE(orphan.overflowed());
    EXPECT_TRUE(orphan.rules().empty());
}

TEST(CssStyleStore, KeyframesAndMediaLists) {
    StyleStore store;
    std::vector<Keyframe> frames(3);
    frames[2].offset = 1.0f;
    EXPECT_EQ(store.addKeyframeSet(jx::hashId("spin"), frames), 0);
    EXPECT_EQ(store.addKeyframeSet(jx::hashId("fade"), std::vector<Keyframe>(1)), 1);
    // A repeated name gets a new set with its own index; the earlier set is not overwritten, but
    // look-up by name finds the newest.
    EXPECT_EQ(store.addKeyframeSet(jx::hashId("spin"), std::vector<Keyframe>(2)), 2);
    const KeyframeSet* spin = store.findKeyframeSet(jx::hashId("spin"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->keyframeCount, 2); // the one parsed last
    EXPECT_EQ(store.keyframesOf(*store.findKeyframeSet(jx::hashId("fade"))).size(), 1u);
    EXPECT_EQ(store.findKeyframeSet(jx::hashId("none")), nullptr);
    // The sets above hold 3 + 1 + 2 = 6 keyframes. One frame more than the remaining 65529 is
    // refused whole, and the exact remainder then takes index 3, so the failed add used up no
    // index.
    EXPECT_EQ(store.addKeyframeSet(1, std::vector<Keyframe>(0xFFFF - 6 + 1)), kNoIndex);
    EXPECT_EQ(store.addKeyframeSet(1, std::vector<Keyframe>(0xFFFF - 6)), 3);

    const uint16_t conditions[] = {0x0102, 0x0304};
    uint16_t index = store.addMediaConditionList(conditions);
    ASSERT_EQ(store.mediaConditionList(index).size(), 2u);
    EXPECT_EQ(store.mediaConditionList(index)[1], 0x0304);
    EXPECT_TRUE(store.mediaConditionList(500).empty());
    // The size counts one extra word per list: 3 for the two conditions, then 1 + 32764, which
    // makes 32768 words. After that even a short list is refused.
    std::vector<uint16_t> fill(0x8000 - 3 - 1, 0);
    EXPECT_NE(store.addMediaConditionList(fill), kNoIndex); // words 0 .. 0x7FFF
    EXPECT_EQ(store.addMediaConditionList(conditions), kNoIndex);
}

TEST(CssStyleStore, ReserveFollowsTheTextLength) {
    StyleStore store;
    store.reserveForText(36000);
    // Bound by reference because a copied vector need not keep the reserved capacity.
    const auto& declarations = store.declarations();
    // Lower bounds only, as a vector may allocate more. For 36000 characters, 901 is 36000 / 40 +
    // 1, 201 is 36000 / 180 + 1 and 361 is 36000 / 100 + 1.
    EXPECT_GE(declarations.capacity(), 901u);
    EXPECT_GE(store.rules().capacity(), 201u);
    EXPECT_GE(store.selectors().capacity(), 201u);
    EXPECT_GE(store.compounds().capacity(), 258u);
    EXPECT_GE(store.selectorWords().capacity(), 361u);
}

TEST(CssStyleStore, EmptyStoreFinalizesToNothing) {
    StyleStore store;
    store.finalize();
    EXPECT_EQ(store.subjectKeyMask, KeyMasks{});
    EXPECT_EQ(store.nonSubjectKeyMask, KeyMasks{});
    EXPECT_TRUE(store.universalRules.empty());
    EXPECT_TRUE(store.idBucket.empty());
    // With no sibling selector there is nothing to break the simple case, so the flag ends up set.
    EXPECT_EQ(store.generalSiblingSimple, 1);
}

TEST(CssStyleStore, SortsRulesIntoCascadeOrder) {
    StyleStore store;
    uint16_t high = addSelector(store, {{0, {id("x")}}}, 0x10000);
    uint16_t low = addSelector(store, {{0, {type("a")}}}, 1);
    addRule(store, high, 0);
    addRule(store, low, 1);
    addRule(store, high, 2);
    addRule(store, low, 3);
    store.finalize();
    EXPECT_FALSE(store.dirty());
    // Lower specificity comes first and source order settles ties: the two rules of specificity 1
    // (orders 1 and 3) precede the two of 0x10000 (orders 0 and 2).
    const uint16_t expected[] = {1, 3, 0, 2};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(store.rules()[k].sourceOrder, expected[k]) << k;
}

TEST(CssStyleStore, BucketsByMostSpecificSubjectKey) {
    StyleStore store;
    uint16_t universal = addSelector(store, {{0, {pseudo(0x1)}}});
    // The id wins over the type and both classes, so this rule is filed only under "ok".
    uint16_t all = addSelector(store, {{0, {type("button"), cls("big"), id("ok"), cls("second")}}});
    // The negated class cannot serve as a bucket key, since matching elements lack it. Of the two
    // remaining classes the first is used.
    uint16_t classes = addSelector(store, {{0, {type("a"), notCls("x"), cls("first"), cls("second")}}});
    // With two type words it is the last one, "b", that names the bucket, unlike classes.
    uint16_t types = addSelector(store, {{0, {type("a"), type("b")}}});
    uint16_t negatedOnly = addSelector(store, {{0, {notCls("x")}}});
    uint16_t noDeclarations = addSelector(store, {{0, {id("skip")}}});
    uint16_t unsupported = addSelector(store, {{0, {id("bad")}}}, 0, 0, 1);
    // One selector list of three selectors shares one declaration range.
    uint16_t first = store.addDeclaration({1, 0, CSSValue::integer(5)});
    for (uint16_t s : {universal, all, classes})
        store.addRule({s, first, 1, 0, 0});
    addRule(store, types, 1);
    addRule(store, negatedOnly, 2);
    // A rule without declarations has no effect, so finalize() leaves it out of the buckets and
    // the key masks.
    store.addRule({noDeclarations, 0, 0, 3, 0});
    addRule(store, unsupported, 4);
    store.finalize();

    // The pseudo-only selector and the one with just a negated class: neither has a key to be
    // found by.
    EXPECT_EQ(store.universalRules.size(), 2u);
    ASSERT_EQ(store.idBucket.size(), 1u);
    EXPECT_EQ(store.idBucket[0].hash, jx::hashId("ok"));
    ASSERT_EQ(store.classBucket.size(), 1u);
    EXPECT_EQ(store.classBucket[0].hash, jx::hashId("first"));
    ASSERT_EQ(store.typeBucket.size(), 1u);
    EXPECT_EQ(store.typeBucket[0].hash, jx::hashId("b"));
    EXPECT_EQ(StyleStore::findBucket(store.classBucket, jx::hashId("first")).size(), 1u);
    EXPECT_TRUE(StyleStore::findBucket(store.idBucket, jx::hashId("skip")).empty());
    EXPECT_TRUE(StyleStore::findBucket(store.idBucket, jx::hashId("bad")).empty());
    // Negated words still mark the subject key mask.
    EXPECT_NE(store.subjectKeyMask.classes & bit("x"), 0u);
    EXPECT_EQ(store.subjectKeyMask.ids & bit("skip"), 0u);
}

TEST(CssStyleStore, CombinatorMasksAndAncestorFilter) {
    StyleStore store;
    // .panel:hover > button.primary
    uint16_t child =
        addSelector(store, {{0, {cls("panel", 0x1)}}, {CombinatorChild, {type("button"), cls("primary")}}});
    // div *:focus span (a keyless ancestor with a state, a subject without state)
    uint16_t keyless = addSelector(
        store,
        {{0, {type("div")}}, {CombinatorDescendant, {pseudo(0x4)}}, {CombinatorDescendant, {type("span")}}});
    // .row :first-child (keyless positional subject)
    uint16_t positional = addSelector(store, {{0, {cls("row")}}, {CombinatorDescendant, {pseudo(0x100)}}});
    // The selector index doubles as the source order, giving 0, 1 and 2.
    for (uint16_t s : {child, keyless, positional})
        addRule(store, s, s);
    store.finalize();

    EXPECT_EQ(store.hasChildCombinator, 1);
    // The filter holds keys of the ancestors only; the subject's "button" and "primary" are not in
    // it. In the next selector the :focus compound has no key and adds no bit, which leaves "div".
    EXPECT_EQ(store.selectors()[child].ancestorFilter, bit("panel"));
    EXPECT_EQ(store.selectors()[keyless].ancestorFilter, bit("div"));
    EXPECT_NE(store.nonSubjectKeyMask.classes & bit("panel"), 0u);
    EXPECT_NE(store.ancestorStateMask.classes & bit("panel"), 0u);
    ASSERT_EQ(store.ancestorStateKeys[0].hashes.size(), 1u);
    EXPECT_EQ(store.ancestorStateKeys[0].states[0], 0x1u);
    // The state of a keyless ancestor cannot be tied to a hash, so it is collected in this
    // separate mask.
    EXPECT_EQ(store.keylessAncestorStateMask, 0x4u);
    // The subject's most specific key kind goes to the combinator subject mask.
    EXPECT_EQ(store.combinatorSubjectMask.classes, bit("primary"));
    EXPECT_EQ(store.combinatorSubjectMask.ids, 0u); // a keyless subject with keyed ancestors sets no all-ones
    // A keyless subject hands its ancestors' keys to the ancestor mask; positional and keyless: all ones.
    EXPECT_NE(store.combinatorAncestorMask.classes & bit("row"), 0u);
    // A positional subject without a key could be any element, so every bit is set.
    EXPECT_EQ(store.positionalSubjectMask.types, ~uint64_t(0));
    EXPECT_EQ(store.combinatorSubjectMask.types & bit("span"), bit("span"));
}

TEST(CssStyleStore, SiblingCombinators) {
    struct Case {
        const char* what;
        std::vector<StoreCompound> compounds;
        // Cleared by a general sibling whose source is more than one plain key, is negated or
        // positional, or is itself reached through another combinator. A state such as :hover is
        // allowed, and "a + b" leaves it set because it has no general sibling.
        uint8_t simple;
        // Counts the sibling combinators directly left of the subject: "a + c ~ b" gives 2, while
        // "a ~ c b" gives 0 because a descendant step comes last.
        uint8_t chain;
        // Source keys are recorded only for simple general siblings, so "a + b" has none.
        size_t sourceKeys;
    };
    std::vector<Case> cases = {
        {"a ~ b", {{0, {type("a")}}, {CombinatorGeneralSibling, {type("b")}}}, 1, 1, 1},
        {"a:hover ~ b", {{0, {type("a", 0x1)}}, {CombinatorGeneralSibling, {type("b")}}}, 1, 1, 1},
        {"a.x ~ b", {{0, {type("a"), cls("x")}}, {CombinatorGeneralSibling, {type("b")}}}, 0, 1, 0},
        {":not(.x) ~ b", {{0, {notCls("x")}}, {CombinatorGeneralSibling, {type("b")}}}, 0, 1, 0},
        {"a:first-child ~ b", {{0, {type("a", 0x100)}}, {CombinatorGeneralSibling, {type("b")}}}, 0, 1, 0},
        {"a + c ~ b",
         {{0, {type("a")}}, {CombinatorAdjacent, {type("c")}}, {CombinatorGeneralSibling, {type("b")}}},
         0,
         2,
         0},
        {"a ~ c b",
         {{0, {type("a")}}, {CombinatorGeneralSibling, {type("c")}}, {CombinatorDescendant, {type("b")}}},
         0,
         0,
         0},
        {"a + b", {{0, {type("a")}}, {CombinatorAdjacent, {type("b")}}}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        StyleStore store;
        StyleSelector selector;
        selector.firstCompound = 0;
        selector.compoundCount = static_cast<uint16_t>(c.compounds.size());
        // The compounds are in a vector here, which addSelector() cannot take as an initializer
        // list, so its steps are repeated.
        for (const StoreCompound& compound : c.compounds) {
            store.addCompound({compound.combinator, static_cast<uint16_t>(store.selectorWords().size()),
                               static_cast<uint16_t>(compound.words.size())});
            for (const SelectorWord& w : compound.words)
                store.addSelectorWord(w);
        }
        addRule(store, store.addSelector(selector), 0);
        store.finalize();
        EXPECT_EQ(store.generalSiblingSimple, c.simple) << c.what;
        EXPECT_EQ(store.longestSiblingChain, c.chain) << c.what;
        EXPECT_EQ(store.generalSiblingSourceKeys.size(), c.sourceKeys) << c.what;
    }
}

TEST(CssStyleStore, SiblingStateKeys) {
    StyleStore store;
    uint16_t s = addSelector(store, {{0, {cls("tab", 0x80)}}, {CombinatorGeneralSibling, {cls("panel")}}});
    addRule(store, s, 0);
    store.finalize();
    EXPECT_EQ(store.hasGeneralSiblingCombinator, 1);
    EXPECT_EQ(store.hasSiblingCombinator, 1);
    EXPECT_EQ(store.hasAdjacentSiblingCombinator, 0);
    EXPECT_EQ(store.siblingStateMask.classes, bit("tab"));
    // Sources of the general combinator are also kept apart from the mask above, which covers
    // siblings as a whole.
    EXPECT_EQ(store.generalSiblingStateMask, bit("tab"));
    EXPECT_EQ(store.siblingSubjectMask.classes, bit("panel"));
    // A state on a sibling must not leak into the ancestor masks.
    EXPECT_EQ(store.ancestorStateMask, KeyMasks{});
    EXPECT_EQ(store.keylessAncestorStateMask, 0u);
    ASSERT_EQ(store.siblingStateKeys[0].states.size(), 1u);
    EXPECT_EQ(store.siblingStateKeys[0].states[0], 0x80u);
}

TEST(CssStyleStore, SixtyFiveSiblingSourcesAreNotSimple) {
    StyleStore store;
    for (int k = 0; k < 65; ++k) {
        std::string name = "s" + std::to_string(k);
        uint16_t s = addSelector(store, {{0, {cls(name.c_str())}}, {CombinatorGeneralSibling, {type("b")}}});
        addRule(store, s, static_cast<uint16_t>(k));
    }
    store.finalize();
    // The key list stops at 64. The 65th source is not recorded, so the simple flag has to be
    // cleared, or that source would be missed.
    EXPECT_EQ(store.generalSiblingSourceKeys.size(), 64u);
    EXPECT_EQ(store.generalSiblingSimple, 0);
}

TEST(CssStyleStore, StructuralFlagsAndInherit) {
    StyleStore store;
    // Both structural bits sit on one word, so a single rule has to raise two flags.
    uint16_t nth = addSelector(store, {{0, {type("li", 0x1000 | 0x2000)}}});
    uint16_t root = addSelector(store, {{0, {pseudo(0x40000)}}}, 0, 1);
    uint16_t inheritKeyed = addSelector(store, {{0, {cls("x")}}});
    uint16_t inheritKeyless = addSelector(store, {{0, {pseudo(0x1)}}});
    addRule(store, nth, 0);
    addRule(store, root, 1);
    addRule(store, inheritKeyed, 2, CSSValue::make(ValueInherit, 0));
    store.finalize();
    EXPECT_EQ(store.usesNthChild, 1);
    EXPECT_EQ(store.usesNthLastChild, 1);
    EXPECT_EQ(store.usesRoot, 1);
    EXPECT_EQ(store.hasPseudoElementRules, 1);
    // Exactly "li": the keyless 0x40000 rule does not turn this into all ones, as the keyless
    // 0x100 subject does in the combinator test.
    EXPECT_EQ(store.positionalSubjectMask.types, bit("li"));
    EXPECT_EQ(store.hasInheritDeclarations, 1);
    EXPECT_EQ(store.inheritSubjectMask.classes, bit("x"));
    // The keyless selector is already stored but no rule uses it yet, and a selector counts only
    // through its rules.
    EXPECT_EQ(store.keylessInheritSubject, 0);
    addRule(store, inheritKeyless, 3, CSSValue::make(ValueInherit, 0));
    store.finalize(); // a new rule makes the store dirty again
    EXPECT_EQ(store.keylessInheritSubject, 1);
}

} // namespace
} // namespace qz::css
