// Selector matching: the nth forms and structural pseudo-classes, collection order, and random trees
// against an exhaustive search over all ancestor and sibling chains.
#include "StyleTreeSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace qz::css {
namespace {

using testing::addSheet;
using testing::Node;
using testing::Tree;

// --- A selector as the generator builds it, rendered as text and evaluated independently.
struct Simple {
    // The order matters: Generator::compound() casts the numbers 1 to 11 to this type, so Type has
    // to stay first and the count there has to follow any addition.
    enum Kind {
        Type,
        Class,
        Id,
        Attr,
        AttrEq,
        FirstChild,
        LastChild,
        OnlyChild,
        Empty,
        Nth,
        NthLast,
        Root
    } kind = Type;
    std::string name;
    std::string value;
    // The A and B of An+B, used only by Nth and NthLast.
    int a = 0, b = 0;
    bool negated = false;
};
// Matches when all its simple selectors hold. An empty one matches any node and is rendered as
// "*".
struct Compound {
    std::vector<Simple> simples;
};
struct Selector {
    std::vector<Compound> compounds;
    // Entry 0 is filled but never read; it keeps the indices in step with compounds.
    std::vector<char> combinators; // before compound i (i >= 1): ' ', '>', '+', '~'
};

// Writes the sign of b explicitly: (-2, -1) gives "-2n-1" and (0, 3) gives "0n+3".
std::string nthText(int a, int b) {
    return std::to_string(a) + "n" + (b < 0 ? "" : "+") + std::to_string(b);
}

std::string render(const Simple& s) {
    std::string t;
    switch (s.kind) {
    case Simple::Type:
        t = s.name;
        break;
    case Simple::Class:
        t = "." + s.name;
        break;
    case Simple::Id:
        t = "#" + s.name;
        break;
    case Simple::Attr:
        t = "[" + s.name + "]";
        break;
    case Simple::AttrEq:
        t = "[" + s.name + "=\"" + s.value + "\"]";
        break;
    case Simple::FirstChild:
        t = ":first-child";
        break;
    case Simple::LastChild:
        t = ":last-child";
        break;
    case Simple::OnlyChild:
        t = ":only-child";
        break;
    case Simple::Empty:
        t = ":empty";
        break;
    case Simple::Nth:
        t = ":nth-child(" + nthText(s.a, s.b) + ")";
        break;
    case Simple::NthLast:
        t = ":nth-last-child(" + nthText(s.a, s.b) + ")";
        break;
    case Simple::Root:
        t = ":root";
        break;
    }
    return s.negated ? ":not(" + t + ")" : t;
}

std::string render(const Selector& sel) {
    std::string text;
    for (size_t i = 0; i < sel.compounds.size(); ++i) {
        if (i > 0)
            text +=
                sel.combinators[i] == ' ' ? std::string(" ") : std::string(" ") + sel.combinators[i] + " ";
        const Compound& c = sel.compounds[i];
        // A type name can only stand at the front of a compound. Without a plain one, "*" takes
        // its place, so an empty compound or one that starts with :not() still renders as valid
        // text.
        bool typed = !c.simples.empty() && c.simples[0].kind == Simple::Type && !c.simples[0].negated;
        if (!typed) text += "*";
        for (const Simple& s : c.simples)
            text += render(s);
    }
    return text;
}

bool nth(int p, int a, int b) {
    // A step of 0 names one position, and handling it first avoids a remainder by zero.
    if (a == 0) return p == b;
    // True when p = a * n + b for some n of at least 0. For -n+3, position 1 gives -2 / -1 = 2 and
    // matches, while position 4 gives 1 / -1 = -1 and does not.
    return (p - b) % a == 0 && (p - b) / a >= 0;
}

const Node* parentOf(const Node* n) {
    return n->key.parent ? testing::ownerOf(*n->key.parent) : nullptr;
}
const Node* prevOf(const Node* n) {
    return n->key.prev ? testing::ownerOf(*n->key.prev) : nullptr;
}

// Decides one simple selector from the node's type, child list and key fields without calling
// matchSelector, so the two can be compared. Negation is applied once at the end, which means each
// case only works out the plain form.
bool holds(const Simple& s, const Node* n) {
    const Node* p = parentOf(n);
    bool ok = false;
    switch (s.kind) {
    case Simple::Type:
        ok = n->type == s.name;
        break;
    case Simple::Class:
        ok = false;
        for (uint32_t c : n->key.classes)
            ok |= c != 0 && c == jx::hashId(s.name);
        break;
    case Simple::Id:
        ok = n->key.id == jx::hashId(s.name);
        break;
    case Simple::Attr:
    case Simple::AttrEq:
        // Presence needs only the name. A stored value of 0 never satisfies the form with a value.
        for (const auto& [name, value] : n->attributes)
            if (name == jx::hashId(s.name))
                ok = s.kind == Simple::Attr || (value != 0 && value == jx::hashId(s.value));
        break;
    case Simple::FirstChild:
        // A node without a parent counts as a first child, but not as a last or only child. For
        // :nth-last-child it has position 1. The matcher is held to the same rules.
        ok = !p || p->children.front().get() == n;
        break;
    case Simple::LastChild:
        ok = p && p->children.back().get() == n;
        break;
    case Simple::OnlyChild:
        ok = p && p->children.size() == 1;
        break;
    case Simple::Empty:
        ok = n->children.empty();
        break;
    case Simple::Nth:
        ok = nth(n->key.index + 1, s.a, s.b);
        break;
    case Simple::NthLast:
        // The position from the end, starting at 1: index 4 of six children is 6 - 4 = 2.
        ok = nth(p ? int(p->children.size()) - n->key.index : 1, s.a, s.b);
        break;
    case Simple::Root:
        ok = !p;
        break;
    }
    return ok != s.negated;
}

bool holds(const Compound& c, const Node* n) {
    for (const Simple& s : c.simples)
        if (!holds(s, n)) return false;
    return true;
}

// Every way of placing compounds 0..i to the left of a node that matched compound i + 1.
bool exhaustive(const Selector& sel, int i, const Node* n) {
    if (i < 0) return true;
    // The combinator between compound i and compound i + 1, whose node is n.
    const char c = sel.combinators[i + 1];
    auto tryAt = [&](const Node* m) { return m && holds(sel.compounds[i], m) && exhaustive(sel, i - 1, m); };
    switch (c) {
    case '>':
        return tryAt(parentOf(n));
    case '+':
        return tryAt(prevOf(n));
    case ' ':
        // Goes on to further ancestors when a nearer one fits but the rest of the chain fails. For
        // "A > B C" the closest B may have the wrong parent while a B higher up has the right one.
        // Stopping at the first fit would miss that match.
        for (const Node* a = parentOf(n); a; a = parentOf(a))
            if (tryAt(a)) return true;
        return false;
    // Only '~' is left here; it tries every earlier sibling in the same way.
    default:
        for (const Node* s = prevOf(n); s; s = prevOf(s))
            if (tryAt(s)) return true;
        return false;
    }
}

// Works from right to left: the last compound has to hold on the node itself, then the others are
// placed around it.
bool reference(const Selector& sel, const Node* n) {
    const int last = static_cast<int>(sel.compounds.size()) - 1;
    return holds(sel.compounds[last], n) && exhaustive(sel, last - 1, n);
}

// The trees and selectors follow entirely from the seed and the order of the draws, so an added or
// moved pick() changes everything after it. The standard does not fix how uniform_int_distribution
// maps its input, so a failing seed may give a different tree with another library.
class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Each new node hangs under a randomly chosen earlier one, so both deep chains and wide
    // sibling lists arise. The node gets up to two classes, possibly the same one twice.
    void tree(Tree& t, int size) {
        std::vector<Node*> nodes{t.add(nullptr, type())};
        while (static_cast<int>(nodes.size()) < size) {
            Node* parent = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
            std::vector<std::string> classes;
            for (int k = pick(3); k > 0; --k)
                classes.push_back(name("xyz"));
            Node* n = t.add(parent, type(), classes, pick(4) == 0 ? name("ij") : std::string());
            if (pick(3) == 0) t.setAttribute(n, name("pq"), name("12"));
            nodes.push_back(n);
        }
    }

