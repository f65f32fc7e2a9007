// The colour picker's property list (QZWidget's, then colour and the three display switches) and its
// resource keys.
#include "qz/widgets/QZColorPicker.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace color_picker_properties {

// The cast is unchecked: w must be a QZColorPicker, which holds as long as these accessors are
// reached through the list that the picker's own getProperties returns.
QZColorPicker* asPicker(QZWidget* w) {
    return static_cast<QZColorPicker*>(w);
}

void setColorOf(QZWidget* w, jx::Color c) {
    asPicker(w)->setColor(c);
}
jx::Color colorOf(QZWidget* w) {
    return asPicker(w)->getColor();
}
void setShowOpacityOf(QZWidget* w, bool on) {
    asPicker(w)->setShowOpacity(on);
}
bool showOpacityOf(QZWidget* w) {
    return asPicker(w)->getShowOpacity();
}
void setShowHexOf(QZWidget* w, bool on) {
    asPicker(w)->setShowHex(on);
}
bool showHexOf(QZWidget* w) {
    return asPicker(w)->getShowHex();
}
void setHexUppercaseOf(QZWidget* w, bool on) {
    asPicker(w)->setHexUppercase(on);
}
bool hexUppercaseOf(QZWidget* w) {
    return asPicker(w)->getHexUppercase();
}

using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using ColorProperty = PropertyDetailT<void (*)(QZWidget*, jx::Color), jx::Color (*)(QZWidget*)>;

// Holds the descriptors and the list together, because the rows are given the addresses of the
// members; the object has to live as long as the list is in use.
struct Descriptors {
    ColorProperty color{"color", &setColorOf, &colorOf};
    BoolProperty showOpacity{"show-opacity", &setShowOpacityOf, &showOpacityOf};
    BoolProperty showHex{"show-hex", &setShowHexOf, &showHexOf};
    BoolProperty hexUppercase{"hex-uppercase", &setHexUppercaseOf, &hexUppercaseOf};
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueNone;
        addPropertyRows(list, "QZColorPicker",
                        {
                            {&color, "Color", ""},
                            {&showOpacity, "Show Opacity", "Show or hide the opacity slider."},
                            {&showHex, "Show Hex", "Show or hide the hex color edit field."},
                            {&hexUppercase, "Hex Uppercase", "Use uppercase hex digits in the hex field."},
                        });
    }
};

} // namespace color_picker_properties

// The static local is built on the first call and lives until the program ends, so all pickers
// share one list and the returned reference stays valid.
PropertyList& QZColorPicker::getClassProperties() {
    static color_picker_properties::Descriptors descriptors;
    return descriptors.list;
}

// The current value of each switch is passed as the fallback for its key. The colour is applied
// last, since a picker with a hidden opacity strip stores alpha 1: were the colour read before
// show-opacity turned the strip on, its alpha would be lost.
void QZColorPicker::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        Logger* logger = context.logger;
        setShowOpacity(readBoolKey(node, "show-opacity", showOpacity, logger));
        setShowHex(readBoolKey(node, "show-hex", showHex, logger));
        setHexUppercase(readBoolKey(node, "hex-uppercase", hexUppercase, logger));
        jx::Color c;
        // The picker's colour is replaced only when the key was read successfully; otherwise c is
        // not used.
        if (readHexColorKey(node, "color", logger, c)) setColor(c);
    }
    // Runs without a node too, so the base class gets its turn in either case.
    QZWidget::onInflate(context);
}

} // namespace qz
