// QZTabContainer's property list (with the "value" range limited to its pages), inflate targets and
// resource keys.
#include "qz/widgets/QZTabContainer.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/InflateInnerWidget.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace tab_container_properties {

// Exposes the tab container's settings as string-named properties and reads the same names from a
// resource node when the widget is inflated. Member-pointer templates turn an accessor pair into
// two plain functions taking a QZWidget; descriptors hold those functions, and the property list
// is built from the descriptors once, on first use. During inflation, onInflate fills the inner
// widgets and then reads the container's own keys, while onInflateFinished applies the selected
// index after that. The cast from QZWidget is unchecked, so the functions built on it may only be
// handed tab containers.
QZTabContainer* asTabs(QZWidget* widget) {
    return static_cast<QZTabContainer*>(widget);
}

// For settings the container keeps as int32_t while the property shows an enum. The member
// pointers are template arguments, so set and get become ordinary static functions whose addresses
// fit the descriptor's function pointer types. The casts check no range: a number outside the enum
// passes through unchanged in both directions.
template <typename E, void (QZTabContainer::*Set)(int32_t), int32_t (QZTabContainer::*Get)() const noexcept>
struct NumberEnumAccess {
    static void set(QZWidget* w, E v) { (asTabs(w)->*Set)(static_cast<int32_t>(v)); }
    static E get(QZWidget* w) { return static_cast<E>((asTabs(w)->*Get)()); }
};
// The same bridge without a conversion. V must match the setter's parameter and the getter's
// result exactly, and the getter must be const noexcept, because noexcept is part of a function
// pointer's type.
template <typename V, void (QZTabContainer::*Set)(V), V (QZTabContainer::*Get)() const noexcept>
struct Access {
    static void set(QZWidget* w, V v) { (asTabs(w)->*Set)(v); }
    static V get(QZWidget* w) { return (asTabs(w)->*Get)(); }
};
// A plain function accepts any member signature that can be called with the enum, where Access
// demands the exact member pointer types.
void setDistributionOf(QZWidget* w, LayoutDistribution mode) {
    asTabs(w)->setTabDistribution(mode);
}
LayoutDistribution distributionOf(QZWidget* w) {
    return asTabs(w)->getTabDistribution();
}
// On a page: its tab button's text; refused for a widget that is not a page of the container.
void setTabTitleOf(QZWidget* page, QZWidget* container, const jx::ImmutableString& text) {
    // The property passes the page first and the container second, while the container's static
    // function takes them the other way round. Both are QZWidget pointers in the property's
    // signature, so the order has to be watched here.
    QZTabContainer::setChildTabTitle(asTabs(container), page, text);
}
// Swaps the two widgets in the same way as the setter.
jx::ImmutableString tabTitleOf(QZWidget* page, QZWidget* container) {
    return QZTabContainer::getChildTabTitle(asTabs(container), page);
}
// The last page's index: -1 without pages.
void lastPageIndex(int32_t* result, const PropertyAccess& access) {
    *result = access.target ? asTabs(static_cast<QZWidget*>(access.target))->getTabCount() - 1 : -1;
}

// The descriptor type for properties that need only the widget itself. The tab title also needs
// the container, so it spells out its own type below.
template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
using AlignAccess = NumberEnumAccess<Align, &QZTabContainer::setAlign, &QZTabContainer::getAlign>;
using Direction =
    NumberEnumAccess<TextDirection, &QZTabContainer::setTextDirection, &QZTabContainer::getTextDirection>;
using Keyboard = Access<bool, &QZTabContainer::setKeyboardNavigation, &QZTabContainer::getKeyboardNavigation>;
using Wrap = Access<bool, &QZTabContainer::setWrapNavigation, &QZTabContainer::getWrapNavigation>;
using Movable = Access<bool, &QZTabContainer::setMovableTabs, &QZTabContainer::getMovableTabs>;
using MovableAnimation =
    Access<bool, &QZTabContainer::setMovableTabsAnimation, &QZTabContainer::getMovableTabsAnimation>;
using Overflow = Access<TabOverflowMode, &QZTabContainer::setTabOverflow, &QZTabContainer::getTabOverflow>;
using MinWidth = Access<int32_t, &QZTabContainer::setMinTabWidth, &QZTabContainer::getMinTabWidth>;
using MaxWidth = Access<int32_t, &QZTabContainer::setMaxTabWidth, &QZTabContainer::getMaxTabWidth>;
using ScrollAnimated = Access<bool, &QZTabContainer::setScrollTabIntoViewAnimated,
                              &QZTabContainer::getScrollTabIntoViewAnimated>;
using Detachable = Access<bool, &QZTabContainer::setDetachableTabs, &QZTabContainer::getDetachableTabs>;
using Closable = Access<bool, &QZTabContainer::setTabsClosable, &QZTabContainer::getTabsClosable>;

