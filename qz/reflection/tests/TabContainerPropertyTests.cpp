// The tab container's and the toggle container's resource keys and the tab container's "value" range:
// setValue before and after the pages exist, "wrap-navigation" as a bool, the shrink overflow remembering
// the tab distribution, and the range of "value" following the number of pages; a toggle container opened
// by its node without animation.
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyTable.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZExpander.h"
#include "qz/widgets/QZTabContainer.h"
#include "qz/widgets/QZToggleContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using qz::QZTabContainer;
using qz::QZWidget;

// Inflates short snippets and checks the state of the widget they produce, mostly through tables
// of cases that pair a text with a function run on the result. Each case gets a new host, which
// owns the inflated widget, so the checks must finish before the next case replaces it. The range
// test at the end goes without a snippet and works on a tab container it fills page by page.
class TabContainerKeys : public qz::testing::HostedReflectionFixture {
protected:
    // The returned container belongs to the fixture's host and dies at the next call, which makes
    // a new host. The snippet's first widget has to be the tab container.
    QZTabContainer* inflateTabs(const char* text) {
        return qz::typedCast<QZTabContainer>(inflateFirst(text));
    }
};

TEST_F(TabContainerKeys, SnippetsLeaveTheExpectedState) {
    struct Case {
        const char* name;
        const char* text;
        // Receives the inflated container, not null, and may change it further, as the shrink case
        // does.
        std::function<void(QZTabContainer* tabs)> check;
    };
    const Case cases[] = {
        {"value 2 is applied once the pages exist",
         "QZTabContainer\n\tvalue 2\n\tQZWidget\n\tQZWidget\n\tQZWidget\n",
         [](QZTabContainer* tabs) {
             // The value line stands before the three page nodes, so 2 is read while there is no
             // page to select. It has to be kept until the third page, index 2, is there.
             EXPECT_EQ(tabs->getTabCount(), 3);
             EXPECT_EQ(tabs->getValue(), 2);
             EXPECT_EQ(tabs->getCurrentPage(), tabs->getPageAt(2));
         }},
        {"wrap-navigation true", "QZTabContainer\n\twrap-navigation true\n",
         [](QZTabContainer* tabs) { EXPECT_TRUE(tabs->getWrapNavigation()); }},
        {"wrap-navigation yes", "QZTabContainer\n\twrap-navigation yes\n",
         [](QZTabContainer* tabs) { EXPECT_TRUE(tabs->getWrapNavigation()); }},
        {"wrap-navigation 1", "QZTabContainer\n\twrap-navigation 1\n",
         [](QZTabContainer* tabs) { EXPECT_TRUE(tabs->getWrapNavigation()); }},
        {"wrap-navigation 0", "QZTabContainer\n\twrap-navigation 0\n",
         [](QZTabContainer* tabs) { EXPECT_FALSE(tabs->getWrapNavigation()); }},
        {"shrink remembers the distribution",
         "QZTabContainer\n\ttab-overflow shrink\n\ttab-distribution equal\n",
         [](QZTabContainer* tabs) {
             // While shrink is on, the strip runs with EqualAvailable, but the container still
             // reports the distribution that was asked for. Switching to Scroll must hand that
             // one, Equal, back to the strip; reading the strip alone would have lost it.
             EXPECT_EQ(tabs->getStrip().getDistribution(), qz::LayoutDistribution::EqualAvailable);
             EXPECT_EQ(tabs->getTabDistribution(), qz::LayoutDistribution::Equal);
             tabs->setTabOverflow(qz::TabOverflowMode::Scroll);
             EXPECT_EQ(tabs->getStrip().getDistribution(), qz::LayoutDistribution::Equal);
         }},
        {"switches and widths",
         "QZTabContainer\n\tkeyboard-navigation true\n\tmovable-tabs true\n"
         "\tmovable-tabs-animation false\n\tmin-tab-width 40\n\tmax-tab-width 0\n"
         "\tdetachable-tabs true\n\ttabs-closable true\n\ttext-direction up\n\talign left\n",
         [](QZTabContainer* tabs) {
             EXPECT_TRUE(tabs->getKeyboardNavigation());
             EXPECT_TRUE(tabs->getMovableTabs());
             EXPECT_FALSE(tabs->getMovableTabsAnimation());
             EXPECT_EQ(tabs->getMinTabWidth(), 40);
             // A maximum of 0 is kept as it is, even below the minimum of 40, and is not raised to
             // it.
             EXPECT_EQ(tabs->getMaxTabWidth(), 0);
             EXPECT_TRUE(tabs->getDetachableTabs());
             EXPECT_TRUE(tabs->getTabsClosable());
             // Both words are stored as integers: "up" reads as 1 here and "left" as 0 below.
             EXPECT_EQ(tabs->getTextDirection(), 1);
             EXPECT_EQ(tabs->getAlign(), 0);
         }},
        {"tabs node configures the strip", "QZTabContainer\n\ttabs\n\t\tspacing 5px\n",
         [](QZTabContainer* tabs) { EXPECT_EQ(tabs->getStrip().getExplicitSpacing(), 5); }},
        {"a page without a title is called Tab",
         "QZTabContainer\n\tQZWidget\n\t\ttab-title Mix\n\tQZWidget\n",
         [](QZTabContainer* tabs) {
             // Stops before the pages are fetched by index if one is missing. An ASSERT inside the
             // lambda leaves only the lambda, so the remaining cases still run.
             ASSERT_EQ(tabs->getTabCount(), 2);
             EXPECT_EQ(tabs->getTabTitle(tabs->getPageAt(0)), "Mix");
             EXPECT_EQ(tabs->getTabTitle(tabs->getPageAt(1)), "Tab");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZTabContainer* tabs = inflateTabs(c.text);
        // This ASSERT stands in the test body and ends the whole test, so no check is handed a
        // null container.
        ASSERT_NE(tabs, nullptr);
        c.check(tabs);
    }
}

// A toggle container opened by its node is open at once, whatever its duration: the keys are read with
// animations suspended.
TEST_F(TabContainerKeys, ToggleContainerOpensWithoutAnimationDuringInflation) {
    host = std::make_unique<QZWidget>();
    host->setRect({0, 0, 400, 300});
    // The value is the last key, so the duration of 5 is already set when the container opens. An
    // opening that ignored the suspension would start a real animation.
    ASSERT_TRUE(qz::widgetsReader()->inflateData(
        host.get(),
        "QZToggleContainer\n\ttoggle drawer-left\n\tanimation-duration 5\n\tanimation-easing EaseInQuad\n"
        "\tinvert no\n\talways-clip yes\n\tvalue 1\n"));
    auto* container = qz::typedCast<qz::QZToggleContainer>(host->firstChild());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getToggle(), qz::ToggleContainerToggle::DrawerLeft);
    EXPECT_FLOAT_EQ(container->getAnimationDuration(), 5.0f);
    EXPECT_EQ(container->getAnimationEasing(), jx::Easing::fromName("EaseInQuad", jx::Easing()));
    EXPECT_TRUE(container->getAlwaysClip());
    EXPECT_EQ(container->getValue(), 1);
    // Nothing lets time pass between inflation and this line, so an animated opening would still
    // be short of 1. The value alone would not show the difference.
    EXPECT_DOUBLE_EQ(container->getRevealFactor(), 1.0);
}

// An expander's node: the "layout" entry takes the box-layout keys, reverse order turns the drawer, and the
// node's value survives the "header" and "container" entries.
TEST_F(TabContainerKeys, ExpanderEntriesAndValue) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(qz::QZExpander* expander)> check;
    };
    const Case cases[] = {
        {"layout entry", "QZExpander\n\tlayout\n\t\tspacing 7px\n",
         [](qz::QZExpander* e) { EXPECT_EQ(e->getLayout().getExplicitSpacing(), 7); }},
        {"reverse order on a vertical expander", "QZExpander\n\treverse-order true\n",
         [](qz::QZExpander* e) {
             // The drawer side has to follow the order in both ways of setting it: through the key
             // during inflation, giving DrawerBottom, and through the setter afterwards, giving
             // DrawerTop again.
             EXPECT_TRUE(e->getReverseOrder());
             EXPECT_EQ(e->getContainer().getToggle(), qz::ToggleContainerToggle::DrawerBottom);
             e->setReverseOrder(false);
             EXPECT_EQ(e->getContainer().getToggle(), qz::ToggleContainerToggle::DrawerTop);
         }},
        {"value survives the entries",
         "QZExpander\n\tvalue 1\n\theader\n\t\tvalue 0\n\tcontainer\n\t\tvalue 0\n\tanimation-duration 2\n",
         [](qz::QZExpander* e) {
             // The header and container entries each say 0 after the expander's own 1, and all
             // three must end at 1. The duration comes after those entries but is indented one
             // tab, so it is the expander's key and not the container's.
             EXPECT_EQ(e->getValue(), 1);
             EXPECT_EQ(e->getHeader().getValue(), 1);
             EXPECT_EQ(e->getContainer().getValue(), 1);
             EXPECT_FLOAT_EQ(e->getAnimationDuration(), 2.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the host also destroys the expander of the previous case.
        host = std::make_unique<QZWidget>();
        host->setRect({0, 0, 400, 300});
        ASSERT_TRUE(qz::widgetsReader()->inflateData(host.get(), c.text));
        auto* expander = qz::typedCast<qz::QZExpander>(host->firstChild());
        ASSERT_NE(expander, nullptr);
        c.check(expander);
    }
}

// The "value" property runs from 0 to the last page: -1 without pages, 3 with four.
TEST_F(TabContainerKeys, ValueRangeFollowsThePages) {
    qz::PropertyList& list = QZTabContainer::getClassProperties();
    const int32_t index = list.regular().indexOfName("value");
    ASSERT_GE(index, 0);
    // The table entry stores only an index; the range itself is looked up with it. The minimum is
    // a fixed number, while the maximum comes from a callback that needs the widget at hand.
    const qz::PropertyRangeOverride* range =
        qz::rangeOverrideAt(list.regular().entry(index).rangeOverrideIndex);
    ASSERT_NE(range, nullptr);
    ASSERT_NE(range->maximumCallback, nullptr);
    EXPECT_EQ(range->minimum.asInt(), 0);
    QZTabContainer tabs;
    qz::PropertyAccess access;
    // Handed over as a QZWidget pointer to go with the Widget kind set below.
    access.target = static_cast<QZWidget*>(&tabs);
    access.kind = qz::PropertyTargetKind::Widget;
    // The first round adds nothing and covers the empty container; each later one adds a single
    // page to the same container. The same access serves all five rounds, so the callback has to
    // count the pages anew each time.
    for (int32_t pages = 0; pages <= 4; ++pages) {
        if (pages > 0) tabs.addChildRelative(new QZWidget(), 0, nullptr, 0);
        // Starting from 0 in each round means a callback that wrote nothing could pass only with
        // one page, where the last index is 0 anyway.
        int32_t maximum = 0;
        range->maximumCallback(&maximum, access);
        EXPECT_EQ(maximum, pages - 1);
    }
}

} // namespace
