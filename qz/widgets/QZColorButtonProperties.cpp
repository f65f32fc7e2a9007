// The colour button's and the colour swatch's property lists and resource keys. The button's list is the
// button's with colour and the popup picker's three switches appended; it has no primary value.
#include "qz/widgets/QZColorButton.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace color_button_properties {

// Exposes the button's and the swatch's settings to the property system and reads the same
// settings from resource nodes. Plain functions taking a QZWidget cast it to the concrete class
// and forward to its setters and getters; descriptors pair them under a name, and each class's
// list collects its descriptors. The casts are unchecked, so a descriptor must be used just with
// widgets of the class it was written for. Inflation does not go through the descriptors:
// onInflate calls the setters directly.
QZColorButton* asButton(QZWidget* w) {
    return static_cast<QZColorButton*>(w);
}
QZColorSwatch* asSwatch(QZWidget* w) {
    return static_cast<QZColorSwatch*>(w);
}

void setButtonColorOf(QZWidget* w, jx::Color c) {
    asButton(w)->setColor(c);
}
jx::Color buttonColorOf(QZWidget* w) {
    return asButton(w)->getColor();
}
void setShowOpacityOf(QZWidget* w, bool on) {
    asButton(w)->setShowOpacity(on);
}
bool showOpacityOf(QZWidget* w) {
    return asButton(w)->getShowOpacity();
}
void setShowHexOf(QZWidget* w, bool on) {
    asButton(w)->setShowHex(on);
}
bool showHexOf(QZWidget* w) {
    return asButton(w)->getShowHex();
}
void setHexUppercaseOf(QZWidget* w, bool on) {
    asButton(w)->setHexUppercase(on);
}
bool hexUppercaseOf(QZWidget* w) {
    return asButton(w)->getHexUppercase();
}
void setSwatchColorOf(QZWidget* w, jx::Color c) {
    asSwatch(w)->setColor(c);
}
jx::Color swatchColorOf(QZWidget* w) {
    return asSwatch(w)->getColor();
}
void setEditableOf(QZWidget* w, bool on) {
    asSwatch(w)->setEditable(on);
}
bool editableOf(QZWidget* w) {
    return asSwatch(w)->isEditable();
}

using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using ColorProperty = PropertyDetailT<void (*)(QZWidget*, jx::Color), jx::Color (*)(QZWidget*)>;

// Keeps the descriptors and the list together because the rows are added by descriptor address:
// the descriptors must stay in place for as long as the list is used. The constructor body runs
// after every member is built, so the addresses it passes refer to finished descriptors.
struct ButtonDescriptors {
    ColorProperty color{"color", &setButtonColorOf, &buttonColorOf};
    BoolProperty showOpacity{"show-opacity", &setShowOpacityOf, &showOpacityOf};
    BoolProperty showHex{"show-hex", &setShowHexOf, &showHexOf};
    BoolProperty hexUppercase{"hex-uppercase", &setHexUppercaseOf, &hexUppercaseOf};
    PropertyList list{QZButton::getClassProperties()};

    ButtonDescriptors() {
        list.primaryValueKind = PropertyList::ValueNone;
        addPropertyRows(
            list, "QZColorButton",
            {
                {&color, "Color", ""},
                {&showOpacity, "Show Opacity", "Show or hide the opacity slider in the popup picker."},
                {&showHex, "Show Hex", "Show or hide the hex color edit field in the popup picker."},
                {&hexUppercase, "Hex Uppercase", "Use uppercase hex digits in the hex field."},
            });
    }
};

struct SwatchDescriptors {
    ColorProperty color{"color", &setSwatchColorOf, &swatchColorOf};
    BoolProperty editable{"editable", &setEditableOf, &editableOf};
    PropertyList list{QZWidgetProperties::getClassProperties()};

    SwatchDescriptors() {
        // Set on this class's own list, before its rows are added, so that the swatch offers no
        // primary value.
        list.primaryValueKind = PropertyList::ValueNone;
        addPropertyRows(list, "QZColorSwatch",
                        {
                            {&color, "Color", ""},
                            {&editable, "Editable", ""},
                        });
    }
};

// Calls the setter just when a colour was read; otherwise the widget keeps the colour it has, and
// no change is reported.
template <typename Set>
void readColorKey(QZNode* node, Logger* logger, Set&& set) {
    jx::Color c;
    if (readHexColorKey(node, "color", logger, c)) set(c);
}

} // namespace color_button_properties

PropertyList& QZColorButton::getClassProperties() {
    // Built on the first call and kept until the program ends, so the returned reference and the
    // descriptor addresses stay valid.
    static color_button_properties::ButtonDescriptors descriptors;
    return descriptors.list;
}

PropertyList& QZColorSwatch::getClassProperties() {
    static color_button_properties::SwatchDescriptors descriptors;
    return descriptors.list;
}

void QZColorButton::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        Logger* logger = context.logger;
        // The current value serves as the fallback, so a node without the key leaves the switch as
        // it was. The same holds for the two switches below.
        setShowOpacity(readBoolKey(node, "show-opacity", getShowOpacity(), logger));
        setShowHex(readBoolKey(node, "show-hex", getShowHex(), logger));
        setHexUppercase(readBoolKey(node, "hex-uppercase", getHexUppercase(), logger));
        color_button_properties::readColorKey(node, logger, [this](jx::Color c) { setColor(c); });
    }
    // Runs even without a node, so the base class gets its turn in either case.
    QZButton::onInflate(context);
}

void QZColorSwatch::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        Logger* logger = context.logger;
        color_button_properties::readColorKey(node, logger, [this](jx::Color c) { setColor(c); });
        const jx::ImmutableString shape = node->getValueStringOrEmpty("shape", logger);
        // An empty shape keeps the current one. A non-empty value other than "circle", such as
        // "square", turns the circle off.
        if (!shape.view().empty()) setCircle(shape.view() == "circle");
        // Falls back to the current state, as the button's switches do.
        setEditable(readBoolKey(node, "editable", editable, logger));
    }
    QZWidget::onInflate(context);
}

} // namespace qz