// The descriptors are members so that the rows can refer to them by address. The object therefore
// has to stay where it was built for as long as the list is used, which the static in
// getClassProperties ensures.
struct Descriptors {
    Regular<Align> align{"align", &AlignAccess::set, &AlignAccess::get};
    Regular<TextDirection> textDirection{"text-direction", &Direction::set, &Direction::get};
    Regular<bool> keyboardNavigation{"keyboard-navigation", &Keyboard::set, &Keyboard::get};
    Regular<bool> wrapNavigation{"wrap-navigation", &Wrap::set, &Wrap::get};
    Regular<bool> movableTabs{"movable-tabs", &Movable::set, &Movable::get};
    Regular<bool> movableTabsAnimation{"movable-tabs-animation", &MovableAnimation::set,
                                       &MovableAnimation::get};
    Regular<LayoutDistribution> tabDistribution{"tab-distribution", &setDistributionOf, &distributionOf};
    Regular<TabOverflowMode> tabOverflow{"tab-overflow", &Overflow::set, &Overflow::get};
    Regular<int32_t> minTabWidth{"min-tab-width", &MinWidth::set, &MinWidth::get};
    Regular<int32_t> maxTabWidth{"max-tab-width", &MaxWidth::set, &MaxWidth::get};
    Regular<bool> scrollTabIntoViewAnimated{"scroll-tab-into-view-animated", &ScrollAnimated::set,
                                            &ScrollAnimated::get};
    Regular<bool> detachableTabs{"detachable-tabs", &Detachable::set, &Detachable::get};
    Regular<bool> tabsClosable{"tabs-closable", &Closable::set, &Closable::get};
    // A property of a page, not of the container: both functions take the page and the container
    // it belongs to.
    PropertyDetailT<void (*)(QZWidget*, QZWidget*, const jx::ImmutableString&),
                    jx::ImmutableString (*)(QZWidget*, QZWidget*)>
        tabTitle{"tab-title", &setTabTitleOf, &tabTitleOf};

    // Begins with the base widget's properties. It is declared after the descriptors, so they are
    // already constructed when the constructor body adds rows for them.
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors(InflateTargetBase* tabs, InflateTargetBase* content, InflateTargetBase* root) {
        // The container's value is a page index, hence a whole number.
        list.primaryValueKind = PropertyList::ValueInt;
        // No row below adds "value"; only its range is replaced. The upper end is a callback
        // because pages come and go: with three pages the range is 0 to 2, and without pages the
        // maximum of -1 lies below the minimum.
        list.overrideRange(jx::ImmutableString::fromLiteral("value"))
            .setMinimum(0)
            .setMaximumCallback(&lastPageIndex);
        // These thirteen names are also the keys onInflate reads, so a setting added here needs
        // its line there, and the spelling has to agree in both places.
        addPropertyRows(
            list, "QZTabContainer",
            {
                {&align, "Tab Alignment", ""},
                {&textDirection, "Text Direction", "Direction of the tab text."},
                {&keyboardNavigation, "Keyboard Navigation",
                 "Tab container processes Ctrl+Tab / gamepad shoulders for tab navigation."},
                {&wrapNavigation, "Wrap Navigation",
                 "Wrap around when navigating past the last or first tab."},
                {&movableTabs, "Movable Tabs", "Allow tabs to be reordered by dragging."},
                {&movableTabsAnimation, "Movable Tabs Animation",
                 "Animate the source-slot collapse and target-slot grow on tab reorder."},
                {&tabDistribution, "Tab Distribution",
                 "Main-axis distribution applied to the tab button layout."},
                {&tabOverflow, "Tab Overflow",
                 "Strategy when there are more tabs than fit: scroll, dropdown chevron, or shrink."},
                {&minTabWidth, "Min Tab Width",
                 "Minimum tab width (DIPs) before TabOverflowMode::Shrink falls back to scroll."},
                {&maxTabWidth, "Max Tab Width",
                 "Maximum tab width (DIPs). A tab never measures below its label up to this cap, so a full "
                 "strip scrolls "
                 "instead of squashing every label. 0 disables the cap."},
                {&scrollTabIntoViewAnimated, "Animate Scroll-Into-View",
                 "Tween the tab strip scroll when scrollTabIntoView is called."},
                {&detachableTabs, "Detachable Tabs",
                 "Allow dragging tabs outside the strip to detach them. Requires onTabDetach override."},
                {&tabsClosable, "Tabs Closable", "Show a close button on each tab."},
            });
        // The names of the three targets, "tabs", "content" and "root", are the child nodes that
        // onInflate looks up.
        list.addInflateTarget(tabs);
        list.addInflateTarget(content);
        list.addInflateTarget(root);
        // Kept apart from the container's own rows because the key stands on a page:
        // onChildInflated reads it, not onInflate.
        addPropertyRows(list, "QZTabContainer", {{&tabTitle, "Tab Title", ""}});
    }
};

} // namespace tab_container_properties

