// The hex colour field's property list and resource keys: QZWidget's, not the edit field's, then colour,
// letter case and alpha.
#include "qz/widgets/QZHexColorEditField.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace hex_color_field_properties {

QZHexColorEditField* asField(QZWidget* w) {
    return static_cast<QZHexColorEditField*>(w);
}

void setColorOf(QZWidget* w, jx::Color c) {
    asField(w)->setColor(c);
}
jx::Color colorOf(QZWidget* w) {
    return asField(w)->getColor();
}
void setUppercaseOf(QZWidget* w, bool on) {
    asField(w)->setUppercase(on);
}
bool uppercaseOf(QZWidget* w) {
    return asField(w)->getUppercase();
}
void setShowAlphaOf(QZWidget* w, bool on) {
    asField(w)->setShowAlpha(on);
}
bool showAlphaOf(QZWidget* w) {
    return asField(w)->getShowAlpha();
}

using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using ColorProperty = PropertyDetailT<void (*)(QZWidget*, jx::Color), jx::Color (*)(QZWidget*)>;

struct Descriptors {
    ColorProperty color{"color", &setColorOf, &colorOf};
    BoolProperty uppercase{"uppercase", &setUppercaseOf, &uppercaseOf};
    BoolProperty showAlpha{"show-alpha", &setShowAlphaOf, &showAlphaOf};
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueNone;
        addPropertyRows(
            list, "QZHexColorEditField",
            {
                {&color, "Color", ""},
                {&uppercase, "Uppercase", "Format hex digits as uppercase (A-F) or lowercase (a-f)."},
                {&showAlpha, "Show Alpha", "Include alpha channel in the hex string."},
            });
    }
};

} // namespace hex_color_field_properties

PropertyList& QZHexColorEditField::getClassProperties() {
    static hex_color_field_properties::Descriptors descriptors;
    return descriptors.list;
}

// The edit field's own keys ("multiline" and the rest) do not apply to the hex field.
void QZHexColorEditField::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        Logger* logger = context.logger;
        setUppercase(readBoolKey(node, "uppercase", uppercase, logger));
        setShowAlpha(readBoolKey(node, "show-alpha", showAlpha, logger));
        jx::Color c;
        if (readHexColorKey(node, "color", logger, c)) setColor(c);
    }
    QZWidget::onInflate(context);
}

} // namespace qz