    Selector selector() {
        Selector sel;
        const int count = 1 + pick(4);
        for (int i = 0; i < count; ++i) {
            // One is drawn for the first compound too, to keep the two lists the same length.
            sel.combinators.push_back(" >+~"[pick(4)]);
            sel.compounds.push_back(compound());
        }
        return sel;
    }

private:
    // Nodes and selectors draw from the same few letters, here and in the calls to name(). Wider
    // alphabets would make matches rare.
    std::string type() { return std::string(1, "ABC"[pick(3)]); }
    std::string name(const char* alphabet) {
        return std::string(1, alphabet[pick(static_cast<int>(strlen(alphabet)))]);
    }

    Compound compound() {
        Compound c;
        if (pick(2)) {
            Simple s;
            s.kind = Simple::Type;
            s.name = type();
            c.simples.push_back(s);
        }
        for (int k = pick(3); k > 0; --k) {
            Simple s;
            // Skips Type, which may appear only once and at the front, and is added above.
            s.kind = static_cast<Simple::Kind>(1 + pick(11));
            switch (s.kind) {
            case Simple::Class:
                s.name = name("xyz");
                break;
            case Simple::Id:
                s.name = name("ij");
                break;
            case Simple::Attr:
                s.name = name("pq");
                break;
            case Simple::AttrEq:
                s.name = name("pq");
                s.value = name("12");
                break;
            case Simple::Nth:
            case Simple::NthLast:
                // Steps run from -2 to 2 and offsets from -1 to 4, which covers the zero step,
                // falling sequences and forms that match nothing.
                s.a = pick(5) - 2;
                s.b = pick(6) - 1;
                break;
            default:
                break;
            }
            // About one in five of these five kinds is negated; the other kinds never are.
            if (pick(5) == 0 &&
                (s.kind == Simple::Class || s.kind == Simple::Id || s.kind == Simple::FirstChild ||
                 s.kind == Simple::LastChild || s.kind == Simple::Empty))
                s.negated = true;
            c.simples.push_back(s);
        }
        return c;
    }

