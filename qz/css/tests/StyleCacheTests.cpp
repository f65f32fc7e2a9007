// The style cache and state-variant tables: random trees and sheets resolved through the cache must give
// every widget the tables a fresh cascade of that widget alone gives; sharing, variants, the purge and the
// ancestor state on deep trees.
#include "StyleTreeSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace qz::css {
namespace {

using testing::addSheet;
using testing::Node;
using testing::resolve;
using testing::Tree;

// Builds random trees and sheets from one small shared vocabulary, so that the selectors often
// match. All choices draw from the same engine, so adding or reordering a pick changes everything
// generated after it for that seed.
class TreeSheetGenerator {
public:
    explicit TreeSheetGenerator(uint32_t seed) : rng_(seed) {}
    // The distribution includes both ends, hence n - 1: pick(4) gives 0 to 3. n must be at least
    // 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string type() { return kTypes[pick(8)]; }
    std::string cls() { return std::string(1, "xyzw"[pick(4)]); }

    // Starts with the root and hangs each new node under a random existing one, so a parent is
    // always there before its child. A size below 1 still yields the root.
    void tree(Tree& t, int size) {
        std::vector<Node*> nodes{t.add(nullptr, type())};
        while (static_cast<int>(nodes.size()) < size) {
            Node* parent = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
            std::vector<std::string> classes;
            // Zero to two classes, and the same one may come twice.
            for (int k = pick(3); k > 0; --k)
                classes.push_back(cls());
            // About one node in eight gets the id "i", so ids repeat within a tree and #i can
            // match several nodes.
            Node* n = t.add(parent, type(), classes, pick(8) == 0 ? "i" : "");
            // Both values occur so that [p] and [p="1"] select different sets of nodes.
            if (pick(6) == 0) t.setAttribute(n, "p", pick(2) ? "1" : "2");
            nodes.push_back(n);
        }
    }

    // Returns one compound selector, for example "Knob.x[p]:first-child:hover". A subject always
    // starts with a type, while another compound starts with "*" one time in three.
    std::string compound(bool allowState, bool subject) {
        std::string c = subject || pick(3) ? type() : "*";
        if (pick(2)) c += "." + cls();
        if (pick(8) == 0) c += "#i";
        if (pick(8) == 0) c += pick(2) ? "[p]" : "[p=\"1\"]";
        static const char* kStructural[] = {
            ":first-child", ":last-child", ":nth-child(2n+1)", ":empty",
            ":root",        ":not(.x)",    ":only-child",      ":nth-last-child(2)"};
        // Structural pseudo-classes depend on the position of a node, which stops otherwise equal
        // siblings from sharing a table. Subjects get one more often, one time in five against one
        // in twelve.
        if (pick(subject ? 5 : 12) == 0) c += kStructural[pick(8)];
        if (allowState && pick(3) == 0) c += kStates[pick(5)];
        return c;
    }

