// Identifiers and CSS classes: which widgets an id or class change restyles under each filter of the
// style context, the four-class limit, and the class text.
#include "ToolkitFixture.h"
#include "jx/Hash.h"
#include "qz/core/QZWidget.h"
#include "qz/css/StyleContext.h"

#include <functional>

namespace qz::testing {
namespace {

// Checks which widgets an id or class change marks for restyling, and how classes are stored. The
// filters of a style context are 64-bit masks in which a hashed key owns the bit given by its low
// six bits, so different keys can share a bit. The fixture styles a small tree from one context
// and clears its marks. A test then fills the filters, changes the target and reads the marks on
// the target, its siblings and its parent.
constexpr uint64_t bitOf(uint32_t key) {
    return uint64_t(1) << (key & 63);
}

// parent > target (with one child) > next > last, all styled from one context and free of marks.
class Identity : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // build stores the context pointer without raising the count. Even if each widget dropped
        // one reference on deletion, the 16 styled builds of five widgets in RestyleMarksPerFilter
        // would take off 80 and never reach zero.
        style.refCount = 100;
        build(true);
    }
    void TearDown() override {
        delete parent;
        ToolkitFixture::TearDown();
    }
    // Replaces the whole tree, so pointers taken from the earlier one are dead afterwards. On the
    // first call parent is null and the delete does nothing.
    void build(bool styled) {
        delete parent;
        parent = new QZWidget;
        target = new QZWidget;
        inner = new QZWidget;
        next = new QZWidget;
        last = new QZWidget;
        parent->insertChildRelative(target, ChildRelation::Before, nullptr, 0);
        parent->insertChildRelative(next, ChildRelation::Before, nullptr, 0);
        parent->insertChildRelative(last, ChildRelation::Before, nullptr, 0);
        target->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
        for (QZWidget* w : {parent, target, inner, next, last}) {
            w->styleKey.context = styled ? &style : nullptr;
            // Cleared only once the tree is complete, so marks left by the insertions cannot pass
            // for marks of the change under test.
            w->changeFlags(0, WidgetFlags::StyleDirty | WidgetFlags::DescendantStyleDirty |
                                  WidgetFlags::RestyleChildren | WidgetFlags::PaintMarks);
            // Any value but 0 would do; a test can then see a sibling's generation being reset to
            // 0.
            w->styleKey.appliedGeneration = 7;
        }
    }
    static bool dirty(const QZWidget* w) { return (w->getFlags() & WidgetFlags::StyleDirty) != 0; }

    css::StyleContext style;
    QZWidget* parent = nullptr;
    QZWidget* target = nullptr;
    QZWidget* inner = nullptr;
    QZWidget* next = nullptr;
    QZWidget* last = nullptr;
};

const QZID kClass = jx::hashId("accent");
// Flipping the lowest bit changes the low six bits, so the mask differs for certain: a key whose
// low bits are 4 gets 5.
const QZID kOtherBit = kClass ^ 1; // a class whose filter bit differs
const QZID kId = jx::hashId("volume");
const QZID kNextClass = jx::hashId("after");

// The marks after one change. The first four fields describe the target, the last two the siblings
// behind it.
struct Expect {
    bool targetDirty;
    bool restyleChildren;
    uint32_t flags3; // RestyleWithSiblings | RestyleWithParent
    uint32_t marks;  // StyleMarkBits
    bool nextDirty;
    bool lastDirty;
};