// The statics are initialised in order on the first call, and the descriptors come last because
// they receive the addresses of the targets. Every caller gets the same list, so a change made
// through the reference is seen by all of them.
PropertyList& QZTabContainer::getClassProperties() {
    // The targets name private members, so they are made here.
    static InflateTargetT<QZTabButtonLayout QZTabContainer::*> tabsTarget{
        jx::ImmutableString::fromLiteral("tabs"), &QZTabContainer::strip, 1};
    static InflateTargetT<QZTabContainerContentRoot QZTabContainer::*> contentTarget{
        jx::ImmutableString::fromLiteral("content"), &QZTabContainer::content, 0};
    static InflateTargetT<QZBoxLayout QZTabContainer::*> rootTarget{jx::ImmutableString::fromLiteral("root"),
                                                                    &QZTabContainer::root, 0};
    static tab_container_properties::Descriptors descriptors(&tabsTarget, &contentTarget, &rootTarget);
    return descriptors.list;
}

// An index still pending wins over the current value. With pendingIndex 2 page 2 is selected; with
// -1 the current value is set again, its fraction cut off by the cast.
void QZTabContainer::onInflateFinished(InflateContext&) {
    const int32_t index = pendingIndex >= 0 ? pendingIndex : static_cast<int32_t>(getValue());
    // Cleared before setValue, so that call runs with no index pending.
    pendingIndex = -1;
    setValue(index);
}

// Gives an inflated child its tab title: the node's "tab-title", or "Tab" when the key is missing
// or the context has no node. Without an owner there is no container to hold the title, so nothing
// happens.
void QZTabContainerContentRoot::onChildInflated(QZWidget* child, InflateContext& context) {
    if (!owner) return;
    const jx::ImmutableString fallback = jx::ImmutableString::fromLiteral("Tab");
    owner->setTabTitle(
        child, context.node ? context.node->getValueString("tab-title", fallback, context.logger) : fallback);
}

// "value" is stored before the pages exist; onInflateFinished applies it again once they do.
void QZTabContainer::onInflate(InflateContext& context) {
    QZWidget::onInflate(context);
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        // The strip takes child widgets from its node as well as its own settings, and the
        // children are inflated first. The content and the root get only the inner-widget step.
        if (QZNode* tabsNode = node->getNode("tabs")) {
            inflateChildNodes(context, &strip, tabsNode, nullptr);
            inflateInnerWidget(strip, tabsNode, context);
        }
        if (QZNode* contentNode = node->getNode("content")) inflateInnerWidget(content, contentNode, context);
        if (QZNode* rootNode = node->getNode("root")) inflateInnerWidget(root, rootNode, context);
    }
    // Each reader gets the current setting as its default, so a missing key writes back what was
    // there. The node may be null at this point, and the readers are still called with it.
    setAlign(readEnumNumber<qz::Align>(node, "align", getAlign(), logger));
    setTextDirection(readEnumNumber<TextDirection>(node, "text-direction", getTextDirection(), logger));
    setKeyboardNavigation(readBoolKey(node, "keyboard-navigation", getKeyboardNavigation(), logger));
    // A bool like the other switches: "true" and "yes" turn wrapping on, and numbers keep their meaning.
    setWrapNavigation(readBoolKey(node, "wrap-navigation", getWrapNavigation(), logger));
    setMovableTabs(readBoolKey(node, "movable-tabs", getMovableTabs(), logger));
    setMovableTabsAnimation(readBoolKey(node, "movable-tabs-animation", getMovableTabsAnimation(), logger));
    // This setting and the overflow mode have getters that return the enum itself, so they use the
    // value reader; alignment and text direction are stored as numbers and go through
    // readEnumNumber.
    setTabDistribution(readEnumValue(node, "tab-distribution", getTabDistribution(), logger));
    setTabOverflow(readEnumValue(node, "tab-overflow", getTabOverflow(), logger));
    setMinTabWidth(readIntKey(node, "min-tab-width", getMinTabWidth(), logger));
    setMaxTabWidth(readIntKey(node, "max-tab-width", getMaxTabWidth(), logger));
    setScrollTabIntoViewAnimated(
        readBoolKey(node, "scroll-tab-into-view-animated", getScrollTabIntoViewAnimated(), logger));
    setDetachableTabs(readBoolKey(node, "detachable-tabs", getDetachableTabs(), logger));
    setTabsClosable(readBoolKey(node, "tabs-closable", getTabsClosable(), logger));
}

} // namespace qz