    // Writes rules of one to three compounds, each rule with two declarations picked
    // independently. Both may set the same property, such as padding-left:3px and then
    // padding-left:inherit, which also tests the order within a rule.
    std::string sheet(int rules) {
        // Several values depend on more than the matched rule: inherit on the parent, 2em on the
        // font size, var(--pad) on a custom property and currentcolor on the text colour. These
        // are the values a wrongly shared table would get wrong. The length of the list must agree
        // with pick(13) below.
        static const char* kDeclarations[] = {
            "padding-left:3px",
            "padding-left:inherit",
            "color:#ff0000",
            "color:#00ff00",
            "border:1px solid",
            "outline:2px solid",
            "background-color:#123456",
            "font-size:20px",
            "margin-top:2em",
            "padding-top:var(--pad)",
            "--pad:5px",
            "letter-spacing:1px",
            "border-color:currentcolor",
        };
        std::string text;
        for (int r = 0; r < rules; ++r) {
            const int parts = 1 + pick(3);
            std::string sel;
            for (int i = 0; i < parts; ++i) {
                const bool subject = i == parts - 1;
                // Also drawn for the first part, where it is not written out. There it still
                // decides whether that compound may carry a state.
                const char comb = " >+~"[pick(4)];
                if (i > 0) sel += comb == ' ' ? std::string(" ") : std::string(" ") + comb + " ";
                std::string c = compound(subject || comb != '~', subject);
                // States of sibling sources need a key there.
                if (!subject && c[0] == '*') c = type() + c.substr(1);
                // A leading "*" has been replaced by now with the rest kept, so "*.x:hover" may
                // have become "Label.x:hover".
                sel += c;
            }
            text += sel + "{" + kDeclarations[pick(13)] + ";" + kDeclarations[pick(13)] + "}\n";
        }
        return text;
    }

private:
    // The lengths of this table and the next must agree with pick(8) in type() and pick(5) in
    // compound().
    static constexpr const char* kTypes[8] = {"Button", "Label", "Panel", "Knob",
                                              "Slider", "Box",   "Led",   "Tab"};
    static constexpr const char* kStates[5] = {":hover", ":active", ":focus", ":disabled", ":checked"};
    std::mt19937 rng_;
};

// Every state combination of the union of both tables' kept bits gives byte-equal variants.
::testing::AssertionResult sameVariants(const StyleTable& a, const StyleTable& b) {
    // The union matters: a state that only one table kept must make no difference in the other one
    // either.
    const uint32_t bits = a.relevantStates | b.relevantStates;
    // Steps through the subsets of bits in falling order: for binary 101 it visits 101, 100, 001
    // and 000. The empty set has to be compared too, so the loop ends in its body; one step
    // further would wrap round to the full set.
    for (uint32_t sub = bits;; sub = (sub - 1) & bits) {
        if (!a.variantFor(sub)->equals(*b.variantFor(sub)))
            return ::testing::AssertionFailure() << "state " << sub;
        if (sub == 0) break;
    }
    return ::testing::AssertionSuccess();
}

// A cascade of the node alone, with no cache.
StyleTable* freshTable(StyleContext& context, Node* n) {
    // Clears what an earlier resolve left in the scratch state, so that the fresh cascade starts
    // from nothing but this node's key.
    context.scratch = StyleContext::ResolveScratch{};
    context.scratch.key = &n->key;
    MatchedRules rules;
    context.collectMatchingRules(n->key, rules);
    // The parent's base style is read from its resolved table, so the tree must be resolved before
    // this is called. The root has no parent and passes null.
    const ComputedStyle* parent = n->key.parent ? testing::ownerOf(*n->key.parent)->base() : nullptr;
    StyleTable* table =
        rules.empty() ? context.newDefaultStyleTable() : context.buildStyleTable(rules, parent, nullptr);
    // Leaves no pointer to the node in the context. The returned table belongs to the caller, who
    // must release it.
    context.scratch.key = nullptr;
    return table;
}

// Resolves the whole tree through the cache and then checks each node against its own fresh
// cascade. A failed ASSERT in the lambda leaves only that call, so the walk itself is not ended by
// it.
void expectSound(StyleContext& context, Tree& tree, const std::string& what) {
    resolve(context, tree.root());
    tree.forEach([&](Node* n) {
        ASSERT_NE(n->key.styleNode, nullptr);
        StyleTable* fresh = freshTable(context, n);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(sameVariants(*n->key.styleNode, *fresh)) << what << " node " << n->type;
        context.releaseStyleTable(fresh);
    });
}

// Each seed takes one tree through several changes of its sheets and compares again after each. A
// cached table that outlived the sheets it was built from would show up as a mismatch in the next
// step.
TEST(StyleCache, CachedTablesEqualAFreshCascade) {
    uint64_t hits = 0;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        TreeSheetGenerator gen(seed);
        Tree tree;
        // Gives trees of 60 to 299 nodes.
        gen.tree(tree, 60 + gen.pick(240));
        StyleContext context;
        addSheet(context, gen.sheet(40), Origin::Theme);
        expectSound(context, tree, "first pass seed " + std::to_string(seed));
        addSheet(context, gen.sheet(20), Origin::App);
        expectSound(context, tree, "added sheet");
        // Declared after the context and so destroyed before it. The inherited entry points at
        // this store, which is why the sheets are removed again within the same round.
        StyleStore extra;
        parseStyleSheet(gen.sheet(10), extra, &context);
        const StyleSheetEntry entry{&extra, Origin::App, 0};
        context.inheritStyleSheets(&entry, 1);
        expectSound(context, tree, "inherited sheet");
        context.removeInheritedSheets();
        expectSound(context, tree, "removed sheet");
        context.purgeCaches();
        expectSound(context, tree, "after purge");
        hits += context.cacheHits;
    }
    // Without a single hit the comparisons would say nothing about sharing, so the test insists
    // that the cache was used.
    EXPECT_GT(hits, 0u);
}

TEST(StyleCache, VariantsEqualTheRulesTheirStatesContain) {
    StyleContext context;
    addSheet(context, "Button{padding-left:1px} Button:hover{padding-left:2px} Button:active{color:#ff0000}"
                      "Button:hover:active{padding-top:3px} Panel:focus Button{margin-top:1px} "
                      "Button:disabled{opacity:0.5}");
    Tree tree;
    Node* root = tree.add(nullptr, "Panel");
    Node* button = tree.add(root, "Button");
    resolve(context, root);
    const StyleTable& table = *button->key.styleNode;
    // Hover, active and disabled are named on the button itself, and focus on its Panel ancestor;
    // that one counts for the button's table as well.
    EXPECT_EQ(table.relevantCount, 4);
    MatchedRules rules;
    context.collectMatchingRules(button->key, rules);
    // For each variant, builds the style directly from the matched rules and the variant's state
    // bits. This also checks that variantState and variantFor agree on the numbering.
    for (int v = 0; v < table.variantCount; ++v) {
        const uint32_t state = table.variantState(v);
        ComputedStyle* expected = buildComputedStyle(context, rules, state, root->base(), 0, false);
        EXPECT_TRUE(table.variantFor(state)->equals(*expected)) << v;
        context.freeStyleIfUnused(expected);
    }
}

