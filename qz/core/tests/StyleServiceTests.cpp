// Widget style services on trees styled by short sheets through the real cascade: inherited colours,
// padding re-application, the root text values and the CSS animation and transition handles.
#include "StyleTestSupport.h"

#include "qz/css/CSSTransitions.h"
#include "qz/css/StyleContext.h"

namespace qz::testing {
namespace {

// Checks what widgets report once short sheets have gone through the cascade, and what they keep
// when their entry is applied again. The first two tests build a tree, call settleTree so that the
// widgets have resolved entries, and only then read or disturb them. The other two need no sheet:
// they look at the root text values and at the transition handles a widget creates and drops.
class StyleServices : public StyledTreeFixture {};

TEST_F(StyleServices, InheritedColoursComeFromTheNearestEntryThatSetsThem) {
    addSheet(".outer{background-color:#102030;color:#405060}"
             ".clear{background-color:transparent;color:transparent}"
             ".own{background-color:#708090;color:transparent}");
    QZWidget* r = makeRoot();
    QZWidget* outer = addChild(r, "outer", {0, 0, 100, 100});
    QZWidget* clear = addChild(outer, "clear", {0, 0, 50, 50});
    QZWidget* own = addChild(clear, "own", {0, 0, 20, 20});
    QZWidget* bare = addChild(r, nullptr, {100, 0, 50, 50});
    settleTree();
    // The expected colours are read from the resolved entries, so the cases do not depend on how a
    // sheet colour is packed. The check that the top byte is not zero keeps an unset colour from
    // passing as a match.
    const uint32_t outerBackground = outer->getCurrentStyleEntry()->backgroundColor;
    const uint32_t outerText = outer->getCurrentStyleEntry()->textColor;
    const uint32_t ownBackground = own->getCurrentStyleEntry()->backgroundColor;
    ASSERT_NE(outerBackground >> 24, 0u);
    struct Case {
        QZWidget* widget;
        char which;
        uint32_t expected;
    };
    // A transparent value counts as not set. For 'B', clear passes the lookup on to outer, while
    // own stops it with its own background; for 'L', own and clear are both transparent, so the
    // text colour comes from outer, two levels up.
    const Case cases[] = {
        {outer, 'B', outerBackground}, {clear, 'B', outerBackground}, {own, 'B', ownBackground},
        {own, 'L', outerText},         {outer, 'L', outerText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.widget->getInheritedColor(c.which), c.expected) << c.which;
    EXPECT_EQ(bare->getInheritedColor('B'), 0u) << "no entry up the tree sets a background";
}

TEST_F(StyleServices, ReapplyingTheEntryRestoresCssPaddingUnlessCustom) {
    addSheet(".p{padding:4px 6px}");
    QZWidget* r = makeRoot();
    QZWidget* styled = addChild(r, "p", {0, 0, 100, 100});
    QZWidget* custom = addChild(r, "p", {0, 0, 100, 100});
    settleTree();
    custom->setPadding(1, 1, 1, 1);
    // Writes 9 straight into the array, past setPadding, so that restoring or keeping the values
    // becomes visible.
    for (QZWidget* w : {styled, custom})
        for (int16_t& side : w->padding)
            side = 9;
    styled->reapplyStyleEntry();
    custom->reapplyStyleEntry();
    // For padding:4px 6px, index 0 holds a horizontal side (6) and index 1 a vertical one (4).
    EXPECT_EQ(styled->padding[0], 6);
    EXPECT_EQ(styled->padding[1], 4);
    EXPECT_EQ(custom->padding[0], 9) << "custom padding is the widget's own";
}

TEST_F(StyleServices, RootTextValuesComeFromTheContextOrTheDefaults) {
    QZWidget* r = makeRoot();
    style.rootStyle.textColor = 0xFF123456;
    EXPECT_EQ(&r->getComputedTextStyle(), &style.rootStyle);
    // This widget has no style context, so it must fall back to the default values.
    QZWidget loose;
    EXPECT_NE(&loose.getComputedTextStyle(), &style.rootStyle);
    EXPECT_EQ(loose.getComputedTextStyle().textColor, RootStyle{}.textColor);
}

TEST_F(StyleServices, TransitionHandlesAreCreatedOnDemandAndStoppedPerWidgetOrTree) {
    QZWidget* r = makeRoot();
    QZWidget* child = addChild(r, nullptr, {0, 0, 10, 10});
    EXPECT_EQ(child->getCssTransitions(), nullptr);
    EXPECT_EQ(child->getCssAnimation(), nullptr);
    ASSERT_NE(r->getOrCreateCssTransitions(), nullptr);
    ASSERT_NE(child->getOrCreateCssTransitions(), nullptr);
    EXPECT_NE(child->getFlags() & WidgetFlags::OwnsTransitions, 0u);
    EXPECT_EQ(child->getCssTransitions(), child->getOrCreateCssTransitions()) << "one set per widget";
    child->stopCssTransitions();
    EXPECT_EQ(child->getCssTransitions(), nullptr);
    EXPECT_EQ(child->getFlags() & WidgetFlags::OwnsTransitions, 0u);
    // Gives the child a new set, so that the stop over the tree has one to remove on both levels.
    ASSERT_NE(child->getOrCreateCssTransitions(), nullptr);
    r->stopCssTransitionsInTree();
    EXPECT_EQ(r->getCssTransitions(), nullptr);
    EXPECT_EQ(child->getCssTransitions(), nullptr);
}

} // namespace
} // namespace qz::testing