    std::mt19937 rng_;
};

TEST(SelectorMatching, RandomTreesAgreeWithExhaustiveSearch) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        Generator gen(seed);
        Tree tree;
        gen.tree(tree, 20 + gen.pick(280));
        std::vector<Selector> selectors;
        std::string text;
        for (int i = 0; i < 60; ++i) {
            selectors.push_back(gen.selector());
            text += render(selectors.back()) + "{color:#ff0000}\n";
        }
        StyleContext context;
        StyleStore* sheet = addSheet(context, text);
        ASSERT_TRUE(sheet->errors().empty()) << sheet->errors().front().message.view() << "\n" << text;
        // Needed before sourceOrder is used as an index below: a rule lost in parsing would shift
        // the pairing of rules and selectors.
        ASSERT_EQ(sheet->rules().size(), selectors.size());
        size_t matches = 0;
        tree.forEach([&](Node* n) {
            // Starts at 0 for each node and is then handed from rule to rule, so each answer also
            // has to be right with whatever the earlier rules left in it.
            uint64_t mask = 0;
            for (const StyleRule& rule : sheet->rules()) {
                const Selector& sel = selectors[rule.sourceOrder];
                const bool got = n->key.matchSelector(sheet->selectors()[rule.selector], *sheet, mask);
                const bool want = reference(sel, n);
                matches += want;
                // A failure leaves only the lambda, so the remaining nodes are still visited and
                // may report failures of their own.
                ASSERT_EQ(got, want) << "seed " << seed << " selector " << render(sel);
            }
        });
        // Agreement would mean little if nothing ever matched.
        EXPECT_GT(matches, 0u);
    }
}