TEST(StyleCache, SiblingsShareUntilAPositionalRuleTellsThemApart) {
    StyleContext context;
    addSheet(context, "Button.b{padding-left:1px}");
    Tree tree;
    Node* root = tree.add(nullptr, "Panel");
    Node* a = tree.add(root, "Button", {"b"});
    Node* b = tree.add(root, "Button", {"b"});
    resolve(context, root);
    EXPECT_EQ(a->key.styleNode, b->key.styleNode);
    addSheet(context, "Button:first-child{padding-left:2px}");
    resolve(context, root);
    // The new rule matches only the first button, so the two can no longer share. It has the same
    // specificity as Button.b and comes later, so a gets 2 while b keeps 1.
    EXPECT_NE(a->key.styleNode, b->key.styleNode);
    EXPECT_EQ(a->base()->padding[0], 2.0f);
    EXPECT_EQ(b->base()->padding[0], 1.0f);
}

TEST(StyleCache, CurrentColorUnderParentsOfDifferentColours) {
    StyleContext context;
    addSheet(context, ".red{color:#ff0000} .green{color:#00ff00} Button{border:1px solid}");
    Tree tree;
    Node* root = tree.add(nullptr, "Panel");
    Node* red = tree.add(root, "Panel", {"red"});
    Node* green = tree.add(root, "Panel", {"green"});
    Node* b1 = tree.add(red, "Button");
    Node* b2 = tree.add(green, "Button");
    Node* b3 = tree.add(green, "Button");
    resolve(context, root);
    // All three buttons match the same rule, but their border takes the text colour inherited from
    // the parent. The table can therefore be shared under the same green parent and not across the
    // two colours.
    EXPECT_NE(b1->key.styleNode, b2->key.styleNode);
    EXPECT_EQ(b2->key.styleNode, b3->key.styleNode);
    // Colours are packed with red in the lowest byte and alpha in the highest, so #ff0000 reads
    // 0xff0000ff.
    EXPECT_EQ(b1->base()->borderColor[0], 0xff0000ffu);
    EXPECT_EQ(b2->base()->borderColor[0], 0xff00ff00u);
}

TEST(StyleTables, VariantIndicesAndSharedStyles) {
    StyleContext context;
    addSheet(context, "Button:active{padding-left:1px} Button:hover{padding-left:2px} Label:hover{}"
                      "Label:hover{color:inherit}");
    Tree tree;
    Node* root = tree.add(nullptr, "Panel");
    Node* button = tree.add(root, "Button");
    resolve(context, root);
    const StyleTable& t = *button->key.styleNode;
    ASSERT_EQ(t.relevantCount, 2);
    // The kept states are packed into a dense index: Pressed counts 1, Hovered 2, and both
    // together 3. A state without a rule, here Disabled, adds nothing and selects the base
    // variant.
    EXPECT_EQ(t.variantIndex(0), 0);
    EXPECT_EQ(t.variantIndex(WidgetStateBits::Pressed), 1);
    EXPECT_EQ(t.variantIndex(WidgetStateBits::Hovered), 2);
    EXPECT_EQ(t.variantIndex(WidgetStateBits::Hovered | WidgetStateBits::Pressed), 3);
    EXPECT_EQ(t.variantIndex(WidgetStateBits::Disabled), 0);

    StyleContext other;
    addSheet(other, "Label:hover{padding-left:0px}");
    Node* label = tree.add(root, "Label");
    resolve(other, label);
    const StyleTable& l = *label->key.styleNode;
    ASSERT_EQ(l.variantCount, 2);
    // A padding of 0px does not differ from the unhovered style, so both variants point to one
    // pooled style that is counted twice. The cast to reach the count needs the style to sit at
    // the very start of PooledStyle.
    EXPECT_EQ(l.variant(0), l.variant(1));
    EXPECT_EQ(reinterpret_cast<const PooledStyle*>(l.variant(0))->refCount, 2);
}

