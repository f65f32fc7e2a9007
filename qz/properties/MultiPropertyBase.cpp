#include "qz/properties/MultiPropertyBase.h"

namespace qz {

MultiPropertyBase::MultiPropertyBase(const jx::ImmutableString& name, bool attached, bool optional)
    : PropertyBase(name, PropertyTypeComposite, attached, true, optional), subProperties_(this) {}

MultiPropertyBase::~MultiPropertyBase() = default;

void MultiPropertyBase::addSubProperty(PropertyBase* field) {
    subProperties_.add(field);
    if (firstSwitch == 0) field->firstSwitch = 0;
    if (secondSwitch == 0) field->secondSwitch = 0;
}

} // namespace qz