struct NthCase {
    const char* selector;
    std::vector<int> positions; // 1-based positions among six children that match
};

TEST(SelectorMatching, NthForms) {
    const NthCase cases[] = {
        {"B:nth-child(2n+1)", {1, 3, 5}},
        {"B:nth-child(-n+3)", {1, 2, 3}},
        {"B:nth-child(0n+0)", {}},
        {"B:nth-child(odd)", {1, 3, 5}},
        {"B:nth-child(even)", {2, 4, 6}},
        {"B:nth-last-child(2)", {5}},
        {"B:first-child", {1}},
        {"B:last-child", {6}},
        {"B:not(:first-child)", {2, 3, 4, 5, 6}},
    };
    for (const NthCase& c : cases) {
        Tree tree;
        Node* root = tree.add(nullptr, "A");
        std::vector<Node*> kids;
        for (int i = 0; i < 6; ++i)
            kids.push_back(tree.add(root, "B"));
        StyleContext context;
        StyleStore* sheet = addSheet(context, std::string(c.selector) + "{color:red}");
        ASSERT_EQ(sheet->rules().size(), 1u) << c.selector;
        // The complete list is compared, so a wrong extra match fails just as a missing one does.
        // The form 0n+0 names position 0, which no child has.
        std::vector<int> got;
        for (int i = 0; i < 6; ++i) {
            uint64_t mask = 0;
            if (kids[i]->key.matchSelector(sheet->selectors()[0], *sheet, mask)) got.push_back(i + 1);
        }
        EXPECT_EQ(got, c.positions) << c.selector;
    }
}

TEST(SelectorMatching, KeysWithoutParentAndPartsOfOneOwner) {
    Tree tree;
    Node* root = tree.add(nullptr, "A");
    StyleContext context;
    StyleStore* sheet =
        addSheet(context, "A:nth-last-child(1){color:red} A:first-child{color:red} A:root{color:red}");
    // All three hold for a root: with no siblings it is first, and first from the end.
    for (size_t i = 0; i < 3; ++i) {
        uint64_t mask = 0;
        EXPECT_TRUE(root->key.matchSelector(sheet->selectors()[i], *sheet, mask)) << i;
    }
    // A part of its parent's widget: structural bits fail except :empty.
    Node* part = tree.add(root, "P");
    // Setting the owner to the parent makes the node a part of it. It is the only child, yet
    // :first-child must fail; pointing the owner back at the node ends that.
    part->key.owner = root;
    StyleStore* parts = addSheet(context, "P:first-child{color:red} P:empty{color:red}");
    uint64_t mask = 0;
    EXPECT_FALSE(part->key.matchSelector(parts->selectors()[0], *parts, mask));
    EXPECT_TRUE(part->key.matchSelector(parts->selectors()[1], *parts, mask));
    part->key.owner = part;
    // An own style root matches :root.
    Node* inner = tree.add(root, "A");
    // The assignment resets the mask and passes the same variable by reference. The node has a
    // parent, so :root fails until ownStyleRoot is set.
    EXPECT_FALSE(inner->key.matchSelector(sheet->selectors()[2], *sheet, mask = 0));
    inner->ownStyleRoot = true;
    EXPECT_TRUE(inner->key.matchSelector(sheet->selectors()[2], *sheet, mask = 0));
}

