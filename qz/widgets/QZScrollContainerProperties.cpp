// The property list and resource keys every scroll container shares.
#include "qz/widgets/QZScrollContainer.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace scroll_container_properties {

// The accessors receive a plain QZWidget pointer and the cast back has no run-time check, so they
// are valid for widgets derived from QZScrollContainerBase and for nothing else.
QZScrollContainerBase* asScroll(QZWidget* widget) {
    return static_cast<QZScrollContainerBase*>(widget);
}

// The axis options need hand-written functions because their member setters take a const reference
// and their getters return one, while the descriptor passes the value itself. axisXOf thus hands
// back a copy, and editing that copy changes nothing until it goes through setAxisXOf.
void setAxisXOf(QZWidget* w, ScrollAxisOptions options) {
    asScroll(w)->setScrollAxisX(options);
}
ScrollAxisOptions axisXOf(QZWidget* w) {
    return asScroll(w)->getScrollAxisX();
}
void setAxisYOf(QZWidget* w, ScrollAxisOptions options) {
    asScroll(w)->setScrollAxisY(options);
}
ScrollAxisOptions axisYOf(QZWidget* w) {
    return asScroll(w)->getScrollAxisY();
}
// Turns a setter and getter pair into two static functions that fit the plain pointers in Regular.
// The members are template arguments, so nothing is stored per property, and the getter must be
// const, noexcept and return exactly V to compile.
template <typename V, void (QZScrollContainerBase::*Set)(V), V (QZScrollContainerBase::*Get)() const noexcept>
struct Access {
    static void set(QZWidget* w, V v) { (asScroll(w)->*Set)(v); }
    static V get(QZWidget* w) { return (asScroll(w)->*Get)(); }
};

template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
using Base = QZScrollContainerBase;
using FadeDelay = Access<int32_t, &Base::setScrollbarFadeDelay, &Base::getScrollbarFadeDelay>;
using Fadeout = Access<bool, &Base::setOverflowFadeout, &Base::getOverflowFadeout>;
using ClipAlways = Access<bool, &Base::setClipAlways, &Base::getClipAlways>;
using Wheel = Access<WheelScrolling, &Base::setWheelScroll, &Base::getWheelScroll>;
using ResizeScroll = Access<bool, &Base::setResizeScroll, &Base::getResizeScroll>;
using Overscroll = Access<bool, &Base::setDisableOverscroll, &Base::getDisableOverscroll>;
using AxisLock = Access<bool, &Base::setScrollPredominantAxis, &Base::getScrollPredominantAxis>;

