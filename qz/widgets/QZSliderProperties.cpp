// QZSlider's property list (the composite "range", "power" and three switches) and resource keys.
#include "qz/widgets/QZSlider.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace slider_properties {

// Exposes the slider's settings to the generic property system and reads them from a resource
// node. Small accessor functions cast the widget, unchecked, to a slider and forward to its
// methods, so they must be given a slider. One static object wraps these accessors in descriptors
// and adds them to a list that starts from the base widget's. Inflation bypasses the descriptors
// and calls the setters directly, passing the current settings as fallbacks.
QZSlider* asSlider(QZWidget* widget) {
    return static_cast<QZSlider*>(widget);
}

void setRangeOf(QZWidget* w, jx::RangeD range) {
    asSlider(w)->setRange(range.min, range.max);
}
jx::RangeD rangeOf(QZWidget* w) {
    return {asSlider(w)->getMinimum(), asSlider(w)->getMaximum()};
}
void setPowerOf(QZWidget* w, double power) {
    asSlider(w)->setPower(power);
}
double powerOf(QZWidget* w) {
    return asSlider(w)->getPower();
}
// The bit is a template argument because the descriptors take plain function pointers, which
// cannot carry it as data. Each option thus gets its own pair of functions.
template <uint8_t Bit>
struct OptionAccess {
    static void set(QZWidget* w, bool on) { asSlider(w)->setOption(Bit, on); }
    static bool get(QZWidget* w) { return asSlider(w)->hasOption(Bit); }
};
// Writing goes through setMouseLock instead of setOption; reading still tests the kMouseLock bit.
void setMouseLockOf(QZWidget* w, bool on) {
    asSlider(w)->setMouseLock(on);
}

// Accessors pass V by value both ways and must match these pointer types exactly. RangeField
// instead uses member pointers into a RangeD record.
template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
using RangeField = PropertyDetailT<double jx::RangeD::*, double jx::RangeD::*, jx::RangeD>;
using DragDirect = OptionAccess<QZSlider::kDragDirect>;
using Wheel = OptionAccess<QZSlider::kWheel>;
using MouseLock = OptionAccess<QZSlider::kMouseLock>;

// The descriptors are handed over by address, so they live in the same object as the list.
struct Descriptors {
    RangeField min{"min", &jx::RangeD::min, &jx::RangeD::min};
    RangeField max{"max", &jx::RangeD::max, &jx::RangeD::max};
    Regular<jx::RangeD> range{"range", &setRangeOf, &rangeOf};
    Regular<double> power{"power", &setPowerOf, &powerOf};
    Regular<bool> dragDirect{"drag-direct", &DragDirect::set, &DragDirect::get};
    Regular<bool> wheel{"wheel", &Wheel::set, &Wheel::get};
    Regular<bool> mouseLock{"mouse-lock", &setMouseLockOf, &MouseLock::get};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueDouble;
        // The two ends are fields of the RangeD record, not of the widget, so they hang below
        // "range" and name the record as their owner.
        for (RangeField* field : {&min, &max}) {
            field->ownerClassName = jx::ImmutableString::fromLiteral("jx::RangeD");
            range.addSubProperty(field);
        }
        addPropertyRows(
            list, "QZSlider",
            {
                {&range, "Range", "Min and max range."},
                {&power, "Power", "Response curve. 1 for linear, >1 for logarithmic."},
                {&dragDirect, "Drag from Anywhere", "Drag the thumb by clicking anywhere in the slider."},
                {&wheel, "Wheel", "React to mouse wheel."},
                {&mouseLock, "Mouse Lock", "Lock the mouse cursor while dragging."},
            });
    }
};

} // namespace slider_properties

// Built on the first call and shared by all sliders from then on.
PropertyList& QZSlider::getClassProperties() {
    static slider_properties::Descriptors descriptors;
    return descriptors.list;
}

// A node without "axis" makes a horizontal slider; any text but exactly "x" a vertical one. The gravity
// follows the axis, and a "gravity" key still wins later in QZWidget::onInflate.
void QZSlider::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // The block calls methods on the node and needs this guard; the key readers further down
    // receive the node even when it is null.
    if (node) {
        const jx::ImmutableString axisText =
            node->getValueString("axis", jx::ImmutableString::fromLiteral("x"), logger);
        // An empty text leaves both axis and gravity untouched.
        if (!axisText.view().empty()) {
            const int32_t newAxis = axisText.view() == "x" ? 0 : 1;
            setAxis(newAxis);
            // 3 is left plus right and 12 is top plus bottom, so the slider stretches along its
            // axis.
            setGravity(newAxis == 0 ? 3u : 12u);
        }
        // The range's ends are read at float precision.
        if (QZNode* rangeNode = node->getNode("range")) {
            // A minimum of 0.1 therefore arrives as about 0.1000000015.
            const float low = rangeNode->getValueFloat("min", static_cast<float>(minimum), logger);
            const float high = rangeNode->getValueFloat("max", static_cast<float>(maximum), logger);
            setRange(low, high);
        }
    }
    setOption(kDragDirect, readBoolKey(node, "drag-direct", hasOption(kDragDirect), logger));
    setPower(readDoubleKey(node, "power", power, logger));
    setOption(kWheel, readBoolKey(node, "wheel", hasOption(kWheel), logger));
    setMouseLock(readBoolKey(node, "mouse-lock", hasOption(kMouseLock), logger));
    QZWidget::onInflate(context);
}

} // namespace qz