TEST(RuleCollection, CascadeOrderAndClassesCollectedOnce) {
    StyleContext context;
    addSheet(context, "#i{color:red} .x{color:red} B{color:red}", Origin::App);
    addSheet(context, "B{color:blue} .x.x{color:red}", Origin::Theme);
    Tree tree;
    // The class x sits in two slots with empty ones between, yet each rule may be collected only
    // once: three from the app sheet and two from the theme.
    Node* root = tree.add(nullptr, "B", {"x", "", "", "", "x"}, "i");
    MatchedRules rules;
    context.collectMatchingRules(root->key, rules);
    ASSERT_EQ(rules.size(), 5u);
    for (size_t i = 1; i < rules.size(); ++i) {
        const auto key = [](const MatchedRule& r) {
            return std::tuple(r.origin(), r.specificity, r.sheet, r.sourceOrder);
        };
        // Strictly less, so a rule collected twice would fail as well as one out of order. Origin
        // is compared first: the theme's .x.x comes before the app's plain B despite its higher
        // specificity.
        EXPECT_LT(key(rules[i - 1]), key(rules[i]));
    }
    EXPECT_EQ(rules.front().origin(), Origin::Theme);
    EXPECT_EQ(rules.back().specificity, 0x10000u);
}

TEST(RuleCollection, MediaConditionsFilterRules) {
    StyleContext context;
    addSheet(context, "@media (prefers-color-scheme: dark){B{color:red}} B{padding-left:1px}");
    Tree tree;
    Node* root = tree.add(nullptr, "B");
    MatchedRules rules;
    context.collectMatchingRules(root->key, rules);
    EXPECT_EQ(rules.size(), 1u);
    // Changes the scheme on the existing context without adding the sheet again, and the rule in
    // the dark block then takes part.
    context.setColorScheme(2);
    rules.clear();
    context.collectMatchingRules(root->key, rules);
    EXPECT_EQ(rules.size(), 2u);
}

} // namespace
} // namespace qz::css

namespace qz::css {
namespace {

TEST(StyleFiltersFromIndex, CoverTheKeysOfTheirRuleKinds) {
    StyleContext context;
    addSheet(context,
             ".p .c{color:red} .a + .b{color:red} .f:first-child{color:red} .i{padding-left:inherit}");
    const StyleFilters& f = context.filters;
    // A filter has only 64 bits, so different names can share one. A yes for a name that was never
    // added would prove nothing, which is why only names that must be present are tested.
    auto has = [](uint64_t filter, const char* name) { return StyleFilters::has(filter, jx::hashId(name)); };
    EXPECT_TRUE(has(f.descendantRuleClasses, "p"));
    EXPECT_TRUE(has(f.siblingClasses, "b"));
    // For .a + .b the right side goes into siblingClasses and the left into siblingRuleClasses.
    // The class of a :first-child rule lands in the latter too, and a class whose rule uses
    // inherit goes into parentRuleClasses.
    EXPECT_TRUE(has(f.siblingRuleClasses, "a"));
    EXPECT_TRUE(has(f.siblingRuleClasses, "f"));
    EXPECT_TRUE(has(f.parentRuleClasses, "i"));
    EXPECT_TRUE(has(f.anyRuleClasses, "c"));
    EXPECT_TRUE(f.hasFollowingSiblingRules);
    EXPECT_TRUE(f.hasPrecedingSiblingRules);
    // The + combinator reaches only the next sibling. The ~ rule added next is what sets this
    // flag, and adding a sheet brings the filters up to date.
    EXPECT_FALSE(f.siblingRulesReachAll);
    addSheet(context, ".x ~ .y{color:red}");
    EXPECT_TRUE(context.filters.siblingRulesReachAll);

    StyleContext plain;
    addSheet(plain, ".c{color:red}");
    // A plain class rule leaves the flag clear; a single attribute rule is enough to set it.
    EXPECT_FALSE(plain.filters.hasSiblingOrAttributeRules);
    addSheet(plain, "[k]{color:red}");
    EXPECT_TRUE(plain.filters.hasSiblingOrAttributeRules);
}

} // namespace
} // namespace qz::css
