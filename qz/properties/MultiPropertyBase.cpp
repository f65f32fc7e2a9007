/*
 * Builds composite descriptors and answers whether a field belongs to one.
 */
#include "qz/properties/MultiPropertyBase.h"

namespace qz {

MultiPropertyBase::MultiPropertyBase(const jx::ImmutableString& name, bool attached, bool optional)
    : PropertyBase(name, PropertyTypeComposite, attached, true, optional), subProperties_(this) {}

MultiPropertyBase::~MultiPropertyBase() = default;

void MultiPropertyBase::addSubProperty(PropertyBase* field) {
    subProperties_.add(field);
    // The switches are copied only at this moment, so clearing one on the composite later leaves
    // earlier fields unchanged.
    if (firstSwitch == 0) field->firstSwitch = 0;
    if (secondSwitch == 0) field->secondSwitch = 0;
}

bool isSubPropertyOf(const PropertyBase* field, const PropertyBase* composite) {
    if (!field || !composite || !composite->composite) return false;
    if (field->ownerComposite == composite) return true;
    // ownerComposite can name just one composite, so a field shared by several is found by
    // scanning the table.
    const PropertyTable& fields = static_cast<const MultiPropertyBase*>(composite)->subProperties();
    for (int32_t i = 0; i < fields.count(); ++i)
        if (fields.property(i) == field) return true;
    return false;
}

} // namespace qz