TEST(StyleTables, FiveStatesKeepTheFourLowestAndWarnOnce) {
    StyleContext context;
    addSheet(context,
             "Button:hover{padding-left:1px} Button:active{padding-left:2px} Button:focus{padding-left:3px}"
             "Button:disabled{padding-left:4px} Button:checked{padding-left:5px}");
    Tree tree;
    Node* root = tree.add(nullptr, "Button");
    resolve(context, root);
    const StyleTable& t = *root->key.styleNode;
    EXPECT_TRUE(relevantStateWarningGiven());
    // Four kept states give 2 to the power of 4 variants.
    EXPECT_EQ(t.variantCount, 16);
    EXPECT_EQ(t.relevantStates, WidgetStateBits::Disabled | WidgetStateBits::Focused |
                                    WidgetStateBits::Pressed | WidgetStateBits::Active);
    // Hovered is the state that was dropped, so asking for it gives the base variant and its rule
    // has no effect.
    EXPECT_EQ(t.variantFor(WidgetStateBits::Hovered), t.variant(0));
    // WidgetStateBits::Active belongs to :checked, as the 5px shows; the selector :active maps to
    // Pressed.
    EXPECT_EQ(t.variantFor(WidgetStateBits::Active)->padding[0], 5.0f);
}

TEST(StyleTables, BeforeTableWidthDifferenceMarksLayout) {
    StyleContext context;
    addSheet(context, "Button::before{content:\"a\";pref-width:4px} Button:hover::before{pref-width:8px}");
    Tree tree;
    Node* root = tree.add(nullptr, "Button");
    resolve(context, root);
    const StyleTable& t = *root->key.styleNode;
    ASSERT_NE(t.before, nullptr);
    // Only the ::before style changes its width on hover, yet the button's own table must carry
    // the layout flag, because the hover changes the size of its content.
    EXPECT_TRUE(t.changeFlags & StyleTable::LayoutDiffers);
    EXPECT_EQ(t.pseudoStates, WidgetStateBits::Hovered);
}

TEST(StylePurge, ThresholdFollowsTheLargerPool) {
    // The expected values fit count + 4096, held between 40000 and 61440: 36000 gives 40096, 30000
    // would give 34096 and is raised, and 60000 would give 64096 and is capped.
    const std::pair<int64_t, uint16_t> cases[] = {{36000, 40096}, {30000, 40000}, {60000, 61440}};
    for (const auto& [count, threshold] : cases) {
        StyleContext context;
        context.purgeCaches();
        EXPECT_EQ(context.purgeThreshold(), 61440);
        context.setPurgeCountOverride(count);
        EXPECT_EQ(context.needsPurge(), count >= threshold);
        EXPECT_EQ(context.purgeThreshold(), threshold) << count;
    }
}

TEST(AncestorState, DeepChainsWalkWithoutRecursion) {
    StyleContext context;
    addSheet(context, "Panel Button{padding-left:1px} Panel > Label Button{padding-left:2px}");
    Tree tree;
    Node* n = tree.add(nullptr, "Panel");
    // One call per level would risk running out of stack on a chain of 200000 nodes, so the walk
    // from the deepest node upwards has to be a loop.
    for (int i = 0; i < 200000; ++i)
        n = tree.add(n, i % 2 ? "Label" : "Button");
    const uint32_t state = context.ancestorState(n->key);
    EXPECT_NE(state, 0u);
    EXPECT_GT(context.automatonStateCount(), 1u);
}

TEST(AncestorState, TooManyKeySetsFallBackWithoutChangingMatches) {
    std::string text;
    // Makes one key set more than the 64 that are kept, so .k64 is the one left over. Its rule
    // must still match.
    for (int i = 0; i < 65; ++i)
        text += ".k" + std::to_string(i) + " Button{padding-left:" + std::to_string(i) + "px}\n";
    StyleContext context;
    addSheet(context, text);
    EXPECT_EQ(context.keySetCount(), 64u);
    Tree tree;
    Node* root = tree.add(nullptr, "Panel", {"k64"});
    Node* button = tree.add(root, "Button");
    Node* root2 = tree.add(root, "Panel", {"k3"});
    Node* button2 = tree.add(root2, "Button");
    resolve(context, root);
    EXPECT_EQ(button->base()->padding[0], 64.0f);
    // This button is under both .k64 and .k3. The rules are equally specific and .k64 comes last,
    // so the result is again 64. The tables still differ because the matched rules do.
    EXPECT_EQ(button2->base()->padding[0], 64.0f);
    EXPECT_NE(button->key.styleNode, button2->key.styleNode);
}

TEST(TextStyles, InternedOnce) {
    StyleContext context;
    // The all-zero style always has index 0. Equal arguments return the same index, and a change
    // in one of them gives another.
    EXPECT_EQ(context.internTextStyle(0, 0, 0, 0), 0);
    const uint16_t a = context.internTextStyle(1, 0, 1.5f, 0);
    EXPECT_NE(a, 0);
    EXPECT_EQ(context.internTextStyle(1, 0, 1.5f, 0), a);
    EXPECT_NE(context.internTextStyle(1, 0, 1.5f, 38), a);
}

} // namespace
} // namespace qz::css
