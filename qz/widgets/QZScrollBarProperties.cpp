// QZScrollBar's property list and resource keys.
#include "qz/widgets/QZScrollBar.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace scroll_bar_properties {

QZScrollBar* asBar(QZWidget* widget) {
    return static_cast<QZScrollBar*>(widget);
}
template <uint8_t Bit>
struct OptionAccess {
    static void set(QZWidget* w, bool on) { asBar(w)->setOption(Bit, on); }
    static bool get(QZWidget* w) { return asBar(w)->hasOption(Bit); }
};
void setTrackClickModeOf(QZWidget* w, ScrollbarTrackClickMode mode) {
    asBar(w)->setTrackClickMode(mode);
}
ScrollbarTrackClickMode trackClickModeOf(QZWidget* w) {
    return asBar(w)->getTrackClickMode();
}

template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
using Wheel = OptionAccess<QZScrollBar::kWheel>;
using HideFullThumb = OptionAccess<QZScrollBar::kHideFullThumb>;
using Animate = OptionAccess<QZScrollBar::kAnimate>;

struct Descriptors {
    Regular<bool> wheel{"wheel", &Wheel::set, &Wheel::get};
    // setOption updates the thumb when this bit changes.
    Regular<bool> hideFullThumb{"hide-full-thumb", &HideFullThumb::set, &HideFullThumb::get};
    Regular<bool> animate{"animate", &Animate::set, &Animate::get};
    Regular<ScrollbarTrackClickMode> trackClickMode{"track-click-mode", &setTrackClickModeOf,
                                                    &trackClickModeOf};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueDouble;
        addPropertyRows(
            list, "QZScrollBar",
            {
                {&wheel, "Wheel", "React to mouse wheel."},
                {&hideFullThumb, "Hide Full Thumb", "Hide thumb when scrollbar cannot scroll."},
                {&animate, "Animate", "Animate track click scrolling."},
                {&trackClickMode, "Track Click Mode", "Behavior when clicking on the scrollbar track."},
            });
    }
};

} // namespace scroll_bar_properties

PropertyList& QZScrollBar::getClassProperties() {
    static scroll_bar_properties::Descriptors descriptors;
    return descriptors.list;
}

// A node without "axis" reads as "x"; any other text than exactly "x" gives the y axis. The gravity
// follows, and QZWidget::onInflate's own "axis" and "gravity" keys start from what is set here.
void QZScrollBar::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        const jx::ImmutableString axisText =
            node->getValueString("axis", jx::ImmutableString::fromLiteral("x"), logger);
        const int32_t newAxis = axisText.view() == "x" ? 0 : 1;
        setAxis(newAxis);
        setGravity(newAxis == 0 ? 3u : 12u);
    }
    setOption(kWheel, readBoolKey(node, "wheel", hasOption(kWheel), logger));
    setOption(kHideFullThumb, readBoolKey(node, "hide-full-thumb", hasOption(kHideFullThumb), logger));
    setOption(kAnimate, readBoolKey(node, "animate", hasOption(kAnimate), logger));
    setTrackClickMode(readEnumValue(node, "track-click-mode", getTrackClickMode(), logger));
    QZWidget::onInflate(context);
}

} // namespace qz