// The list's rows are given the addresses of these members, so the object has to stay in place
// while the list is in use. Order matters too: each ScrollAxisOptionFields is constructed from the
// axis descriptor declared above it, and the list, declared last, is destroyed before the
// descriptors.
struct Descriptors {
    Regular<ScrollAxisOptions> axisX{"scroll-axis-x", &setAxisXOf, &axisXOf};
    ScrollAxisOptionFields axisXFields{axisX};
    Regular<ScrollAxisOptions> axisY{"scroll-axis-y", &setAxisYOf, &axisYOf};
    ScrollAxisOptionFields axisYFields{axisY};
    Regular<int32_t> fadeDelay{"scrollbar-fade-delay", &FadeDelay::set, &FadeDelay::get};
    Regular<bool> overflowFadeout{"overflow-fadeout", &Fadeout::set, &Fadeout::get};
    Regular<bool> clipAlways{"clip-always", &ClipAlways::set, &ClipAlways::get};
    Regular<WheelScrolling> wheelScroll{"wheel-scroll", &Wheel::set, &Wheel::get};
    Regular<bool> resizeScroll{"resize-scroll", &ResizeScroll::set, &ResizeScroll::get};
    Regular<bool> disableOverscroll{"disable-overscroll", &Overscroll::set, &Overscroll::get};
    Regular<bool> predominantAxis{"scroll-predominant-axis", &AxisLock::set, &AxisLock::get};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueNone;
        // Information for editors only: neither the key nor the setter applies them.
        fadeDelay.setDefault(-1);
        // The minimum is -1, not 0, because a negative delay selects the toolkit default; 60000 ms
        // is one minute.
        fadeDelay.limits.minimum = Optional<int32_t>::of(-1);
        fadeDelay.limits.maximum = Optional<int32_t>::of(60000);
        fadeDelay.limits.softRange = Optional<PropertySoftRange<int32_t>>::of({0, 0});
        addPropertyRows(
            list, "QZScrollContainerBase",
            {
                {&axisX, "Scroll Axis X", ""},
                {&axisY, "Scroll Axis Y", ""},
                {&fadeDelay, "Scrollbar Fade Delay",
                 "Delay (ms) before an auto-hide overlay scrollbar fades out after scrolling. -1 uses the "
                 "global option "
                 "default."},
                {&overflowFadeout, "Paint Fadeout", "Paint a fadeout when content overflows."},
                {&clipAlways, "Always Clip", "Always clip the scroll content."},
                {&wheelScroll, "Wheel Scrolling", "Mouse wheel scroll mode."},
                {&resizeScroll, "Resize Autoscroll", "Auto-scroll on resize to keep content in view."},
                {&disableOverscroll, "Disable Overscroll",
                 "Suppress rubber-band overscroll/bounce at the scroll edges."},
                {&predominantAxis, "Scroll Axis Lock",
                 "Lock pan/trackpad scrolling to the dominant axis: a vertical drag does not drift "
                 "horizontally (and vice "
                 "versa)."},
            });
    }
};

} // namespace scroll_container_properties

// The descriptors are built on the first call, which C++ makes thread-safe for a local static, and
// later calls return the same list.
PropertyList& QZScrollContainerBase::getClassProperties() {
    static scroll_container_properties::Descriptors descriptors;
    return descriptors.list;
}

// "scroll-axis" sets both axes from the x axis' options, so a sub-key it leaves out copies x's setting to
// y; "scroll-axis-x" and "scroll-axis-y" then start from what it set.
void QZScrollContainerBase::onInflate(InflateContext& context) {
    // Without a node the three axis blocks are skipped, but the reads below them still run, each
    // with the current setting as its fallback.
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        if (QZNode* both = node->getNode("scroll-axis")) {
            ScrollAxisOptions options = axisX;
            readScrollAxisOptions(both, options, logger);
            setScrollAxis(options);
        }
        if (QZNode* x = node->getNode("scroll-axis-x")) {
            // Keys are read into a copy because the setter compares its argument with the stored
            // options. Read straight into axisX, they would make both sides equal and the setter
            // would see no change.
            ScrollAxisOptions options = axisX;
            readScrollAxisOptions(x, options, logger);
            setScrollAxisX(options);
        }
        if (QZNode* y = node->getNode("scroll-axis-y")) {
            ScrollAxisOptions options = axisY;
            readScrollAxisOptions(y, options, logger);
            setScrollAxisY(options);
        }
    }
    // The mode and the delay are assigned directly, since their setters do nothing but store the
    // value.
    wheelScroll = readEnumValue(node, "wheel-scroll", wheelScroll, logger);
    scrollbarFadeDelay = readIntKey(node, "scrollbar-fade-delay", scrollbarFadeDelay, logger);
    setOverflowFadeout(readBoolKey(node, "overflow-fadeout", getOverflowFadeout(), logger));
    setClipAlways(readBoolKey(node, "clip-always", getClipAlways(), logger));
    setResizeScroll(readBoolKey(node, "resize-scroll", getResizeScroll(), logger));
    setDisableOverscroll(readBoolKey(node, "disable-overscroll", getDisableOverscroll(), logger));
    setScrollPredominantAxis(
        readBoolKey(node, "scroll-predominant-axis", getScrollPredominantAxis(), logger));
    // The base class inflates last, so whatever it does already finds this container's own
    // settings in place.
    QZWidget::onInflate(context);
}

} // namespace qz