// Each row fills the filters, builds a fresh tree and makes one change to the target. With a
// context the target itself always becomes dirty, and the filters decide what is marked beyond it.
// Without one there are no filters to ask, so the children and, for a class, the rule marker are
// marked instead.
TEST_F(Identity, RestyleMarksPerFilter) {
    constexpr uint32_t S = WidgetFlags3::RestyleWithSiblings;
    constexpr uint32_t P = WidgetFlags3::RestyleWithParent;
    constexpr uint32_t M = StyleMarkBits::ClassInRules;
    constexpr uint32_t N = StyleMarkBits::Pending;
    struct Case {
        const char* name;
        bool styled;
        std::function<void(css::StyleContext&)> filters;
        std::function<void(QZWidget*)> change;
        Expect expected;
    };
    auto addClass = [](QZWidget* w) { w->addCssClass(kClass); };
    auto setId = [](QZWidget* w) { w->setId(kId); };
    // The flag says that sibling rules exist, all whether they reach past the next sibling, and
    // the mask which classes a sibling must carry to be affected.
    auto siblingRules = [](css::StyleContext& s, bool all) {
        s.filters.hasSiblingOrAttributeRules = true;
        s.filters.siblingRulesReachAll = all;
        s.filters.siblingClasses = bitOf(kNextClass);
    };
    const Case cases[] = {
        {"class in no rule", true, [](css::StyleContext&) {}, addClass, {true, false, 0, 0, false, false}},
        {"class of descendant rules",
         true,
         [](css::StyleContext& s) { s.filters.descendantRuleClasses = bitOf(kClass); },
         addClass,
         {true, true, 0, 0, false, false}},
        {"other bit of descendant rules",
         true,
         [](css::StyleContext& s) { s.filters.descendantRuleClasses = bitOf(kOtherBit); },
         addClass,
         {true, false, 0, 0, false, false}},
        {"class of sibling rules",
         true,
         [](css::StyleContext& s) { s.filters.siblingRuleClasses = bitOf(kClass); },
         addClass,
         {true, false, S, 0, false, false}},
        {"class of parent rules",
         true,
         [](css::StyleContext& s) { s.filters.parentRuleClasses = bitOf(kClass); },
         addClass,
         {true, false, P, 0, false, false}},
        {"class in some rule",
         true,
         [](css::StyleContext& s) { s.filters.anyRuleClasses = bitOf(kClass); },
         addClass,
         {true, false, 0, M, false, false}},
        {"class without context",
         false,
         [](css::StyleContext&) {},
         addClass,
         {false, true, 0, M, false, false}},
        {"class, sibling rules on the next sibling",
         true,
         [&](css::StyleContext& s) { siblingRules(s, false); },
         addClass,
         {true, false, 0, 0, true, false}},
        {"class, sibling rules on all following",
         true,
         [&](css::StyleContext& s) { siblingRules(s, true); },
         addClass,
         {true, false, 0, 0, true, true}},
        {"class, sibling filter without sibling rules",
         true,
         [](css::StyleContext& s) { s.filters.siblingClasses = bitOf(kNextClass); },
         addClass,
         {true, false, 0, 0, false, false}},
        {"id in no rule", true, [](css::StyleContext&) {}, setId, {true, false, 0, 0, false, false}},
        {"id of descendant rules",
         true,
         [](css::StyleContext& s) { s.filters.descendantRuleIds = bitOf(kId); },
         setId,
         {true, true, 0, 0, false, false}},
        {"old id of descendant rules",
         true,
         [](css::StyleContext& s) { s.filters.descendantRuleIds = bitOf(jx::hashId("old")); },
         [](QZWidget* w) {
             // Plants the old id in both places without restyling. The filter names only this id,
             // so the row passes only if setId looks at the id being replaced as well as the new
             // one.
             w->id = w->styleKey.id = jx::hashId("old");
             w->setId(kId);
         },
         {true, true, 0, 0, false, false}},
        {"id without context", false, [](css::StyleContext&) {}, setId, {false, true, 0, 0, false, false}},
        {"id of a marked widget with children",
         true,
         [](css::StyleContext& s) { s.filters.anyRuleClasses = bitOf(kClass); },
         [](QZWidget* w) {
             w->styleKey.classes[0] = kClass;
             // The marker is set by hand as if an earlier class change had left it. setId on a
             // widget that holds it and has children adds the pending mark.
             w->state |= StyleMarkBits::ClassInRules;
             w->setId(kId);
         },
         {true, false, 0, M | N, false, false}},
        {"id re-derives the marks of the classes",
         true,
         [](css::StyleContext& s) {
             s.filters.siblingRuleClasses = s.filters.parentRuleClasses = bitOf(kClass);
         },
         [](QZWidget* w) {
             // Slot 4 is the first one filled from the class text, so the marks must be derived
             // from those slots too and not only from the ones filled by code.
             w->styleKey.classes[4] = kClass;
             w->state |= StyleMarkBits::ClassInRules; // stale: no rule names the class any more
             w->setId(kId);
         },
         // The pending mark follows the marker held when the id changed; re-deriving drops the marker.
         {true, false, S | P, N, false, false}},
        {"id, sibling rules on the next sibling",
         true,
         [&](css::StyleContext& s) { siblingRules(s, false); },
         setId,
         {true, false, 0, 0, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The context outlives the rows, so the filters of the last row must go before the next
        // ones are set.
        style.filters = css::StyleFilters{};
        c.filters(style);
        build(c.styled);
        // One sibling holds the class in a slot filled by code, the other in a slot of the class
        // text, so the search has to cover both halves.
        next->styleKey.classes[0] = kNextClass;
        last->styleKey.classes[4] = kNextClass;
        int cached = 0;
        // Any non-null pointer serves as a cached match; a change under a context must drop it.
        style.filters.cachedMatches[1] = &cached;

        c.change(target);

        EXPECT_EQ(dirty(target), c.expected.targetDirty);
        EXPECT_EQ((target->getFlags() & WidgetFlags::RestyleChildren) != 0, c.expected.restyleChildren);
        EXPECT_EQ(target->getFlags3() & (WidgetFlags3::RestyleWithSiblings | WidgetFlags3::RestyleWithParent),
                  c.expected.flags3);
        EXPECT_EQ(target->state & (StyleMarkBits::ClassInRules | StyleMarkBits::Pending), c.expected.marks);
        EXPECT_EQ(dirty(next), c.expected.nextDirty);
        EXPECT_EQ(dirty(last), c.expected.lastDirty);
        if (c.expected.nextDirty) {
            // Falls from the 7 set by build, so the sibling no longer counts as styled by an
            // earlier generation.
            EXPECT_EQ(next->styleKey.appliedGeneration, 0u);
        }
        // A restyled widget reaches the style pass: its parent carries the descendant mark.
        EXPECT_EQ((parent->getFlags() & WidgetFlags::DescendantStyleDirty) != 0, c.expected.targetDirty);
        if (c.styled) {
            EXPECT_EQ(style.filters.cachedMatches[1], nullptr);
        }
        // The child is never marked directly, even in rows that expect RestyleChildren; that flag
        // stays on the target.
        EXPECT_EQ(dirty(inner), false);
    }
}

// The id is kept both on the widget, where findByID looks, and in the style key; the two must
// agree.
TEST_F(Identity, SetIdStoresOnceAndIdentifiesTheElement) {
    target->setId(kId);
    EXPECT_EQ(target->id, kId);
    EXPECT_EQ(target->styleKey.id, kId);
    EXPECT_EQ(parent->findByID(kId, nullptr), target);
    // The first setId left the widget dirty, so the mark has to go before the second call can
    // prove anything.
    target->changeFlags(0, WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint);
    target->setId(kId);
    EXPECT_FALSE(dirty(target)) << "an unchanged id restyles nothing";
}

// Classes added by code fill slots 0 to 3 and those from the class text slots 4 to 7. The fifth
// class finds no room and is dropped.
TEST_F(Identity, FourClassesAddedByCodeAtMost) {
    const QZID classes[] = {jx::hashId("a"), jx::hashId("b"), jx::hashId("c"), jx::hashId("d"),
                            jx::hashId("e")};
    for (QZID c : classes)
        target->addCssClass(c);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(target->styleKey.classes[i], classes[i]);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(target->styleKey.classes[i], 0u)
            << "the fifth class must not spill into the class-text set";
    // The dropped class still restyled the widget.
    target->changeFlags(0, WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint);
    // The slots are full, so this class is dropped as well, yet the call still marks the widget.
    target->addCssClass(jx::hashId("f"));
    EXPECT_TRUE(dirty(target));
    // A class already held changes nothing.
    target->changeFlags(0, WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint);
    target->addCssClass(classes[2]);
    EXPECT_FALSE(dirty(target));
}

// The class is found among the text slots, so it takes no slot of its own and slot 0 stays empty.
TEST_F(Identity, AddingAClassHeldThroughTheClassTextChangesNothing) {
    target->setCssClass("knob accent");
    target->changeFlags(0, WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint | WidgetFlags::RestyleChildren);
    target->addCssClass(kClass);
    EXPECT_FALSE(dirty(target));
    EXPECT_EQ(target->styleKey.classes[0], 0u);
}

// Only four distinct words count, and the stored text ends with the fourth: "a b a c d e" becomes
// "a b a c d". With fewer than four the text is kept whole, including tabs, line breaks and
// repeats. The rows build on each other, so "a b c d a" restyles nothing because the row before
// left the same four ids.
TEST_F(Identity, ClassText) {
    struct Case {
        const char* text;
        const char* stored;
        const char* words[4];
        bool restyles; // the ids differ from the previous case's
    };
    const Case cases[] = {
        {"a b a c d e", "a b a c d", {"a", "b", "c", "d"}, true},
        {"a b c d a", "a b c d", {"a", "b", "c", "d"}, false},
        {" knob\tlarge\r\nred ", " knob\tlarge\r\nred ", {"knob", "large", "red", nullptr}, true},
        {"solo", "solo", {"solo", nullptr, nullptr, nullptr}, true},
        {"x x x", "x x x", {"x", nullptr, nullptr, nullptr}, true},
        {"", "", {nullptr, nullptr, nullptr, nullptr}, true},
    };
    target->setCssClass("seed"); // so that the empty text is a change too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The target is not rebuilt between rows, so marks of the previous row are cleared here.
        target->changeFlags(0,
                            WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint | WidgetFlags::RestyleChildren);
        target->setCssClass(c.text);
        EXPECT_EQ(target->getCssClass().view(), c.stored);
        // Unused slots must read 0, so a shorter text also has to remove the ids of a longer one
        // before it.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(target->styleKey.classes[4 + i], c.words[i] ? jx::hashId(c.words[i]) : 0u) << i;
        EXPECT_EQ(dirty(target), c.restyles);
        EXPECT_EQ((target->getFlags() & WidgetFlags::RestyleChildren) != 0, c.restyles)
            << "the target has a child";
    }
}

// The text is stored as given, but restyling depends on the ids found in it. The next sibling is
// set up to react to any class change of the target, so it shows that sibling rules are left alone
// too.
TEST_F(Identity, ClassTextThatOnlyChangesSpacingRestylesNothing) {
    style.filters.hasSiblingOrAttributeRules = true;
    style.filters.siblingClasses = bitOf(kNextClass);
    next->styleKey.classes[0] = kNextClass;
    target->setCssClass("a b");
    for (QZWidget* w : {target, next})
        w->changeFlags(0, WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint | WidgetFlags::RestyleChildren);
    target->setCssClass("  a   b ");
    EXPECT_EQ(target->getCssClass().view(), "  a   b ");
    EXPECT_FALSE(dirty(target));
    EXPECT_FALSE(dirty(next));
    // The same two ids swap slots, and that counts as a change for the target and for its sibling.
    target->setCssClass("b a");
    EXPECT_TRUE(dirty(target)) << "the order of the classes is part of the element";
    EXPECT_TRUE(dirty(next));
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// refresh works out the sibling and parent marks from the classes held and the current filters,
// both adding missing marks and removing stale ones.
TEST_F(Identity, RefreshReDerivesTheMarksAndRestyles) {
    style.filters.siblingRuleClasses = style.filters.parentRuleClasses = bitOf(kClass);
    // Written straight into the slot, so no mark exists until refresh derives it.
    target->styleKey.classes[0] = kClass;
    target->refresh();
    EXPECT_TRUE(dirty(target));
    constexpr uint32_t kBoth = WidgetFlags3::RestyleWithSiblings | WidgetFlags3::RestyleWithParent;
    EXPECT_EQ(target->getFlags3() & kBoth, kBoth);

    build(true);
    // With empty filters no rule names the class any more, so both marks set below have to
    // disappear.
    style.filters = css::StyleFilters{};
    target->styleKey.classes[0] = kClass;
    target->changeFlags3(kBoth, 0); // marks of rules that are gone
    target->refresh();
    EXPECT_TRUE(dirty(target));
    EXPECT_EQ(target->getFlags3() & kBoth, 0u);
}

// The top widget is a style root because it has no parent; a widget below it becomes one only
// through its own flag, which does not pass to its children.
TEST_F(Identity, StyleRootsAreTopElementsAndOwnRoots) {
    EXPECT_TRUE(parent->isStyleRoot());
    EXPECT_FALSE(target->isStyleRoot());
    target->changeFlags2(WidgetFlags2::OwnStyleRoot, 0);
    EXPECT_TRUE(target->isStyleRoot());
    EXPECT_FALSE(inner->isStyleRoot()) << "below an own style root the tree goes on";
}

} // namespace
} // namespace qz::testing
